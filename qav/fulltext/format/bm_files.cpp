/*
 * Builds the paths of a full-text index's shard files and side files from the configured prefixes,
 * lists which of them an index holds, and packs and unpacks the fixed-width records the header
 * describes. FullTextIndexFiles uses ShardCount to find the shards. It adds each shard's two core
 * files without a check and the optional files only when the folder listing shows them. The
 * encoders and decoders share bit layouts in pairs: WriteEncode with DecodeEntry, and
 * EncodeDocOffset with DecodeDocOffset.
 */
#include "qav/fulltext/format/bm_files.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/platform/byte_codec.h"
#include "common/platform/folder_files.h"
#include "qav/fulltext/format/build_settings.h"
#include "qav/fulltext/format/posting_list_file.h"
#include "qav/fulltext/format/term_directory.h"
#include "qav/fulltext/format/term_freq_file.h"
#include "qav/index/base/config.h"
#include "qav/index/format/index_files.h"

namespace qav {

namespace bm {
namespace {

// Made in one text of its final size: a start names some hundred shard files.
std::string Numbered(const std::string& prefix, const char* separator, int n, const char* suffix = "") {
    char number[16];
    // to_chars writes the digits without a terminator, so ptr - number is their count: n = 12
    // gives 2 digits, and Numbered("Data", "_", 3, ".orx") gives "Data_3.orx".
    const size_t digits = static_cast<size_t>(std::to_chars(number, number + sizeof number, n).ptr - number);
    const size_t separatorBytes = std::strlen(separator);
    const size_t suffixBytes = std::strlen(suffix);
    std::string path;
    path.reserve(prefix.size() + separatorBytes + digits + suffixBytes);
    path.append(prefix).append(separator, separatorBytes).append(number, digits).append(suffix, suffixBytes);
    return path;
}

}  // namespace

std::vector<std::string> FullTextIndexFiles(const CConfig& config, const std::string& dir,
                                            const qz::FolderFiles& folder) {
    const CFileInfo& paths = config.m_FileInfo;
    const std::string prefix = dir + "/";
    std::vector<std::string> files{kEngineFileName};
    auto relative = [&](const std::string& path) {
        // Strips "dir/" from a path that begins with it and keeps any other path whole: with dir
        // "/ix", "/ix/Data-0" becomes "Data-0".
        return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    };
    auto add = [&](const std::string& path) {
        if (folder.IsFile(path)) files.push_back(relative(path));
    };
    const int shards = ShardCount(paths, folder);
    for (int i = 0; i < shards; ++i) {
        // Both core files of a shard are pushed without a check because ShardCount has already
        // found both of them.
        files.push_back(relative(TermToDocShardPath(paths.Unit, i)));
        files.push_back(relative(DocToTermShardPath(paths.Data, i)));
        add(DocInfoPath(paths.Data, i));
        add(FieldTextPath(paths.Data, i));
        add(ShardPidPath(paths.Data, i));
    }
    add(MergedPidPath(paths.Data));
    add(TransducerPath(paths.Data));
    add(paths.WordList);
    add(WordListPath(paths.WordList));
    add(TermFreqPath(paths.WordList));
    add(PostingListPath(paths.WordList));
    add(TermDirectoryPath(paths.WordList));
    add(JoinPath(dir, kBuildSettingsName));
    return files;
}

int ShardCount(const CFileInfo& paths, const qz::FolderFiles& folder) {
    int shards = 0;
    // Counting stops at the first i where either file is missing, so a shard after a gap is not
    // counted.
    while (folder.IsFile(TermToDocShardPath(paths.Unit, shards)) && folder.IsFile(DocToTermShardPath(paths.Data, shards)))
        ++shards;
    return shards;
}

bool SplitPidLine(const std::string& line, std::string* name, int64_t* key) {
    // The last blank is the split so that a name may contain blanks: "a b 42" gives name "a b" and
    // key 42. A line that ends in a blank is rejected.
    const size_t blank = line.rfind(' ');
    if (blank == std::string::npos || blank + 1 >= line.size()) return false;
    int64_t value = 0;
    for (size_t i = blank + 1; i < line.size(); ++i) {
        // The bound keeps value * 10 + 9 inside int64_t, so a longer number fails instead of
        // overflowing. A sign or any other non-digit fails too.
        if (line[i] < '0' || line[i] > '9' || value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (line[i] - '0');
    }
    // The name and key are written only on success.
    name->assign(line, 0, blank);
    *key = value;
    return true;
}

std::string TermToDocShardPath(const std::string& unitPath, int shard) { return Numbered(unitPath, "-", shard); }
std::string DocToTermShardPath(const std::string& dataPath, int shard) { return Numbered(dataPath, "-", shard); }
std::string DocInfoPath(const std::string& dataPath, int shard) { return Numbered(dataPath, "_", shard, ".orx"); }
std::string FieldTextPath(const std::string& dataPath, int shard) { return Numbered(dataPath, "_", shard, ".ori"); }
std::string ShardPidPath(const std::string& dataPath, int shard) { return Numbered(dataPath, "_", shard, ".pid"); }
std::string MergedPidPath(const std::string& dataPath) { return dataPath + ".pid"; }
std::string TransducerPath(const std::string& dataPath) { return dataPath + ".BYTE"; }
std::string WordListPath(const std::string& wordListPath) { return wordListPath + "_w"; }
std::string PostingTextPath(const std::string& unitPath, int group) { return Numbered(unitPath, "_", group); }
std::string FieldRecordPath(const std::string& dataPath, int group) { return Numbered(dataPath, "_", group); }
std::string GroupDocPath(const std::string& orgDatPath, int group) { return Numbered(orgDatPath, "_", group); }

void EncodeDocOffset(unsigned char* buffer, size_t j, const Posting& posting) {
    // Entry j starts at j * 10 bytes: the shard at byte 0, the term-list offset at 1, the document
    // offset at 5 and the field at 9.
    unsigned char* p = buffer + j * kPostingEntryBytes;
    p[0] = posting.shard;
    qz::bytes::Store<uint32_t>(p + 1, posting.termListOffset);
    qz::bytes::Store<uint32_t>(p + 5, posting.docOffset);
    p[9] = posting.field;
}

bool WriteEncode(uint32_t termNumber, uint32_t tf, std::string& out) {
    if (termNumber > kMaxTermNumber) return false;
    if (tf > kMaxStoredTf) tf = kMaxStoredTf;
    // The term number fills the high 28 bits and tf's top 4 bits the low nibble, with tf's low 8
    // bits as the fifth byte. For example, term 5 with tf 0x123 gives head 0x51 and byte 0x23,
    // which DecodeEntry turns back into 5 and 0x123.
    qz::bytes::Append<uint32_t>(out, termNumber << 4 | tf >> 8);
    out.push_back(static_cast<char>(tf & 0xFF));
    return true;
}

void DecodeEntry(const unsigned char* entry, uint32_t* termNumber, uint32_t* tf) {
    const uint32_t head = qz::bytes::Load<uint32_t>(entry);
    *termNumber = head >> 4;
    *tf = (head & 0xF) << 8 | entry[4];
}

bool DecodeDocInfo(const std::vector<std::string>& keys, size_t fieldCount, const std::string& bytes,
                   CDocInfo* out) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t p = 0;
    for (const std::string& key : keys) {
        // The checks subtract from the size instead of adding to p, so they cannot overflow. p
        // never passes bytes.size().
        if (bytes.size() - p < 4) return false;
        const uint32_t length = qz::bytes::Load<uint32_t>(data + p);
        p += 4;
        if (bytes.size() - p < length) return false;
        // *out is not cleared first, so a repeated key overwrites its earlier value and fields are
        // appended to any that *out already held.
        out->info[key] = bytes.substr(p, length);
        p += length;
    }
    for (size_t f = 0; f < fieldCount; ++f) {
        if (bytes.size() - p < 12) return false;
        // Each field takes 12 bytes, an i64 offset then a u32 length, kept as two int64 entries.
        // Bytes after the last field are ignored.
        out->fields.push_back(qz::bytes::Load<int64_t>(data + p));
        out->fields.push_back(qz::bytes::Load<uint32_t>(data + p + 8));
        p += 12;
    }
    return true;
}

}  // namespace bm

}  // namespace qav
