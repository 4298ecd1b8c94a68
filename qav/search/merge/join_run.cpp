// The hash join of two results under a positional relation. The passes over
// the list side and the probe side are cut into shares run side by side when
// a side is large; each share gathers its own hits or pairs, and they are
// taken in share order, so the joined result is the one a single walk gives.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "qav/index/engine/qav_engine.h"
#include "qav/search/atom/record_walk.h"
#include "qav/search/merge/join_relation.h"
#include "qav/search/merge/kept_join_areas.h"
#include "qav/search/merge/merge_run.h"
#include "qav/search/merge/one_word_hits.h"
#include "qav/search/merge/parallel_shares.h"
#include "qav/search/merge/sentence_records.h"
#include "qav/search/merge/tag_places.h"
#include "qav/search/filter/query_time.h"

namespace qav {

namespace {

bool IsRecordWidth(int width) { return width == 8 || width == 9; }

// Records of an atom result counted over its segments in order; false when a
// segment holds no offset records (a single walk then logs and skips it).
bool CountRecords(const CAtomRet& atom, int64_t& total) {
    total = 0;
    for (int s = 0; s < atom.m_nSegCount; ++s)
        if (!IsRecordWidth(atom.m_SegWidth[static_cast<size_t>(s)])) return false;
    total = CountSegmentRecords(atom);
    return true;
}

// The place where a hit meets a partner, as a word place of its data file
// kept in the sentence form of a SentenceSet. A place before the file's
// start wraps around and falls outside the file, where the set keeps it
// exactly all the same.
uint32_t PlaceKey(const CRetInfo& hit, int place) {
    return static_cast<uint32_t>(static_cast<int64_t>(hit.position) + place);
}

// Whether a hit may meet a hit of the probe side: always under a relation
// without one meeting place, otherwise when some probe hit meets at its place.
bool MeetsAProbePlace(const SentenceSet& marks, int code, bool isLeft, const CRetInfo& hit) {
    int place = 0;
    return !JoinPlace(code, isLeft, hit, place) ||
           marks.Has(hit.file_no, PlaceKey(hit, place), CForMerge::kJoinPlaces);
}

// Asks the processor for the bit MeetsAProbePlace will read.
void PrefetchProbePlace(const SentenceSet& marks, int code, bool isLeft, const CRetInfo& hit) {
    int place = 0;
    if (JoinPlace(code, isLeft, hit, place))
        marks.Prefetch(hit.file_no, PlaceKey(hit, place), CForMerge::kJoinPlaces);
}

// A probe side with fewer hits than the list side's records over this is
// sparse (see GatherListHits).
constexpr int64_t kSparseProbeShare = 16;
// With fewer than this share of the list side's records, the probe side's
// sentences are looked up in the list side's filing by sentence: a look-up
// on one thread costs some memory waits, a record of the walk in shares
// about a nanosecond.
constexpr int64_t kSentenceLookupShare = 1024;
// A probe side with fewer hits than the list side's records over this pairs
// each hit with the records of its sentence from the list side's filing: a
// few memory waits per probe hit, where the walk costs some nanoseconds per
// record and then lays out the gathered hits. Measured on one core, the
// filing wins for probe sides up to a third of the records and loses at
// about their number.
constexpr int64_t kFiledProbeShare = 2;

// The generation under which what a join makes of a search is kept with
// the loaded index: the index's when the join reads its corpus, else 0.
uint64_t KeptGeneration(const RecordCompareContext& corpus) {
    const CQAVEngine* engine = g_pCQAVEngine;
    const bool engineCorpus = engine && !corpus.files.empty() && engine->m_corpus.size() == corpus.files.size() &&
                              corpus.files[0].words == engine->m_corpus[0].get();
    return engineCorpus ? engine->m_offsetGeneration : 0;
}

// What the pieces of one pass found, in piece order, in lists the thread
// kept from earlier joins where it has them.
struct SharedPass {
    std::vector<std::vector<CRetInfo>> found;
    std::vector<int64_t> leftOut = std::vector<int64_t>(PassPieces(), 0);
    std::atomic<bool> cut{false};
    std::atomic<bool> noMemory{false};

    SharedPass() {
        found.reserve(static_cast<size_t>(PassPieces()));
        for (int piece = 0; piece < PassPieces(); ++piece) found.push_back(TakeHitList());
    }
    ~SharedPass() { GiveBackHitLists(found); }
    SharedPass(const SharedPass&) = delete;
    SharedPass& operator=(const SharedPass&) = delete;

    // Runs keep(piece, from, to, found) for every piece, catching a lack of
    // memory in a piece; rethrows it on the calling thread.
    template <typename Keep>
    void Run(int64_t count, Keep&& keep) {
        RunShares(PassPieces(), [&](int piece) {
            // A piece can hold fewer items than the walks go between looks at
            // the clock: each looks before it starts.
            if (IsQueryTimeOut()) {
                cut = true;
                return;
            }
            try {
                // Filled apart and moved in at the end: the pieces' vectors
                // sit side by side, and growing them in place would make the
                // threads fight over one cache line.
                std::vector<CRetInfo> own = std::move(found[static_cast<size_t>(piece)]);
                keep(piece, PartStart(count, piece, PassPieces()), PartStart(count, piece + 1, PassPieces()), own);
                found[static_cast<size_t>(piece)] = std::move(own);
            } catch (const std::bad_alloc&) {
                noMemory = true;
            }
        });
        if (noMemory) throw std::bad_alloc();
    }
};

// A run of probe hits side by side.
struct ProbeSlice {
    const CRetInfo* hits = nullptr;
    size_t count = 0;
};

// The pairs one share keeps: at most as many as the output can take; the
// rest are counted, which the output would leave out anyway.
struct SharePairs {
    std::vector<CRetInfo>& found;
    int64_t room;
    int64_t leftOut = 0;

    void operator()(const CRetInfo& joined) {
        if (static_cast<int64_t>(found.size()) < room) {
            found.push_back(joined);
        } else {
            ++leftOut;
        }
    }
};

// Moves the pairs of a pass's pieces into out in piece order; a pass cut
// short leaves pairs unfound, and the result is approximate. Many pairs are
// copied by the pieces at once: the copy writes fresh pages of the result,
// and their faults cost more than the copy.
void TakeSharePairs(SharedPass& pass, CQAVRet& out, MergeEnv& env) {
    if (pass.cut) env.SetApproximate();
    const size_t pieces = pass.found.size();
    // Where each piece's pairs go: after those of the pieces before it.
    std::vector<int64_t> placed(pieces + 1, out.m_nCount);
    for (size_t piece = 0; piece < pieces; ++piece) {
        placed[piece + 1] = placed[piece] + static_cast<int64_t>(pass.found[piece].size());
        out.m_nLeftOut += pass.leftOut[piece];
    }
    const int64_t end = placed[0] + out.TakeRoom(placed[pieces] - placed[0]);
    auto copyPiece = [&](int piece) {
        const std::vector<CRetInfo>& found = pass.found[static_cast<size_t>(piece)];
        const int64_t from = std::min(placed[static_cast<size_t>(piece)], end);
        const int64_t kept = std::min(placed[static_cast<size_t>(piece) + 1], end) - from;
        std::copy(found.begin(), found.begin() + kept, out.m_Hits.get() + from);
    };
    if (end - placed[0] >= kSharedPassFrom) {
        RunShares(static_cast<int>(pieces), copyPiece);
    } else {
        for (size_t piece = 0; piece < pieces; ++piece) copyPiece(static_cast<int>(piece));
    }
}

}  // namespace

void MergeRun::Join(const MergeSide& left, const MergeSide& right, CQAVRet& out, int code) {
    out.Clear();
    // The probe side is the smaller one; between an atom and a merged result
    // the atom result probes unless the merged one is strictly smaller.
    const MergeSide* probe = &left;
    if (left.atom && right.atom) {
        probe = right.Count() < left.Count() ? &right : &left;
    } else {
        const MergeSide& atomSide = left.atom ? left : right;
        const MergeSide& mergedSide = left.atom ? right : left;
        probe = atomSide.atom->m_nSegCount == 0 || mergedSide.Count() >= atomSide.Count() ? &atomSide : &mergedSide;
    }
    const MergeSide& list = probe == &left ? right : left;
    const bool probeIsLeft = probe == &left;
    try {
        if (!JoinAtTagPlaces(*probe, list, out, code, probeIsLeft) &&
            !JoinAtFiledRecords(*probe, list, out, code, probeIsLeft)) {
            MarkProbeSentences(*probe, code, probeIsLeft);
            GatherListHits(list, *probe, code, !probeIsLeft);
            ProbeListHits(*probe, out, code, probeIsLeft);
        }
    } catch (const std::bad_alloc&) {
        // The pairs not yet found are lost.
        QavLog("Approximate: no memory for a join of %lld and %lld hits\n", static_cast<long long>(list.Count()),
               static_cast<long long>(probe->Count()));
        m_env.SetApproximate();
    }
    m_area.m_JoinHits.Clear();
    GiveBackHitLists(m_area.m_JoinProbeHits);
}

void MergeRun::CollectProbeHits(const CAtomRet& atom) {
    std::vector<std::vector<CRetInfo>>& probeHits = m_area.m_JoinProbeHits;
    const RecordCompareContext& corpus = m_env.Corpus();
    GiveBackHitLists(probeHits);
    int64_t records = 0;
    if (CountRecords(atom, records) && records >= kSharedPassFrom) {
        SharedPass pass;
        pass.Run(records, [&](int, int64_t from, int64_t to, std::vector<CRetInfo>& found) {
            QueryTimeCheck clock;
            CRetInfo hit;
            // Room for a hit per record: a growing list would be copied into
            // fresh pages, and room never touched costs no memory.
            found.reserve(static_cast<size_t>(to - from));
            // A batch's hits are made a batch after its words were asked
            // for, when they have come in.
            OffsetRecordInfo held[kRecordBatch];
            int heldCount = 0;
            auto makeHeld = [&] {
                for (int i = 0; i < heldCount; ++i) {
                    if (clock.Step()) {
                        pass.cut = true;
                        return false;
                    }
                    if (AdmitRecord(atom, held[i], false, hit)) found.push_back(hit);
                }
                heldCount = 0;
                return true;
            };
            const bool stopped =
                ForEachRecordBatchInRange(atom, from, to, [&](const OffsetRecordInfo* batch, int count) {
                    for (int i = 0; i < count; ++i) PrefetchRecordWords(corpus, atom.m_Query, batch[i]);
                    if (!makeHeld()) return true;
                    std::copy(batch, batch + count, held);
                    heldCount = count;
                    return false;
                });
            if (!stopped) makeHeld();
        });
        if (pass.cut) m_env.SetApproximate();
        probeHits = std::move(pass.found);
        return;
    }
    probeHits.push_back(TakeHitList());
    ForEachRecordInTime(atom, [&](const OffsetRecordInfo& record) {
        CRetInfo hit;
        if (AdmitRecord(atom, record, false, hit)) probeHits[0].push_back(hit);
    });
}

void MergeRun::MarkProbeSentences(const MergeSide& side, int code, bool sideIsLeft) {
    SentenceSet& marks = m_area.m_JoinMarks;
    int place = 0;
    const bool exact = JoinPlace(code, sideIsLeft, ClearedRetInfo(), place);
    marks.Reset(m_env.Corpus(), exact ? 2 : 1);
    GiveBackHitLists(m_area.m_JoinProbeHits);
    if (side.merged) {
        for (int i = 0; i < side.merged->m_nCount; ++i) {
            const CRetInfo& hit = side.merged->m_Hits[static_cast<size_t>(i)];
            marks.Add(hit.file_no, hit.position, CForMerge::kJoinSentences);
            if (exact && JoinPlace(code, sideIsLeft, hit, place))
                marks.Add(hit.file_no, PlaceKey(hit, place), CForMerge::kJoinPlaces);
        }
        return;
    }
    if (!side.atom) return;
    CollectProbeHits(*side.atom);
    marks.AddAllLayers(m_area.m_JoinProbeHits, [&](int layer, const CRetInfo& hit, uint8_t& fileNo,
                                                    uint32_t& position) {
        fileNo = hit.file_no;
        if (layer == CForMerge::kJoinSentences) {
            position = hit.position;
            return true;
        }
        int hitPlace = 0;
        if (!JoinPlace(code, sideIsLeft, hit, hitPlace)) return false;
        position = PlaceKey(hit, hitPlace);
        return true;
    });
}

bool MergeRun::ListRecordHit(const CAtomRet& atom, const OffsetRecordInfo& record, CRetInfo& hit) {
    const RecordCompareContext& corpus = m_env.Corpus();
    // Hits of sentences the probe side does not hold could never pair up.
    const uint32_t sentence = HitSentenceOf(corpus, atom.m_Query, record);
    return IsOverFlow(corpus, record.position, record.fileNo, record.wordIndex) &&
           m_area.m_JoinMarks.Has(record.fileNo, sentence) && m_env.IsInLimit(record.fileNo, sentence, false) &&
           MakeRetInfo(corpus, atom.m_Query, record, hit);
}

bool MergeRun::GatherSentenceRecords(const CAtomRet& atom, const MergeSide& probe, int64_t records, int code,
                                     bool sideIsLeft) {
    int64_t probeHits = probe.merged ? probe.merged->m_nCount : 0;
    for (const std::vector<CRetInfo>& share : m_area.m_JoinProbeHits) probeHits += static_cast<int64_t>(share.size());
    const RecordCompareContext& corpus = m_env.Corpus();
    // Records are filed by their own sentence, which need not be their hits'.
    if (atom.m_bApproximate || probeHits * kSentenceLookupShare >= records ||
        HitsMayLieBeforeTheirRecords(corpus, atom.m_Query))
        return false;
    bool cut = false;
    const std::shared_ptr<const SentenceRecords> filing = SentenceRecordsOf(atom, corpus, KeptGeneration(corpus), cut);
    if (!filing) return false;
    // The probe side's sentences, each once.
    std::vector<uint64_t> sentences;
    sentences.reserve(static_cast<size_t>(probeHits));
    auto addSentence = [&](const CRetInfo& hit) { sentences.push_back((uint64_t{hit.file_no} << 32) | hit.position); };
    if (probe.merged) {
        for (int i = 0; i < probe.merged->m_nCount; ++i) addSentence(probe.merged->m_Hits[static_cast<size_t>(i)]);
    } else {
        for (const std::vector<CRetInfo>& share : m_area.m_JoinProbeHits)
            for (const CRetInfo& hit : share) addSentence(hit);
    }
    std::sort(sentences.begin(), sentences.end());
    sentences.erase(std::unique(sentences.begin(), sentences.end()), sentences.end());
    // Their records in the walk's order; a sentence outside the files (of a
    // merged result made by hand) is left to the walk.
    std::vector<uint32_t> numbers;
    for (uint64_t sentence : sentences)
        if (!filing->AddRecordsOf(static_cast<uint8_t>(sentence >> 32), static_cast<uint32_t>(sentence), numbers))
            return false;
    std::sort(numbers.begin(), numbers.end());
    SentenceHits& hits = m_area.m_JoinHits;
    QueryTimeCheck clock;
    ForEachNumberedRecord(atom, numbers, [&](const OffsetRecordInfo& record) {
        if (clock.Step()) {
            m_env.SetApproximate();
            return true;
        }
        CRetInfo hit;
        if (ListRecordHit(atom, record, hit) && MeetsAProbePlace(m_area.m_JoinMarks, code, sideIsLeft, hit))
            hits.Add(hit);
        return false;
    });
    return true;
}

void MergeRun::GatherListHits(const MergeSide& side, const MergeSide& probe, int code, bool sideIsLeft) {
    const SentenceSet& sentences = m_area.m_JoinMarks;
    SentenceHits& hits = m_area.m_JoinHits;
    hits.Clear();
    int64_t records = 0;
    if (side.merged) {
        for (int i = 0; i < side.merged->m_nCount; ++i) {
            const CRetInfo& hit = side.merged->m_Hits[static_cast<size_t>(i)];
            if (sentences.Has(hit.file_no, hit.position) &&
                MeetsAProbePlace(m_area.m_JoinMarks, code, sideIsLeft, hit))
                hits.Add(hit);
        }
    } else if (side.atom && CountRecords(*side.atom, records) && records >= kSharedPassFrom) {
        const CAtomRet& atom = *side.atom;
        if (GatherSentenceRecords(atom, probe, records, code, sideIsLeft)) {
            hits.Index();
            return;
        }
        const RecordCompareContext& corpus = m_env.Corpus();
        const int64_t probeHits = probe.Count();
        // With few probe hits against the records, most records fall in
        // blocks of the coarse map without a marked sentence: a first test
        // there passes them by. With many, it would only add a test.
        const bool sparse = probeHits * kSparseProbeShare < records;
        // The coarse map knows the records' own sentences, not their hits'.
        const bool shiftedHits = HitsMayLieBeforeTheirRecords(corpus, atom.m_Query);
        SharedPass pass;
        pass.Run(records, [&](int, int64_t from, int64_t to, std::vector<CRetInfo>& found) {
            QueryTimeCheck clock;
            bool candidate[kRecordBatch];
            CRetInfo made[kRecordBatch];
            // Whether the hit of a record in a marked sentence may meet a
            // probe place. Where the record alone gives the hit's shape, the
            // place is tested before the hit is made: making it reads the
            // corpus, the place's bit lies beside the sentence's.
            auto mayMeet = [&](const OffsetRecordInfo& record) {
                CRetInfo shaped;
                if (!RecordHitShape(atom.m_Query, record, shaped.start, shaped.length)) return true;
                shaped.file_no = record.fileNo;
                shaped.position = record.position;
                return MeetsAProbePlace(m_area.m_JoinMarks, code, sideIsLeft, shaped);
            };
            // The hits of a batch of records.
            auto takeBatch = [&](const OffsetRecordInfo* batch, int count) {
                for (int i = 0; i < count; ++i) sentences.Prefetch(batch[i].fileNo, batch[i].position);
                for (int i = 0; i < count; ++i) {
                    candidate[i] = sentences.Has(batch[i].fileNo, HitSentenceOf(corpus, atom.m_Query, batch[i])) &&
                                   mayMeet(batch[i]);
                    if (candidate[i]) PrefetchRecordWords(corpus, atom.m_Query, batch[i]);
                }
                // The hits of the batch first, then their places: the
                // place tests of a batch overlap their memory waits.
                int madeCount = 0;
                for (int i = 0; i < count; ++i) {
                    // A record outside the marked sentences, or whose hit
                    // meets no probe place, makes no hit of this side.
                    if (candidate[i] && ListRecordHit(atom, batch[i], made[madeCount])) {
                        PrefetchProbePlace(m_area.m_JoinMarks, code, sideIsLeft, made[madeCount]);
                        ++madeCount;
                    }
                }
                for (int i = 0; i < madeCount; ++i)
                    if (MeetsAProbePlace(m_area.m_JoinMarks, code, sideIsLeft, made[i])) found.push_back(made[i]);
            };
            if (!sparse) {
                ForEachRecordBatchInRange(atom, from, to, [&](const OffsetRecordInfo* batch, int count) {
                    for (int i = 0; i < count; ++i) {
                        if (clock.Step()) {
                            pass.cut = true;
                            return true;
                        }
                    }
                    takeBatch(batch, count);
                    return false;
                });
                return;
            }
            // Only the records the coarse map lets through are batched.
            OffsetRecordInfo batch[kRecordBatch];
            int count = 0;
            const bool stopped =
                VisitRawRecordsInRange(atom, from, to, [&](const unsigned char* record, uint8_t width) {
                    if (clock.Step()) {
                        pass.cut = true;
                        return false;
                    }
                    if (!shiftedHits && !sentences.MayHave(GetFileNo(record), GetOffset(record))) return true;
                    batch[count++] = ReadOffsetRecord(record, width);
                    if (count == kRecordBatch) {
                        takeBatch(batch, count);
                        count = 0;
                    }
                    return true;
                });
            if (!stopped) takeBatch(batch, count);
        });
        if (pass.cut) m_env.SetApproximate();
        hits.AddAll(std::move(pass.found));
    } else if (side.atom) {
        ForEachRecordInTime(*side.atom, [&](const OffsetRecordInfo& record) {
            CRetInfo hit;
            if (ListRecordHit(*side.atom, record, hit) &&
                MeetsAProbePlace(m_area.m_JoinMarks, code, sideIsLeft, hit))
                hits.Add(hit);
        });
    }
    hits.Index();
}

namespace {

// The partners of a probe hit among the gathered hits of the list side.
struct GatheredPartners {
    const SentenceHits& hits;
    int code;
    bool probeIsLeft;

    void Prefetch(const CRetInfo& probeHit) const { hits.Prefetch(probeHit.file_no, probeHit.position); }
    void PrefetchMore(const CRetInfo& probeHit) const { hits.PrefetchHits(probeHit.file_no, probeHit.position); }
    // The pairs of a probe hit, in the list side's order.
    template <typename Pair>
    void PairUp(const CRetInfo& probeHit, Pair&& pair) const {
        hits.ForEachOfSentence(probeHit.file_no, probeHit.position, [&](const CRetInfo& listHit) {
            const CRetInfo& left = probeIsLeft ? probeHit : listHit;
            const CRetInfo& right = probeIsLeft ? listHit : probeHit;
            if (IsJoinMatch(left, right, code)) pair(JoinRetInfo(left, right));
        });
    }
};

// A list side searched for a tag without text costs a walk of its records; a
// test of the tag's places costs a bit per word place of the corpus to set up.
// The places are taken from this many bits per record on.
constexpr int64_t kPlaceBitsPerRecord = 64;

// The partner of a probe hit among the hits of a tag search without text:
// the hit of the one record that anchors where a partner would lie.
struct TagPlacePartners {
    const TagPlaces& places;
    const RecordCompareContext& corpus;
    MergeEnv& env;
    const CAtomSearchQuery& query;
    int code;
    bool probeIsLeft;
    int listPlace;   // where a list hit starting at word 0 meets its partner
    int64_t wave1;   // words the hit starts before its record's anchor
    int64_t probeWave1;  // words a probe hit starts before its first word; -1 for merged hits

    // Index, within the probe hit's sentence, of the anchor of the record
    // whose hit would meet the probe hit; false when no record's could.
    bool AnchorIndex(const CRetInfo& probeHit, int64_t& index) const {
        int place = 0;
        if (!JoinPlace(code, probeIsLeft, probeHit, place)) return false;
        const int64_t start = int64_t{place} - listPlace;
        index = start + wave1;
        return start >= INT16_MIN && start <= INT16_MAX && index >= INT16_MIN && index <= INT16_MAX;
    }
    void Prefetch(const CRetInfo& probeHit) const {
        int64_t index = 0;
        if (AnchorIndex(probeHit, index)) places.Prefetch(probeHit.file_no, probeHit.position, index);
    }
    // False when no record anchors where a partner of a probe hit of this
    // shape would lie, so that PairUp would find none.
    bool MayPair(const CRetInfo& probeHit) const {
        int64_t index = 0;
        return AnchorIndex(probeHit, index) && places.Has(probeHit.file_no, probeHit.position, index);
    }
    void PrefetchMore(const CRetInfo&) const {}
    // Whether MayPair reads no more of a probe hit than its start, and its
    // length where that is known.
    bool PlacedByStart(bool lengthKnown) const { return lengthKnown || JoinPlaceByStart(code, probeIsLeft); }
    // The pair of a probe hit, when the record is there and its hit is
    // admitted as the walk admits it.
    template <typename Pair>
    void PairUp(const CRetInfo& probeHit, Pair&& pair) const {
        int64_t index = 0;
        if (!AnchorIndex(probeHit, index)) return;
        OffsetRecordInfo record;
        record.fileNo = probeHit.file_no;
        record.position = probeHit.position;
        record.wordIndex = static_cast<int16_t>(index);
        // The record's clause byte is not known here; no exact relation
        // reads it, and the joined hit's clause is worked out below: the
        // list hit's own would cost a look at the words for nothing.
        CRetInfo listHit;
        if (!IsOverFlow(corpus, record.position, record.fileNo, record.wordIndex) ||
            !places.Has(record.fileNo, record.position, index) ||
            !env.IsInLimit(record.fileNo, record.position, false) ||
            !MakeRetInfo(corpus, query, record, listHit, HitUse::kOutput))
            return;
        const CRetInfo& left = probeIsLeft ? probeHit : listHit;
        const CRetInfo& right = probeIsLeft ? listHit : probeHit;
        if (!IsJoinMatch(left, right, code)) return;
        CRetInfo joined = JoinRetInfo(left, right);
        // The joined hit keeps its left side's clause, which a later join by
        // clause compares. Where the list hit is that side, its tagged word's
        // clause is counted from the probe hit's first word, a few words
        // away, or else from the sentence's start.
        if (!probeIsLeft)
            joined.clause = probeWave1 < 0 ? ClausesBefore(corpus, record.fileNo, record.position, index)
                                           : ClauseFrom(corpus, record.fileNo, record.position,
                                                        probeHit.start + probeWave1, probeHit.clause, index);
        pair(joined);
    }
};

// The partners of a probe hit among the records of the list side's filing
// by sentence: the records of the probe hit's sentence, made into hits as
// the walk makes them and taken in the order a walk's gathered hits are.
struct FiledPartners {
    const SentenceRecords& filing;
    const RecordCompareContext& corpus;
    MergeEnv& env;
    const CAtomSearchQuery& query;
    int code;
    bool probeIsLeft;
    // The list side's records alone give what the relation reads of their
    // hits: their shape, and their clause where the relation compares it.
    bool shapedByRecords;

    void Prefetch(const CRetInfo& probeHit) const { filing.Prefetch(probeHit.file_no, probeHit.position); }
    void PrefetchMore(const CRetInfo& probeHit) const { filing.PrefetchEntries(probeHit.file_no, probeHit.position); }
    bool MayPair(const CRetInfo&) const { return true; }
    // MayPair tests nothing: a hit's words are better read a batch ahead.
    bool PlacedByStart(bool) const { return false; }
    template <typename Pair>
    void PairUp(const CRetInfo& probeHit, Pair&& pair) const {
        auto matches = [&](const CRetInfo& listHit) {
            return probeIsLeft ? IsJoinMatch(probeHit, listHit, code) : IsJoinMatch(listHit, probeHit, code);
        };
        filing.ForEachRecordOf(probeHit.file_no, probeHit.position, [&](const OffsetRecordInfo& record) {
            CRetInfo listHit = ClearedRetInfo();
            // A relation reads a hit's place and clause alone: where the
            // record gives them, a record whose hit could not match is
            // passed by before its hit is made.
            listHit.clause = record.clause;
            if (shapedByRecords && RecordHitShape(query, record, listHit.start, listHit.length) && !matches(listHit))
                return;
            if (!IsOverFlow(corpus, record.position, record.fileNo, record.wordIndex) ||
                !env.IsInLimit(record.fileNo, record.position, false) || !MakeRetInfo(corpus, query, record, listHit) ||
                !matches(listHit))
                return;
            pair(probeIsLeft ? JoinRetInfo(probeHit, listHit) : JoinRetInfo(listHit, probeHit));
        });
    }
};

// Words of the corpus's data files.
int64_t WordPlacesOf(const RecordCompareContext& corpus) {
    int64_t places = 0;
    for (const CorpusFile& file : corpus.files) places += file.count;
    return places;
}

}  // namespace

void MergeRun::ProbeListHits(const MergeSide& probe, CQAVRet& out, int code, bool probeIsLeft) {
    PairProbeHits(probe, out, GatheredPartners{m_area.m_JoinHits, code, probeIsLeft});
}

template <typename Partners>
void MergeRun::PairProbeHits(const MergeSide& probe, CQAVRet& out, const Partners& partners) {
    // Pairs up the probe hits of a slice until the query time runs out (then
    // false), asking for what the partners of a batch of hits read a batch
    // ahead: the hits lie anywhere in the corpus, and a batch paired right
    // after its asking waited for the first of its reads in full.
    auto pairSlice = [&](const ProbeSlice& slice, auto&& pair) {
        QueryTimeCheck clock;
        for (size_t i = 0; i < std::min(slice.count, size_t{kRecordBatch}); ++i) partners.Prefetch(slice.hits[i]);
        for (size_t first = 0; first < slice.count; first += kRecordBatch) {
            const size_t end = std::min(slice.count, first + kRecordBatch);
            for (size_t i = end; i < std::min(slice.count, end + kRecordBatch); ++i) partners.Prefetch(slice.hits[i]);
            for (size_t i = first; i < end; ++i) partners.PrefetchMore(slice.hits[i]);
            for (size_t i = first; i < end; ++i) {
                if (clock.Step()) return false;
                partners.PairUp(slice.hits[i], pair);
            }
        }
        return true;
    };

    // The probe hits: an atom side's as its shares kept them, a merged
    // side's in shares when there are many.
    std::vector<ProbeSlice> slices;
    if (probe.atom) {
        for (const std::vector<CRetInfo>& share : m_area.m_JoinProbeHits) slices.push_back({share.data(), share.size()});
    } else if (probe.merged) {
        const int64_t count = probe.merged->m_nCount;
        const CRetInfo* first = probe.merged->m_Hits.get();
        if (count >= kSharedPassFrom) {
            for (int piece = 0; piece < PassPieces(); ++piece)
                slices.push_back({first + PartStart(count, piece, PassPieces()),
                                  static_cast<size_t>(PartStart(count, piece + 1, PassPieces()) - PartStart(count, piece, PassPieces()))});
        } else if (count > 0) {
            slices.push_back({first, static_cast<size_t>(count)});
        }
    }
    // On one thread the pairs go straight into the output: pieces would only
    // be copied there in the same order.
    if (PassShares() > 1 && slices.size() == static_cast<size_t>(PassPieces())) {
        const int64_t room = std::max(out.m_nCapacity, 0);
        SharedPass pass;
        pass.Run(PassPieces(), [&](int piece, int64_t, int64_t, std::vector<CRetInfo>& found) {
            // Room for a pair per probe hit, as many as most joins make: a
            // growing list would be copied as it grows.
            found.reserve(static_cast<size_t>(
                std::min<int64_t>(room, static_cast<int64_t>(slices[static_cast<size_t>(piece)].count))));
            SharePairs keep{found, room};
            if (!pairSlice(slices[static_cast<size_t>(piece)], keep)) pass.cut = true;
            pass.leftOut[static_cast<size_t>(piece)] = keep.leftOut;
        });
        TakeSharePairs(pass, out, m_env);
        return;
    }
    auto addToOut = [&](const CRetInfo& joined) { out.Add2QAVRetEx(joined); };
    for (const ProbeSlice& slice : slices) {
        if (!pairSlice(slice, addToOut)) {
            m_env.SetApproximate();
            return;
        }
    }
}

template <typename Partners>
bool MergeRun::PairAtomProbeRecords(const CAtomRet& atom, CQAVRet& out, const Partners& partners) {
    int64_t records = 0;
    if (!CountRecords(atom, records) || records < kSharedPassFrom) return false;
    const RecordCompareContext& corpus = m_env.Corpus();
    const int64_t room = std::max(out.m_nCapacity, 0);
    // A probe search of a tag without text gives its hits' shape from their
    // records alone, so the place of a hit's partner can be tested before
    // its sentence is read: records whose partner place holds no record of
    // the other side (about half, for two frequent tags side by side) are
    // passed by unread.
    const CRetInfo cleared = ClearedRetInfo();
    CRetInfo anyHit = cleared;
    const bool shapedByRecords = RecordHitShape(atom.m_Query, OffsetRecordInfo{}, anyHit.start, anyHit.length);
    // So can a search of a text whose hits' start the record gives, where
    // the partner's place follows from the start alone, or from the start
    // and a length the word list fixes: a text's words lie anywhere in the
    // corpus, and reading them for every record waited for memory the more,
    // the larger the corpus (a frequent word before a frequent tag has a
    // partner for about a third of its records).
    uint8_t oneWordLength = 0;
    const bool lengthByRecords = !shapedByRecords && OneWordHitLength(corpus, atom.m_Query, oneWordLength);
    const bool startedByRecords = !shapedByRecords && partners.PlacedByStart(lengthByRecords) &&
                                  RecordHitStart(atom.m_Query, OffsetRecordInfo{}, anyHit.start);
    // The probe hit of a record as far as its place goes; false when the
    // record alone does not give it.
    auto shapeOf = [&](const OffsetRecordInfo& record, CRetInfo& hit) {
        hit = cleared;
        hit.file_no = record.fileNo;
        hit.position = record.position;
        if (lengthByRecords) hit.length = oneWordLength;
        return shapedByRecords ? RecordHitShape(atom.m_Query, record, hit.start, hit.length)
                               : startedByRecords && RecordHitStart(atom.m_Query, record, hit.start);
    };
    const bool placedByRecords = shapedByRecords || startedByRecords;
    // Pairs up the records [from, to) into keep; false when the query time
    // ran out.
    auto pairRecords = [&](int64_t from, int64_t to, auto& keep) {
        QueryTimeCheck clock;
        bool cut = false;
        // Each batch is taken in steps a batch apart, each when what the one
        // before asked for has come in: without shapes, its words are asked
        // for, then its hits are made and their partners asked for, then
        // they are paired; with them, its partner places are asked for, then
        // its records that may pair are made into hits and paired (a text's
        // a step later, once their words have come in). Pairs keep the order
        // of the records.
        OffsetRecordInfo held[2][kRecordBatch];
        CRetInfo hits[2][kRecordBatch];
        int current = 0;  // the half the next batch goes into
        int waiting = 0;  // records or hits of the other half waiting for their second step
        auto pairWaitingHits = [&] {
            const CRetInfo* before = hits[current ^ 1];
            for (int k = 0; k < waiting; ++k) partners.PairUp(before[k], keep);
            waiting = 0;
        };
        // The records that may pair whose hits are made a batch after their
        // words were asked for: those of a text, which reads its words.
        OffsetRecordInfo unread[kRecordBatch];
        int unreadCount = 0;
        auto pairUnread = [&] {
            CRetInfo hit;
            for (int i = 0; i < unreadCount; ++i)
                if (AdmitRecord(atom, unread[i], false, hit)) partners.PairUp(hit, keep);
            unreadCount = 0;
        };
        auto pairWaitingRecords = [&] {
            const OffsetRecordInfo* before = held[current ^ 1];
            OffsetRecordInfo live[kRecordBatch];
            int liveCount = 0;
            for (int i = 0; i < waiting; ++i) {
                CRetInfo hit;
                if (!shapeOf(before[i], hit) || partners.MayPair(hit)) live[liveCount++] = before[i];
            }
            waiting = 0;
            for (int i = 0; i < liveCount; ++i) PrefetchRecordWords(corpus, atom.m_Query, live[i]);
            if (startedByRecords) {
                pairUnread();
                std::copy(live, live + liveCount, unread);
                unreadCount = liveCount;
                return;
            }
            CRetInfo hit;
            for (int i = 0; i < liveCount; ++i)
                if (AdmitRecord(atom, live[i], false, hit)) partners.PairUp(hit, keep);
        };
        // Without shapes: the records of the batch before, whose words were
        // asked for, are made into hits and their partners asked for, and
        // the hits made the batch before that are paired; false when the
        // query time ran out.
        OffsetRecordInfo unmade[kRecordBatch];
        int unmadeCount = 0;
        auto makeHeldHits = [&] {
            CRetInfo* made = hits[current];
            int madeCount = 0;
            for (int i = 0; i < unmadeCount; ++i) {
                if (clock.Step()) {
                    cut = true;
                    return false;
                }
                if (AdmitRecord(atom, unmade[i], false, made[madeCount])) ++madeCount;
            }
            unmadeCount = 0;
            for (int k = 0; k < madeCount; ++k) partners.Prefetch(made[k]);
            pairWaitingHits();
            // What Prefetch asked for has come in meanwhile.
            for (int k = 0; k < madeCount; ++k) partners.PrefetchMore(made[k]);
            waiting = madeCount;
            current ^= 1;
            return true;
        };
        ForEachRecordBatchInRange(atom, from, to, [&](const OffsetRecordInfo* batch, int count) {
            if (placedByRecords) {
                for (int i = 0; i < count; ++i) {
                    if (clock.Step()) {
                        cut = true;
                        return true;
                    }
                    CRetInfo hit;
                    if (shapeOf(batch[i], hit)) partners.Prefetch(hit);
                    held[current][i] = batch[i];
                }
                pairWaitingRecords();
                waiting = count;
                current ^= 1;
            } else {
                // The words of this batch are asked for; the records of the
                // batch before, whose words have come in meanwhile, are made
                // into hits.
                for (int i = 0; i < count; ++i) PrefetchRecordWords(corpus, atom.m_Query, batch[i]);
                if (!makeHeldHits()) return true;
                std::copy(batch, batch + count, unmade);
                unmadeCount = count;
            }
            return false;
        });
        if (placedByRecords) {
            pairWaitingRecords();
            pairUnread();
        } else {
            // Hits made before the query time ran out are paired all the same.
            if (!cut) makeHeldHits();
            pairWaitingHits();
        }
        return !cut;
    };
    // On one thread the pairs go straight into the output, in the records'
    // order, as the pieces' pairs would be copied there.
    if (PassShares() == 1) {
        auto addToOut = [&](const CRetInfo& joined) { out.Add2QAVRetEx(joined); };
        if (!pairRecords(0, records, addToOut)) m_env.SetApproximate();
        return true;
    }
    SharedPass pass;
    pass.Run(records, [&](int piece, int64_t from, int64_t to, std::vector<CRetInfo>& found) {
        found.reserve(static_cast<size_t>(std::min<int64_t>(room, to - from)));
        SharePairs keep{found, room};
        if (!pairRecords(from, to, keep)) pass.cut = true;
        pass.leftOut[static_cast<size_t>(piece)] = keep.leftOut;
    });
    TakeSharePairs(pass, out, m_env);
    return true;
}

bool MergeRun::JoinAtFiledRecords(const MergeSide& probe, const MergeSide& list, CQAVRet& out, int code,
                                  bool probeIsLeft) {
    if (!list.atom || list.atom->m_bApproximate) return false;
    const CAtomRet& atom = *list.atom;
    int64_t records = 0;
    const RecordCompareContext& corpus = m_env.Corpus();
    // Records are filed by their own sentence, which need not be their hits'.
    if (!CountRecords(atom, records) || records < kSharedPassFrom || probe.Count() * kFiledProbeShare >= records ||
        HitsMayLieBeforeTheirRecords(corpus, atom.m_Query))
        return false;
    bool cut = false;
    const std::shared_ptr<const SentenceRecords> filing = SentenceRecordsOf(atom, corpus, KeptGeneration(corpus), cut);
    if (!filing) return false;
    GiveBackHitLists(m_area.m_JoinProbeHits);
    CRetInfo shaped = ClearedRetInfo();
    // A tag record of kind 4 may hold the clause of the word after its hit
    // (MakeRetInfo); one of kind 3 holds its hit's.
    const bool clauseByRecord = atom.m_Query.type == UNIT_POS_L || !ReadsClause(code);
    const FiledPartners partners{*filing, corpus, m_env, atom.m_Query, code, probeIsLeft,
                                 clauseByRecord &&
                                     RecordHitShape(atom.m_Query, OffsetRecordInfo{}, shaped.start, shaped.length)};
    if (probe.atom && PairAtomProbeRecords(*probe.atom, out, partners)) return true;
    if (probe.atom) CollectProbeHits(*probe.atom);
    PairProbeHits(probe, out, partners);
    return true;
}

bool MergeRun::JoinAtTagPlaces(const MergeSide& probe, const MergeSide& list, CQAVRet& out, int code,
                               bool probeIsLeft) {
    if (!list.atom || list.atom->m_bApproximate) return false;
    const CAtomRet& tags = *list.atom;
    // A tag without text: the record alone gives its hit's shape, and the
    // relation has one place where the pair meets.
    CRetInfo shaped = ClearedRetInfo();
    if (!RecordHitShape(tags.m_Query, OffsetRecordInfo{}, shaped.start, shaped.length)) return false;
    const int64_t wave1 = -int64_t{shaped.start};
    shaped.start = 0;
    int listPlace = 0;
    if (!JoinPlace(code, !probeIsLeft, shaped, listPlace)) return false;
    int64_t records = 0;
    const RecordCompareContext& corpus = m_env.Corpus();
    if (!CountRecords(tags, records) || records * kPlaceBitsPerRecord < WordPlacesOf(corpus)) return false;
    bool cut = false;
    const std::shared_ptr<const TagPlaces> places = TagPlacesOf(tags, corpus, KeptGeneration(corpus), cut);
    if (!places) return false;
    if (cut) m_env.SetApproximate();
    GiveBackHitLists(m_area.m_JoinProbeHits);
    const int64_t probeWave1 =
        probe.atom ? (probe.atom->m_Query.waves.empty() ? 0 : int64_t{probe.atom->m_Query.waves[0].value}) : -1;
    const TagPlacePartners partners{*places, corpus, m_env, tags.m_Query, code, probeIsLeft, listPlace, wave1,
                                    probeWave1};
    if (probe.atom && PairAtomProbeRecords(*probe.atom, out, partners)) return true;
    if (probe.atom) CollectProbeHits(*probe.atom);
    PairProbeHits(probe, out, partners);
    return true;
}

}  // namespace qav
