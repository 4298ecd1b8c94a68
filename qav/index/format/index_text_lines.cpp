#include "qav/index/format/index_text_lines.h"

#include <charconv>
#include <cstdint>

namespace qav {

namespace {

std::string Number(int64_t value) { return std::to_string(value); }

// The digits std::to_string gives, without a string of their own.
void AppendNumber(std::string& to, int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    to.append(digits, static_cast<size_t>(end - digits));
}

// Leading decimal number of the first 32 bytes as atoll reads it (blanks,
// sign, digits; the largest or smallest number when it does not fit), with
// no copy and no locale: every line of the identifier files is read so.
int64_t LeadingNumber(std::string_view text) {
    text = text.substr(0, 32);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Digits are gathered as a magnitude, which may reach one past the largest number when negative.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace

std::string ListLine(const std::string& dataTextPath, int kind) {
    return dataTextPath + "\t" + std::to_string(kind) + "\n";
}

void AppendDataTextLine(std::string& to, int64_t lineNo, std::string_view sentence) {
    AppendNumber(to, lineNo);
    to += '\t';
    to += sentence;
    to += '\n';
}

std::string OrgLines(int64_t first, int64_t end, std::string_view name) {
    return "#" + Number(first) + "\t" + Number(end) + "\nT:" + std::string(name) + "\nEx:\n";
}

void AppendSentInfoTextLine(std::string& to, int64_t lineNo, int64_t docIndex, std::string_view tag) {
    AppendNumber(to, lineNo);
    to += '\t';
    AppendNumber(to, docIndex);
    to += '\t';
    to += tag;
    to += '\n';
}

std::string DocInfoHeaderLine(int64_t docIndex) { return "#" + Number(docIndex) + "\n"; }

std::string IdLine(int64_t key, int64_t lineNo) { return Number(key) + "\t" + Number(lineNo) + "\n"; }

std::string CountLine(std::string_view text, int64_t count) {
    return std::string(text) + "\t" + Number(count) + "\n";
}

void StripLineEnd(std::string* line) {
    if (!line->empty() && line->back() == '\n') line->pop_back();
    if (!line->empty() && line->back() == '\r') line->pop_back();
}

bool ParseListLine(std::string_view line, std::string* path, int* kind) {
    if (line.empty()) return false;
    const char first = line.front();
    if (first == ' ' || first == '#' || first == '-' || first == '\\') return false;
    const size_t tab = line.find('\t');
    *path = std::string(line.substr(0, tab));
    *kind = tab == std::string_view::npos ? -1 : static_cast<int>(LeadingNumber(line.substr(tab + 1)));
    return true;
}

bool ParseIdLine(std::string_view line, int64_t* key, int64_t* lineNo) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    *key = LeadingNumber(line.substr(0, tab));
    *lineNo = LeadingNumber(line.substr(tab + 1));
    return true;
}

}  // namespace qav
