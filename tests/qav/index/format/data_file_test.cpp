/*
 * Checks the data file format and the loading of data files. Header and tail are fixed 2048-byte
 * blocks, sentence keys join a position and a file number, and offset records have a width per
 * unit type and a fixed byte order. LoadDataFiles reads prefix_N.dat files into plain arrays, into
 * engine arrays that are huge-page mappings from one huge page up, or into served words that are
 * mapped or copied. Served words hold the runs of no-word places, found once for a word count and
 * redone only when found under another count.
 */
#include "qav/index/format/data_file.h"
#include "qav/index/base/qav_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/file_cache.h"
#include "qav/index/format/offset_record.h"
#include "support/test_support.h"

namespace {

// The 54 marker bytes that follow "HEAD" in the header and "Tail" in the tail; the tests compare
// them as raw bytes.
const std::string kMarkerTail = "-----MORVALDEN-----\xE4\xBA\x8ETESSOLMARIVANDE----2019\xE5\xB9\xB4\xE6\x98\xA5\xE8\x8A\x82";

TEST(DataFile, HeaderIsMarkerThenFF) {
    const std::string header = qav::DataHeaderBlock();
    ASSERT_EQ(header.size(), 2048u);
    // Four bytes of "HEAD" plus the marker make the 58 bytes before the 0xFF fill.
    EXPECT_EQ(header.substr(0, 58), "HEAD" + kMarkerTail);
    EXPECT_EQ(header.substr(58), std::string(2048 - 58, '\xFF'));
    // Multi-byte sequences pinned at byte offsets 23 and 49 show the marker is written byte for
    // byte.
    EXPECT_EQ(header.substr(23, 3), "\xE4\xBA\x8E");
    EXPECT_EQ(header.substr(49, 9), "\xE5\xB9\xB4\xE6\x98\xA5\xE8\x8A\x82");
}

TEST(DataFile, TailIsFFThenMarker) {
    const std::string tail = qav::DataTailBlock();
    ASSERT_EQ(tail.size(), 2048u);
    // 1990 bytes of 0xFF plus the 58-byte "Tail" marker make 2048.
    EXPECT_EQ(tail.substr(0, 1990), std::string(1990, '\xFF'));
    EXPECT_EQ(tail.substr(1990), "Tail" + kMarkerTail);
}

TEST(DataFile, EmptyGroupFileIsHeaderAndTail) {
    qztest::TempDir dir;
    const std::string path = dir.file("Data_0.dat");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    EXPECT_TRUE(qav::WriteHeader(file));
    EXPECT_TRUE(qav::WriteTail(file));
    std::fclose(file);
    const std::string bytes = qztest::ReadFile(path);
    // An empty group file is one 2048-byte header and one 2048-byte tail.
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes.substr(0, 4), "HEAD");
    // The tail marker starts 58 bytes before the end.
    EXPECT_EQ(bytes.substr(4096 - 58, 9), "Tail-----");
    // The first word written after the header has position 512.
    EXPECT_EQ(qav::kFirstWordPosition, 2048u / 4);
}

TEST(DataFile, SentenceKeyIsFileAndPosition) {
    // The file number goes into the high 32 bits and the position into the low 32: file 2 at
    // position 512 is 2 * 4294967296 + 512 = 8589935104.
    EXPECT_EQ(qav::CombineSentNo(512, 0), 512);
    EXPECT_EQ(qav::CombineSentNo(512, 1), 4294967296LL + 512);
    EXPECT_EQ(qav::CombineSentNo(512, 2), 8589935104LL);
    // The largest 32-bit position does not carry into the file number.
    EXPECT_EQ(qav::CombineSentNo(0xFFFFFFFFu, 254), (254LL << 32) | 0xFFFFFFFFLL);
}

TEST(OffsetRecord, WidthByUnitType) {
    // Types 3 and 4 take 8 bytes a record, type 5 takes 9, and the others listed take none.
    const struct { int type, width; } cases[] = {{3, 8}, {4, 8}, {5, 9}, {7, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(qav::OffsetRecordWidth(c.type), c.width) << c.type;
    // A unit with three occurrences has a region of 27 (type 5) or 24 bytes.
    EXPECT_EQ(3 * qav::OffsetRecordWidth(5), 27);
    EXPECT_EQ(3 * qav::OffsetRecordWidth(3), 24);
}

TEST(OffsetRecord, BytesAndRoundTrip) {
    qav::CSortIdxUnit unit;
    unit.position = 0x04030201;
    unit.index = -1;
    unit.file_no = 254;
    unit.clause = 7;
    unit.span = 255;

    unsigned char wide[9];
    qav::EncodeOffsetRecord(unit, 9, wide);
    // Position in little-endian order (01 02 03 04), index -1 as FF FF, file_no 254 as FE, clause
    // 7, then span 255 as the ninth byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wide), 9), std::string("\x01\x02\x03\x04\xFF\xFF\xFE\x07\xFF", 9));
    qav::CSortIdxUnit back = qav::DecodeOffsetRecord(wide, 9);
    EXPECT_EQ(back.position, unit.position);
    EXPECT_EQ(back.index, -1);
    EXPECT_EQ(back.file_no, 254);
    EXPECT_EQ(back.clause, 7);
    EXPECT_EQ(back.span, 255);

    // An 8-byte record writes nothing past its end and reads no span.
    unsigned char narrow[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0xAB};
    // 32767 is the largest value of the two index bytes read as signed.
    unit.index = 32767;
    qav::EncodeOffsetRecord(unit, 8, narrow);
    EXPECT_EQ(narrow[8], 0xAB);
    back = qav::DecodeOffsetRecord(narrow, 8);
    EXPECT_EQ(back.index, 32767);
    EXPECT_EQ(back.span, 0);
}

}  // namespace

namespace {

// Writes data files prefix_0.dat, ... of the given numbers of 4-byte words,
// each word a different value.
void WriteWordFiles(const std::string& prefix, const std::vector<size_t>& sizes) {
    uint32_t value = 1;
    for (size_t f = 0; f < sizes.size(); ++f) {
        std::vector<uint32_t> words(sizes[f]);
        // A counter multiplied by an odd constant modulo 2^32 gives distinct values, and the
        // counter runs on across files, so no two words in any file match.
        for (uint32_t& word : words) word = value++ * 2654435761u;
        // Bare words with no header or tail, numbered from 0.
        std::FILE* file = std::fopen((prefix + "_" + std::to_string(f) + ".dat").c_str(), "wb");
        ASSERT_TRUE(file);
        ASSERT_EQ(std::fwrite(words.data(), 4, words.size(), file), words.size());
        std::fclose(file);
    }
}

}  // namespace

TEST(DataFile, EngineArraysHoldTheSameWordsAsPlainOnes) {
    // Below, at and above the size from which an engine's array is a mapping
    // of its own, rounded up to whole huge pages.
    constexpr size_t kHugePageWords = (size_t{2} << 20) / 4;
    // One huge page is 524288 words; the sizes fall below, at and just above it.
    const std::vector<size_t> sizes = {1024, kHugePageWords - 1, kHugePageWords, kHugePageWords + 1};
    qztest::TempDir dir;
    const std::string prefix = dir.file("Data");
    WriteWordFiles(prefix, sizes);

    std::vector<std::unique_ptr<uint32_t[]>> plain;
    std::vector<qav::CorpusWords> engine;
    std::vector<uint32_t> plainLengths, engineLengths;
    ASSERT_TRUE(qav::LoadDataFiles(prefix, plain, plainLengths));
    ASSERT_TRUE(qav::LoadDataFiles(prefix, engine, engineLengths));
    ASSERT_EQ(engine.size(), sizes.size());
    EXPECT_EQ(engineLengths, plainLengths);
    // Mapped bytes are whole huge pages: none below one page, 2 MiB at exactly one page, 4 MiB for
    // a single word more.
    const size_t mapped[] = {0, 0, size_t{2} << 20, size_t{4} << 20};
    for (size_t f = 0; f < sizes.size(); ++f) {
        ASSERT_EQ(engineLengths[f], sizes[f]);
        EXPECT_EQ(engine[f].get_deleter().mappedBytes, mapped[f]) << f;
        if (mapped[f] > 0) {
            // A mapping starts on a 2 MiB boundary.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(engine[f].get()) % (size_t{2} << 20), 0u) << f;
        }
        EXPECT_TRUE(std::equal(plain[f].get(), plain[f].get() + sizes[f], engine[f].get())) << f;
    }

    // A serving engine's words: each file mapped where the system maps its
    // cached pages by whole huge pages (or it has none), else copied; the
    // same words either way, and each file's load logged once.
    std::vector<qav::DataFileWords> served;
    std::vector<uint32_t> servedLengths;
    std::FILE* log = std::tmpfile();
    ASSERT_TRUE(log);
    qav::g_log_file = log;
    const bool loaded = qav::LoadDataFiles(prefix, served, servedLengths);
    // The global log is reset before the ASSERT below, which would otherwise return with it still
    // pointing at a file closed at the end of the test.
    qav::g_log_file = nullptr;
    ASSERT_TRUE(loaded);
    std::rewind(log);
    std::vector<std::string> logged;
    // Each fgets reads one logged line of up to 511 characters.
    for (char line[512]; std::fgets(line, sizeof line, log);) logged.emplace_back(line);
    std::fclose(log);
    ASSERT_EQ(logged.size(), sizes.size());
    for (size_t f = 0; f < sizes.size(); ++f)
        EXPECT_NE(logged[f].find("loading file " + std::to_string(f + 1) + "/"), std::string::npos) << logged[f];
    ASSERT_EQ(served.size(), sizes.size());
    EXPECT_EQ(servedLengths, plainLengths);
    for (size_t f = 0; f < sizes.size(); ++f) {
        if (served[f].Mapped()) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(served[f].get()) % (size_t{2} << 20), 0u) << f;
        }
        EXPECT_TRUE(std::equal(plain[f].get(), plain[f].get() + sizes[f], served[f].get())) << f;
        // No word count was given to this load, so no runs of no-word places were found.
        EXPECT_EQ(served[f].NoWords(), nullptr);
    }
}

TEST(DataFile, ServedWordsFindTheirPlacesOfNoWordOnce) {
    qav::DataFileWords words(new uint32_t[5]{9, 0, 1, 9, 2});
    EXPECT_FALSE(words.Mapped());
    EXPECT_EQ(words.NoWords(), nullptr);
    // Length 5 and word count 3: the 9s at places 0 and 3 are at least 3, so the runs begin at 0
    // and 3.
    words.FindNoWords(5, 3);
    const qav::NoWordRuns* runs = words.NoWords();
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->size(), 2u);
    EXPECT_EQ((*runs)[1].begin, 3u);
    // The runs stand once found, even when asked for under another count.
    words.FindNoWords(5, 10);  // found already
    EXPECT_EQ(words.NoWords(), runs);
    const qav::DataFileWords moved = std::move(words);
    // Moving keeps the same runs object.
    EXPECT_EQ(moved.NoWords(), runs);
    EXPECT_EQ(moved[4], 2u);
}

TEST(DataFile, PlacesOfNoWordFoundWhileReadingStandUnlessTheirWordCountWasWrong) {
    const auto read = [](uint32_t guessed) {
        qav::CorpusWords words(new uint32_t[5]{9, 0, 1, 9, 2});
        qav::NoWordRuns runs = qav::FindNoWordRuns(words.get(), 5, guessed);
        // Builds words with runs found while reading under the guessed count.
        return qav::DataFileWords(std::move(words), std::move(runs), guessed);
    };
    qav::DataFileWords right = read(3);
    const qav::NoWordRuns* found = right.NoWords();
    ASSERT_NE(found, nullptr);
    right.FindNoWords(5, 3);
    EXPECT_EQ(right.NoWords(), found);

    // Guessed 10: no place was without a word; under 3 two are.
    qav::DataFileWords wrong = read(10);
    ASSERT_NE(wrong.NoWords(), nullptr);
    EXPECT_TRUE(wrong.NoWords()->empty());
    wrong.FindNoWords(5, 3);
    ASSERT_NE(wrong.NoWords(), nullptr);
    ASSERT_EQ(wrong.NoWords()->size(), 2u);
    EXPECT_EQ((*wrong.NoWords())[0].begin, 0u);
    EXPECT_EQ((*wrong.NoWords())[1].begin, 3u);
    const qav::NoWordRuns* anew = wrong.NoWords();
    wrong.FindNoWords(5, 10);  // found already
    EXPECT_EQ(wrong.NoWords(), anew);
}

TEST(DataFile, ServedFilesReadIntoMemoryComeWithTheirPlacesOfNoWord) {
    // Longer than a piece of a file's reading, and as many no-words as words.
    const std::vector<size_t> sizes = {70000, 200000};
    qztest::TempDir dir;
    const std::string prefix = dir.file("Data");
    WriteWordFiles(prefix, sizes);
    // Words are spread over all 32 bits, so about half are at least this count.
    const uint32_t wordCount = 0x80000000u;
    std::vector<qav::DataFileWords> served;
    std::vector<uint32_t> lengths;
    ASSERT_TRUE(qav::LoadDataFiles(prefix, served, lengths, wordCount));
    ASSERT_EQ(served.size(), sizes.size());
    for (size_t f = 0; f < sizes.size(); ++f) {
        // A mapped file finds them when queries start.
        if (served[f].Mapped()) {
            EXPECT_EQ(served[f].NoWords(), nullptr) << f;
            continue;
        }
        ASSERT_NE(served[f].NoWords(), nullptr) << f;
        // The runs found at load must match a fresh search over the same words.
        const qav::NoWordRuns expected = qav::FindNoWordRuns(served[f].get(), lengths[f], wordCount);
        ASSERT_EQ(served[f].NoWords()->size(), expected.size()) << f;
        for (size_t r = 0; r < expected.size(); ++r) {
            EXPECT_EQ((*served[f].NoWords())[r].begin, expected[r].begin) << f << " run " << r;
            EXPECT_EQ((*served[f].NoWords())[r].end, expected[r].end) << f << " run " << r;
        }
    }
}

namespace {

// Writes words to path 4 KB at a time, as a copy of a file does, and waits
// until they are on disk: the system caches the file in 4 KB pages, and none
// of them is dirty.
void WriteInSmallPieces(const std::string& path, const std::vector<uint32_t>& words) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const auto* bytes = reinterpret_cast<const char*>(words.data());
    const size_t size = words.size() * 4;
    // Writes of 4096 bytes each.
    for (size_t at = 0; at < size; at += 4096) {
        const size_t piece = std::min<size_t>(4096, size - at);
        ASSERT_EQ(write(fd, bytes + at, piece), static_cast<ssize_t>(piece));
    }
    // fdatasync leaves no page dirty before the loads.
    ASSERT_EQ(fdatasync(fd), 0);
    close(fd);
}

}  // namespace

TEST(DataFile, AServedFileCachedInSmallPagesIsCopiedAndLeftForTheNextLoadToMap) {
    constexpr size_t kHugePageWords = (size_t{2} << 20) / 4;
    // Two huge pages plus 300 words, so the file ends partway into a third.
    std::vector<uint32_t> words(2 * kHugePageWords + 300);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 2654435761u);
    qztest::TempDir dir;
    const std::string prefix = dir.file("Data");
    WriteInSmallPieces(prefix + "_0.dat", words);
    // A probe file with the same bytes, so probing touches none of the data file's cached pages.
    WriteInSmallPieces(dir.file("probe"), words);
    // Whether this system caches a file read through a mapping in huge pieces.
    const bool hugeOnRead = qz::FileCachedInHugePiecesOnRead(dir.file("probe"));

    for (int load = 0; load < 2; ++load) {
        std::vector<qav::DataFileWords> served;
        std::vector<uint32_t> lengths;
        ASSERT_TRUE(qav::LoadDataFiles(prefix, served, lengths)) << load;
        ASSERT_EQ(served.size(), 1u);
        ASSERT_EQ(lengths[0], words.size());
        EXPECT_TRUE(std::equal(words.begin(), words.end(), served[0].get())) << load;
        // Copied the first time; where the system can, mapped the second.
        if (!hugeOnRead) continue;
        // When the second load copied and the probe now gets no huge pages either, the system
        // could not give any, and the test is skipped rather than failed.
        if (load == 1 && !served[0].Mapped() && !qz::FileCachedInHugePiecesOnRead(dir.file("probe")))
            GTEST_SKIP() << "the system gave the probe file no huge pages either at the second load "
                            "(memory too fragmented or short): nothing to map them by";
        EXPECT_EQ(served[0].Mapped(), load == 1) << load;
    }
}

TEST(DataFile, EngineArraysTakeOverPlainArrays) {
    std::vector<qav::CorpusWords> words;
    words.push_back(std::unique_ptr<uint32_t[]>(new uint32_t[2]{7, 8}));
    words.emplace_back(new uint32_t[1]{9});
    EXPECT_EQ(words[0][1], 8u);
    EXPECT_EQ(words[1][0], 9u);
    // mappedBytes of 0 marks an array that is not a mapping, as below the threshold in the test
    // above.
    EXPECT_EQ(words[0].get_deleter().mappedBytes, 0u);
}
