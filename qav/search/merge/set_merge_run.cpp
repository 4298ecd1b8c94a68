// AND, OR and NOT of two results, sentence by sentence or document by
// document.
#include <algorithm>
#include <climits>

#include "qav/search/merge/merge_run.h"

namespace qav {

// Clears out and records the type and level in the area, then runs the pass for the type; a type
// matching none of the three leaves out empty before Finish.
void MergeRun::Merge(const MergeSide& first, const MergeSide& second, CQAVRet& out, int type, bool docLevel) {
    out.Clear();
    m_area.m_nMergeType = type;
    m_area.m_bDocLevel = docLevel ? 1 : 0;
    if (type == kMergeAnd) {
        const MergeSide* probe = &first;
        if (first.atom && second.atom) {
            // With two atom sides the one with fewer hits probes, first on a tie; counts of 500
            // and 80 make second the probe.
            probe = first.Count() > second.Count() ? &second : &first;
        } else {
            // Otherwise the side with fewer hits probes and a tie goes to atomSide; with no atom
            // side at all, atomSide is second, so a tie goes to second.
            const MergeSide& atomSide = first.atom ? first : second;
            const MergeSide& mergedSide = first.atom ? second : first;
            probe = mergedSide.Count() < atomSide.Count() ? &mergedSide : &atomSide;
        }
        const MergeSide& list = probe == &first ? second : first;
        // The order is needed: the probe's keys are tagged first, then the list hashes only hits
        // whose key is tagged and untags the keys it matched, and only then does the probe walk
        // test them.
        m_area.PrepareForMerge(list.Count(), probe->Count());
        SetHashTagEx(*probe, docLevel);
        SetRetInfoHashEx(list);
        GetQAVRet_AND(*probe, out);
    } else if (type == kMergeNot) {
        // Ten bytes per excluded hit, capped at INT_MAX: 1,000 hits ask for 10,000 bytes. The area
        // is rebuilt only when smaller, with its bucket count and owner read before ForMergeExit.
        const int64_t bytes = std::min<int64_t>(10 * second.Count(), INT_MAX);
        if (m_area.m_nTagSize < bytes) {
            const int buckets = m_area.m_nBucketCount;
            CQAVSearch* owner = m_area.m_pOwner;
            m_area.ForMergeExit();
            m_area.ForMergeInit(buckets, static_cast<int>(bytes), owner);
        }
        m_area.m_nPoolUsed = 0;
        // The excluded side is tagged and first is the probe, so out keeps only first's hits whose
        // key second lacks.
        SetHashTagEx(second, docLevel);
        GetQAVRet_NOT(first, out);
    } else if (type == kMergeOr) {
        // An atom result with a merged one is given as (atom, merged).
        if (first.atom || !second.atom)
            GetQAVRet_OR(first, second, out);
        else
            GetQAVRet_OR(second, first, out);
    }
    Finish();
}

// Tags every hit of side that passes the conditions: merged hits as they stand, and atom records
// in time order through AdmitRecord. Each hit sets its coarse key's bits and adds its exact key,
// and the exact keys are sorted once after all are added.
void MergeRun::SetHashTagEx(const MergeSide& side, bool docLevel) {
    m_area.ClearTag();
    m_area.m_bDocLevel = docLevel ? 1 : 0;
    m_lastDocument = 0;
    auto tag = [&](const CRetInfo& hit) {
        uint64_t exactKey = 0;
        m_area.SetTagKey(MergeKey(hit.file_no, hit.position, exactKey));
        m_area.AddTagKey(exactKey);
    };
    if (side.merged) {
        for (int i = 0; i < side.merged->m_nCount; ++i) {
            const CRetInfo& hit = side.merged->m_Hits[static_cast<size_t>(i)];
            if (m_env.IsOk(hit)) tag(hit);
        }
    } else if (side.atom) {
        ForEachRecordInTime(*side.atom, [&](const OffsetRecordInfo& record) {
            CRetInfo hit;
            if (AdmitRecord(*side.atom, record, true, hit) && m_env.IsOk(hit)) tag(hit);
        });
    }
    m_area.SortTagKeys();
}

void MergeRun::SetRetInfoHashEx(const MergeSide& side) {
    m_area.ClearHashList();
    m_area.m_Passed.clear();
    m_lastDocument = 0;
    uint64_t exactKey = 0;
    if (side.merged) {
        for (int i = 0; i < side.merged->m_nCount; ++i) {
            const CRetInfo& hit = side.merged->m_Hits[static_cast<size_t>(i)];
            const uint32_t key = MergeKey(hit.file_no, hit.position, exactKey);
            // A hit is kept only when its key's bits show a probe hit there. Conditions are
            // checked only when there are any, and each kept key is remembered for the untagging
            // below.
            if (!m_area.HasTagKeyBits(key) || (m_env.HasConditions() && !m_env.IsOk(hit))) continue;
            m_area.m_Passed.push_back(key);
            Add2RetInfoHash(hit);
        }
    } else if (side.atom) {
        ForEachAtomRecord(*side.atom, [&](const OffsetRecordInfo& record) {
            HashListRecord(*side.atom, record, [&](const OffsetRecordInfo& r) {
                return MergeKey(r.fileNo, HitSentenceOf(m_env.Corpus(), side.atom->m_Query, r), exactKey);
            });
            return true;
        });
    }
    // The bits left set mark probe keys without a partner.
    for (uint32_t key : m_area.m_Passed) m_area.ResetTagKey(key);
}

void MergeRun::GetQAVRet_AND(const MergeSide& probe, CQAVRet& out) {
    m_lastDocument = 0;
    // Adds the probe hit, then every entry of m_Candidates; it is called only right after
    // hasPartner returned true for the same hit.
    auto emit = [&](const CRetInfo& hit) {
        // A probe hit that fails the conditions is no hit of the query: it
        // lists no partners, though its sentence has a probe hit that passes.
        if (m_env.HasConditions() && !m_env.IsOk(hit)) return;
        out.Add2QAVRetEx(hit);
        for (const CRetInfoEx* candidate : m_area.m_Candidates) out.Add2QAVRetEx(*candidate);
    };
    // The probe's conditions act through the bits: a key still tagged had no
    // partner, a key never tagged reaches the exact lookup.
    auto hasPartner = [&](uint8_t fileNo, uint32_t position) {
        uint64_t exactKey = 0;
        const uint32_t key = MergeKey(fileNo, position, exactKey);
        // The bit test runs first, so LookupHash is reached only for keys the bits leave open.
        return m_area.HasNoTagKeyBits(key) && LookupHash(fileNo, position);
    };
    if (probe.merged) {
        for (int i = 0; i < probe.merged->m_nCount; ++i) {
            const CRetInfo& hit = probe.merged->m_Hits[static_cast<size_t>(i)];
            if (hasPartner(hit.file_no, hit.position)) emit(hit);
        }
        return;
    }
    if (!probe.atom) return;
    const RecordCompareContext& corpus = m_env.Corpus();
    ForEachAtomRecord(*probe.atom, [&](const OffsetRecordInfo& record) {
        const uint32_t sentence = HitSentenceOf(corpus, probe.atom->m_Query, record);
        // A record is passed over unless IsOverFlow holds, its sentence is within the limit and a
        // partner exists.
        if (!IsOverFlow(corpus, record.position, record.fileNo, record.wordIndex) ||
            !m_env.IsInLimit(record.fileNo, sentence, false) || !hasPartner(record.fileNo, sentence))
            return true;
        CRetInfo hit;
        // A record MakeRetInfo cannot turn into a hit adds nothing, its partners included.
        if (MakeRetInfo(corpus, probe.atom->m_Query, record, hit)) emit(hit);
        return true;
    });
}

void MergeRun::GetQAVRet_NOT(const MergeSide& probe, CQAVRet& out) {
    m_lastDocument = 0;
    // The bitmaps only prefilter; the exact keys decide.
    auto excluded = [&](uint8_t fileNo, uint32_t position) {
        uint64_t exactKey = 0;
        const uint32_t key = MergeKey(fileNo, position, exactKey);
        return m_area.HasTagKey(key, exactKey);
    };
    if (probe.merged) {
        for (int i = 0; i < probe.merged->m_nCount; ++i) {
            const CRetInfo& hit = probe.merged->m_Hits[static_cast<size_t>(i)];
            if (!excluded(hit.file_no, hit.position)) out.Add2QAVRetEx(hit);
        }
        return;
    }
    if (!probe.atom) return;
    ForEachAtomRecord(*probe.atom, [&](const OffsetRecordInfo& record) {
        CRetInfo hit;
        // The exclusion test comes before AdmitRecord, so an excluded record is never admitted.
        if (!excluded(record.fileNo, HitSentenceOf(m_env.Corpus(), probe.atom->m_Query, record)) &&
            AdmitRecord(*probe.atom, record, false, hit))
            out.Add2QAVRetEx(hit);
        return true;
    });
}

void MergeRun::GetQAVRet_OR(const MergeSide& first, const MergeSide& second, CQAVRet& out) {
    // Every hit of second is appended before those of first: merged hits go in as they are, with
    // no condition test, and atom records go through AdmitRecord.
    for (const MergeSide* side : {&second, &first}) {
        if (side->merged) {
            for (int i = 0; i < side->merged->m_nCount; ++i)
                out.Add2QAVRetEx(side->merged->m_Hits[static_cast<size_t>(i)]);
        } else if (side->atom) {
            AppendAtomHits(*side->atom, out);
        }
    }
}

void MergeRun::AppendAtomHits(const CAtomRet& atom, CQAVRet& out) {
    ForEachAtomRecord(atom, [&](const OffsetRecordInfo& record) {
        CRetInfo hit;
        // Records AdmitRecord rejects are left out, and the callback returns true for each record.
        if (AdmitRecord(atom, record, false, hit)) out.Add2QAVRetEx(hit);
        return true;
    });
}

}  // namespace qav
