/*
 * Reads one line of an n-gram model's text source. GetLineInfo converts the line from UTF-8 to GBK
 * and takes the part before the first tab as the n-gram, which must be whole two-byte characters.
 * It then reads probability, count and back-off from the fields that SplitFields returns.
 * GetLineInfoTrigram reads the same layout without conversion or character checks, and gives
 * probability and back-off only.
 */
#include <cstdlib>
#include <vector>

#include "common/text/encoding.h"
#include "zel/models/ngram_build_tables.h"

namespace zel {
namespace {

// The fields after the n-gram, separated by runs of tabs.
std::vector<std::string> SplitFields(const std::string& text, size_t from) {
    std::vector<std::string> fields;
    size_t pos = from;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == '\t') ++pos;
        // Leading and repeated tabs are skipped, so no empty field is ever produced: from the tab
        // of "AB\t-1.5\t\t3" the fields are "-1.5" and "3".
        if (pos >= text.size()) break;
        const size_t end = text.find('\t', pos);
        fields.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end;
    }
    return fields;
}

}  // namespace

bool GetLineInfo(const std::string& line, NgramBuildMode mode, NgramLine& out) {
    // Plain mode drops the first three bytes of the line before conversion; a line no longer than
    // those bytes is refused.
    const size_t skip = mode == NgramBuildMode::Plain ? 3 : 0;
    if (line.size() <= skip) return false;
    const std::string utf8 = line.substr(skip);
    std::vector<char> gbk(utf8.size() + 1);
    const int length = utf8_to_gbk(utf8.c_str(), gbk.data(), static_cast<int>(gbk.size()));
    // A negative result, or one that fills the whole buffer, refuses the line.
    if (length < 0 || length >= static_cast<int>(gbk.size())) return false;
    const std::string text(gbk.data(), static_cast<size_t>(length));

    const size_t tab = text.find('\t');
    // The n-gram must be non-empty and of even length, since its characters are two bytes each; a
    // tab at byte 4 gives a two-character n-gram.
    if (tab == std::string::npos || tab == 0 || tab % 2 != 0) return false;
    // Character by character: the second byte of a GBK character may be
    // anything from 0x40 up (維 is BE 53), and only a one-byte character
    // refuses the line.
    for (size_t i = 0; i < tab; i += 2)
        if (static_cast<unsigned char>(text[i]) < 0x80) return false;
    out.ngram = text.substr(0, tab);

    const std::vector<std::string> fields = SplitFields(text, tab);
    out.probability = fields.size() > 0 ? static_cast<float>(std::atof(fields[0].c_str())) : 0.0f;
    // A missing count is 100 in back-off mode and 0 otherwise; atoi and atof give 0 for text that
    // is not a number.
    out.count = fields.size() > 1 ? std::atoi(fields[1].c_str()) : (mode == NgramBuildMode::Backoff ? 100 : 0);
    out.backoff = fields.size() > 2 ? static_cast<float>(std::atof(fields[2].c_str())) : 0.0f;
    return true;
}

bool GetLineInfoTrigram(const std::string& line, std::string& ngram, float& probability, float& backoff) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return false;
    ngram = line.substr(0, tab);
    const std::vector<std::string> fields = SplitFields(line, tab);
    probability = fields.size() > 0 ? static_cast<float>(std::atof(fields[0].c_str())) : 0.0f;
    backoff = fields.size() > 1 ? static_cast<float>(std::atof(fields[1].c_str())) : 0.0f;
    return true;
}

bool CNGramVector::AddItemTrigram(const std::string& line) {
    std::string ngram;
    float probability = 0, backoff = 0;
    return GetLineInfoTrigram(line, ngram, probability, backoff);
}

}  // namespace zel
