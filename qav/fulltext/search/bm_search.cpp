/*
 * Sets up the three result slots and merge work areas of one search from the engine's configured
 * sizes. It also turns the integer handles a query program holds into slot merges. GetBMDoc reads
 * a term's postings into a temporary slot and ANDs it with an optional partner; GetBMDoc_AND, _OR
 * and _NOT merge two slots named by handles. Each picks an output slot through OutputSlot and runs
 * Merge. It then clears the operands it did not write into and gives the output a new handle, so
 * the operands' old handles stop matching.
 */
#include "qav/fulltext/search/bm_search.h"

namespace qav {

bool CBMSearch::BMSearchInit() {
    if (!g_pBMEngine) return false;
    const CSizeInfo& sizes = g_pBMEngine->m_Config.m_SizeInfo;
    for (CBMRet& slot : m_Ret) slot.BMRetInit(sizes.RetBuffSize);
    // A non-positive size gives no bitmaps, and every tag test then goes to the exact set.
    const uint32_t tagBits = sizes.HashTagSize_Merge > 0 ? static_cast<uint32_t>(sizes.HashTagSize_Merge) : 0;
    m_ForMerge.ForMergeInit(tagBits, this);
    m_Condition.m_Base.ForMergeInit(tagBits, this);
    // The FST searcher is made once and kept across later inits and exits.
    if (!m_pFSTSearch) m_pFSTSearch = std::make_unique<FSTSearch>();
    m_pFSTSearch->FSTSearchInit();
    return true;
}

void CBMSearch::BMSearchExit() {
    for (CBMRet& slot : m_Ret) slot.BMRetExit();
    m_ForMerge.ForMergeExit();
    m_Condition.m_Base.ForMergeExit();
    if (m_pFSTSearch) m_pFSTSearch->FSTSearchExit();
}

bool CBMSearch::GetFSTCandidateDoc(const std::string& names) {
    if (!g_pBMEngine || !m_pFSTSearch) return false;
    // The FST is chosen by the configured data file; false when none is loaded for it.
    const auto fst = g_pBMEngine->m_FST.find(g_pBMEngine->m_Config.m_FileInfo.Data);
    return fst != g_pBMEngine->m_FST.end() && m_pFSTSearch->GetFSTCandidateDoc(names, fst->second);
}

CBMRet* CBMSearch::SlotOf(int64_t handle) {
    // 0 names no slot: an exited slot holds handle 0.
    if (handle == 0) return nullptr;
    for (int number = 3; number >= 1; --number)
        if (Slot(number).HasArray() && Slot(number).handle() == handle) return &Slot(number);
    return nullptr;
}

bool CBMSearch::Merge(Rule rule, const CBMRet& first, const CBMRet* second, CBMRet& out) {
    // Read before merging: out may be an operand, and Copy replaces its approximate mark with that
    // of the temporary result.
    const bool approximate = first.m_bApproximate || (second && second->m_bApproximate);
    const bool merged = MergeRecords(rule, first, second, out);
    // A merge of a cut result is cut as well.
    if (approximate) out.m_bApproximate = true;
    return merged;
}

bool CBMSearch::MergeRecords(Rule rule, const CBMRet& first, const CBMRet* second, CBMRet& out) {
    if (&out == &first || &out == second) {
        // The merges read their operands while they append: build the result
        // apart, then it replaces the operand.
        CBMRet result;
        // Same capacity as out, so Copy keeps everything the temporary result holds.
        result.BMRetInit(out.m_nCapacity);
        if (!MergeRecords(rule, first, second, result)) return false;
        out.Copy(result);
        return true;
    }
    // With one operand, only the base filter is applied.
    if (!second) return m_ForMerge.GetBMRetEx(first, out);
    if (!first.HasArray() || !second->HasArray()) return false;
    if (rule == Rule::kNot) return m_ForMerge.SetHashTag(*second) && m_ForMerge.SetRetInfoHash_NOT(first, nullptr, out);
    // At equal sizes, first is taken as the smaller.
    const bool firstSmaller = first.m_nDocNum <= second->m_nDocNum;
    const CBMRet& smaller = firstSmaller ? first : *second;
    const CBMRet& larger = firstSmaller ? *second : first;
    if (!m_ForMerge.SetHashTag(smaller)) return false;
    if (rule == Rule::kOr) return m_ForMerge.SetRetInfoHash_OR(smaller, larger, out);
    // AND: smaller {A,B} and larger {B,C,D} make the hash {B}, and out gets B, in the smaller
    // operand's order.
    return m_ForMerge.SetRetInfoHash(larger) && m_ForMerge.GetBMRet(smaller, out);
}

bool CBMSearch::MergeBM(const CBMRet& first, const CBMRet* second, CBMRet& out) {
    return Merge(Rule::kAnd, first, second, out);
}

bool CBMSearch::MergeBM_OR(const CBMRet& first, const CBMRet* second, CBMRet& out) {
    return Merge(Rule::kOr, first, second, out);
}

bool CBMSearch::MergeBM_NOT(const CBMRet& first, const CBMRet* second, CBMRet& out) {
    return Merge(Rule::kNot, first, second, out);
}

CBMRet* CBMSearch::OutputSlot(const std::array<int, 3>& order, CBMRet* first, CBMRet* second) {
    for (int number : order)
        if (Slot(number).m_bFree) return &Slot(number);
    // Every slot in use: the result replaces an operand, which the merge
    // consumes anyway, never a slot another live handle names; the one last
    // in order, as when the last slot in order is taken whatever it holds.
    for (auto number = order.rbegin(); number != order.rend(); ++number)
        if (&Slot(*number) == first || &Slot(*number) == second) return &Slot(*number);
    return first;
}

CBMRet* CBMSearch::MergeHandles(Rule rule, int64_t a, int64_t b) {
    CBMRet* first = SlotOf(a);
    CBMRet* second = SlotOf(b);
    // AND with a missing or repeated operand gives nothing; NOT returns the first operand
    // unchanged, or null; OR returns the lower-numbered slot it found.
    if (!first || !second || first == second) {
        if (rule == Rule::kAnd) return nullptr;
        if (rule == Rule::kNot) return first;
        for (int number = 1; number <= 3; ++number)
            if (first == &Slot(number) || second == &Slot(number)) return &Slot(number);
        return nullptr;
    }
    // NOT fills the lowest free slot, AND and OR the highest.
    const std::array<int, 3> order = rule == Rule::kNot ? std::array<int, 3>{1, 2, 3} : std::array<int, 3>{3, 2, 1};
    CBMRet* out = OutputSlot(order, first, second);
    if (!Merge(rule, *first, second, *out)) return nullptr;
    for (CBMRet* operand : {first, second})
        if (operand != out) operand->Clear();
    out->m_bFree = false;
    out->Renew();
    return out;
}

CBMRet* CBMSearch::GetBMDoc_AND(int64_t a, int64_t b) { return MergeHandles(Rule::kAnd, a, b); }
CBMRet* CBMSearch::GetBMDoc_OR(int64_t a, int64_t b) { return MergeHandles(Rule::kOr, a, b); }
CBMRet* CBMSearch::GetBMDoc_NOT(int64_t a, int64_t b) { return MergeHandles(Rule::kNot, a, b); }

CBMRet* CBMSearch::GetBMDoc(const std::string& term, int64_t handle) {
    CBMRet* partner = nullptr;
    CBMRet* out = nullptr;
    if (handle == 0) {
        for (int number = 1; number <= 3 && !out; ++number)
            if (Slot(number).m_bFree) out = &Slot(number);
    } else {
        partner = SlotOf(handle);
        // The output is sought from the slot after the partner, wrapping round, with the partner
        // last: partner 1 tries 2, 3, then 1.
        if (partner == &Slot(3)) out = OutputSlot({1, 2, 3}, partner, nullptr);
        else if (partner == &Slot(1)) out = OutputSlot({2, 3, 1}, partner, nullptr);
        else if (partner) out = OutputSlot({3, 1, 2}, partner, nullptr);
    }
    if (!g_pBMEngine || !g_pBMEngine->m_pHashTable) return nullptr;
    const bm::CHashNodeBM* node = g_pBMEngine->FindTerm(term);
    // An unknown nonzero handle leaves out null, so nothing is returned.
    if (!node || !out) return nullptr;
    const BMRecordBuffer postings = g_pBMEngine->GetTerm2DocBuffer(*node);
    CBMRet fetched;
    // The capacity is the posting count, so each posting fits in the temporary slot.
    fetched.BMRetInit(static_cast<int32_t>(node->postingCount));
    BMTimeCheck time(m_Deadline);
    // A missing posting buffer leaves fetched empty.
    for (uint32_t j = 0; postings && j < node->postingCount; ++j) {
        if (time.Step()) return nullptr;
        fetched.Append(bm::DecodeDocOffset(postings->data(), j));
    }
    // Without a partner, this only filters fetched into out.
    if (!MergeBM(fetched, partner, *out)) return nullptr;
    if (partner && partner != out) partner->Clear();
    out->m_bFree = false;
    out->Renew();
    return out;
}

}  // namespace qav
