// Turning one offset record of an atom result into a hit: the span rule of
// each query kind, the wave extension and the bracket bytes. Reads only its
// arguments, so output builders may call it from several threads at once.
#pragma once

#include <cstdint>

#include "common/platform/prefetch.h"
#include "qav/search/atom/atom_query.h"
#include "qav/index/format/record_compare.h"
#include "qav/search/atom/ret_info.h"

namespace qav {

// One offset record, unpacked. span is the 9-byte record's span byte (0 for
// 8-byte records).
struct OffsetRecordInfo {
    uint32_t position = 0;
    int16_t wordIndex = 0;
    uint8_t fileNo = 0;
    uint8_t clause = 0;
    uint8_t span = 0;
};

// Whether the place at position of data file fileNo holds a word: from the
// file's places of no word where they are known, else from the identifier
// there (below the word count); the word's text is never read.
// Inline: the walks over millions of hits test each.
inline bool IsWordAt(const RecordCompareContext& corpus, uint8_t fileNo, int64_t position) {
    if (fileNo >= corpus.files.size()) return false;
    const CorpusFile& file = corpus.files[fileNo];
    if (position < 0 || position >= int64_t{file.count}) return false;
    if (file.noWords) return !InNoWordRun(*file.noWords, static_cast<uint32_t>(position));
    return file.words[position] < corpus.WordCount();
}

// Reads the record at `record` of a segment of the given width (8 or 9).
// Inline: the walks over millions of records call it for each.
inline OffsetRecordInfo ReadOffsetRecord(const unsigned char* record, int width) {
    OffsetRecordInfo info;
    info.position = GetOffset(record);
    info.wordIndex = GetPOS(record);
    info.fileNo = GetFileNo(record);
    info.clause = GetClauseNo(record);
    info.span = width >= 9 ? GetDist(record) : 0;
    return info;
}

// Asks the processor for the corpus words MakeRetInfo reads for the record
// (the sentence position's where the file's places of no word are not
// known, and those it covers a pattern from), without waiting for them. The
// records of one text lie far apart in the corpus, so a walk that asks for a
// batch of records' words before it makes their hits waits for them side by
// side rather than one at a time.
// Inline: the walks over millions of records call it for each.
inline void PrefetchRecordWords(const RecordCompareContext& corpus, const CAtomSearchQuery& query,
                                const OffsetRecordInfo& record) {
    if (record.fileNo >= corpus.files.size()) return;
    const CorpusFile& file = corpus.files[record.fileNo];
    if (!file.noWords && record.position < file.count) qz::PrefetchForRead(file.words + record.position);
    if (query.queryLength <= 0) return;
    // The constituent kinds cover leftward from its last word; the others
    // start next to the anchor, in the same or a neighbouring cache line.
    int64_t at = int64_t{record.position} + record.wordIndex;
    if (query.type == UNIT_ML || query.type == UNIT_MR) at += record.span;
    if (at >= 0 && at < int64_t{file.count}) qz::PrefetchForRead(file.words + at);
}

// The first place of the sentence the hit of a record lies in: the
// record's own, but the sentence before where a text with leading dots ends
// it and is found through the record of the next sentence's first word (as
// far as the sentence starts are known). Limits, filters and the pairing of
// hits by sentence take a record's sentence from here, as its hit does.
// Inline: the walks over millions of records ask it of each.
inline bool HitsMayLieBeforeTheirRecords(const RecordCompareContext& corpus, const CAtomSearchQuery& query) {
    return query.type == UNIT_HZ_L && corpus.sentenceStarts;
}
inline uint32_t HitSentenceOf(const RecordCompareContext& corpus, const CAtomSearchQuery& query,
                              const OffsetRecordInfo& record) {
    if (record.wordIndex > 0 || !HitsMayLieBeforeTheirRecords(corpus, query)) return record.position;
    const int64_t start =
        corpus.sentenceStarts->StartOf(record.fileNo, int64_t{record.position} + record.wordIndex - 1);
    return start < 0 || start >= int64_t{record.position} ? record.position : static_cast<uint32_t>(start);
}

// What a hit is made for. A hit kept in a result may be joined, and a join
// by clause reads the clause of its first word, which costs a look at the
// words; an output that reads only the hit's place and words is spared it,
// and its hit keeps the record's clause byte, which need not be the hit's.
enum class HitUse { kKept, kOutput };

// Makes the hit of a record under query into hit; false when the record makes
// no hit: the word at the sentence position or a word the pattern covers is
// no word of the corpus, the covered words overshoot the pattern or (in a
// Chinese corpus) do not hold its text byte for byte, a constituent's end is
// unknown (span 255), a wave would take a place that holds no word (before
// the data file's first word or after its last unit), or the start leaves
// the range of a word index. Lengths beyond 255 words are clamped to 255.
// The hit's position is its sentence's (HitSentenceOf), its clause that of
// its first word without the waves.
bool MakeRetInfo(const RecordCompareContext& corpus, const CAtomSearchQuery& query, const OffsetRecordInfo& record,
                 CRetInfo& hit, HitUse use = HitUse::kKept);

// The clause separators among the first `words` words of the sentence at
// position of data file fileNo, as a record's clause byte counts them: the
// clause of word `words` of that sentence.
uint8_t ClausesBefore(const RecordCompareContext& corpus, uint8_t fileNo, uint32_t position, int64_t words);

// The clause of word `word` of that sentence from the clause of its word
// `known`: the separators between the two are counted, not those before.
uint8_t ClauseFrom(const RecordCompareContext& corpus, uint8_t fileNo, uint32_t position, int64_t known,
                   uint8_t knownClause, int64_t word);

// The start and length of every hit MakeRetInfo makes of the record, where
// they follow from the record alone: under a tag without text (no word is
// covered). False where they depend on the corpus's words, or where the
// record makes no hit for certain.
bool RecordHitShape(const CAtomSearchQuery& query, const OffsetRecordInfo& record, int16_t& start, uint8_t& length);
// The start of every hit MakeRetInfo makes of the record, where it follows
// from the record alone though the length may not: the kinds whose hit
// begins at or next to the anchor. False where it depends on the corpus's
// words, or where the record makes no hit for certain.
bool RecordHitStart(const CAtomSearchQuery& query, const OffsetRecordInfo& record, int16_t& start);

// The words the query's wave i (0 before the text, 1 after it) adds to a hit.
uint32_t WaveCount(const CAtomSearchQuery& query, size_t i);

// The bracket bytes of a hit of the given length from the query's marks
// (kept at 255 with no marks or more than six); a and b are the offsets the
// kind's span rule provides to mark kinds 2 and 3.
void SetBracketInfo(const CAtomSearchQuery& query, uint8_t length, int a, int b, CRetInfo& hit);

}  // namespace qav
