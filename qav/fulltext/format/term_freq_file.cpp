#include "qav/fulltext/format/term_freq_file.h"

#include "common/platform/binary_file.h"
#include "common/platform/byte_codec.h"
#include "common/platform/parallel_for.h"
#include "qav/index/base/qav_log.h"

namespace qav::bm {

namespace {

uint32_t EncodeFreq(const PostingFreq& freq) {
    return freq.readable && freq.dl < kReadTheRecord ? freq.tf << 20 | freq.dl : 0xFFFFFFFF;
}

const unsigned char* DirectoryAt(const unsigned char* file, uint32_t termNumber) {
    return file + kTermFreqHeaderBytes + size_t{8} * termNumber;
}

}  // namespace

std::string TermFreqPath(const std::string& wordListPath) { return wordListPath + "_tf"; }

bool WriteTermFreqFile(const std::string& path, CHashTableBM& table, const std::vector<qz::MappedFile>& unitShards,
                       const std::vector<qz::MappedFile>& dataShards, int threads) {
    const uint32_t terms = table.m_nTermCount;
    std::vector<const CHashNodeBM*> byNumber(terms, nullptr);
    for (const CHashNodeBM* node : table.InBucketOrder())
        if (!node->name.empty() && node->termNumber < terms) byNumber[node->termNumber] = node;
    std::vector<uint64_t> starts(size_t{terms} + 1, 0);
    for (uint32_t t = 0; t < terms; ++t) starts[t + 1] = starts[t] + (byNumber[t] ? byNumber[t]->postingCount : 0);
    std::vector<uint32_t> entries(starts[terms]);
    qz::ParallelFor(terms, threads, [&](size_t t) {
        const CHashNodeBM* node = byNumber[t];
        if (!node) return;
        const std::vector<unsigned char> postings = ReadTermPostings(*node, unitShards);
        for (uint32_t j = 0; j < node->postingCount; ++j)
            entries[starts[t] + j] =
                EncodeFreq(ReadPostingFreq(dataShards, DecodeDocOffset(postings.data(), j), node->termNumber));
    });

    qz::BinaryFileWriter out;
    if (!out.Create(path)) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    out.U32(kTermFreqMagic);
    out.U32(kTermFreqVersion);
    out.U32(terms);
    out.U32(0);
    out.I64(static_cast<int64_t>(starts[terms]));
    out.Bytes(starts.data(), starts.size() * sizeof(uint64_t));
    out.Bytes(entries.data(), entries.size() * kTermFreqEntryBytes);
    if (!out.Close()) {
        QavLog("Error writing %s\n", path.c_str());
        return false;
    }
    return true;
}

bool TermFreqFile::Open(const std::string& path) {
    if (!file_.Open(path)) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    const unsigned char* head = file_.At(0, kTermFreqHeaderBytes);
    bool sound = head && qz::bytes::Load<uint32_t>(head) == kTermFreqMagic &&
                 qz::bytes::Load<uint32_t>(head + 4) == kTermFreqVersion;
    if (sound) {
        terms_ = qz::bytes::Load<uint32_t>(head + 8);
        postings_ = qz::bytes::Load<uint64_t>(head + 16);
        const uint64_t directory = (uint64_t{terms_} + 1) * 8;
        sound = postings_ <= (file_.size() - kTermFreqHeaderBytes) / kTermFreqEntryBytes &&
                file_.size() == kTermFreqHeaderBytes + directory + postings_ * kTermFreqEntryBytes &&
                qz::bytes::Load<uint64_t>(DirectoryAt(file_.data(), terms_)) == postings_;
    }
    if (!sound) {
        QavLog("Error: %s is damaged: its header and size disagree; build the index again\n", path.c_str());
        file_.Close();
        terms_ = 0;
        postings_ = 0;
    }
    return sound;
}

const unsigned char* TermFreqFile::Entries(uint32_t termNumber, uint32_t postings) const {
    if (!loaded() || termNumber >= terms_) return nullptr;
    const uint64_t first = qz::bytes::Load<uint64_t>(DirectoryAt(file_.data(), termNumber));
    const uint64_t end = qz::bytes::Load<uint64_t>(DirectoryAt(file_.data(), termNumber + 1));
    if (first > end || end > postings_ || end - first != postings) return nullptr;
    return DirectoryAt(file_.data(), terms_ + 1) + first * kTermFreqEntryBytes;
}

}  // namespace qav::bm
