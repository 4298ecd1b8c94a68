// A list of words or index units. The word list of an index keeps its
// entries in byte order of the text and a second copy in identifier order
// (entry i has identifier i); the unit list uses the first array only.
// The build and lists made in memory hold the entries in the two arrays; a
// word list loaded from its index file serves them from the mapped file and
// leaves the arrays empty: readers of an engine's list ask Text, Word2No,
// IdCount and length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/huge_pages.h"
#include "qav/index/format/mapped_word_list.h"
#include "qav/index/format/word.h"

namespace qav {

// Large lists on huge pages: a start fills them whole at once.
using CWordArray = std::vector<CWord, qz::HugePageAllocator<CWord>>;

class CWordList {
public:
    CWordArray words;        // by text, or by descending count for unit lists
    CWordArray words_by_id;  // word lists only

    int64_t length() const { return loaded_ ? int64_t{mapped_.size()} : static_cast<int64_t>(words.size()); }
    // Identifiers with a text are [0, IdCount()).
    uint32_t IdCount() const { return loaded_ ? mapped_.size() : static_cast<uint32_t>(words_by_id.size()); }

    // Loads the index's word list file, mapped for the list's life, with
    // the places of its entries from placesPath where that is a sound places
    // file made from the file `identity` names (see MappedWordList::Open);
    // on failure logs "Error open %s!\n" and the reason, and leaves the list
    // empty.
    bool WordListInitEx(const std::string& path, const std::string& placesPath = std::string(),
                        const WordListIdentity& identity = WordListIdentity());
    // Loads the older plain form (u32 N, then length, text, i32 count,
    // i32 identifier per entry) into the first array.
    bool WordListInit(const std::string& path);
    void WordListExit();

    // Writes the word list file at path and its text view at
    // textPrefix + "_txt"; false (and nothing written) when either cannot be
    // created or the list cannot be stored (a text of 2,048 bytes or more,
    // or the two arrays differing in length).
    bool Write2FileEx(const std::string& path, const std::string& textPrefix) const;
    // Writes the first array in the older plain form.
    bool Write2File(const std::string& path) const;

    // Text of an identifier; none outside [0, IdCount()).
    std::optional<std::string_view> Text(int64_t id) const {
        if (loaded_) return mapped_.Text(id);
        if (id < 0 || static_cast<uint64_t>(id) >= words_by_id.size()) return std::nullopt;
        return std::string_view(words_by_id[static_cast<size_t>(id)].text);
    }
    // Identifier of a word by binary search over the text order; -1 if absent.
    int32_t Word2No(std::string_view text) const;
    // Whether a loaded list found its entries through the places file.
    bool PlacesFromFile() const { return loaded_ && mapped_.placesFromFile(); }

private:
    MappedWordList mapped_;
    bool loaded_ = false;  // the entries are mapped_'s
};

// The word count that the word list file at path starts with; -1 when it
// cannot be read. Only a guess until the file has loaded: loading checks it.
int64_t WordListFileCount(const std::string& path);

}  // namespace qav
