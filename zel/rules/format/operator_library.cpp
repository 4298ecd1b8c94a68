/*
 * Converts operator libraries between their text source, binary and listing forms.
 * ParseOperatorSource splits the source into lines, starts a snippet at each '.' line and feeds
 * the lines after it to AppendBody according to the mode. SortOperatorsByName puts the snippets in
 * the order the binary form keeps, and EncodeOperatorLibrary then writes them.
 * DecodeOperatorLibrary reads the binary back through a bounded Cursor, and OperatorListing writes
 * the text listing.
 */
#include "zel/rules/format/operator_library.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/platform/byte_codec.h"

namespace zel {

namespace {

// A line without its line break, carriage return and trailing blanks/tabs.
std::string TrimmedLine(std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // "\n" is removed before "\r", so a CRLF line loses both.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

// A line starting with a NUL byte is skipped too, as strchr finds the terminator.
bool Skipped(const std::string& line) { return line.empty() || std::strchr("()/{}", line[0]) != nullptr; }

void AppendBody(std::string& body, const std::string& line, OperatorMode mode) {
    if (mode == OperatorMode::kSub) {
        body += line;
        body += '\n';
        return;
    }
    if (mode != OperatorMode::kTable) return;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        // Empty words between repeated blanks are dropped, so "a  b" appends "^a ^b "; tabs do not
        // split words.
        if (end > start) body += '^' + line.substr(start, end - start) + ' ';
        start = end + 1;
    }
}

// Bounded reading of the binary form.
class Cursor {
public:
    // Holds a reference, so the bytes must outlive the cursor.
    explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
    bool Int(int32_t& value) {
        if (left() < 4) return false;
        value = qz::bytes::Load<int32_t>(reinterpret_cast<const unsigned char*>(bytes_.data() + pos_));
        pos_ += 4;
        return true;
    }
    bool Text(std::string& text) {
        int32_t length = 0;
        // A negative length, or one longer than the bytes left, refuses the read.
        if (!Int(length) || length < 0 || left() < static_cast<size_t>(length)) return false;
        text.assign(bytes_, pos_, static_cast<size_t>(length));
        pos_ += static_cast<size_t>(length);
        return true;
    }
    size_t left() const { return bytes_.size() - pos_; }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

void AppendText(std::string& out, const std::string& text) {
    qz::bytes::Append<int32_t>(out, static_cast<int32_t>(text.size()));
    out += text;
}

}  // namespace

OperatorMode OperatorModeOf(const char* mode) {
    if (mode && strcasecmp(mode, "sub") == 0) return OperatorMode::kSub;
    if (mode && strcasecmp(mode, "table") == 0) return OperatorMode::kTable;
    return OperatorMode::kOther;
}

std::vector<OperatorSnippet> ParseOperatorSource(const std::string& text, OperatorMode mode) {
    std::vector<OperatorSnippet> snippets;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = TrimmedLine(text.substr(start, end - start));
        start = end;
        // A header is tested before Skipped, and its name is the trimmed rest of the line after
        // the dot.
        if (!line.empty() && line[0] == '.')
            snippets.push_back({line.substr(1), ""});
        else if (!Skipped(line) && !snippets.empty())
            AppendBody(snippets.back().body, line, mode);
    }
    return snippets;
}

int Comp_Name(const OperatorSnippet& a, const OperatorSnippet& b) { return std::strcmp(a.name.c_str(), b.name.c_str()); }

void SortOperatorsByName(std::vector<OperatorSnippet>& snippets) {
    // Stable, so snippets with the same name keep their source order.
    std::stable_sort(snippets.begin(), snippets.end(),
                     [](const OperatorSnippet& a, const OperatorSnippet& b) { return Comp_Name(a, b) < 0; });
}

std::string EncodeOperatorLibrary(const std::vector<OperatorSnippet>& snippets) {
    std::string out;
    qz::bytes::Append<int32_t>(out, static_cast<int32_t>(snippets.size()));
    for (const OperatorSnippet& snippet : snippets) {
        AppendText(out, snippet.name);
        AppendText(out, snippet.body);
    }
    return out;
}

bool DecodeOperatorLibrary(const std::string& bytes, std::vector<OperatorSnippet>& snippets) {
    snippets.clear();
    Cursor cursor(bytes);
    int32_t count = 0;
    // Each snippet takes at least its two lengths.
    if (!cursor.Int(count) || count < 0 || static_cast<size_t>(count) > cursor.left() / 8) return false;
    std::vector<OperatorSnippet> read(static_cast<size_t>(count));
    for (OperatorSnippet& snippet : read)
        if (!cursor.Text(snippet.name) || !cursor.Text(snippet.body)) return false;
    // On any failure snippets stays empty, because it was cleared at the start.
    if (cursor.left() != 0) return false;
    snippets = std::move(read);
    return true;
}

std::string OperatorListing(const std::vector<OperatorSnippet>& snippets) {
    std::string out;
    // Bodies are written as they are; a sub-mode body ends with a line break, so its entry spans
    // lines before "]{".
    for (const OperatorSnippet& snippet : snippets) out += ".R([" + snippet.body + "]{" + snippet.name + "})\n";
    return out;
}

}  // namespace zel
