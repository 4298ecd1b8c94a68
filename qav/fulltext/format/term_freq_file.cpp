#include "qav/fulltext/format/term_freq_file.h"

#include "common/platform/binary_file.h"
#include "common/platform/byte_codec.h"
#include "qav/index/base/qav_log.h"

namespace qav::bm {

namespace {

const unsigned char* DirectoryAt(const unsigned char* file, uint32_t termNumber) {
    return file + kTermFreqHeaderBytes + size_t{8} * termNumber;
}

}  // namespace

std::string TermFreqPath(const std::string& wordListPath) { return wordListPath + "_tf"; }

uint32_t EncodeTermFreq(const PostingFreq& freq) {
    return freq.readable && freq.dl < kReadTheRecord ? freq.tf << 20 | freq.dl : 0xFFFFFFFF;
}

bool WriteTermFreqFile(const std::string& path, const std::vector<uint64_t>& starts,
                       const std::vector<uint32_t>& entries) {
    const uint32_t terms = static_cast<uint32_t>(starts.size() - 1);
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
