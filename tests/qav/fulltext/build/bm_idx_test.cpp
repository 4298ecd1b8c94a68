/*
 * Tests the full-text index build from input to files. Each case writes a configuration and input
 * files through TestBuild, runs IdxBM, and reads the written files back either byte for byte or
 * through LoadTermList, ReadDocToTermShard, DecodeDocInfo and a loaded CBMEngine. ReadChunk and
 * ReadWords decode the raw shard and word files that no loader is used for. The cases cover one
 * and several documents, shared names, the tf cap, several groups, empty and refused file lists,
 * rebuilds into an existing index, and how ReadInFiles groups files. One case drives the CBMIdx
 * stages directly to compare the threaded and single-threaded stage sequences file by file.
 */
#include "qav/fulltext/build/bm_idx.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "build_fixture.h"
#include "common/platform/byte_codec.h"
#include "fst_reader.h"
#include "include/qavlib.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/term_table_file.h"

namespace qav::bm {
namespace {

using qav_bm_test::ReadDocToTermShard;
using qav_bm_test::TestBuild;
using qav_bm_test::TestConfig;

// Reads the file as 32-bit words in host byte order; bytes left over after the last full word are
// dropped, so a 10-byte file gives 2 words.
std::vector<uint32_t> ReadWords(const std::string& path) {
    const std::string bytes = qztest::ReadFile(path);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The postings of one chunk of a term-to-document shard.
std::vector<std::array<uint32_t, 3>> ReadChunk(const std::string& shard, uint32_t offset) {
    const std::string bytes = qztest::ReadFile(shard);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A 32-bit count sits at offset, followed by that many postings of three 32-bit values, 12
    // bytes each: value j of posting i starts at offset + 4 + 12i + 4j, so value 2 of posting 1 is
    // at offset + 24.
    std::vector<std::array<uint32_t, 3>> postings(qz::bytes::Load<uint32_t>(data + offset));
    for (size_t i = 0; i < postings.size(); ++i)
        for (size_t j = 0; j < 3; ++j) postings[i][j] = qz::bytes::Load<uint32_t>(data + offset + 4 + 12 * i + 4 * j);
    return postings;
}

TEST(IdxBM, BuildsEveryFileOfOneDocument) {
    TestBuild build;
    ASSERT_EQ(build.Run(TestConfig({"title", "abstract"}, {}, 1),
                        {"#Global id=D001;date=2020\n#Group name=title\nItem:full text search\n"
                         "#Group name=abstract\nItem:an index of words\nTable\n"}),
              1)
        << build.log;
    EXPECT_EQ(qztest::ReadFile(build.file("Engine.txt")), "Engine=BM\nLanguage=Chinese\n");
    EXPECT_EQ(qztest::ReadFile(build.file("config.txt")), qztest::ReadFile(build.dir.file("config.txt")));

    // Records are keyed by their byte offset: the title record has an 8-byte header and 3 entries
    // of 5 bytes, so the abstract record starts at 8 + 15 = 23.
    const auto records = ReadDocToTermShard(build.file("Data-0"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.at(0).dl, 3u);
    EXPECT_EQ(records.at(0).entries.size(), 3u);
    EXPECT_EQ(records.at(23).dl, 4u);
    EXPECT_EQ(records.at(23).entries.size(), 4u);

    // The words of each field are stored joined: "fulltextsearch" is 14 bytes and "anindexofwords"
    // another 14, which the orx expectation lists as (offset, length) pairs 0/14 and 14/14.
    EXPECT_EQ(qztest::ReadFile(build.file("Data_0.ori")), "fulltextsearchanindexofwords");
    std::string orx;
    qz::bytes::Append<int64_t>(orx, 0);
    qz::bytes::Append<uint32_t>(orx, 14);
    qz::bytes::Append<int64_t>(orx, 14);
    qz::bytes::Append<uint32_t>(orx, 14);
    EXPECT_EQ(qztest::ReadFile(build.file("Data_0.orx")), orx);
    // Both the group's pid file and the merged Data.pid map the name to offset 0, and the FST over
    // Data.BYTE answers the same offset.
    EXPECT_EQ(qztest::ReadFile(build.file("Data_0.pid")), "D001 0\n");
    EXPECT_EQ(qztest::ReadFile(build.file("Data.pid")), "D001 0\n");
    EXPECT_EQ(qav_bm_test::FstLookup(ReadWords(build.file("Data.BYTE")), "D001"), 0);

    // 4096 matches HashSize_WordList in TestConfig; field 0 holds 3 tokens and field 1 holds 4,
    // seven distinct terms in all.
    CHashTableBM table(4096);
    ASSERT_TRUE(LoadTermList(build.file("WordList"), table));
    EXPECT_EQ(table.m_nDocNum, 1u);
    EXPECT_EQ(table.m_FieldDocs, (std::map<uint32_t, uint32_t>{{0, 1}, {1, 1}}));
    EXPECT_EQ(table.m_FieldTokens, (std::map<uint32_t, uint32_t>{{0, 3}, {1, 4}}));
    EXPECT_EQ(table.termCountInTable(), 7u);
    const CHashNodeBM* index = table.GetHashNode("index");
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->chunkOffsets.size(), 1u);
    // The chunk's first value, 23, is the offset of the abstract record in Data-0, and that record
    // must in turn list the term with tf 1.
    EXPECT_EQ(ReadChunk(build.file("Unit-0"), index->chunkOffsets[0]),
              (std::vector<std::array<uint32_t, 3>>{{23, 0, 1}}));
    const auto& entries = records.at(23).entries;
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::make_pair(index->termNumber, 1u)), entries.end());

    // The underscore-named group files are intermediates that a finished build deletes, while
    // WordList_w_InfoXY stays.
    for (const char* temporary : {"Unit_0", "Data_0", "Org.dat_0"})
        EXPECT_FALSE(std::ifstream(build.file(temporary)).good()) << temporary;
    EXPECT_TRUE(std::ifstream(build.file("WordList_w_InfoXY")).good());
}

TEST(IdxBM, WritesEveryKeyAndFieldAndKeepsTheLastDocumentOfAFile) {
    TestBuild build;
    // Two documents share a name; the second lacks "year" and "title" and has
    // no closing line, its only field still pending at the end of the file.
    ASSERT_EQ(build.Run(TestConfig({"title", "abstract"}, {"id", "year"}, 1),
                        {"#Global id=A;year=2020\n#Group name=title\nItem:alpha beta /x\nTable\n"
                         "#Global id=A\n#Group name=abstract\nItem:alpha  gamma\n"}),
              1)
        << build.log;
    // fields are (offset, length) pairs per field: the title "alphabeta/x" is at 0 for 11 bytes,
    // and the abstract is empty at 11.
    const std::string orx = qztest::ReadFile(build.file("Data_0.orx"));
    const std::vector<std::string> keys = {"id", "year"};
    CDocInfo first;
    ASSERT_TRUE(DecodeDocInfo(keys, 2, orx, &first));
    EXPECT_EQ(first.info, (std::map<std::string, std::string>{{"id", "A"}, {"year", "2020"}}));
    EXPECT_EQ(first.fields, (std::vector<int64_t>{0, 11, 11, 0}));
    // The second record starts at byte 37, the sum of these sizes, and Data_0.pid must give that
    // offset for the second A.
    const size_t second = 4 + 1 + 4 + 4 + 2 * 12;
    CDocInfo next;
    ASSERT_TRUE(DecodeDocInfo(keys, 2, orx.substr(second), &next));
    // The missing year decodes as an empty value; the abstract "alpha  gamma" is stored as "alpha
    // gamma", 11 bytes at offset 11.
    EXPECT_EQ(next.info, (std::map<std::string, std::string>{{"id", "A"}, {"year", ""}}));
    EXPECT_EQ(next.fields, (std::vector<int64_t>{11, 0, 11, 11}));
    EXPECT_EQ(qztest::ReadFile(build.file("Data_0.ori")), "alphabeta/xalpha gamma");
    EXPECT_EQ(qztest::ReadFile(build.file("Data_0.pid")), "A 0\nA " + std::to_string(second) + "\n");
    // The shared name resolves to the first document's offset, 0.
    EXPECT_EQ(qav_bm_test::FstLookup(ReadWords(build.file("Data.BYTE")), "A"), 0);

    // Documents and df are counted per document, not per name; the empty
    // word of "/x" is no term.
    CHashTableBM table(4096);
    ASSERT_TRUE(LoadTermList(build.file("WordList"), table));
    EXPECT_EQ(table.m_nDocNum, 2u);
    EXPECT_EQ(table.GetHashNode("alpha")->df, 2u);
    EXPECT_EQ(table.GetHashNode("alpha")->postingCount, 2u);
    EXPECT_EQ(table.m_FieldTokens, (std::map<uint32_t, uint32_t>{{0, 2}, {1, 2}}));
    // The three terms are alpha, beta and gamma.
    EXPECT_EQ(table.termCountInTable(), 3u);
}

TEST(IdxBM, MergesTermsOfSeveralGroupsAndCapsTermFrequencies) {
    TestBuild build;
    std::string many = "Item:";
    // 5000 copies of "a" push its term frequency past the cap checked below.
    for (int i = 0; i < 5000; ++i) many += "a ";
    ASSERT_EQ(build.Run(TestConfig({"body"}, {}, 2),
                        {"#Global id=X\n#Group name=body\nItem:b a\nTable\n",
                         "#Global id=Y\n#Group name=body\n" + many + "b\nTable\n"}),
              1)
        << build.log;
    CHashTableBM table(4096);
    ASSERT_TRUE(LoadTermList(build.file("WordList"), table));
    const CHashNodeBM& a = *table.GetHashNode("a");
    const CHashNodeBM& b = *table.GetHashNode("b");
    EXPECT_EQ(table.m_nDocNum, 2u);
    EXPECT_EQ(a.df, 2u);
    // With two groups, X goes to shard 0 and Y to shard 1, so "a" has one chunk in each.
    EXPECT_EQ(a.chunkShards, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(ReadChunk(build.file("Unit-1"), a.chunkOffsets[1]), (std::vector<std::array<uint32_t, 3>>{{0, 0, 0}}));
    const auto records = ReadDocToTermShard(build.file("Data-1"));
    ASSERT_EQ(records.size(), 1u);
    // dl counts all 5001 tokens, while the entry for "a" is capped at 4095.
    EXPECT_EQ(records.at(0).dl, 5001u);
    // Entries are expected in ascending term number, so the order of a and b follows whichever
    // term number is lower.
    const std::vector<std::pair<uint32_t, uint32_t>> expected =
        a.termNumber < b.termNumber ? std::vector<std::pair<uint32_t, uint32_t>>{{a.termNumber, 4095}, {b.termNumber, 1}}
                                    : std::vector<std::pair<uint32_t, uint32_t>>{{b.termNumber, 1}, {a.termNumber, 4095}};
    EXPECT_EQ(records.at(0).entries, expected);
    // Y is record 0 of shard 1 and maps to 4294967296, which is 1 << 32, in both the pid file and
    // the FST.
    EXPECT_EQ(qztest::ReadFile(build.file("Data.pid")), "X 0\nY 4294967296\n");
    EXPECT_EQ(qav_bm_test::FstLookup(ReadWords(build.file("Data.BYTE")), "Y"), int64_t{1} << 32);
}

TEST(IdxBM, AnEmptyFileListBuildsAnEmptyIndex) {
    TestBuild build;
    ASSERT_EQ(build.Run(TestConfig({"title"}, {}, 4), {}), 1) << build.log;
    // An empty list is not an error: IdxBM returns 1, writes WordList as three 32-bit zeros and
    // WordList_w as one, and leaves both pid and FST files empty.
    EXPECT_NE(build.log.find("names no file; the index is built empty\n"), std::string::npos) << build.log;
    std::string empty;
    qz::bytes::Append<uint32_t>(empty, 0);
    EXPECT_EQ(qztest::ReadFile(build.file("WordList")), empty + empty + empty);
    EXPECT_EQ(qztest::ReadFile(build.file("WordList_w")), empty);
    EXPECT_EQ(qztest::ReadFile(build.file("Data.pid")), "");
    EXPECT_EQ(qztest::ReadFile(build.file("Data.BYTE")), "");
}

// A folder given as the file list reads as a list of no file; it once
// built an empty index in place of the one the folder held, and passed.
TEST(IdxBM, AFolderGivenAsTheFileListIsRefusedAndTheIndexStays) {
    TestBuild build;
    ASSERT_EQ(build.Run(TestConfig({"title"}, {}, 1), {"#Global id=A\n#Group name=title\nItem:a\nTable\n"}), 1)
        << build.log;
    const std::string built = qztest::ReadFile(build.file("Data.pid"));
    ASSERT_FALSE(built.empty());
    // After a good build, a directory is passed as the file list; IdxBM must return 0, say why,
    // and leave Data.pid as the first build wrote it.
    std::filesystem::create_directory(build.dir.file("folder"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(IdxBM(build.dir.file("config.txt").c_str(), build.dir.file("folder").c_str(), build.index().c_str()),
              0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Error: the file list " + build.dir.file("folder") + " is a folder, not a file\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(qztest::ReadFile(build.file("Data.pid")), built);
}

TEST(IdxBM, FailsWhenAnInputThreadFails) {
    const std::string good = "#Global id=A\n#Group name=title\nItem:a\nTable\n";
    // Each case holds one bad input: a "#Global" line with no key, or a list line naming a file
    // that does not exist; either one fails the whole build with 0.
    const struct { std::vector<std::string> inputs; std::string moreList, message; } cases[] = {
        {{good, "#Global ;;\n"}, "", "Error data format \n"},
        {{good}, "/nonexistent/input.txt\n", "Error open /nonexistent/input.txt\n"},
    };
    for (const auto& c : cases) {
        TestBuild build;
        EXPECT_EQ(build.Run(TestConfig({"title"}, {}, 2), c.inputs, c.moreList), 0);
        EXPECT_NE(build.log.find(c.message), std::string::npos) << build.log;
    }
}

TEST(IdxBM, RefusesAConfigurationNotNamedConfigTxt) {
    TestBuild build;
    qztest::WriteFile(build.dir.file("my.json"), TestConfig({"title"}, {}, 1));
    qztest::WriteFile(build.dir.file("files.list"), "");
    testing::internal::CaptureStdout();
    // Any configuration file name other than config.txt is refused before the build starts.
    EXPECT_EQ(IdxBM(build.dir.file("my.json").c_str(), build.dir.file("files.list").c_str(), build.index().c_str()),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Configure file must be: \"config.txt\"!\n") !=
                  std::string::npos,
              true);
}

TEST(IdxBM, RebuildsFromTheIndexDirectorysOwnConfiguration) {
    TestBuild build;
    const std::string config = TestConfig({"title"}, {}, 1);
    ASSERT_EQ(build.Run(config, {"#Global id=A\n#Group name=title\nItem:a\nTable\n"}), 1) << build.log;
    testing::internal::CaptureStdout();
    // The configuration is read from inside the index directory being rebuilt; the build must
    // succeed and leave that config.txt unchanged.
    EXPECT_EQ(IdxBM(build.file("config.txt").c_str(), build.dir.file("files.list").c_str(), build.index().c_str()),
              1);
    // Ends the capture; the output is not checked.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(qztest::ReadFile(build.file("config.txt")), config);
}

// A build into a folder that held a build of more groups removes that
// build's further shard files (and nothing else), so that the engine finds
// the new shards alone.
TEST(IdxBM, ARebuildWithFewerGroupsLeavesNoShardOfTheEarlierBuild) {
    TestBuild build;
    const std::string config = TestConfig({"title"}, {}, 3);
    ASSERT_EQ(build.Run(config, {"#Global id=A\n#Group name=title\nItem:a\nTable\n",
                                 "#Global id=B\n#Group name=title\nItem:b\nTable\n",
                                 "#Global id=C\n#Group name=title\nItem:c\nTable\n"}),
              1)
        << build.log;
    ASSERT_TRUE(std::filesystem::exists(build.file("Unit-2")));
    // Unit-notes shares the Unit- prefix but is not a shard name, so the cleanup must keep it.
    qztest::WriteFile(build.file("Unit-notes"), "kept");
    ASSERT_EQ(build.Run(config, {"#Global id=D\n#Group name=title\nItem:d\nTable\n"}), 1) << build.log;

    // The group 1 and 2 files of the first build must be gone, and the engine then loads one shard
    // holding only D.
    for (const char* name : {"Unit-1", "Data-1", "Data_1.orx", "Data_1.ori", "Data_1.pid", "Unit-2", "Data_2.pid"})
        EXPECT_FALSE(std::filesystem::exists(build.file(name))) << name;
    EXPECT_EQ(qztest::ReadFile(build.file("Unit-notes")), "kept");
    CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    EXPECT_EQ(engine.m_nShardCount, 1);
    EXPECT_EQ(engine.PidIdx(), (std::map<std::string, int64_t>{{"D", 0}}));
    EXPECT_EQ(engine.m_pHashTable->m_nDocNum, 1u);
}

// The stages on the calling thread write the shards and chunk lists the
// threaded stages write. "common" and "other" overflow their posting buffers
// one after the other, so "common" has several chunks in shard 0.
TEST(CBMIdx, SingleThreadedShardStagesMatchTheThreadedOnes) {
    qztest::TempDir dir;
    std::string many;
    for (int i = 0; i < 12; ++i)
        many += "#Global id=M" + std::to_string(i) + "\n#Group name=title\nItem:common other w" + std::to_string(i) +
                "\nTable\n";
    std::string list;
    const std::string inputs[] = {many, "#Global id=B\n#Group name=title\nItem:common beta\n#Group name=abstract\n"
                                        "Item:beta beta gamma\nTable\n",
                                  "#Global id=C\n#Group name=abstract\nItem:gamma w3\nTable\n"};
    for (size_t i = 0; i < 3; ++i) {
        qztest::WriteFile(dir.file("input_" + std::to_string(i)), inputs[i]);
        list += dir.file("input_" + std::to_string(i)) + "\n";
    }
    qztest::WriteFile(dir.file("files.list"), list);
    qztest::WriteFile(dir.file("config.txt"), TestConfig({"title", "abstract"}, {}, 3));

    std::string log;
    // Both sequences start with Prepare, ProcessSub and MergeDocNum; the threaded one then runs
    // Term2Doc, MergeTerm2DocEx and WriteDoc2TermEx, the other MergeTerm2Doc and WriteDoc2Term.
    // The builder is returned so that its merged table outlives the lambda.
    auto build = [&](const std::string& index, bool threaded) {
        auto builder = std::make_unique<CBMIdx>();
        testing::internal::CaptureStdout();
        bool ok = builder->Prepare(dir.file("config.txt"), dir.file("files.list"), index) && builder->ProcessSub();
        builder->MergeDocNum();
        if (threaded) {
            ok = ok && builder->Term2Doc();
            builder->MergeTerm2DocEx();
            ok = ok && builder->WriteDoc2TermEx();
        } else {
            ok = ok && builder->MergeTerm2Doc() && builder->WriteDoc2Term();
        }
        log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << log;
        return builder;
    };
    const auto threaded = build(dir.file("threaded"), true);
    const auto single = build(dir.file("single"), false);
    // log holds the output of the second, single-threaded build, so this progress line comes from
    // that sequence.
    EXPECT_NE(log.find("Term2Doc [0-2] of 3\r"), std::string::npos) << log;

    for (const char* shard : {"Unit-0", "Unit-1", "Unit-2", "Data-0", "Data-1", "Data-2"})
        EXPECT_EQ(qztest::ReadFile(dir.file("single/") + shard), qztest::ReadFile(dir.file("threaded/") + shard))
            << shard;
    // Each term of the threaded table must exist in the single-threaded table with the same number
    // and the same chunk list.
    const std::vector<CHashNodeBM*> terms = threaded->merged()->InBucketOrder();
    EXPECT_EQ(terms.size(), single->merged()->termCountInTable());
    for (const CHashNodeBM* term : terms) {
        const CHashNodeBM* same = single->merged()->GetHashNode(term->name);
        ASSERT_NE(same, nullptr) << term->name;
        EXPECT_EQ(same->termNumber, term->termNumber) << term->name;
        EXPECT_EQ(same->chunkOffsets, term->chunkOffsets) << term->name;
        EXPECT_EQ(same->chunkShards, term->chunkShards) << term->name;
    }
    // Three files with three threads make B's file group 1, so the last chunk of "common" is in
    // shard 1, while the twelve documents of file 0 give it at least two chunks in shard 0.
    const std::vector<uint8_t>& shards = single->merged()->GetHashNode("common")->chunkShards;
    EXPECT_GE(std::count(shards.begin(), shards.end(), 0), 2);
    EXPECT_EQ(shards.back(), 1);
}

// An engine still serving an index while it is built again keeps reading
// the shards it loaded: the new build writes new files instead of cutting the
// mapped ones short under it.
TEST(IdxBM, AnEngineServingTheEarlierBuildReadsItsShardsWhileTheIndexIsRebuilt) {
    TestBuild build;
    const std::string config = TestConfig({"title"}, {}, 1);
    std::string longTitle;
    for (int i = 0; i < 3000; ++i) longTitle += "word" + std::to_string(i) + " ";
    // 3000 words make the field text longer than 8192 bytes.
    ASSERT_EQ(build.Run(config, {"#Global id=A\n#Group name=title\nItem:" + longTitle + "\nTable\n"}), 1) << build.log;
    CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    const std::string before = engine.GetFieldText(0, 0, 1 << 20, 1 << 20);
    ASSERT_GT(before.size(), 8192u);

    // The rebuild with one short document must not change what the already loaded engine returns.
    ASSERT_EQ(build.Run(config, {"#Global id=B\n#Group name=title\nItem:b\nTable\n"}), 1) << build.log;
    EXPECT_EQ(engine.GetFieldText(0, 0, 1 << 20, 1 << 20), before);
}

TEST(CBMIdx, GroupsTheListedFiles) {
    // The expected groups are as even as possible with the larger ones first (10 files over 4
    // gives 3,3,2,2) and never empty (2 over 8 gives two groups), and a count of 0 gives one
    // group. In the fourth list only "1" and "2" count: lines beginning with "#", "-", a blank or
    // a backslash are skipped, as are empty lines, and the trailing carriage return is cut.
    const struct { std::string list; int threads; std::vector<size_t> sizes; } cases[] = {
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", 4, {3, 3, 2, 2}},
        {"1\n2\n", 8, {1, 1}},
        {"1\n2\n3\n", 0, {3}},
        {"# c\n-x\n y\n\\z\n\n1\r\n2\n", 4, {1, 1}},
        {"", 4, {}},
    };
    for (const auto& c : cases) {
        qztest::TempDir dir;
        qztest::WriteFile(dir.file("list"), c.list);
        CBMIdx builder;
        builder.m_Config.m_SizeInfo.ThreadNum_Count = c.threads;
        ASSERT_TRUE(builder.ReadInFiles(dir.file("list")));
        std::vector<size_t> sizes;
        for (const auto& group : builder.fileGroups()) sizes.push_back(group.size());
        EXPECT_EQ(sizes, c.sizes) << c.list;
    }
    // With the thread count left as constructed, both names land in one group, their carriage
    // returns stripped.
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("list"), "a\r\nb\n");
    CBMIdx builder;
    ASSERT_TRUE(builder.ReadInFiles(dir.file("list")));
    EXPECT_EQ(builder.fileGroups(), (std::vector<std::vector<std::string>>{{"a", "b"}}));
}

}  // namespace
}  // namespace qav::bm
