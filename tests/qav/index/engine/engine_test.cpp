// Engine start-up and shut-down over small index directories.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/mini_index.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/index/base/cat_table.h"
#include "qav/index/engine/qav_engine.h"
#include "support/test_support.h"
#include "qav/service/engines.h"

namespace {

using qztest::MiniIndex;
using qztest::ReadFile;
using qztest::TempDir;
using qztest::WriteFile;

class Engine : public testing::Test {
protected:
    // The tests change these globals, for example test 115 sets g_nSortCompWordLen to 4. The
    // engine type is reset before GlobalExit because GlobalExit acts on the engine of the current
    // kind (see test 343).
    void TearDown() override {
        qav::g_nEngineType = qav::kEngineStructured;
        qav::GlobalExit();
        qav::g_nSortCompWordLen = 10;
    }

    // GlobalInit with its log captured into log_.
    bool Start(const std::string& dir) {
        // Stdout is captured so that tests can match the start-up messages and print the whole log
        // when an assertion fails.
        testing::internal::CaptureStdout();
        const bool ok = qav::GlobalInit("config.txt", dir);
        log_ = testing::internal::GetCapturedStdout();
        return ok;
    }

    std::string log_;
};

TEST_F(Engine, LoadsEveryPartOfTheIndexDirectory) {
    TempDir dir;
    MiniIndex index;
    index.englishEngine = true;  // "Engine.txt" overrides the configured language
    index.sizeInfoExtra = ",\"SortCompWordLen\":4";
    index.Write(dir.path());

    ASSERT_TRUE(Start(dir.path())) << log_;
    EXPECT_EQ(0u, log_.find("QAV engine loading [" + dir.path() + "] ...\n")) << log_;
    EXPECT_NE(std::string::npos, log_.find("QAV engine ready. (")) << log_;

    qav::CQAVEngine* engine = qav::g_pCQAVEngine;
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ(qav::kEngineStructured, qav::g_nEngineType);
    ASSERT_EQ(1u, engine->DataFileCount());
    // The 1027 slots are 512 header slots, the 3 word slots 512..514 and 512 tail slots. Test 226
    // gives 1024 slots for 4,096 bytes, so each slot is 4 bytes.
    ASSERT_EQ(1024u + 3u, engine->m_corpusLength[0]);
    EXPECT_EQ(1u, engine->m_corpus[0][512]);
    EXPECT_EQ(0u, engine->m_corpus[0][514]);
    // The small data file is mapped; its places of no word are found when
    // the second query starts: the header and tail blocks only.
    EXPECT_TRUE(engine->m_corpus[0].Mapped());
    // No runs exist before the first NoteQueryStart, and none after it either; only the second
    // call builds them.
    EXPECT_EQ(nullptr, engine->m_corpus[0].NoWords());
    engine->NoteQueryStart();
    EXPECT_EQ(nullptr, engine->m_corpus[0].NoWords());
    engine->NoteQueryStart();
    const qav::NoWordRuns* noWords = engine->m_corpus[0].NoWords();
    ASSERT_NE(nullptr, noWords);
    ASSERT_EQ(2u, noWords->size());
    // Run ends are exclusive: [0,512) is the header and [515,1027) the tail, which leaves out
    // exactly the word slots 512..514.
    EXPECT_EQ(0u, (*noWords)[0].begin);
    EXPECT_EQ(512u, (*noWords)[0].end);
    EXPECT_EQ(515u, (*noWords)[1].begin);
    EXPECT_EQ(1027u, (*noWords)[1].end);
    ASSERT_NE(nullptr, engine->m_pWordList);
    EXPECT_EQ(3, engine->m_pWordList->length());
    EXPECT_EQ("a", engine->m_pWordList->Text(1));
    EXPECT_EQ(1u, engine->OffsetFileCount());
    // The language is 1 because englishEngine was set, not because of the configured language.
    EXPECT_EQ(1, engine->m_config.m_Language);
    EXPECT_EQ(4, qav::g_nSortCompWordLen);

    ASSERT_EQ(2u, engine->m_unitTable.unit_count());
    // "|b" is unit 1. Its id stays -1, and its records are not loaded at start-up.
    const qav::CHashNode* unit = engine->m_unitTable.GetHashNode("|b");
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(engine->m_unitTable.Unit(1), unit);
    EXPECT_EQ(16, unit->offset);
    EXPECT_EQ(1u, unit->count);
    EXPECT_EQ(4, unit->type);
    EXPECT_EQ(-1, unit->id);
    EXPECT_EQ(nullptr, unit->records());
    // A complex unit sums the counts of the children it finds; a missing
    // child stays null.
    const qav::CHashNode* complex = engine->m_unitTable.GetHashNode("a>");
    ASSERT_NE(nullptr, complex);
    ASSERT_EQ(2u, complex->children().size());
    EXPECT_EQ(engine->m_unitTable.GetHashNode("a|"), complex->children()[0]);
    EXPECT_EQ(nullptr, complex->children()[1]);
    EXPECT_EQ(2u, complex->count);

    std::string name, tags;
    uint64_t first, last;
    // Slot 512 is the first word slot, and it lies in document "Doc_0".
    ASSERT_TRUE(engine->m_orgInfo.GetLimit(512, name, first, last));
    EXPECT_EQ("Doc_0", name);
    uint32_t doc, tag;
    EXPECT_TRUE(engine->m_sentInfo.GetSentInfo(512, doc, tag));
    ASSERT_TRUE(engine->m_sentInfo.GetDocTagInfo(0, tags));
    EXPECT_EQ("a=1;b=2;", tags);
    EXPECT_TRUE(qav::g_mCatTable.Contains("NUM"));
}

TEST_F(Engine, UnitIndexEntriesWithOneNameMakeOneNodePerType) {
    TempDir dir;
    MiniIndex index;
    // Each entry gives name, offset, count and type, then a further field. "x" comes with types 3
    // and 4, so it makes two nodes. "y" comes twice with type 3, so it makes one node, and the
    // later entry's count (2) and offset (72) win.
    index.units = {{{"x", 0, 3, 3, 0}, {"x", 24, 5, 4, 0}, {"y", 64, 1, 3, 0}, {"y", 72, 2, 3, 0}}, {}};
    // With 8-byte records, as LoadAll allocates, 88 is where the last unit's records end: 72 +
    // 2×8.
    index.offsetFiles = {88};
    index.Write(dir.path());
    ASSERT_TRUE(Start(dir.path())) << log_;

    const qav::UnitTable& table = qav::g_pCQAVEngine->m_unitTable;
    // Counts every node in the same-name chain that starts at GetHashNode(name).
    const auto nodesNamed = [&](const char* name) {
        size_t nodes = 0;
        for (const qav::CHashNode* node = table.GetHashNode(name); node; node = table.NextOfSameName(node)) ++nodes;
        return nodes;
    };
    const size_t xNodes = nodesNamed("x"), yNodes = nodesNamed("y");
    EXPECT_EQ(2u, xNodes);
    EXPECT_EQ(3u, table.GetHashNode("x", 3)->count);
    EXPECT_EQ(5u, table.GetHashNode("x", 4)->count);
    // The same name and type again replaces the count and the place.
    EXPECT_EQ(1u, yNodes);
    EXPECT_EQ(2u, table.GetHashNode("y", 3)->count);
    EXPECT_EQ(72, table.GetHashNode("y", 3)->offset);
}

TEST_F(Engine, CorpusSizeLimitIsInclusive) {
    struct Case {
        int64_t size;
        bool starts;
    } cases[] = {{0, true}, {1073741824, true}, {1073741825, false}};
    for (const Case& c : cases) {
        TempDir dir;
        MiniIndex index;
        index.corpusSize = c.size;
        index.Write(dir.path());
        EXPECT_EQ(c.starts, Start(dir.path())) << c.size << log_;
        if (!c.starts) {
            EXPECT_EQ("Error: corpus size (1073741825 bytes) exceeds limit (1073741824 bytes)\n", log_);
            EXPECT_EQ(nullptr, qav::g_pCQAVEngine);
        }
        // Each case ends with GlobalExit so that the next Start begins with no engine in place.
        qav::GlobalExit();
    }
}

TEST_F(Engine, DataFilesCountUpToTheFirstGap) {
    TempDir dir;
    MiniIndex index;
    // Once Data_1.dat is removed, counting stops at Data_0 even though Data_2.dat exists. Data_0
    // holds no words, so only its header and tail remain.
    index.dataFiles = {{}, {1, 2}, {1}};
    index.Write(dir.path());
    std::remove((dir.path() + "/Data_1.dat").c_str());
    ASSERT_TRUE(Start(dir.path())) << log_;
    ASSERT_EQ(1u, qav::g_pCQAVEngine->DataFileCount());
    // Header and tail blocks only: 4,096 bytes.
    EXPECT_EQ(1024u, qav::g_pCQAVEngine->m_corpusLength[0]);
}

TEST_F(Engine, DamagedOrMissingRequiredFilesFailTheStart) {
    TempDir base;
    MiniIndex index;
    index.Write(base.path());
    // These are the intact bytes from which each damaged copy is built.
    const std::string wordList = ReadFile(base.file("WordList.dat"));
    const std::string units = ReadFile(base.file("Unit.dat"));
    const std::string org = ReadFile(base.file("Org.dat"));

    struct Case {
        const char* file;
        std::string bytes;
        const char* message;  // %s: the file's path
    } cases[] = {
        {"WordList.dat", wordList.substr(0, wordList.size() - 1), "Error open %s!\n"},
        {"WordList.dat", std::string("\xFF\xFF\xFF\x7F", 4) + wordList.substr(4), "Error open %s!\n"},
        {"Unit.dat", units.substr(0, units.size() - 3), "Error open %s !\n"},
        {"Unit.dat", std::string("\x01\0\0\0\x00\x08\0\0", 8) + units.substr(8), "Error open %s !\n"},
        {"Org.dat", org.substr(0, org.size() - 1), "Error open %s !\n"},
        {"Org.dat", std::string("\xFF\xFF\xFF\x7F", 4) + org.substr(4), "Error open %s !\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        index.Write(dir.path());
        WriteFile(dir.file(c.file), c.bytes);
        EXPECT_FALSE(Start(dir.path())) << c.file;
        char message[4096];
        // The expected message takes the damaged file's full path from this directory.
        snprintf(message, sizeof message, c.message, dir.file(c.file).c_str());
        EXPECT_NE(std::string::npos, log_.find(message)) << log_;
        EXPECT_EQ(std::string::npos, log_.find("QAV engine ready.")) << log_;
    }

    struct Missing {
        const char* file;
    } missing[] = {{"config.txt"}, {"Data_0.dat"}, {"WordList.dat"}, {"Unit.dat"}, {"Offset_0.dat"}};
    for (const Missing& m : missing) {
        TempDir dir;
        index.Write(dir.path());
        std::remove(dir.file(m.file).c_str());
        EXPECT_FALSE(Start(dir.path())) << m.file;
    }
    // The optional parts may be missing from an index without a file list;
    // the log says so. Without offset files no unit's records could be read.
    TempDir dir;
    index.Write(dir.path());
    for (const char* file : {"Org.dat", "SentInfo.dat", "DocInfo.txt", "CatTable.txt"}) {
        std::remove(dir.file(file).c_str());
    }
    EXPECT_TRUE(Start(dir.path())) << log_;
    // Without Org.dat the document table is empty and the log warns about it, but the start still
    // succeeds.
    EXPECT_EQ(0, qav::g_pCQAVEngine->m_orgInfo.EntryCount());
    EXPECT_NE(std::string::npos, log_.find("Warning: no document table " + dir.file("Org.dat"))) << log_;
}

TEST_F(Engine, ExitThenInitLoadsTheOtherDirectoryAfresh) {
    TempDir first, second;
    MiniIndex one;
    one.sizeInfoExtra = ",\"SortCompWordLen\":3";
    one.Write(first.path());
    MiniIndex two;
    two.words = {"|", "x", "y", "z"};
    two.dataFiles = {{3}, {2, 1}};
    two.Write(second.path());

    ASSERT_TRUE(Start(first.path())) << log_;
    EXPECT_EQ(3, qav::g_nSortCompWordLen);
    qav::GlobalExit();
    EXPECT_EQ(nullptr, qav::g_pCQAVEngine);
    ASSERT_TRUE(Start(second.path())) << log_;
    EXPECT_EQ(4, qav::g_pCQAVEngine->m_pWordList->length());
    EXPECT_EQ(2u, qav::g_pCQAVEngine->DataFileCount());
    // The second index does not set the width: it is its own default.
    EXPECT_EQ(10, qav::g_nSortCompWordLen);
}

TEST_F(Engine, LanguageOfTheRunningEngineCanBeSet) {
    qav::SetEngineLanguageType(1);  // no engine: nothing to set
    EXPECT_EQ(nullptr, qav::g_pCQAVEngine);
    TempDir dir;
    MiniIndex().Write(dir.path());
    ASSERT_TRUE(Start(dir.path())) << log_;
    EXPECT_EQ(0, qav::g_pCQAVEngine->m_config.m_Language);
    qav::SetEngineLanguageType(1);
    EXPECT_EQ(1, qav::g_pCQAVEngine->m_config.m_Language);
    qav::SetEngineLanguageType(0);
    EXPECT_EQ(0, qav::g_pCQAVEngine->m_config.m_Language);
}

TEST_F(Engine, StartAfterAFailedStartBuildsAFreshEngine) {
    TempDir bad, good;
    MiniIndex index;
    index.Write(bad.path());
    index.Write(good.path());
    std::remove(bad.file("Unit.dat").c_str());

    // The start fails because Unit.dat is missing.
    ASSERT_FALSE(Start(bad.path()));
    // The failed engine stays in place, partly loaded.
    ASSERT_NE(nullptr, qav::g_pCQAVEngine);
    // Leftover state is written into the failed engine so that the next start can be shown to
    // clear it rather than reuse it.
    qav::g_pCQAVEngine->m_limits.emplace_back(1, 2);
    qav::g_pCQAVEngine->m_loadedRecords = 5;

    ASSERT_TRUE(Start(good.path())) << log_;
    EXPECT_TRUE(qav::g_pCQAVEngine->m_limits.empty());
    EXPECT_EQ(0, qav::g_pCQAVEngine->m_loadedRecords);
    EXPECT_EQ(2u, qav::g_pCQAVEngine->m_unitTable.unit_count());
}

TEST_F(Engine, ExitActsOnTheEngineOfTheCurrentKind) {
    TempDir dir;
    MiniIndex().Write(dir.path());
    ASSERT_TRUE(Start(dir.path())) << log_;
    // A full-text engine is put in place by hand, so that GlobalExit can be shown to free only the
    // engine of the current kind.
    qav::g_pBMEngine = new qav::CBMEngine();

    qav::g_nEngineType = qav::kEngineFullText;
    qav::GlobalExit();
    EXPECT_EQ(nullptr, qav::g_pBMEngine);
    EXPECT_NE(nullptr, qav::g_pCQAVEngine);

    qav::g_nEngineType = qav::kEngineStructured;
    qav::GlobalExit();
    EXPECT_EQ(nullptr, qav::g_pCQAVEngine);
}

class FreeMemTest : public Engine {
protected:
    // Units u0 .. u3 with 10, 20, 30 and 40 records, all loaded.
    void LoadAll(const std::string& sizeInfoExtra) {
        MiniIndex index;
        // Each offset is the previous unit's offset plus 8 bytes per record: 0, 80 (=10×8), 240,
        // 480. The offset file size 800 is 480 + 40×8. "all>" is a complex unit whose children are
        // u0..u3.
        index.units = {{{"u0", 0, 10, 3, 0}, {"u1", 80, 20, 3, 0}, {"u2", 240, 30, 3, 0}, {"u3", 480, 40, 3, 0}},
                       {{"all>", {"u0", "u1", "u2", "u3"}}}};
        index.offsetFiles = {800};
        index.sizeInfoExtra = sizeInfoExtra;
        index.Write(dir_.path());
        ASSERT_TRUE(Start(dir_.path())) << log_;
        for (size_t i = 0; i < qav::g_pCQAVEngine->m_unitTable.unit_count(); ++i) {
            qav::CHashNode* node = qav::g_pCQAVEngine->m_unitTable.Unit(i);
            // Every unit gets 8 bytes per record and is counted as loaded, so that FreeMem has
            // something to free.
            node->SetRecords(std::make_unique<unsigned char[]>(node->count * 8));
            qav::g_pCQAVEngine->m_loadedRecords += node->count;
        }
    }

    qav::CHashNode* Unit(const char* name) { return qav::g_pCQAVEngine->m_unitTable.GetHashNode(name); }

    TempDir dir_;
};

TEST_F(FreeMemTest, FreesOnlyUnitsNotInUse) {
    // With MaxMemCount at 50 the loaded records exceed the limit. Only u1 is marked in use, so
    // FreeMem frees u0, u2 and u3 and leaves 20 records loaded.
    LoadAll(",\"MaxMemCount\":\"50\"");
    ASSERT_GT(qav::g_pCQAVEngine->m_loadedRecords, qav::g_pCQAVEngine->m_config.m_SizeInfo.MaxMemCount);
    qav::InsertCurrentSearch("u1");
    qav::FreeMem();
    EXPECT_EQ(nullptr, Unit("u0")->records());
    EXPECT_NE(nullptr, Unit("u1")->records());
    EXPECT_EQ(nullptr, Unit("u2")->records());
    EXPECT_EQ(nullptr, Unit("u3")->records());
    EXPECT_EQ(20, qav::g_pCQAVEngine->m_loadedRecords);

    // Out of use, but its 20 records are not fewer than the 20 loaded.
    qav::EraseCurrentSearch("u1");
    qav::FreeMem();
    EXPECT_NE(nullptr, Unit("u1")->records());
    EXPECT_EQ(20, qav::g_pCQAVEngine->m_loadedRecords);
}

TEST_F(FreeMemTest, StopsOnceMoreThanTheLimitWasFreed) {
    // With ToFreeMemCount at 0 the first freed unit, u0 with 10 records, already exceeds the
    // limit, so freeing stops there and u1 keeps its records.
    LoadAll(",\"ToFreeMemCount\":\"0\"");
    qav::FreeMem();
    EXPECT_EQ(nullptr, Unit("u0")->records());
    EXPECT_NE(nullptr, Unit("u1")->records());
    EXPECT_EQ(90, qav::g_pCQAVEngine->m_loadedRecords);
}

TEST_F(FreeMemTest, UseCountsCoverAComplexUnitsChildren) {
    // A MaxAtomSearchRetSize of 3 limits the use counts to the first three children, u0..u2. A
    // name with no unit is inserted as well, and must change nothing.
    LoadAll(",\"MaxAtomSearchRetSize\":3");
    qav::InsertCurrentSearch("all>");
    EXPECT_EQ(1, Unit("all>")->use_count);
    EXPECT_EQ(1, Unit("u2")->use_count);
    EXPECT_EQ(0, Unit("u3")->use_count);  // beyond MaxAtomSearchRetSize
    qav::InsertCurrentSearch("no such unit");
    qav::FreeMem();
    EXPECT_NE(nullptr, Unit("u0")->records());
    EXPECT_NE(nullptr, Unit("u2")->records());
    EXPECT_EQ(nullptr, Unit("u3")->records());
    // Only u3 is free to go, which leaves 10+20+30 = 60.
    EXPECT_EQ(60, qav::g_pCQAVEngine->m_loadedRecords);

    qav::EraseCurrentSearch("all>");
    EXPECT_EQ(0, Unit("u0")->use_count);
    qav::FreeMem();
    EXPECT_EQ(nullptr, Unit("u1")->records());
    EXPECT_NE(nullptr, Unit("u2")->records());
    EXPECT_EQ(30, qav::g_pCQAVEngine->m_loadedRecords);
}

}  // namespace
