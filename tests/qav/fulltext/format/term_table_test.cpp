/*
 * Checks the term table that a build fills and a search loads. It covers how names hash to
 * buckets, how AddWord buffers each term's postings and writes full buffers as text runs, and how
 * Set2DocNum and Write2DocIDInfo end one group's reading. Group tables are added into a merged
 * table by HashTableExitEx or AddWordEx, and each term keeps its first number and bucket order.
 * WriteTermList and LoadTermList carry counts and chunks through the WordList file, which is
 * refused when cut anywhere but at a term's end. CWordListBM turns df and N into an idf per term
 * number, and BmFiles round-trips fixed-width entries and postings.
 */
#include "qav/fulltext/format/term_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/platform/binary_file.h"
#include "common/platform/byte_codec.h"
#include "common/platform/file_handle.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/term_table_file.h"
#include "support/test_support.h"

namespace qav::bm {
namespace {

// Cases traced: a name hashes byte by byte as h * 64 + byte, taken modulo the size. So "A" (65)
// and "H" (72) both land in bucket 2 of 7, "AB" lands in 4226 mod 7 = 5, and the empty name lands
// in 0.
TEST(CHashTableBM, HashesBytesAsSignedValues) {
    const CHashTableBM table(7);
    const struct { std::string text; uint32_t bucket; } cases[] = {
        {"", 0}, {"A", 2}, {"H", 2}, {"\xB0", 1}, {"AB", (65 * 64 + 66) % 7},
    };
    for (const auto& c : cases) EXPECT_EQ(table.HashVal(c.text), c.bucket) << c.text;
    // A size of 0 gives a table of kDefaultHashSize buckets.
    EXPECT_EQ(CHashTableBM(0).size(), kDefaultHashSize);
}

// The buffer starts with room for 10 postings. The first ten are written as one run: a newline,
// the name, then AddWord's three numbers for each posting. The buffer then grows to 20 and keeps
// the eleventh.
TEST(CHashTableBM, BuffersPostingsAndWritesFullBuffersInRuns) {
    qztest::TempDir dir;
    CHashTableBM table(16);
    qz::FileHandle text = qz::OpenFile(dir.file("postings"), "wb");
    for (uint32_t i = 0; i < 11; ++i) {
        table.AddWord("w", i * 8, i * 12, 1, text.get());
        // Because the repeat adds no posting, df and postingCount both stay at 11 for the 22
        // calls.
        table.AddWord("w", i * 8, i * 12, 1, text.get());  // same field record: no second posting
    }
    ASSERT_TRUE(qz::CloseFile(text));
    std::string expected = "\nw ";
    for (uint32_t i = 0; i < 10; ++i) expected += std::to_string(i * 8) + " " + std::to_string(i * 12) + " 1 ";
    EXPECT_EQ(qztest::ReadFile(dir.file("postings")), expected);
    const CHashNodeBM* node = table.GetHashNode("w");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->postingCount, 11u);
    EXPECT_EQ(node->df, 11u);
    EXPECT_EQ(node->postings.size(), 1u);
    EXPECT_EQ(node->capacity, 20u);
}

TEST(CHashTableBM, RunsHoldAtMost400PostingsAndBuffersStopGrowingAt2560) {
    qztest::TempDir dir;
    CHashTableBM table(16);
    qz::FileHandle text = qz::OpenFile(dir.file("postings"), "wb");
    // Two fields of one document per step: df counts the document once.
    for (uint32_t i = 0; i < 6000; ++i) table.AddWord("w", i, i / 2, 0, text.get());
    CHashNodeBM& node = *table.GetHashNode("w");
    // After 6000 postings the buffer has stopped growing at kLastPostingCapacity. WriteDocID then
    // writes what is still buffered, so every posting reaches the file.
    EXPECT_EQ(node.capacity, kLastPostingCapacity);
    EXPECT_EQ(node.df, 3000u);
    EXPECT_TRUE(node.WriteDocID(text.get()));
    ASSERT_TRUE(qz::CloseFile(text));
    const std::string posted = qztest::ReadFile(dir.file("postings"));
    size_t lines = 0;
    size_t triples = 0;
    // The text starts with a newline, so lines are read from byte 1. A line is "w " followed by
    // numbers that each end in a space, so its spaces minus one count its numbers, three per
    // posting.
    for (size_t start = 1; start <= posted.size();) {
        size_t end = posted.find('\n', start);
        if (end == std::string::npos) end = posted.size();
        const std::string line = posted.substr(start, end - start);
        const size_t numbers = std::count(line.begin(), line.end(), ' ') - 1;
        EXPECT_EQ(line.substr(0, 2), "w ");
        EXPECT_LE(numbers / 3, kPostingsPerRun);
        triples += numbers / 3;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(triples, 6000u);
    // All 6000 postings are written. More than 6000 / kPostingsPerRun = 15 lines means at least
    // one run was not full: the smaller buffers filled early on are written as runs too.
    EXPECT_GT(lines, 6000u / kPostingsPerRun);
}

// Term records written one by one read back as the term table file's terms.
TEST(CHashNodeBM, WriteHashNodeWritesTheRecordTheTermTableReads) {
    qztest::TempDir dir;
    CHashNodeBM a;
    a.name = "alpha";
    a.termNumber = 4;
    a.df = 2;
    a.postingCount = 3;
    a.chunkOffsets = {0, 40};
    a.chunkShards = {0, 2};
    CHashNodeBM b;
    // b has a two-byte name of high bytes and no chunks, so its record is written with empty chunk
    // lists.
    b.name = "\xB0\xA1";
    b.termNumber = 0;
    b.df = 1;
    b.postingCount = 1;
    {
        qz::BinaryFileWriter out;
        ASSERT_TRUE(out.Create(dir.file("WordList")));
        for (uint32_t header : {3u, 0u, 0u}) out.U32(header);  // N, no field counts
        EXPECT_TRUE(a.WriteHashNode(out));
        EXPECT_TRUE(b.WriteHashNode(out));
        ASSERT_TRUE(out.Close());
    }
    CHashTableBM table(64);
    // LoadTermList takes N from the first header value and reads both records back. Each term is
    // counted and found by name with the counts and chunks it was written with.
    ASSERT_TRUE(LoadTermList(dir.file("WordList"), table));
    EXPECT_EQ(table.m_nDocNum, 3u);
    EXPECT_EQ(table.termCountInTable(), 2u);
    for (const CHashNodeBM* written : {&a, &b}) {
        const CHashNodeBM* read = table.GetHashNode(written->name);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->termNumber, written->termNumber);
        EXPECT_EQ(read->df, written->df);
        EXPECT_EQ(read->postingCount, written->postingCount);
        EXPECT_EQ(read->chunkOffsets, written->chunkOffsets);
        EXPECT_EQ(read->chunkShards, written->chunkShards);
    }
}

// The end of an input thread: N from the documents it wrote, and the
// buffered postings of the terms with at least "LowFreq" postings written.
TEST(CHashTableBM, Set2DocNumAndWrite2DocIDInfoEndAGroupsReading) {
    // AddWord's second number is the document. The first two calls share document 0 and the fourth
    // is document 20, so df for "w" comes to 2.
    qztest::TempDir dir;
    CHashTableBM table(16);
    qz::FileHandle text = qz::OpenFile(dir.file("postings"), "wb");
    table.AddWord("w", 0, 0, 0, text.get());
    table.AddWord("w", 10, 0, 1, text.get());  // the same document's second field
    table.AddWord("rare", 10, 0, 1, text.get());
    table.AddWord("w", 30, 20, 0, text.get());
    // m_nDocsRead is set by hand to the documents this group read. Set2DocNum moves it into
    // m_nDocNum, zeroes it and resets each term's lastDocOffset to -1.
    table.m_nDocsRead = 2;
    EXPECT_EQ(table.Set2DocNum(), 0u);
    EXPECT_EQ(table.m_nDocNum, 2u);
    EXPECT_EQ(table.m_nDocsRead, 0u);
    EXPECT_EQ(table.GetHashNode("w")->df, 2u);
    EXPECT_EQ(table.GetHashNode("w")->lastDocOffset, -1);
    // With a least count of 2, the three buffered postings of "w" are written as one run and its
    // buffer is emptied. "rare" has one posting and keeps it.
    EXPECT_EQ(table.Write2DocIDInfo(text.get(), 2), 0u);
    ASSERT_TRUE(qz::CloseFile(text));
    EXPECT_EQ(qztest::ReadFile(dir.file("postings")), "\nw 0 0 0 10 0 1 30 20 0 ");
    EXPECT_TRUE(table.GetHashNode("w")->postings.empty());
    EXPECT_EQ(table.GetHashNode("rare")->postings.size(), 1u);  // below the least count: kept, not written
}

// A group's terms added to the merged table without being given up.
TEST(CHashTableBM, HashTableExitExAddsTheCountsToAnotherTableAndKeepsItsTerms) {
    CHashTableBM group(7);
    group.AddWordEx("A", 2, 3);
    group.AddWordEx("H", 1, 1);
    CHashTableBM merged(70);
    merged.AddWordEx("H", 4, 5);
    // Each group term's counts are added to the merged term of the same name. "H" becomes df 1 + 4
    // = 5 and 1 + 5 = 6 postings and keeps number 0. "A" is new to the merged table and takes the
    // next number, 1.
    EXPECT_EQ(group.HashTableExitEx(&merged), 7u);
    EXPECT_EQ(merged.GetHashNode("H")->df, 5u);
    EXPECT_EQ(merged.GetHashNode("H")->postingCount, 6u);
    EXPECT_EQ(merged.GetHashNode("H")->termNumber, 0u);
    EXPECT_EQ(merged.GetHashNode("A")->termNumber, 1u);
    EXPECT_EQ(merged.GetHashNode("A")->postingCount, 3u);
    // The group keeps its terms and counts. A later call with nullptr leaves the merged table at
    // two terms.
    EXPECT_EQ(group.termCountInTable(), 2u);
    EXPECT_EQ(group.GetHashNode("A")->df, 2u);
    EXPECT_EQ(group.HashTableExitEx(nullptr), 7u);
    EXPECT_EQ(merged.termCountInTable(), 2u);
}

TEST(CHashTableBM, MergedTermsKeepTheNumberOfTheirFirstGroupAndBucketOrder) {
    CHashTableBM merged(7);
    // Numbers follow first insertion: H 0, B 1, A 2. The second "H" adds df 1 + 3 = 4 and postings
    // 2 + 4 = 6 without taking a new number.
    merged.AddWordEx("H", 1, 2);  // bucket 2
    merged.AddWordEx("B", 1, 1);  // bucket 3
    merged.AddWordEx("A", 2, 2);  // bucket 2, after "H"
    merged.AddWordEx("H", 3, 4);
    EXPECT_EQ(merged.GetHashNode("H")->termNumber, 0u);
    EXPECT_EQ(merged.GetHashNode("H")->df, 4u);
    EXPECT_EQ(merged.GetHashNode("H")->postingCount, 6u);
    EXPECT_EQ(merged.GetHashNode("A")->termNumber, 2u);
    std::vector<std::string> order;
    // InBucketOrder walks bucket 2 (H then A, in insertion order) before bucket 3 (B). So the
    // order differs from term-number order.
    for (const CHashNodeBM* node : merged.InBucketOrder()) order.push_back(node->name);
    EXPECT_EQ(order, (std::vector<std::string>{"H", "A", "B"}));
}

// Enough terms to make the name look-up grow several times; every term keeps
// its node and number, names are cut at kMaxTermBytes, and a name loaded twice
// keeps its first node findable.
TEST(CHashTableBM, EveryTermStaysFindableAsTheTableGrows) {
    CHashTableBM table(16);
    constexpr uint32_t kTerms = 20000;
    std::vector<const CHashNodeBM*> nodes;
    // Node pointers are taken as terms are added and compared once all 20000 are in, so growth of
    // the look-up must never move a node.
    for (uint32_t i = 0; i < kTerms; ++i) nodes.push_back(&table.AddWordEx("t" + std::to_string(i), 1, 1));
    for (uint32_t i = 0; i < kTerms; ++i) {
        const std::string name = "t" + std::to_string(i);
        ASSERT_EQ(table.GetHashNode(name), nodes[i]) << name;
        // Adding a known name again returns its node with the number it was first given.
        EXPECT_EQ(table.AddWordEx(name, 1, 0).termNumber, i);
    }
    EXPECT_EQ(table.termCountInTable(), kTerms);
    EXPECT_EQ(table.GetHashNode("t20000"), nullptr);
    EXPECT_EQ(table.GetHashNode(""), nullptr);

    const std::string longName(kMaxTermBytes + 5, 'x');
    // AddChunk cuts a name longer than kMaxTermBytes, and adding the cut form again returns the
    // same node.
    CHashNodeBM& cut = table.AddChunk(longName, 1, 0);
    EXPECT_EQ(cut.name.size(), kMaxTermBytes);
    EXPECT_EQ(&table.AddChunk(longName.substr(0, kMaxTermBytes), 2, 0), &cut);

    CHashTableBM loaded(16);
    // A name loaded twice counts as two terms, yet the look-up keeps returning the first node.
    const CHashNodeBM& first = loaded.AddLoadedWord("twice", 0, 1, 1);
    loaded.AddLoadedWord("twice", 1, 2, 2);
    EXPECT_EQ(loaded.GetHashNode("twice"), &first);
    EXPECT_EQ(loaded.termCountInTable(), 2u);
}

TEST(TermTableFile, WritesAndLoadsEveryCountAndChunk) {
    qztest::TempDir dir;
    CHashTableBM table(7);
    table.m_nDocNum = 5;
    // Field 0 has 5 documents and 12 tokens, field 1 has 3 and 2. AddWordVec gives each term its
    // chunk offsets and shards.
    table.m_FieldDocs = {{0, 5}, {1, 3}};
    table.m_FieldTokens = {{0, 12}, {1, 2}};
    table.AddWordEx("H", 3, 4);
    table.AddWordVec("H", {0, 40}, {0, 1});
    table.AddWordEx("A", 1, 1);
    table.AddWordVec("A", {16}, {1});
    ASSERT_TRUE(WriteTermList(dir.file("WordList"), table));

    CHashTableBM loaded(7);
    ASSERT_TRUE(LoadTermList(dir.file("WordList"), loaded));
    // N and the field counts come back as written, and the averages are derived from them: field 0
    // gives 12 / 5 = 2.
    EXPECT_EQ(loaded.m_nDocNum, 5u);
    EXPECT_EQ(loaded.m_FieldDocs, table.m_FieldDocs);
    EXPECT_EQ(loaded.m_FieldTokens, table.m_FieldTokens);
    // 2 / 3 in integer division would be 0: an average length is never 0.
    EXPECT_EQ(loaded.m_FieldAvgLen, (std::map<uint32_t, uint32_t>{{0, 2}, {1, 1}}));
    const CHashNodeBM* h = loaded.GetHashNode("H");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->termNumber, 0u);
    EXPECT_EQ(h->df, 3u);
    EXPECT_EQ(h->postingCount, 4u);
    EXPECT_EQ(h->chunkOffsets, (std::vector<uint32_t>{0, 40}));
    EXPECT_EQ(h->chunkShards, (std::vector<uint8_t>{0, 1}));

    // Every cut of the file is refused, except at a term's end.
    const std::string bytes = qztest::ReadFile(dir.file("WordList"));
    // The header ends at 4 + 4 + 16 + 4 + 16 = 44 bytes. The first term ends 4 + 1 + 16 + 2 * 5
    // bytes later, at 75: a 1-byte name and two 5-byte chunks, which fits "H" with a 4-byte offset
    // and a 1-byte shard per chunk.
    const size_t headerEnd = 4 + 4 + 16 + 4 + 16;
    const size_t firstTermEnd = headerEnd + 4 + 1 + 16 + 2 * 5;
    // Cuts stop one byte short of the whole file. So only the header-only cut and the cut after
    // "H" load, and every other cut is refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        qztest::WriteFile(dir.file("cut"), bytes.substr(0, cut));
        CHashTableBM damaged(7);
        EXPECT_EQ(LoadTermList(dir.file("cut"), damaged), cut == headerEnd || cut == firstTermEnd) << cut;
    }
}

TEST(CWordListBM, WritesIdfPerTermNumberAndTheTextViewLargestFirst) {
    qztest::TempDir dir;
    CHashTableBM table(7);
    table.m_nDocNum = 10;
    // With N = 10, "common" has df 9 and "rare" has df 1. They take numbers 0 and 1, which index
    // the entries.
    table.AddWordEx("common", 9, 9);
    table.AddWordEx("rare", 1, 1);
    CWordListBM list;
    list.ToWordList(table);
    ASSERT_TRUE(list.Write2File(dir.file("WordList_w")));

    // idf is log((N - df + 0.5) / (df + 0.5) + 1). For "rare" that is log(9.5 / 1.5 + 1) =
    // log(7.33), about 1.99.
    const double rareIdf = std::log((10 - 1 + 0.5) / (1 + 0.5) + 1);
    EXPECT_FLOAT_EQ(list.entries[1].idf, static_cast<float>(rareIdf));
    std::string expected;
    // The binary file is an int32 count, then for each entry in number order: name length, name
    // bytes, number and float idf.
    qz::bytes::Append<int32_t>(expected, 2);
    for (const WordEntryBM& entry : list.entries) {
        qz::bytes::Append<int32_t>(expected, static_cast<int32_t>(entry.word.size()));
        expected += entry.word;
        qz::bytes::Append<int32_t>(expected, entry.termNumber);
        qz::bytes::Append<float>(expected, entry.idf);
    }
    EXPECT_EQ(qztest::ReadFile(dir.file("WordList_w")), expected);
    // The text view lists entries largest idf first. So "rare" (about 1.99) comes before "common"
    // (log(1.5 / 9.5 + 1), about 0.15), each with six decimals.
    char text[128];
    std::snprintf(text, sizeof text, "rare %.6f\ncommon %.6f\n", static_cast<float>(rareIdf),
                  list.entries[0].idf);
    EXPECT_EQ(qztest::ReadFile(dir.file("WordList_w_InfoXY")), text);
    // df above N (a damaged count) takes N - df as an unsigned difference.
    EXPECT_DOUBLE_EQ(Idf(1, 2), std::log((4294967295.0 + 0.5) / 2.5 + 1));
}

TEST(BmFiles, EncodesEntriesAndRecords) {
    std::string entries;
    // A tf of 5000 comes back as 4095, the largest an entry holds. A number of 0x10000000 is
    // refused and appends nothing, so two entries remain and the second starts 5 bytes in.
    EXPECT_TRUE(WriteEncode(3, 5000, entries));
    EXPECT_TRUE(WriteEncode(7, 0x123, entries));
    EXPECT_FALSE(WriteEncode(0x10000000, 1, entries));
    ASSERT_EQ(entries.size(), 2 * kDocTermEntryBytes);
    uint32_t number = 0;
    uint32_t tf = 0;
    DecodeEntry(reinterpret_cast<const unsigned char*>(entries.data()), &number, &tf);
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(tf, 4095u);
    DecodeEntry(reinterpret_cast<const unsigned char*>(entries.data()) + 5, &number, &tf);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(tf, 0x123u);

    unsigned char postings[2 * kPostingEntryBytes] = {};
    // A posting is written at index 1 of a two-posting buffer and read back with every field
    // intact, including a term list offset near the 32-bit maximum.
    EncodeDocOffset(postings, 1, {3, 0xFFFFFFF0, 77, 2});
    const Posting back = DecodeDocOffset(postings, 1);
    EXPECT_EQ(back.shard, 3);
    EXPECT_EQ(back.termListOffset, 0xFFFFFFF0u);
    EXPECT_EQ(back.docOffset, 77u);
    EXPECT_EQ(back.field, 2);
    // DocKey puts the shard in the high 32 bits, above the record offset.
    EXPECT_EQ(DocKey(1, 0), int64_t{1} << 32);
}

}  // namespace
}  // namespace qav::bm
