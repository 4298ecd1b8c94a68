// Tables the model builder fills while it streams the n-gram text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zel/models/hz_info.h"
#include "zel/models/ngram_builder.h"

namespace zel {

// Value of a character or pair that has no line: far below the floor, so it
// is stored as the floor.
constexpr float kNoLineValue = -1.55e32f;

struct BuildTables {
    CHZInfo chars;  // code map and codes; values below
    std::vector<float> uniProb, uniBackoff;
    std::vector<float> pairProb, pairBackoff;
    std::vector<uint64_t> pairOffset;

    // Reads the character list (one GBK character a line, indexes in file
    // order) and sizes the character values, every value "no line"; false
    // when the list cannot be read or is too long.
    bool HZInfoInit(const std::string& path);
    // Sizes the pair tables for the characters read, every value "no line".
    void BiHZInfoInit();
    int Count() const { return chars.Count(); }
    size_t PairIndex(int a, int b) const { return static_cast<size_t>(a) * Count() + b; }
};

// Output file that counts its bytes and remembers a failed write.
class CountingFile {
public:
    explicit CountingFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
    ~CountingFile() {
        if (file_) std::fclose(file_);
    }
    CountingFile(const CountingFile&) = delete;
    CountingFile& operator=(const CountingFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    void Write(const std::string& bytes) {
        if (ok_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ok_ = false;
        position_ += bytes.size();
    }
    uint64_t Position() const { return position_; }
    // Closes the file; false when any write or the close failed.
    bool Close() {
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok_ && closed;
    }

private:
    std::FILE* file_;
    bool ok_ = true;
    uint64_t position_ = 0;
};

// HZInfoInit, then BiHZInfoInit.
bool GetUnitHZ(const std::string& path, BuildTables& tables);
// A line of the n-gram text (plain: its first three bytes skipped; _LM:
// back-off, a missing count read as 100) whose count reaches minCount and
// whose characters are all in the tables: a character's or a pair's values
// are stored in the tables (false); a longer n-gram is rewritten in place
// as the group writer reads it (true). False, line kept, for any other line.
bool PreProcess(std::string& line, BuildTables& tables, int minCount, NgramLine& parsed);
bool PreProcess_LM(std::string& line, BuildTables& tables, int minCount, NgramLine& parsed);
// The index file: code map, characters, their values and the pair table
// with each pair's group offset. False when a write fails.
bool WriteHeader(CountingFile& out, const BuildTables& tables);
// A back-off line of the n-gram text (UTF-8) whose count reaches minCount and
// whose characters are all in the table, rewritten in place as the group
// writer reads it ("ngram\tprobability\tcount\tback-off" in GBK); false,
// line kept, for any other line.
bool PreProcess_MidEx(std::string& line, const BuildTables& tables, int minCount);

// An n-gram of a group: the characters after the two prefix characters and
// its values.
struct NGramItem {
    std::string chars;
    float probability = 0;
    float backoff = 0;
};

// Longest n-gram a group holds: nine characters.
constexpr int kNgramMaxOrder = 9;

// Where the items of one order that share a third character lie in the
// group's item array of that order; (-1, 0) when there are none.
struct NGramRun {
    int first = -1;
    int count = 0;
};

// The trigram values of a group by the index of the third character: the
// probability (kNgramFloor where the group has no trigram) and the back-off
// weight (0), and per order 3 to 9 the run of items under each index.
class CPosInfoVector {
public:
    void PosInfoVectorInit(int characters);
    // Frees the tables; an Init makes them again.
    void PosInfoVectorExit();

    std::vector<float> probability;
    std::vector<float> backoff;
    std::vector<NGramRun> runs[kNgramMaxOrder + 1];  // by order 3 to 9
    // Indexes the group last set, ascending; only these are reset for the
    // next group, so a group costs its own size rather than the table's.
    std::vector<int> used;
};

// The lines of the group being read: every line of one two-character
// prefix, each without that prefix.
class CNGramVector {
public:
    // The character table that SetNGramInfo_Prob reads indexes from.
    void SetHZInfo(const CHZInfo* chars) { chars_ = chars; }
    void AddItemEx(std::string rest) { lines_.push_back(std::move(rest)); }
    // Parses one group line "ngram<TAB>probability<TAB>count<TAB>back-off"
    // into the item array of its order; false (nothing kept) for a line
    // without a tab or an n-gram part outside 2 to 14 bytes.
    bool AddItem(const std::string& line);
    // Appends a trigram item (text: its third character).
    void Add2Three(const std::string& text, float probability, float backoff);
    // Fills the per-index tables from the items: the trigram values under
    // their character's index and the runs of every order. Entries the
    // previous group set are reset first. Needs the attached character table.
    void SetPosInfoVector(CPosInfoVector& tables, int characters) const;
    // Records in runs (sized to characters) the runs of items that share a
    // third character and adds each run's index to used; items are in byte
    // order, so a run is contiguous. Items whose character has no index
    // below characters are left out.
    void SetNGramInfo(const std::vector<NGramItem>& items, std::vector<NGramRun>& runs, int characters,
                      std::vector<int>& used) const;
    // The parsed items of one order (3 to 9).
    const std::vector<NGramItem>& Items(int order) const { return items_[order]; }
    // Per-index scratch kept across the groups of one build.
    CPosInfoVector& PerIndex() { return perIndex_; }
    // Parses a line "ngram<TAB>probability<TAB>back-off" of GBK text and
    // keeps nothing of it; false when it has no tab or no n-gram.
    static bool AddItemTrigram(const std::string& line);
    // Stores each item's values under the index of its first character in
    // tables; items whose first character the attached table lacks, and
    // every item when no table is attached, are left out.
    void SetNGramInfo_Prob(const std::vector<NGramItem>& items, CPosInfoVector& tables) const;
    void Clear() {
        lines_.clear();
        for (std::vector<NGramItem>& items : items_) items.clear();
    }

    std::vector<std::string>& lines() { return lines_; }
    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }

private:
    const CHZInfo* chars_ = nullptr;
    std::vector<std::string> lines_;
    std::vector<NGramItem> items_[kNgramMaxOrder + 1];  // by order 3 to 9
    CPosInfoVector perIndex_;
};

// A line "ngram<TAB>probability<TAB>back-off" of GBK text; false when it has
// no tab or no n-gram.
bool GetLineInfoTrigram(const std::string& line, std::string& ngram, float& probability, float& backoff);

// Writes one group to data and clears it. False when a list outgrows its
// count field.
bool WriteGroup(CNGramVector& group, const BuildTables& tables, NgramBuildMode mode, CountingFile& data);
// The group of a plain model, and of a back-off model.
inline bool WriteNGram_Encode(CountingFile& data, CNGramVector& group, const BuildTables& tables) {
    return WriteGroup(group, tables, NgramBuildMode::Plain, data);
}
inline bool WriteNGram_Encode_LM(CountingFile& data, CNGramVector& group, const BuildTables& tables) {
    return WriteGroup(group, tables, NgramBuildMode::Backoff, data);
}

}  // namespace zel
