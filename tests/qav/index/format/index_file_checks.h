// Checks shared by the tests of the binary index file readers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qav/index/format/word_list.h"
#include "support/test_support.h"

namespace index_checks {

// A word list as the build makes it of words (each with its identifier):
// the text order, and the identifier-ordered copy.
inline qav::CWordList BuiltWordList(const std::vector<qav::CWord>& words) {
    qav::CWordList list;
    list.words.assign(words.begin(), words.end());
    std::sort(list.words.begin(), list.words.end(),
              [](const qav::CWord& a, const qav::CWord& b) { return a.text < b.text; });
    list.words_by_id = list.words;
    std::sort(list.words_by_id.begin(), list.words_by_id.end(),
              [](const qav::CWord& a, const qav::CWord& b) { return a.id < b.id; });
    return list;
}

inline std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string I64(int64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// Runs load(path) on bytes written to a file and returns what it printed.
inline std::string LoadFails(const std::string& path, const std::string& bytes,
                             const std::function<bool(const std::string&)>& load, bool* loaded) {
    qztest::WriteFile(path, bytes);
    testing::internal::CaptureStdout();
    *loaded = load(path);
    return testing::internal::GetCapturedStdout();
}

// The message a refused load prints: messageFormat is printf-style with the path.
inline std::string Message(const std::string& messageFormat, const std::string& path) {
    char text[4096];
    std::snprintf(text, sizeof text, messageFormat.c_str(), path.c_str());
    return text;
}

// Whether a reader says why after its message, on a line of its own that
// gives the file's size.
enum class Reason { kNone, kSizeLine };

// What a refused load of bytes at path printed, less the reason line when
// the reader gives one; a reason line that is missing or does not give the
// size is left in, so that the comparison with the message fails.
inline std::string WithoutReason(const std::string& printed, const std::string& message, const std::string& path,
                                 size_t bytes, Reason reason) {
    if (reason == Reason::kNone || printed.compare(0, message.size(), message) != 0) return printed;
    const std::string rest = printed.substr(message.size());
    const std::string start = path + " has " + std::to_string(bytes) + " bytes";
    const bool oneLine = !rest.empty() && rest.find('\n') == rest.size() - 1;
    return oneLine && rest.compare(0, start.size(), start) == 0 ? message : printed;
}

// Every proper prefix of a good file, and the file with one byte added, is
// refused with message (printf-style with the path), and the reason line
// when the reader gives one.
inline void ExpectEveryTruncationRefused(const std::string& good, const std::string& messageFormat,
                                         const std::function<bool(const std::string&)>& load,
                                         Reason reason = Reason::kNone) {
    qztest::TempDir dir;
    const std::string path = dir.file("damaged");
    const std::string expected = Message(messageFormat, path);
    for (size_t length = 0; length <= good.size(); ++length) {
        const std::string bytes = length < good.size() ? good.substr(0, length) : good + "x";
        bool loaded = true;
        const std::string printed = LoadFails(path, bytes, load, &loaded);
        EXPECT_FALSE(loaded) << "accepted a file of " << bytes.size() << " of " << good.size() << " bytes";
        EXPECT_EQ(WithoutReason(printed, expected, path, bytes.size(), reason), expected)
            << "file of " << bytes.size() << " bytes";
    }
}

// good with the bytes at offset replaced by patch.
inline std::string Patched(std::string good, size_t offset, const std::string& patch) {
    return good.replace(offset, patch.size(), patch);
}

// A damaged copy of a good file: what is wrong, and the bytes put at offset.
struct FilePatch {
    const char* what;
    size_t offset;
    std::string patch;
};

// Each patched copy of a good file is refused with message (printf-style
// with the path), and the reason line when the reader gives one.
inline void ExpectPatchesRefused(const std::string& good, const std::vector<FilePatch>& patches,
                                 const std::string& messageFormat,
                                 const std::function<bool(const std::string&)>& load,
                                 Reason reason = Reason::kNone) {
    qztest::TempDir dir;
    const std::string path = dir.file("patched");
    const std::string expected = Message(messageFormat, path);
    for (const FilePatch& p : patches) {
        bool loaded = true;
        const std::string printed = LoadFails(path, Patched(good, p.offset, p.patch), load, &loaded);
        EXPECT_EQ(WithoutReason(printed, expected, path, good.size(), reason), expected) << p.what;
        EXPECT_FALSE(loaded) << p.what;
    }
}

// A reader that notes where entries lie in four bytes refuses a file of 4 GB
// or more (here good made sparse to that size) whole, before any entry is
// read: message (printf-style with the path), then that the file is too
// large.
inline void ExpectFourGigabytesRefused(const std::string& good, const std::string& messageFormat,
                                       const std::function<bool(const std::string&)>& load) {
    qztest::TempDir dir;
    const std::string tooLong = dir.file("too_long.dat");
    qztest::WriteFile(tooLong, good);
    ASSERT_EQ(truncate(tooLong.c_str(), off_t{1} << 32), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load(tooLong));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              Message(messageFormat, tooLong) + tooLong + " cannot be read: File too large\n");
}

}  // namespace index_checks
