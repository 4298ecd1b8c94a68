/*
 * Tests CConfig::ConfigInit, which reads a GBK JSON configuration for an index folder and fills
 * the config's file paths, size values, separator and tag sets, cache lists and switches, and sets
 * g_nSortCompWordLen. Load writes config.txt into a temporary folder and always passes "idx" as
 * the index folder, so expected paths start with "idx" or "idx/Info". Since tests set
 * g_nEngineType and loading sets g_nSortCompWordLen, both process-wide, the Restore members save
 * them when the fixture is built and write them back when it is destroyed. The tests cover
 * defaults, refusals with their exact stdout text, caps, numbers held in strings, values of the
 * wrong type, reloading and the keys read only for the full-text engine kind.
 */
#include "qav/index/base/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using qztest::Gbk;

// Restores a process-wide value when a test changes it.
template <class T>
class Restore {
public:
    // Copies the value at construction; the destructor writes that copy back, undoing whatever the
    // test changed.
    explicit Restore(T& value) : ref_(value), saved_(value) {}
    ~Restore() { ref_ = saved_; }

private:
    T& ref_;
    T saved_;
};

class ConfigTest : public ::testing::Test {
protected:
    // Writes config.txt with the given JSON and reads it for index folder "idx".
    bool Load(const std::string& json) {
        qztest::WriteFile(dir_.file("config.txt"), json);
        return config_.ConfigInit(dir_.file("config.txt"), "idx");
    }

    qztest::TempDir dir_;
    qav::CConfig config_;
    // Built with the fixture, before the test body runs, so the saved values are those from before
    // the test.
    Restore<int> engineType_{qav::g_nEngineType};
    Restore<int> sortLen_{qav::g_nSortCompWordLen};
};

TEST_F(ConfigTest, EmptyObjectGivesEveryDefault) {
    ASSERT_TRUE(Load("{}"));
    // Even with no keys the folders are set: the info folder is the index folder plus "/Info".
    EXPECT_EQ(config_.m_IndexDir, "idx");
    EXPECT_EQ(config_.m_InfoDir, "idx/Info");

    const qav::CFileInfo& f = config_.m_FileInfo;
    for (const std::string* path : {&f.Data, &f.Offset, &f.WordList, &f.Unit, &f.OrgDat, &f.SavePath,
                                    &f.CatTable, &f.UnitInInfo, &f.DataInInfo, &f.WordListInInfo,
                                    &f.SentInfo, &f.DocInfo})
        EXPECT_TRUE(path->empty());

    const qav::CSizeInfo& s = config_.m_SizeInfo;
    EXPECT_EQ(s.ThreadNum_Count, 1);
    EXPECT_EQ(s.ThreadNum_Offset, 1);
    EXPECT_EQ(s.ThreadNum_Sort, 1);
    EXPECT_EQ(s.ThreadNum_AS, 1);
    EXPECT_EQ(s.HashSize_IdxUnit, 102400);
    EXPECT_EQ(s.HashSize_WordList, 10240000);
    EXPECT_EQ(s.HashTagSize_Merge, 1024000);
    EXPECT_EQ(s.MaxAtomSearchRetSize, 102400);
    EXPECT_EQ(s.RetInfoMaxSize, 102400);
    EXPECT_EQ(s.RetBuffSize, 102400);
    EXPECT_EQ(s.MinIdxUnitCount_ForComplexIdx, 0);
    EXPECT_EQ(s.MaxOffsetFileSize, 2147483648LL);
    EXPECT_EQ(s.MaxMemCount, 2147483648LL);
    EXPECT_EQ(s.ToFreeMemCount, 214748364800LL);
    EXPECT_EQ(s.SortCompWordLen, 10);
    EXPECT_EQ(s.MaxUnitCount_ToSort, 2147483648LL);
    EXPECT_EQ(s.MaxUnitCount_ToSearch, 214748364800LL);
    EXPECT_EQ(s.HashSize_SentInfo, 10485760);
    // Without a "SizeInfo" section the full-text constants stay unset.
    EXPECT_EQ(s.BM_K1, 0);
    EXPECT_EQ(s.BM_K2, 0);
    EXPECT_EQ(s.BM_B, 0);
    EXPECT_EQ(s.BM25F_B, 0);
    EXPECT_TRUE(s.FieldWeights.empty());

    EXPECT_TRUE(config_.m_ClauseSeperator.empty());
    EXPECT_TRUE(config_.m_SentenceSeperator.empty());
    EXPECT_TRUE(config_.m_SubTreeCat.empty());
    EXPECT_TRUE(config_.m_StopTag.empty());
    EXPECT_TRUE(config_.m_StopPOS.empty());
    EXPECT_TRUE(config_.m_Cache.ML.empty());
    EXPECT_EQ(config_.m_CorpusKind, 0);
    EXPECT_EQ(config_.m_Language, 0);
    EXPECT_TRUE(config_.m_IsFast);
    EXPECT_TRUE(config_.m_DelNumber);
    EXPECT_EQ(config_.m_LowFreq, 0);
    EXPECT_TRUE(config_.m_TermTable);
    // Loading copies SortCompWordLen, here its default of 10, into the global.
    EXPECT_EQ(qav::g_nSortCompWordLen, 10);
}

TEST_F(ConfigTest, UnreadableOrInvalidFileFailsButSetsDirectories) {
    qav::CConfig config;
    // The folders are set even when the file cannot be read, so they are assigned before reading.
    EXPECT_FALSE(config.ConfigInit(dir_.file("missing.txt"), "idx"));
    EXPECT_EQ(config.m_IndexDir, "idx");
    EXPECT_EQ(config.m_InfoDir, "idx/Info");

    testing::internal::CaptureStdout();
    // Truncated JSON fails to parse, and the message names the file.
    EXPECT_FALSE(Load("{\"Language\": "));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error cJSON_Parse " + dir_.file("config.txt") + " !\n");
    EXPECT_EQ(config_.m_InfoDir, "idx/Info");
}

// The configuration is GBK like the corpus: one saved as UTF-8 would lose its
// clause separators without a word, so it is refused, naming its first line
// beyond ASCII.
TEST_F(ConfigTest, ConfigurationSavedAsUtf8IsRefused) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Load("{\"Language\": \"Chinese\",\n \"Clause Seperator\": [\"，\", \"。\"]}"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: " + dir_.file("config.txt") + " line 2 is not GBK text, it reads as UTF-8; convert the file to GBK\n");
    // Nothing from a refused file is applied.
    EXPECT_TRUE(config_.m_ClauseSeperator.empty());
    // The same content converted to GBK loads and its separator is found.
    ASSERT_TRUE(Load("{\"Language\": \"Chinese\",\n \"Clause Seperator\": [\"" + Gbk("，") + "\"]}"));
    EXPECT_TRUE(config_.IsSeperator_Clause(Gbk("，")));
}

TEST_F(ConfigTest, ThreadCountsAreCapped) {
    // ThreadNum_Count is capped at 255 and ThreadNum_Offset, when not given, takes Count's value
    // after the cap (1000 gives 255 for both); an explicit Offset of 1000 stays uncapped;
    // ThreadNum_Sort is capped at 255 on its own; a Count of 0 stays 0 and carries to Offset.
    struct Case {
        const char* sizeInfo;
        int count, offset, sort;
    } cases[] = {
        {R"({"ThreadNum_Count": 1000})", 255, 255, 1},
        {R"({"ThreadNum_Count": 1000, "ThreadNum_Offset": 1000})", 255, 1000, 1},
        {R"({"ThreadNum_Count": 4})", 4, 4, 1},
        {R"({"ThreadNum_Offset": 3})", 1, 3, 1},
        {R"({"ThreadNum_Sort": 256})", 1, 1, 255},
        {R"({"ThreadNum_Count": 0})", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeInfo);
        ASSERT_TRUE(Load(std::string("{\"SizeInfo\": ") + c.sizeInfo + "}"));
        EXPECT_EQ(config_.m_SizeInfo.ThreadNum_Count, c.count);
        EXPECT_EQ(config_.m_SizeInfo.ThreadNum_Offset, c.offset);
        EXPECT_EQ(config_.m_SizeInfo.ThreadNum_Sort, c.sort);
    }
}

TEST_F(ConfigTest, WideValuesAreReadFromStringsExactly) {
    // Numbers written as JSON strings are read as 64-bit integers, negative ones included;
    // HashSize_SentInfo keeps only its low 32 bits, while HashSize_IdxUnit and SortCompWordLen are
    // plain JSON numbers.
    ASSERT_TRUE(Load(R"({"SizeInfo": {
        "MaxMemCount": "4294967296",
        "MaxOffsetFileSize": "9007199254740993",
        "ToFreeMemCount": "0",
        "MaxUnitCount_ToSort": "100",
        "MaxUnitCount_ToSearch": "-1",
        "HashSize_SentInfo": "4294971395",
        "HashSize_IdxUnit": 4099,
        "SortCompWordLen": 6}})"));
    const qav::CSizeInfo& s = config_.m_SizeInfo;
    EXPECT_EQ(s.MaxMemCount, 4294967296LL);
    EXPECT_EQ(s.MaxOffsetFileSize, 9007199254740993LL);  // not representable as a double
    EXPECT_EQ(s.ToFreeMemCount, 0);
    EXPECT_EQ(s.MaxUnitCount_ToSort, 100);
    EXPECT_EQ(s.MaxUnitCount_ToSearch, -1);
    EXPECT_EQ(s.HashSize_SentInfo, 4099);  // low 32 bits of 2^32 + 4099
    EXPECT_EQ(s.HashSize_IdxUnit, 4099);
    EXPECT_EQ(s.SortCompWordLen, 6);
    // The global follows the loaded SortCompWordLen.
    EXPECT_EQ(qav::g_nSortCompWordLen, 6);
}

TEST_F(ConfigTest, SizeInfoSectionBringsFullTextConstants) {
    // Even an empty SizeInfo section brings the BM25 constants and the four field weights.
    ASSERT_TRUE(Load(R"({"SizeInfo": {}})"));
    const qav::CSizeInfo& s = config_.m_SizeInfo;
    EXPECT_FLOAT_EQ(s.BM_K1, 2);
    EXPECT_FLOAT_EQ(s.BM_K2, 1);
    EXPECT_FLOAT_EQ(s.BM_B, 0.75f);
    EXPECT_FLOAT_EQ(s.BM25F_B, 0.4f);
    const std::unordered_map<std::string, float> weights = {
        {"title", 10}, {"abstract", 7}, {"claim", 3}, {"description", 3}};
    EXPECT_EQ(s.FieldWeights, weights);
    EXPECT_EQ(qav::g_nSortCompWordLen, 10);

    // Float values are read from strings; BM25F_WT sets the title weight and BM25F_WD the
    // description weight, and the other weights keep their defaults.
    ASSERT_TRUE(Load(R"({"SizeInfo": {"BM_K1": "1.5", "BM_B": "0.5", "BM25F_WT": "12", "BM25F_WD": "0.25"}})"));
    EXPECT_FLOAT_EQ(config_.m_SizeInfo.BM_K1, 1.5f);
    EXPECT_FLOAT_EQ(config_.m_SizeInfo.BM_B, 0.5f);
    EXPECT_FLOAT_EQ(config_.m_SizeInfo.FieldWeights.at("title"), 12);
    EXPECT_FLOAT_EQ(config_.m_SizeInfo.FieldWeights.at("abstract"), 7);
    EXPECT_FLOAT_EQ(config_.m_SizeInfo.FieldWeights.at("description"), 0.25f);
}

TEST_F(ConfigTest, FileInfoPathsJoinTheIndexAndInfoFolders) {
    // Each name is joined to idx, and Data, WordList and Unit also get a copy under idx/Info;
    // SavePath, given here as an absolute path, is kept as written.
    ASSERT_TRUE(Load(R"({"FileInfo": {"Data": "Corpus", "Offset": "Offset", "WordList": "WordList.dat",
        "Unit": "Unit.dat", "OrgDat": "Org.dat", "SavePath": "/tmp/save", "CatTable": "CatTable.txt",
        "SentInfo": "SentInfo.dat", "DocInfo": "DocInfo.txt"}})"));
    const qav::CFileInfo& f = config_.m_FileInfo;
    EXPECT_EQ(f.Data, "idx/Corpus");
    EXPECT_EQ(f.DataInInfo, "idx/Info/Corpus");
    EXPECT_EQ(f.Offset, "idx/Offset");
    EXPECT_EQ(f.WordList, "idx/WordList.dat");
    EXPECT_EQ(f.WordListInInfo, "idx/Info/WordList.dat");
    EXPECT_EQ(f.Unit, "idx/Unit.dat");
    EXPECT_EQ(f.UnitInInfo, "idx/Info/Unit.dat");
    EXPECT_EQ(f.OrgDat, "idx/Org.dat");
    EXPECT_EQ(f.SavePath, "/tmp/save");
    EXPECT_EQ(f.CatTable, "idx/CatTable.txt");
    EXPECT_EQ(f.SentInfo, "idx/SentInfo.dat");
    EXPECT_EQ(f.DocInfo, "idx/DocInfo.txt");
}

TEST_F(ConfigTest, ListsFillTheirSetsAndLookups) {
    const std::string comma = Gbk("，"), stop = Gbk("。"), tag = Gbk("标点");
    // Both spellings of the clause key are present: only the misspelled "Seperator" key is read,
    // so ";" is not a separator.
    ASSERT_TRUE(Load("{\"Clause Seperator\": [\"" + comma + "\", \"" + stop + "\"],"
                     " \"Clause Separator\": [\";\"],"
                     " \"Sentence Seperator\": [\"" + stop + "\"],"
                     " \"SubTree Cat\": [\"NP\", \"VP\"],"
                     " \"StopTag\": [\"" + tag + "\"],"
                     " \"StopPOS\": [\"w\"],"
                     " \"Cache\": {\"POS_L\": [\"v\"], \"POS_R\": [\"n\"], \"HZ_L\": [\"" + tag + "\"],"
                     "   \"HZ_R\": [\"a\"], \"ML\": [\"NP\", \"VP\"], \"MR\": [\"NP\", \"VP\"]}}"));
    EXPECT_TRUE(config_.IsSeperator_Clause(comma));
    EXPECT_TRUE(config_.IsSeperator_Clause(stop));
    EXPECT_FALSE(config_.IsSeperator_Clause(";"));  // only the file's own spelling counts
    // Lookups match the whole string, so two commas together are not a separator.
    EXPECT_FALSE(config_.IsSeperator_Clause(comma + comma));
    EXPECT_TRUE(config_.IsSeperator_Sentence(stop));
    EXPECT_FALSE(config_.IsSeperator_Sentence(comma));
    EXPECT_TRUE(config_.IsSeperator_SubTree("VP"));
    EXPECT_FALSE(config_.IsSeperator_SubTree("IP"));
    // IsNotToIndex checks the StopTag set.
    EXPECT_TRUE(config_.IsNotToIndex(tag));
    EXPECT_FALSE(config_.IsNotToIndex("NP"));
    EXPECT_EQ(config_.m_StopPOS, qav::StrSet({"w"}));

    const qav::CCache& c = config_.m_Cache;
    EXPECT_EQ(c.POS_L, qav::StrSet({"v"}));
    EXPECT_EQ(c.POS_R, qav::StrSet({"n"}));
    EXPECT_EQ(c.HZ_L, qav::StrSet({tag}));
    EXPECT_EQ(c.HZ_R, qav::StrSet({"a"}));
    EXPECT_EQ(c.ML, qav::StrSet({"NP", "VP"}));
    EXPECT_EQ(c.MR, c.ML);
}

// A GBK name whose last byte is 0x5C, the JSON escape, is read whole, also
// as the last of a list; one doubled by hand, as older files had to, too.
TEST_F(ConfigTest, NamesEndingInABackslashTrailByteAreReadWhole) {
    const std::string sincere = Gbk("誠"), plan = Gbk("謀"), comma = Gbk("，");  // D5 5C, D6 5C
    // sincere ends in the 0x5C byte yet is followed by a closing quote, first in one list and,
    // inside plan + sincere, last in another; in StopTag it is followed by one more backslash, the
    // hand-doubled form, and both forms read as the bare name.
    ASSERT_TRUE(Load("{\"Clause Seperator\": [\"" + sincere + "\", \"" + comma + "\"],"
                     " \"Sentence Seperator\": [\"" + plan + "\"],"
                     " \"StopTag\": [\"" + sincere + "\\\", \"" + plan + sincere + "\"]}"));
    EXPECT_TRUE(config_.IsSeperator_Clause(sincere));
    EXPECT_TRUE(config_.IsSeperator_Clause(comma));
    EXPECT_TRUE(config_.IsSeperator_Sentence(plan));
    EXPECT_TRUE(config_.IsNotToIndex(sincere));
    EXPECT_TRUE(config_.IsNotToIndex(plan + sincere));
}

TEST_F(ConfigTest, TextSwitchesAndLowFrequency) {
    // Language is 1 only for the exact "English"; IsFast and DelNumber turn off only for the exact
    // "No", so "no" and "" leave them on; LowFreq 2.9 becomes 2.
    struct Case {
        const char* json;
        int language;
        bool isFast, delNumber;
        int lowFreq;
    } cases[] = {
        {R"({"Language": "English", "IsFast": "No", "DelNumber": "No", "LowFreq": 3})", 1, false, false, 3},
        {R"({"Language": "Chinese", "IsFast": "Yes", "DelNumber": "Yes"})", 0, true, true, 0},
        {R"({"Language": "english", "IsFast": "no", "DelNumber": "", "LowFreq": 2.9})", 0, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ASSERT_TRUE(Load(c.json));
        EXPECT_EQ(config_.m_Language, c.language);
        EXPECT_EQ(config_.m_IsFast, c.isFast);
        EXPECT_EQ(config_.m_DelNumber, c.delNumber);
        EXPECT_EQ(config_.m_LowFreq, c.lowFreq);
    }
}

TEST_F(ConfigTest, ValuesOfTheWrongTypeAreSkippedAndReported) {
    testing::internal::CaptureStdout();
    // Each value has the wrong JSON type: a number for a path, a number where a string is read
    // (MaxMemCount, BM_K1), a string for an integer, a bool for IsFast, a list for Cache and a
    // string for StopTag. Non-string list items are dropped while the others are kept.
    ASSERT_TRUE(Load(R"({"FileInfo": {"Data": 5, "Offset": "Offset"},
        "SizeInfo": {"MaxMemCount": 4294967296, "BM_K1": 3, "ThreadNum_Count": "4"},
        "Language": 1, "IsFast": false, "LowFreq": "7",
        "Cache": ["ML"],
        "Clause Seperator": ["a", 5, null, "b"], "StopTag": "x"})"));
    const std::string log = testing::internal::GetCapturedStdout();
    // Only these two reports are checked: each names its key in quotes.
    EXPECT_NE(log.find("\"MaxMemCount\""), std::string::npos);
    EXPECT_NE(log.find("\"Clause Seperator\""), std::string::npos);

    EXPECT_TRUE(config_.m_FileInfo.Data.empty());
    EXPECT_EQ(config_.m_FileInfo.Offset, "idx/Offset");
    EXPECT_EQ(config_.m_SizeInfo.MaxMemCount, 2147483648LL);
    EXPECT_FLOAT_EQ(config_.m_SizeInfo.BM_K1, 2);
    EXPECT_EQ(config_.m_SizeInfo.ThreadNum_Count, 0);  // integer keys count other types as 0
    EXPECT_EQ(config_.m_Language, 0);
    EXPECT_TRUE(config_.m_IsFast);
    EXPECT_EQ(config_.m_LowFreq, 0);
    EXPECT_TRUE(config_.m_Cache.ML.empty());
    EXPECT_EQ(config_.m_ClauseSeperator, qav::StrSet({"a", "b"}));
    EXPECT_TRUE(config_.m_StopTag.empty());
}

TEST_F(ConfigTest, ReadingAgainStartsFromTheDefaults) {
    const std::string json = R"({"Clause Seperator": ["a"], "Cache": {"ML": ["NP"]}, "Language": "English",
        "SizeInfo": {"ThreadNum_Count": 8}})";
    ASSERT_TRUE(Load(json));
    // Changes made by hand after a load do not survive the next load of the same file.
    config_.m_CorpusKind = 2;
    config_.m_ClauseSeperator.insert("z");
    ASSERT_TRUE(Load(json));
    EXPECT_EQ(config_.m_ClauseSeperator, qav::StrSet({"a"}));

    // An empty object returns every value loaded before to its default, including FieldWeights,
    // which only a SizeInfo section sets.
    ASSERT_TRUE(Load("{}"));
    EXPECT_TRUE(config_.m_ClauseSeperator.empty());
    EXPECT_TRUE(config_.m_Cache.ML.empty());
    EXPECT_EQ(config_.m_Language, 0);
    EXPECT_EQ(config_.m_CorpusKind, 0);
    EXPECT_EQ(config_.m_SizeInfo.ThreadNum_Count, 1);
    EXPECT_TRUE(config_.m_SizeInfo.FieldWeights.empty());
}

TEST_F(ConfigTest, FullTextKeysAreReadOnlyForTheFullTextKind) {
    // The stop list uses a CRLF ending, an empty line, a repeated word and a line of two spaces.
    qztest::WriteFile(dir_.file("stop.txt"), Gbk("的\r\n\n了\n的\n  \n"));
    const std::string json = "{\"StopWord\": \"" + dir_.file("stop.txt") + "\","
        " \"StopPOS\": [\"w\"], \"DocID_Name\": \"id\", \"Field\": [\"title\", \"abstract\"],"
        " \"DocInfo\": [\"year\", \"author\"], \"DocInfo_Type_Number\": [\"year\"],"
        " \"DocInfo_Type_String\": [\"author\"]}";

    // The structured kind skips the full-text keys, while StopPOS is read for both kinds.
    qav::g_nEngineType = qav::kEngineStructured;
    ASSERT_TRUE(Load(json));
    EXPECT_TRUE(config_.m_StopWord.empty());
    EXPECT_TRUE(config_.m_Field.empty());
    EXPECT_TRUE(config_.m_DocIDName.empty());
    EXPECT_EQ(config_.m_StopPOS, qav::StrSet({"w"}));

    qav::g_nEngineType = qav::kEngineFullText;
    ASSERT_TRUE(Load(json));
    // CRLF is removed, the empty line gives no word, the repeat is kept once and the two-space
    // line is a word as it stands.
    EXPECT_EQ(config_.m_StopWord, qav::StrSet({Gbk("的"), Gbk("了"), "  "}));
    EXPECT_EQ(config_.m_StopPOS, qav::StrSet({"w"}));
    EXPECT_EQ(config_.m_DocIDName, "id");
    EXPECT_EQ(config_.m_Field, (std::vector<std::string>{"title", "abstract"}));
    EXPECT_EQ(config_.m_DocInfo, (std::vector<std::string>{"year", "author"}));
    EXPECT_EQ(config_.m_DocInfoTypeNumber, qav::StrSet({"year"}));
    EXPECT_EQ(config_.m_DocInfoTypeString, qav::StrSet({"author"}));
}

// Each line of the stop-word list is a word, its line end removed, the last
// one too when no line end closes it; a line longer than the reader's line
// buffer gives words of its pieces.
TEST_F(ConfigTest, StopWordsAreTheListsLinesAndALongLineGivesPieces) {
    qav::g_nEngineType = qav::kEngineFullText;
    // With "bcd" the line is 102402 bytes; the a's form one word and "bcd" the next, and the last
    // word has no line end.
    const std::string piece(102399, 'a');
    qztest::WriteFile(dir_.file("stop.txt"), Gbk("的\n") + piece + "bcd\r\n" + Gbk("吗"));
    ASSERT_TRUE(Load("{\"StopWord\": \"" + dir_.file("stop.txt") + "\"}"));
    EXPECT_EQ(config_.m_StopWord, qav::StrSet({Gbk("的"), piece, "bcd", Gbk("吗")}));
}

// A zero byte would end a stop word or a configured text there, and the
// start would go on with another word or file name: both files are refused.
TEST_F(ConfigTest, AZeroByteRefusesTheConfigurationOrTheStopWords) {
    using namespace std::string_literals;
    qav::g_nEngineType = qav::kEngineFullText;
    qztest::WriteFile(dir_.file("stop.txt"), Gbk("的\n了") + "\0"s + Gbk("吗\n"));
    const std::string stop = "{\"StopWord\": \"" + dir_.file("stop.txt") + "\"}";
    const std::string config = "{\"Language\": \"Chinese\",\n \"SavePath\": \"save\0d\"}"s;
    const struct {
        std::string json;
        std::string log;
    } cases[] = {
        {stop, "Error: stop words " + dir_.file("stop.txt") +
                   " line 2 holds a zero byte, which a text file cannot hold\nread  " + dir_.file("stop.txt") +
                   " error!\n"},
        {config, "Error: " + dir_.file("config.txt") + " line 2 holds a zero byte, which a text file cannot hold\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(c.json));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log);
        // After either refusal the stop-word set and SavePath are empty.
        EXPECT_TRUE(config_.m_StopWord.empty());
        EXPECT_TRUE(config_.m_FileInfo.SavePath.empty());
    }
}

TEST_F(ConfigTest, MissingStopWordFileFailsAfterTheCommonKeys) {
    qav::g_nEngineType = qav::kEngineFullText;
    const std::string missing = dir_.file("none.txt");
    testing::internal::CaptureStdout();
    // StopTag, a key for every kind, is read before the stop list fails; Field, read only for the
    // full-text kind, is left empty.
    EXPECT_FALSE(Load("{\"StopTag\": [\"x\"], \"StopWord\": \"" + missing + "\", \"Field\": [\"title\"]}"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error open " + missing + "\nread  " + missing + " error!\n");
    EXPECT_EQ(config_.m_StopTag, qav::StrSet({"x"}));
    EXPECT_TRUE(config_.m_Field.empty());
}

}  // namespace
