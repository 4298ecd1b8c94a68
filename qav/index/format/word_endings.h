// What the key of a text read leftward needs of a word list beyond its
// lookups: its longest word, and its words that hold a character of one byte
// (ASCII, the euro sign 0x80, 0xFF) by their endings. A left context reverses
// each word two bytes at a time from the word's own beginning, so which
// bytes it pairs depends on where such a word begins and whether its length
// is odd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qav {

class CWordList;

class WordEndings {
public:
    explicit WordEndings(const CWordList& words);

    // Differs from the serial of every other WordEndings of the process, so
    // that what was made from one is never taken for another's.
    uint64_t Serial() const { return serial_; }
    size_t LongestWord() const { return longest_; }
    // Whether a word of odd (oddLength) or even byte length that holds a
    // character of one byte ends with the bytes of `ending` and is longer.
    bool LongerOneByteWordEndsWith(std::string_view ending, bool oddLength) const;

private:
    uint64_t serial_;
    size_t longest_ = 0;
    // Byte-reversed texts in byte order, [1] those of odd length: the words
    // that end with a text are the run that begins with it reversed.
    std::vector<std::string> reversed_[2];
};

// A word list's WordEndings, made when a search first asks for them (a start
// reads no word list through for them) and kept while that list lives.
// Searches of several threads share them.
class WordEndingsOnUse {
public:
    const WordEndings& Of(const CWordList& words) const;
    // The list is going: the next question makes them anew.
    void Forget();

private:
    mutable std::mutex mutex_;
    mutable std::unique_ptr<const WordEndings> made_;
    mutable const CWordList* madeFrom_ = nullptr;
};

}  // namespace qav
