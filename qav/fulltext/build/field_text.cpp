/*
 * Builds the ".ori" text of one field from its line lists in two forms. FieldText copies each line
 * with its blanks and tabs reworked, joins the lines of a list with "<br/>", and lets BoundedText
 * stop it at kMaxFieldTextBytes. FieldWordsText puts SplitLine's words back to back up to the same
 * limit.
 */
#include "qav/fulltext/build/input_reader.h"

#include "common/text/gbk_char.h"
#include "qav/fulltext/build/split_line.h"

namespace qav {

namespace bm {
namespace {

// Appends piece unless the text would pass the limit; then marks it full.
class BoundedText {
public:
    // After one piece fails to fit, full_ stays set and even shorter pieces are refused. A piece
    // is added whole or not at all, so a two-byte character or a "<br/>" is never cut in two.
    // Example: at 102398 bytes, "<br/>" (5) would pass 102400, so it is dropped.
    void Append(std::string_view piece) {
        if (full_ || text_.size() + piece.size() > kMaxFieldTextBytes) {
            full_ = true;
            return;
        }
        text_.append(piece);
    }
    bool full() const { return full_; }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
    bool full_ = false;
};

void AppendLine(const std::string& line, BoundedText& out) {
    for (size_t i = 0; i < line.size() && !out.full(); ++i) {
        const char c = line[i];
        // A blank is written only when another blank follows it, so a run of n blanks keeps n - 1:
        // "a   b" becomes "a  b".
        if (c == ' ') {
            if (i + 1 < line.size() && line[i + 1] == ' ') out.Append(" ");
        } else if (c == '\t') {
            out.Append("    ");
        } else if (qz::GbkLeadCharLen(c) == 2 && i + 1 < line.size()) {
            out.Append(std::string_view(line).substr(i, 2));
            ++i;
        } else {
            out.Append(std::string_view(&line[i], 1));
        }
    }
}

}  // namespace

std::string FieldText(const std::vector<std::vector<std::string>>& lineLists) {
    BoundedText out;
    for (const std::vector<std::string>& lines : lineLists) {
        for (size_t i = 0; i < lines.size(); ++i) {
            // "<br/>" goes only between lines of the same list; the lists themselves follow each
            // other with nothing between them.
            if (i > 0) out.Append("<br/>");
            AppendLine(lines[i], out);
        }
    }
    return out.Take();
}

std::string FieldWordsText(const std::vector<std::vector<std::string>>& lineLists) {
    const StrSet none;
    std::string text;
    for (const std::vector<std::string>& lines : lineLists) {
        for (const std::string& line : lines) {
            for (const std::string& word : SplitLine(line, none, none, false)) {
                // Stops at the first word that would not fit, even when later shorter words would.
                if (text.size() + word.size() > kMaxFieldTextBytes) return text;
                text += word;
            }
        }
    }
    return text;
}

}  // namespace bm

}  // namespace qav
