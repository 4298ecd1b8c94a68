/*
 * Writes and reads the one-line record order mark: the build writes it after sorting with a given
 * SortCompWordLen, and reading gives that number back, or none when the file is missing or its
 * line is not exactly the lead, a plain number and a newline.
 */
#include "qav/index/format/record_order_mark.h"

#include <cstdio>
#include <string_view>

#include "common/platform/file_handle.h"
#include "qav/index/format/index_files.h"

namespace qav {

namespace {

constexpr std::string_view kLead = "records sorted by context words: ";

}  // namespace

bool WriteRecordOrderMark(const std::string& dir, int sortCompWordLen) {
    const std::string line = std::string(kLead) + std::to_string(sortCompWordLen) + "\n";
    qz::FileHandle file = qz::OpenFile(JoinPath(dir, kRecordOrderMarkName), "wb");
    if (!file) return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    // The handle is released so the file is closed once here; a failed close counts as a failed
    // write.
    return std::fclose(file.release()) == 0 && written;
}

std::optional<int> ReadRecordOrderMark(const std::string& dir) {
    std::string text;
    if (!qz::ReadWholeFile(JoinPath(dir, kRecordOrderMarkName), text)) return std::nullopt;
    // Requiring more than the lead plus the newline leaves at least one digit, so reading
    // digits[0] below is in range.
    if (text.size() <= kLead.size() + 1 || text.compare(0, kLead.size(), kLead) != 0 || text.back() != '\n')
        return std::nullopt;
    // A window is a few words: at most three digits, no sign, no leading zero.
    const std::string_view digits(text.data() + kLead.size(), text.size() - kLead.size() - 1);
    if (digits.size() > 3 || digits[0] == '0') return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // For "…words: 10\n", the digits "10" give 10; three digits at most keep the value within
        // 999.
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace qav
