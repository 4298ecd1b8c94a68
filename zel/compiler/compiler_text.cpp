/*
 * GBK-aware text helpers for the rule compiler: searches that advance one whole character at a
 * time, line splitting, whole-file reads and writes. Writes also record, per thread, the first
 * failure caused by the device.
 */
#include "zel/compiler/compiler_text.h"

#include <cerrno>
#include <cstdio>

#include "common/text/gbk_char.h"

namespace zel {

size_t CharAt(std::string_view text, size_t at) { return qz::GbkCharLen(text.data() + at, text.size() - at); }

size_t GbkFind(std::string_view text, std::string_view what, size_t from) {
    // Because the search advances by whole characters, a match that would start on a trail byte is
    // never found, e.g. "[" inside a two-byte character whose trail is 0x5B.
    for (size_t at = from; at < text.size(); at += CharAt(text, at)) {
        // compare on a shorter tail is unequal, so a partial match at the end of text is never
        // reported.
        if (text.compare(at, what.size(), what) == 0) return at;
    }
    return std::string_view::npos;
}

size_t GbkFindChar(std::string_view text, char what, size_t from) {
    for (size_t at = from; at < text.size(); at += CharAt(text, at)) {
        if (text[at] == what) return at;
    }
    return std::string_view::npos;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        // A final line feed adds no empty line: "a\n" gives {"a"}, while "a\n\nb" gives {"a", "",
        // "b"}.
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SplitLinesWithEnds(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The end moves past the line feed, so the feed stays in the line; joining the pieces
        // gives back text exactly.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.emplace_back(text, start, end - start);
        start = end;
    }
    return lines;
}

std::string_view LineContent(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // Order matters: "x\r\n" becomes "x", and a lone "\r" or "\n" end is stripped too.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

void TrimLeftBlanks(std::string& text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    text.erase(0, start);
}

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

bool ReadTextFile(const std::string& path, std::string& text) {
    text.clear();
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
    const bool ok = !ferror(file);
    fclose(file);
    return ok;
}

namespace {

// thread_local, so compiles on separate threads each see only their own failure.
thread_local DeviceWriteFailure tl_deviceWriteFailure;

bool FailedWrite(const std::string& path, int error) {
    // Only full, over-quota, read-only and I/O errors are recorded, and only the first of them;
    // any other error, such as EACCES, just returns false.
    const bool device = error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO;
    if (device && tl_deviceWriteFailure.error == 0) tl_deviceWriteFailure = {path, error};
    return false;
}

}  // namespace

bool WriteTextFile(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return FailedWrite(path, errno);
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = fclose(file) == 0;
    // errno comes from whichever of fwrite or fclose failed last; FailedWrite always returns
    // false, so any failure yields false.
    return (written && closed) || FailedWrite(path, errno);
}

const DeviceWriteFailure& FirstDeviceWriteFailure() { return tl_deviceWriteFailure; }

void ClearDeviceWriteFailure() { tl_deviceWriteFailure = {}; }

size_t VariableNameEnd(std::string_view text, size_t at) {
    // The single-byte characters that end a name; '$' is not among them and '_' is, so "$a_b" ends
    // at the "_".
    static constexpr std::string_view kEnds = "\t !\"#%&'()*+,-./:;<=>?@[\\]^_{}~";
    // Starts after the '$': for "$np)" at 0 the result is 3.
    size_t end = at + 1;
    while (end < text.size()) {
        const size_t step = CharAt(text, end);
        // Only single-byte characters can end a name, so a two-byte GBK character stays inside it.
        if (step == 1 && kEnds.find(text[end]) != std::string_view::npos) break;
        end += step;
    }
    return end;
}

}  // namespace zel
