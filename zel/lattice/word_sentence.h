// The common JSON sentence, {"Units":[...],"POS":[...]} with string
// elements only, read without building a JSON tree: hosts send most
// sentences in this form, one call each, and the full parser's tree costs
// dozens of allocations a sentence. Any other text is left to the full
// parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// The strings of one sentence, each decoded as the full JSON parser decodes
// it and ended by a NUL (a "\u0000" inside one ends it there, as it ends
// the parser's C string). The room stays for the next sentence.
class WordSentence {
public:
    // true when utf8 is an object whose members are "Units" and at most
    // one "POS" (in either order, each once), both arrays of strings,
    // followed by nothing but blanks; false for anything else, the
    // sentence then holding nothing of use.
    bool Read(const char* utf8);

    size_t UnitCount() const { return units_.size(); }
    const char* UnitAt(size_t i) const { return text_.data() + units_[i]; }
    bool HasTags() const { return hasTags_; }
    size_t TagCount() const { return tags_.size(); }
    const char* TagAt(size_t i) const { return text_.data() + tags_[i]; }
    // The decoded strings one after another, each with its NUL. Outside its
    // strings a sentence read is ASCII, and an escape decodes to a whole
    // character: the sentence is valid UTF-8 when this text is.
    std::string_view Text() const { return {text_.data(), used_}; }

private:
    bool ReadStrings(const char*& p, std::vector<size_t>& starts);
    bool ReadString(const char*& p);

    std::string text_;  // the decoded strings, one after another
    size_t used_ = 0;   // bytes of text_ they take
    std::vector<size_t> units_, tags_;
    bool hasTags_ = false;
};

}  // namespace zel
