/*
 * Turns one corpus line into a sentence's words and units in a per-thread scratch set, then feeds
 * them to one of two passes. The counting pass adds each word and unit to the counting tables with
 * a count of one. The offset pass writes the words' identifiers to the data file and hands one
 * unit record per unit to a sink. The scratch sentence and the row look-ups are reused by every
 * line of the same thread, so anything pointing into the sentence, such as CountedLine::sentence,
 * stays valid only until that thread's next line.
 */
#include "qav/index/build/process_line.h"

#include "qav/index/build/row_look_up.h"
#include "common/platform/byte_codec.h"
#include "qav/index/format/unit_type.h"

namespace qav {

namespace {

// One set of row look-ups per thread, so that a pass does not allocate them per line.
struct SentenceLookUps {
    // Kept apart from counted_units because CountUnits starts both rows before walking either; one
    // shared row would have its hashes overwritten by the second Start.
    RowLookUp<CountTable> counted_words;
    RowLookUp<CountTable> counted_units;
    // Used only by Write2DatWord, against the merged word table rather than a counting table.
    RowLookUp<> words;
};

// Not inlined, here and in Scratch: inlined, the thread's address was asked
// for anew at every use inside the callers' loops, a library call each time.
[[gnu::noinline]] SentenceLookUps& LookUps() {
    thread_local SentenceLookUps lookUps;
    return lookUps;
}

// Hashes every word and unit first, then adds each one to its table with a count of one, passing
// in the precomputed hash. When counted is given, it records the table place of each word and unit
// by index. wordCount comes from sentence.WordCount(), not from the walks.
void CountUnits(const SentenceUnits& sentence, CountTable& unitHash, CountTable& wordHash, uint32_t& wordCount,
                CountedLine* counted) {
    SentenceLookUps& rows = LookUps();
    // Both rows are started before either walk, so the slot fetches for all of the line's names
    // are asked for up front.
    rows.counted_words.Start(wordHash, sentence.words.size(), [&](size_t i) { return sentence.words[i]; });
    rows.counted_units.Start(unitHash, sentence.units.size(),
                             [&](size_t i) { return sentence.Key(sentence.units[i]); });
    if (counted) {
        counted->sentence = &sentence;
        // Sized before the walks, so each visit can store its place by index i.
        counted->word_places.resize(sentence.words.size());
        counted->unit_places.resize(sentence.units.size());
    }
    rows.counted_words.Walk([&](size_t i, uint64_t hash) {
        const uint32_t place = wordHash.Add(sentence.words[i], UNIT_WORD, 1, hash);
        if (counted) counted->word_places[i] = place;
    });
    rows.counted_units.Walk([&](size_t i, uint64_t hash) {
        const SentenceUnit& unit = sentence.units[i];
        const uint32_t place = unitHash.Add(sentence.Key(unit), unit.type, 1, hash);
        if (counted) counted->unit_places[i] = place;
    });
    wordCount = sentence.WordCount();
}

// Identifier of a word, or -1 when the word has none.
int32_t WordId(const CHashTable& wordHash, std::string_view word) {
    const CHashNode* node = wordHash.GetHashNode(word, UNIT_WORD);
    return node ? node->id : -1;
}

// Appends each word's identifier as four bytes and stops at the first word without one, but still
// writes what came before. For example, with words a, b, c where b has no identifier, only a's
// four bytes are written and the result is false.
bool Write2DatWord(const SentenceUnits& sentence, const CHashTable& wordHash, FILE* dataFile, uint64_t* bytesWritten) {
    std::string bytes;
    bytes.reserve(4 * sentence.WordCount());
    bool complete = true;
    RowLookUp<>& row = LookUps().words;
    row.Start(wordHash, sentence.words.size(), [&](size_t i) { return sentence.words[i]; });
    // Identifiers up to the first word without one.
    row.Walk([&](size_t i, uint64_t hash) {
        // Walk has no early exit, so once one word fails, the remaining visits return at once.
        if (!complete) return;
        const CHashNode* node = wordHash.GetHashNode(sentence.words[i], UNIT_WORD, hash);
        // A node whose id is -1 is treated the same as a word missing from the table.
        if (!node || node->id == -1) {
            complete = false;
            return;
        }
        qz::bytes::Append(bytes, static_cast<uint32_t>(node->id));
    });
    // The bar is appended only when every word had an identifier. When "|" itself has none, it is
    // left out and the line can still succeed.
    if (complete && sentence.closing_bar) {
        int32_t bar = WordId(wordHash, "|");
        if (bar != -1) qz::bytes::Append(bytes, static_cast<uint32_t>(bar));
    }
    const size_t written = fwrite(bytes.data(), 1, bytes.size(), dataFile);
    // The count grows by what fwrite wrote, even when the line then reports false.
    if (bytesWritten) *bytesWritten += written;
    return complete && written == bytes.size();
}

// Builds one record per unit, keyed by its text and type, with the unit's fields except file_no
// and position, which the caller's values replace. The whole batch goes to store in one call.
void Add2IdxUnitBuffer(const SentenceUnits& sentence, const UnitRecordSink& store, uint8_t fileNo,
                       uint32_t position) {
    std::vector<IdxUnitEntry> records;
    records.reserve(sentence.units.size());
    for (const SentenceUnit& unit : sentence.units) {
        CWord word{std::string(sentence.Key(unit))};
        word.type = unit.type;
        CSortIdxUnit fields = unit.fields;
        fields.file_no = fileNo;
        fields.position = position;
        records.emplace_back(std::move(word), fields);
    }
    store(records);
}

bool Offset(SentenceUnits& sentence, const UnitRecordSink& store, const CHashTable& wordHash, uint8_t fileNo,
            uint32_t position, FILE* dataFile, uint64_t* bytesWritten) {
    // Units are recorded only when the data line was written whole. A failed line may still have
    // left bytes in the data file, but it leaves no unit records.
    if (!Write2DatWord(sentence, wordHash, dataFile, bytesWritten)) return false;
    Add2IdxUnitBuffer(sentence, store, fileNo, position);
    return true;
}

// One scratch set per thread, so that a pass does not allocate it per line.
[[gnu::noinline]] SentenceUnits& Scratch() {
    thread_local SentenceUnits sentence;
    return sentence;
}

}  // namespace

// Returns the text after the first tab, or the whole line when there is no tab or the tab comes
// first: "12\tabc" gives "abc", while "\tabc" stays "\tabc".
const char* DataLineSentence(const std::string& line) {
    size_t tab = line.find('\t');
    return tab == std::string::npos || tab == 0 ? line.c_str() : line.c_str() + tab + 1;
}

bool ProcessLine_Count(const char* line, CQAVTree& tree, CountTable& unitHash, CountTable& wordHash, CPNInfo& info,
                       int kind, uint32_t& wordCount, CountedLine* counted) {
    SentenceUnits& sentence = Scratch();
    // When collecting fails, nothing is counted and wordCount keeps its old value.
    if (!CollectLineUnits(line, tree, info, kind, sentence)) return false;
    CountUnits(sentence, unitHash, wordHash, wordCount, counted);
    return true;
}

bool ProcessLine_Count_Seg(const char* line, CountTable& unitHash, CountTable& wordHash, CPNInfo& info,
                           const CConfig& config, uint32_t& wordCount) {
    SentenceUnits& sentence = Scratch();
    // The collector's outcome is not checked here: a segmented line is always counted and reported
    // as true.
    CollectSegUnits(line, info, config, sentence);
    CountUnits(sentence, unitHash, wordHash, wordCount, nullptr);
    return true;
}

bool ProcessLine_Offset(const char* line, CQAVTree& tree, const UnitRecordSink& store, const CHashTable& wordHash,
                        uint8_t fileNo, uint32_t position, FILE* dataFile, CPNInfo& info, int kind,
                        uint64_t* bytesWritten) {
    SentenceUnits& sentence = Scratch();
    if (!CollectLineUnits(line, tree, info, kind, sentence)) return false;
    return Offset(sentence, store, wordHash, fileNo, position, dataFile, bytesWritten);
}

bool ProcessLine_Offset_Seg(const char* line, const UnitRecordSink& store, const CHashTable& wordHash, uint8_t fileNo,
                            uint32_t position, FILE* dataFile, CPNInfo& info, const CConfig& config,
                            uint64_t* bytesWritten) {
    SentenceUnits& sentence = Scratch();
    CollectSegUnits(line, info, config, sentence);
    return Offset(sentence, store, wordHash, fileNo, position, dataFile, bytesWritten);
}

}  // namespace qav
