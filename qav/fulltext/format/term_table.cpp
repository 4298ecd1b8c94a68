/*
 * Holds a term table's nodes, each with counts, buffered postings and chunk offsets, and finds
 * them by name through a TermIndex kept beside them. During a build, AddWord buffers postings per
 * node and flushes them to a text file when the buffer fills. AddChunk and AddWordVec append chunk
 * offsets instead. HashTableExitEx merges this table's counts into another table, which numbers
 * terms as they first arrive. AddLoadedWord refills a table from stored terms. InBucketOrder gives
 * the order in which nodes are merged and written, sorted by HashVal bucket, with Set2DocNum
 * resetting document tracking between passes.
 */
#include "qav/fulltext/format/term_table.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace qav::bm {

// A size of 0 selects kDefaultHashSize, which keeps the modulo in HashVal from dividing by zero.
CHashTableBM::CHashTableBM(uint32_t size) : size_(size == 0 ? kDefaultHashSize : size) {}

uint32_t CHashTableBM::HashVal(std::string_view text) const {
    uint32_t h = 0;
    for (char c : text) {
        // Each byte is sign-extended before being added, so a byte of 0xC3 contributes 0xFFFFFFC3,
        // wrapping in uint32 arithmetic. For example, "ab" with size_ 1000 gives 97, then (97 × 64
        // + 98) % 1000 = 306.
        const auto signedByte = static_cast<int32_t>(static_cast<signed char>(c));
        h = (h * 64u + static_cast<uint32_t>(signedByte)) % size_;
    }
    return h;
}

CHashNodeBM* CHashTableBM::GetHashNode(std::string_view name) { return index_.Find(name); }

const CHashNodeBM* CHashTableBM::GetHashNode(std::string_view name) const { return index_.Find(name); }

CHashNodeBM& CHashTableBM::NewNode(std::string_view name) {
    CHashNodeBM& node = nodes_.emplace_back();
    node.name.assign(name);
    return node;
}

CHashNodeBM& CHashTableBM::FindOrAppend(std::string_view name) {
    // Truncation happens before both look-up and insertion, so names sharing their first
    // kMaxTermBytes bytes share one node.
    name = name.substr(0, kMaxTermBytes);
    return index_.FindOrAdd(name, [this, name]() -> CHashNodeBM& { return NewNode(name); });
}

CHashNodeBM& CHashTableBM::AddWord(std::string_view name, uint32_t position, uint32_t docOffset, uint8_t field,
                                   std::FILE* postingText) {
    CHashNodeBM& node = FindOrAppend(name);
    // A second posting at the same position as the last buffered one is dropped, and neither count
    // changes.
    if (!node.postings.empty() && node.postings.back().position == position) return node;
    // When the buffer is full, it is written out as text and emptied, and its capacity doubles
    // until it reaches kLastPostingCapacity. postingCount and df keep counting across flushes.
    if (node.postings.size() == node.capacity) {
        node.WriteDocID(postingText);
        if (node.capacity < kLastPostingCapacity) node.capacity *= 2;
    }
    if (node.postings.capacity() < node.capacity) node.postings.reserve(node.capacity);
    node.postings.push_back({position, docOffset, field});
    ++node.postingCount;
    // df grows each time docOffset differs from the previous posting's. It therefore counts
    // documents only when a document's postings arrive together; Set2DocNum resets lastDocOffset
    // so the next posting counts.
    if (node.lastDocOffset != docOffset) {
        node.lastDocOffset = docOffset;
        ++node.df;
    }
    return node;
}

CHashNodeBM& CHashTableBM::AddChunk(std::string_view name, uint32_t offset, uint8_t shard) {
    CHashNodeBM& node = FindOrAppend(name);
    node.chunkOffsets.push_back(offset);
    node.chunkShards.push_back(shard);
    return node;
}

CHashNodeBM& CHashTableBM::AddWordEx(std::string_view name, uint32_t df, uint32_t postingCount) {
    name = name.substr(0, kMaxTermBytes);
    CHashNodeBM& node = index_.FindOrAdd(name, [this, name]() -> CHashNodeBM& {
        CHashNodeBM& added = NewNode(name);
        // Only a newly added name takes a number, so term numbers follow the order in which names
        // first arrive in this table.
        added.termNumber = m_nTermCount++;
        return added;
    });
    node.df += df;
    node.postingCount += postingCount;
    return node;
}

CHashNodeBM& CHashTableBM::AddLoadedWord(std::string_view name, uint32_t termNumber, uint32_t df,
                                         uint32_t postingCount) {
    CHashNodeBM& node = NewNode(name);
    index_.FindOrAdd(name, [&node]() -> CHashNodeBM& { return node; });  // a repeated name keeps the first node findable
    node.termNumber = termNumber;
    node.df = df;
    node.postingCount = postingCount;
    ++m_nTermCount;
    return node;
}

CHashNodeBM& CHashTableBM::AddWordVec(std::string_view name, const std::vector<uint32_t>& offsets,
                                      const std::vector<uint8_t>& shards) {
    CHashNodeBM& node = FindOrAppend(name);
    node.chunkOffsets.insert(node.chunkOffsets.end(), offsets.begin(), offsets.end());
    node.chunkShards.insert(node.chunkShards.end(), shards.begin(), shards.end());
    return node;
}

std::vector<CHashNodeBM*> CHashTableBM::InBucketOrder() {
    std::vector<std::pair<uint32_t, CHashNodeBM*>> keyed;
    keyed.reserve(nodes_.size());
    for (CHashNodeBM& node : nodes_) keyed.emplace_back(HashVal(node.name), &node);
    // stable_sort keeps insertion order among nodes in the same bucket, so the order is the same
    // on every run.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CHashNodeBM*> ordered;
    ordered.reserve(keyed.size());
    for (const auto& entry : keyed) ordered.push_back(entry.second);
    return ordered;
}

uint64_t CHashTableBM::PostingCount() const {
    uint64_t postings = 0;
    for (const CHashNodeBM& node : nodes_) postings += node.postingCount;
    return postings;
}

uint32_t CHashTableBM::HashTableExitEx(CHashTableBM* other) {
    if (!other) return size_;
    // Nodes with empty names are skipped. Because this runs in bucket order, the other table's
    // term numbers follow this table's bucket order.
    for (const CHashNodeBM* node : InBucketOrder())
        if (!node->name.empty()) other->AddWordEx(node->name, node->df, node->postingCount);
    return size_;
}

uint32_t CHashTableBM::Set2DocNum() {
    // Moves the documents-read count into m_nDocNum and restarts it.
    m_nDocNum = m_nDocsRead;
    m_nDocsRead = 0;
    for (CHashNodeBM& node : nodes_) node.lastDocOffset = -1;
    return 0;
}

uint32_t CHashTableBM::Write2DocIDInfo(std::FILE* file, int64_t leastPostings) {
    for (CHashNodeBM* node : InBucketOrder())
        if (!node->name.empty() && static_cast<int64_t>(node->postingCount) >= leastPostings) node->WriteDocID(file);
    return 0;
}

bool CHashNodeBM::WriteDocID(std::FILE* file) {
    // The text is formed in memory and written at once: input threads write
    // every posting this way.
    const std::string_view term(name.c_str());  // as "%s" prints it
    std::string text;
    // The reserve estimates about 20 characters per posting, plus the term and two separators for
    // each run header.
    text.reserve(postings.size() * 20 + (postings.size() / kPostingsPerRun + 1) * (term.size() + 2));
    for (size_t i = 0; i < postings.size(); ++i) {
        // Every kPostingsPerRun postings start a new line with the term and a space. Each posting
        // follows as position, docOffset and field in decimal, each followed by a space.
        if (i % kPostingsPerRun == 0) {
            text += '\n';
            text += term;
            text += ' ';
        }
        const BufferedPosting& p = postings[i];
        for (const int32_t value : {static_cast<int32_t>(p.position), static_cast<int32_t>(p.docOffset),
                                    static_cast<int32_t>(p.field)}) {
            char digits[16];
            const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
            text.append(digits, end.ptr);
            text += ' ';
        }
    }
    // Clearing after the write lets AddWord refill the buffer while the term's counts stay on the
    // node.
    std::fwrite(text.data(), 1, text.size(), file);
    postings.clear();
    return true;
}

}  // namespace qav::bm
