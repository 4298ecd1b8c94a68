/*
 * Builds, and later reads, an on-disk directory that finds a term's record in the term table file
 * and a word's entry in the word list file without loading either file. WriteTermDirectory maps
 * both files whole and walks every term record and word entry to collect their offsets. It places
 * each record offset in an open-addressed slot array keyed by TermHash, then writes a header, the
 * slots and the word offsets. TermDirectory::Open checks that header against the directory's own
 * size and against the current sizes of the two indexed files. FindRecord and WordOffset then
 * fetch single 8-byte slots through Slot, and Close zeroes the counts so loaded() turns false.
 */
#include "qav/fulltext/format/term_directory.h"

#include <vector>

#include "common/platform/binary_file.h"
#include "common/platform/mapped_file.h"
#include "common/platform/byte_codec.h"
#include "qav/fulltext/format/term_index.h"
#include "qav/fulltext/format/term_table_file.h"
#include "qav/fulltext/format/term_table_reads.h"
#include "qav/index/base/qav_log.h"

namespace qav::bm {

namespace {

// Slots for terms: at least twice as many, so that a probe meets an empty
// slot soon.
uint32_t SlotsFor(uint64_t terms) {
    // Starts at 1024 and doubles until the slots are at least twice the term count. For example,
    // 600 terms need 1200, so 1024 becomes 2048. The result is always a power of two, so `&
    // (slotCount - 1)` can stand in for a modulo.
    uint64_t slots = 1024;
    while (slots < terms * 2) slots *= 2;
    return static_cast<uint32_t>(slots);
}

bool MapWhole(qz::MappedFile& file, const std::string& path) {
    if (file.Open(path)) return true;
    QavLog("Error open %s\n", path.c_str());
    return false;
}

}  // namespace

std::string TermDirectoryPath(const std::string& wordListPath) { return wordListPath + "_dir"; }

bool WriteTermDirectory(const std::string& path, const std::string& termTablePath, const std::string& wordListPath) {
    qz::MappedFile table;
    qz::MappedFile words;
    if (!MapWhole(table, termTablePath) || !MapWhole(words, wordListPath)) return false;

    std::vector<uint64_t> records;
    uint64_t postings = 0;
    CHashTableBM header(1);
    size_t offset = ReadTermListHeader(table.data(), table.size(), header);
    // A return of 0 from ReadTermListHeader or ReadTermRecord stops the walk. Because the offset
    // is pushed before it is read, every stored record offset is nonzero, which lets 0 mark an
    // empty slot.
    for (TermRecord record; offset != 0 && offset < table.size();) {
        records.push_back(offset);
        offset = ReadTermRecord(table.data(), table.size(), offset, &record);
        postings += record.postingCount;
    }
    std::vector<uint64_t> wordOffsets;
    const unsigned char* count = words.At(0, 4);
    size_t wordAt = count ? 4 : 0;
    // The word list starts with a u32 entry count, and its entries begin at byte 4. A file shorter
    // than 4 bytes gives no count and an empty walk.
    for (uint32_t n = count ? qz::bytes::Load<uint32_t>(count) : 0; wordAt != 0 && n > 0; --n) {
        wordOffsets.push_back(wordAt);
        wordAt = ReadWordEntry(words.data(), words.size(), wordAt, nullptr);
    }
    // Both walks must end exactly at their file's end. A failed read (offset 0) or a walk that
    // stops short means the offsets cannot be trusted, so nothing is written.
    if (offset != table.size() || wordAt != words.size()) {
        QavLog("Error: %s or %s does not read whole; no term directory written\n", termTablePath.c_str(),
               wordListPath.c_str());
        return false;
    }

    const uint32_t slotCount = SlotsFor(records.size());
    std::vector<uint64_t> slots(slotCount, 0);
    for (const uint64_t at : records) {
        TermRecord record;
        ReadTermRecord(table.data(), table.size(), at, &record);
        // Linear probing from the hash, wrapping through the mask. Since there are at least twice
        // as many slots as records, an empty slot always exists and the loop ends.
        for (uint64_t i = TermHash(record.name) & (slotCount - 1);; i = (i + 1) & (slotCount - 1)) {
            if (slots[i] == 0) {
                slots[i] = at;
                break;
            }
            TermRecord held;
            ReadTermRecord(table.data(), table.size(), slots[i], &held);
            if (held.name == record.name) break;  // the first record of a name stays the one found
        }
    }

    qz::BinaryFileWriter out;
    if (!out.Create(path)) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    // Four u32 fields plus three 64-bit fields make the 40-byte header. Open reads the two file
    // sizes at bytes 16 and 24 and the posting total at byte 32.
    out.U32(kTermDirectoryMagic);
    out.U32(kTermDirectoryVersion);
    out.U32(slotCount);
    out.U32(static_cast<uint32_t>(wordOffsets.size()));
    for (const uint64_t value : {uint64_t{table.size()}, uint64_t{words.size()}, postings})
        out.I64(static_cast<int64_t>(value));
    // The word offsets follow the slots directly, so word n sits where slot slotCount + n would
    // be; WordOffset reads it through Slot.
    out.Bytes(slots.data(), slots.size() * 8);
    out.Bytes(wordOffsets.data(), wordOffsets.size() * 8);
    if (!out.Close()) {
        QavLog("Error writing %s\n", path.c_str());
        return false;
    }
    return true;
}

bool TermDirectory::Open(const std::string& path, const qz::PositionedFile& termTable,
                         const qz::PositionedFile& wordList) {
    // Closing first means that a failed Open leaves the directory unloaded rather than holding the
    // previous file.
    Close();
    if (!file_.Open(path)) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    unsigned char head[kTermDirectoryHeaderBytes];
    unsigned char wordCount[4];
    bool sound = file_.ReadAt(0, sizeof head, head) && qz::bytes::Load<uint32_t>(head) == kTermDirectoryMagic &&
                 qz::bytes::Load<uint32_t>(head + 4) == kTermDirectoryVersion;
    if (sound) {
        slots_ = qz::bytes::Load<uint32_t>(head + 8);
        words_ = qz::bytes::Load<uint32_t>(head + 12);
        postings_ = qz::bytes::Load<uint64_t>(head + 32);
        // The slot count must be a nonzero power of two for the probe mask. The file must be
        // exactly 40 + 8 × (S + W) bytes. The recorded sizes of both files must match the files
        // given now, and the word list's own leading count must equal W, so a directory built for
        // other files is rejected.
        sound = slots_ != 0 && (slots_ & (slots_ - 1)) == 0 &&
                file_.size() == kTermDirectoryHeaderBytes + 8 * (uint64_t{slots_} + words_) &&
                qz::bytes::Load<uint64_t>(head + 16) == termTable.size() &&
                qz::bytes::Load<uint64_t>(head + 24) == wordList.size() &&
                wordList.ReadAt(0, sizeof wordCount, wordCount) && qz::bytes::Load<uint32_t>(wordCount) == words_;
    }
    if (!sound) {
        QavLog("Error: %s is damaged: its header, its size and the files it indexes disagree; build the index "
               "again\n",
               path.c_str());
        Close();
    }
    return sound;
}

void TermDirectory::Close() {
    file_.Close();
    slots_ = 0;
    words_ = 0;
    postings_ = 0;
}

// A failed read yields 0, which FindRecord takes as an empty slot, so a short read ends the search
// instead of following garbage.
uint64_t TermDirectory::Slot(uint64_t slot) const {
    unsigned char bytes[8];
    return file_.ReadAt(kTermDirectoryHeaderBytes + 8 * slot, sizeof bytes, bytes) ? qz::bytes::Load<uint64_t>(bytes)
                                                                                    : 0;
}

bool TermDirectory::FindRecord(std::string_view name, const qz::PositionedFile& termTable, std::string* bytes,
                               TermRecord* record) const {
    if (!loaded()) return false;
    const uint64_t mask = slots_ - 1;
    // Every slot is visited at most once, even in a directory without an
    // empty slot.
    for (uint64_t i = TermHash(name) & mask, probes = 0; probes < slots_; i = (i + 1) & mask, ++probes) {
        const uint64_t at = Slot(i);
        if (at == 0) return false;
        // A record under another name, or one that cannot be read, only moves the probe on; *bytes
        // and *record are overwritten at each probe.
        if (ReadTermRecordAt(termTable, at, bytes, record) && record->name == name) return true;
    }
    return false;
}

uint64_t TermDirectory::WordOffset(uint32_t number) const {
    // For example, with S = 1024, word 3 is read from slot index 1027, at byte 40 + 8 × 1027.
    // Numbers at or past W, or an unloaded directory, give 0.
    return loaded() && number < words_ ? Slot(uint64_t{slots_} + number) : 0;
}

}  // namespace qav::bm
