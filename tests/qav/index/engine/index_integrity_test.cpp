// An index directory is served whole or not at all: builds put their folder
// in place only when finished, a killed build leaves the old index serving,
// a damaged file stops the start-up with a message, and an engine running on
// a folder keeps answering from the files it opened while a rebuild replaces
// them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/text/utf8_check.h"
#include "include/qavlib.h"
#include "qav/index/build/pipeline_fixture.h"
#include "qav/index/build/build_stages.h"
#include "qav/index/build/build_staging.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/engine/unit_lookup_file.h"
#include "qav/index/format/file_identity.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/record_order_mark.h"
#include "qav/index/format/verify_stamp.h"
#include "qav/index/format/word_places_file.h"
#include "qav/service/engines.h"

namespace {

namespace fs = std::filesystem;
using qztest::Gbk;
using qztest::ReadFile;
using qztest::TempDir;
using qztest::WriteAt;
using qztest::WriteCorpusList;

std::string SampleFile(const char* name) { return fs::absolute(qztest::DataDir() + "/sample/" + name).string(); }

// Starts the engine on dir (shutting down any other); false when it refuses.
// The start-up's output goes to *log when given.
bool StartOn(const std::string& dir, std::string* log = nullptr) {
    QAV_Exit();
    testing::internal::CaptureStdout();
    const bool started = QAV_Init(dir.c_str()) == 1;
    const std::string output = testing::internal::GetCapturedStdout();
    if (log) *log = output;
    return started;
}

// The answer of the started engine to a UTF-8 query.
std::string Answer(const std::string& query) {
    static const std::string parser = qztest::ShippedParser();
    // One buffer for every query: the answer is written NUL-terminated.
    static std::vector<char> answer(QAV_MAX_ANSWER_BYTES);
    testing::internal::CaptureStdout();
    QAV_RunQAV(parser.c_str(), "", query.c_str(), answer.data());
    testing::internal::GetCapturedStdout();
    return answer.data();
}

std::vector<std::string> Answers(const std::vector<std::string>& queries) {
    std::vector<std::string> answers;
    for (const std::string& query : queries) answers.push_back(Answer(query));
    return answers;
}

// Queries that read every file the engine loads: words and their records,
// tags, document names and ranges, document information.
const std::vector<std::string> kQueries = {"人 => count", "<n> {author=[杜甫]} => count", "明月 => ctx 5 0 20 src"};

int Build(const std::string& config, const std::string& list, const std::string& dir) {
    const int result = qztest::BuildIndex(config, list, dir);
    qztest::CloseOpenBuildLog();
    return result;
}

// Builds list into dir in a child process that the stage hook kills as
// the stage (or step) begins; true when it was killed there.
bool BuildKilledAt(const std::string& stage, const std::string& config, const std::string& list,
                   const std::string& dir) {
    static std::string s_stopAt;
    s_stopAt = stage;
    const int status = qztest::StatusOfChild([&] {
        qav::SetBuildStageHook([](const std::string& name) {
            if (name == s_stopAt) raise(SIGKILL);
        });
        IdxMainAllInOne(config.c_str(), list.c_str(), dir.c_str());
    });
    return status != -1 && WIFSIGNALED(status);
}

qav::FileIdentity StampIdentity(const std::string& dir) {
    qav::FileIdentity identity;
    qav::IdentityOfPath(dir + "/" + qav::kVerifyStampName, identity);
    return identity;
}

// Starts on dir until a start reads no index file: every start that reads
// one writes the stamp anew, so only such a start leaves it as it was. A
// file changed in the clock tick of a start is read again by the next.
bool StartUntilSettled(const std::string& dir) {
    for (int start = 0; start < 5; ++start) {
        const qav::FileIdentity before = StampIdentity(dir);
        if (!StartOn(dir)) return false;
        if (StampIdentity(dir) == before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class IndexIntegrity : public testing::Test {
protected:
    void TearDown() override {
        QAV_Exit();
        qav::GlobalExit();  // an engine whose start failed
        qav::SetBuildStageHook(nullptr);
    }

    std::string Config() { return WriteAt(tmp_, "config.json", qztest::PipelineConfig()); }
    std::string List(const std::vector<const char*>& files) {
        std::vector<std::string> paths;
        for (const char* file : files) paths.push_back(SampleFile(file));
        return WriteCorpusList(tmp_, paths);
    }

    TempDir tmp_;
};

// Every way of damaging every file of a built index: the engine refuses to
// start with a message, or answers exactly as on the intact index.
TEST_F(IndexIntegrity, DamagedFilesStopTheStartOrChangeNoAnswer) {
    const std::string intact = tmp_.file("intact");
    ASSERT_EQ(1, Build(Config(), List({"tang.txt", "tree_square.txt"}), intact));
    ASSERT_TRUE(StartOn(intact));
    const std::vector<std::string> expected = Answers(kQueries);
    ASSERT_NE(std::string::npos, expected[0].find("\"Count\"")) << expected[0];
    ASSERT_EQ(std::string::npos, expected[1].find("[0]")) << expected[1];

    struct Damage {
        const char* name;
        std::function<void(const std::string& path)> apply;
    };
    const Damage damages[] = {
        {"deleted", [](const std::string& path) { fs::remove(path); }},
        {"emptied", [](const std::string& path) { fs::resize_file(path, 0); }},
        {"cut in half", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }},
        {"bits flipped",
         [](const std::string& path) {
             std::string bytes = ReadFile(path);
             // Flips spread over the file, in the body of the data files too.
             for (size_t k = 1; k <= 16 && !bytes.empty(); ++k) bytes[bytes.size() * k / 17] ^= 0x10;
             qztest::WriteFile(path, bytes);
         }},
        {"appended to", [](const std::string& path) { qztest::WriteFile(path, ReadFile(path) + "appended\n"); }},
    };
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(intact))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), intact).string());
    ASSERT_GT(files.size(), 10u);

    int refused = 0;
    const std::string dir = tmp_.file("damaged");
    fs::copy(intact, dir, fs::copy_options::recursive);
    for (const std::string& file : files) {
        for (const Damage& damage : damages) {
            damage.apply(dir + "/" + file);
            std::string log;
            if (StartOn(dir, &log)) {
                EXPECT_EQ(expected, Answers(kQueries)) << file << " " << damage.name << "\n" << log;
            } else {
                ++refused;
                EXPECT_NE(std::string::npos, log.find("Error")) << file << " " << damage.name << "\n" << log;
            }
            fs::copy_file(intact + "/" + file, dir + "/" + file, fs::copy_options::overwrite_existing);
        }
    }
    // Every file the engine reads refuses at least its deletion.
    EXPECT_GE(refused, 10);
}

// A start refused over an index without its checksum list names the unit
// whose records its offset file lacks in UTF-8, as every message does.
TEST_F(IndexIntegrity, ARefusedStartNamesTheUnitInUtf8) {
    const std::string dir = tmp_.file("index");
    ASSERT_EQ(1, Build(Config(), List({"tang.txt"}), dir));
    fs::remove(dir + "/" + qav::kManifestName);
    fs::resize_file(dir + "/Offset_0.dat", fs::file_size(dir + "/Offset_0.dat") / 2);
    std::string log;
    EXPECT_FALSE(StartOn(dir, &log));
    const size_t message = log.find("Error: the records of unit ");
    ASSERT_NE(std::string::npos, message) << log;
    const std::string line = log.substr(message, log.find('\n', message) - message);
    EXPECT_TRUE(qz::IsValidUtf8(line)) << line;
    EXPECT_NE(std::string::npos, line.find(" lie outside offset file 0;")) << line;
}

// The verification stamp spares a start the reading of files whose identity
// is as it was when they were last read whole. A file changed behind its
// size and times, a damaged stamp, another index's or one that cannot be
// written: the files are read whole, and a damaged file is refused.
TEST_F(IndexIntegrity, TheStampSparesReadingOnlyUnchangedFiles) {
    const std::string intact = tmp_.file("intact");
    ASSERT_EQ(1, Build(Config(), List({"tang.txt", "tree_square.txt"}), intact));
    qav::VerifyStamp stamp;
    EXPECT_TRUE(qav::ReadVerifyStamp(intact, stamp)) << "the build writes the stamp";
    const std::string dir = tmp_.file("index");
    fs::copy(intact, dir, fs::copy_options::recursive);
    ASSERT_TRUE(StartUntilSettled(dir));
    const std::vector<std::string> expected = Answers(kQueries);
    qav::Manifest listed;
    ASSERT_TRUE(qav::ReadManifest(dir + "/" + qav::kManifestName, listed));
    ASSERT_TRUE(qav::ReadVerifyStamp(dir, stamp));
    EXPECT_EQ(listed.size(), stamp.size()) << "a settled stamp holds every listed file";

    const std::string data = dir + "/Data_0.dat";
    const std::string stampPath = dir + "/" + qav::kVerifyStampName;
    auto flipBytes = [](const std::string& path) {
        std::string bytes = ReadFile(path);
        for (size_t k = 1; k <= 16 && !bytes.empty(); ++k) bytes[bytes.size() * k / 17] ^= 0x10;
        qztest::WriteFile(path, bytes);
    };
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool refused;
    };
    const Change changes[] = {
        {"data bytes flipped, their size and time set back",
         [&] {
             const auto time = fs::last_write_time(data);
             flipBytes(data);
             fs::last_write_time(data, time);
         },
         true},
        {"data time set again", [&] { fs::last_write_time(data, fs::last_write_time(data)); }, false},
        {"data replaced by a copy with its time",
         [&] {
             fs::copy_file(data, data + ".copy", fs::copy_options::overwrite_existing);
             fs::last_write_time(data + ".copy", fs::last_write_time(data));
             fs::rename(data + ".copy", data);
         },
         false},
        {"stamp bytes flipped", [&] { flipBytes(stampPath); }, false},
        {"stamp cut", [&] { fs::resize_file(stampPath, fs::file_size(stampPath) - 1); }, false},
        {"stamp of another copy of the index",
         [&] { fs::copy_file(intact + "/" + qav::kVerifyStampName, stampPath, fs::copy_options::overwrite_existing); },
         false},
    };
    for (const Change& change : changes) {
        change.apply();
        const qav::FileIdentity before = StampIdentity(dir);
        std::string log;
        EXPECT_EQ(!change.refused, StartOn(dir, &log)) << change.name << "\n" << log;
        if (change.refused) {
            EXPECT_NE(std::string::npos, log.find("Error: index file " + data + " is damaged")) << log;
            fs::copy_file(intact + "/Data_0.dat", data, fs::copy_options::overwrite_existing);
        } else {
            EXPECT_EQ(expected, Answers(kQueries)) << change.name;
            EXPECT_NE(before, StampIdentity(dir)) << change.name << ": the files were not read";
        }
        ASSERT_TRUE(StartUntilSettled(dir)) << change.name;
    }

    // A stamp that cannot be written: every start reads the files and serves.
    fs::remove(stampPath);
    fs::create_directory(stampPath);
    for (int start = 0; start < 2; ++start) {
        std::string log;
        ASSERT_TRUE(StartOn(dir, &log));
        EXPECT_NE(std::string::npos, log.find("Warning: cannot write " + stampPath)) << log;
        EXPECT_EQ(expected, Answers(kQueries));
    }
}

// The files "Checksums.txt" lists in dir, listed anew with their sizes and
// digests as they are now (and stamped): what a build that wrote them would
// have listed.
void ListAnew(const std::string& dir) {
    qav::Manifest listed;
    ASSERT_TRUE(qav::ReadManifest(dir + "/" + qav::kManifestName, listed));
    std::vector<std::string> files;
    for (const auto& [name, entry] : listed) {
        files.push_back(name);
        // The list vouches only for files whose last change lies before the
        // file clock's latest tick; a file changed in the tick it is listed
        // in would be read whole at the next start.
        qav::FileIdentity identity;
        ASSERT_TRUE(qav::IdentityOfPath(dir + "/" + name, identity)) << name;
        while (!qav::ChangesShowAfter(identity, qav::FileClockNow()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(qav::WriteManifest(dir, files));
}

// A start finds units through the lookup file the build wrote beside the
// unit index, and the word list's entries through the places file beside the
// word list; one that is missing, damaged or made from another index's file
// is left unused, with a warning, and the answers stay the same.
TEST_F(IndexIntegrity, SideFilesAreUsedOnlyWhenTheyFitTheFileTheyServe) {
    const std::string intact = tmp_.file("intact");
    ASSERT_EQ(1, Build(Config(), List({"tang.txt", "tree_square.txt"}), intact));
    const std::string other = tmp_.file("other");
    ASSERT_EQ(1, Build(Config(), List({"song.txt"}), other));
    ASSERT_TRUE(StartOn(intact));
    ASSERT_TRUE(qav::g_pCQAVEngine->m_unitTable.from_lookup());
    ASSERT_TRUE(qav::g_pCQAVEngine->m_pWordList->PlacesFromFile());
    const std::vector<std::string> expected = Answers(kQueries);

    const std::string dir = tmp_.file("index");
    struct SideFile {
        std::string name;
        std::string madeFromAnother;  // the warning for another index's file
        std::function<bool()> used;
    };
    const std::string lookup = qav::UnitLookupPath("Unit.dat");
    const std::string places = qav::WordPlacesPath("WordList.dat");
    const SideFile sides[] = {
        {lookup, "Warning: unit lookup file " + dir + "/" + lookup + " was made from another unit index",
         [] { return qav::g_pCQAVEngine->m_unitTable.from_lookup(); }},
        {places, "Warning: word places file " + dir + "/" + places + " was made from another word list",
         [] { return qav::g_pCQAVEngine->m_pWordList->PlacesFromFile(); }},
    };
    for (const SideFile& side : sides) {
        const std::string path = dir + "/" + side.name;
        struct Case {
            const char* name;
            std::function<void()> apply;
            std::string warning;
        };
        const Case cases[] = {
            {"deleted", [&] { fs::remove(path); }, "Warning: index file " + path + " is missing; it is left unused"},
            {"bits flipped",
             [&] {
                 std::string bytes = ReadFile(path);
                 bytes[bytes.size() / 2] ^= 0x10;
                 qztest::WriteFile(path, bytes);
             },
             "Warning: index file " + path + " is damaged (its checksum differs from the build's); it is left unused"},
            {"another index's, listed",
             [&] {
                 fs::copy_file(other + "/" + side.name, path, fs::copy_options::overwrite_existing);
                 ListAnew(dir);
             },
             side.madeFromAnother},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(side.name + ": " + c.name);
            fs::remove_all(dir);
            fs::copy(intact, dir, fs::copy_options::recursive);
            c.apply();
            std::string log;
            ASSERT_TRUE(StartOn(dir, &log)) << log;
            EXPECT_NE(std::string::npos, log.find(c.warning)) << log;
            EXPECT_FALSE(side.used());
            EXPECT_EQ(expected, Answers(kQueries));
        }
    }
}

// The build marks that it sorted every unit's records by its configuration's
// context words. A start on the mark, found as listed, with the same
// SortCompWordLen leaves the sampled scan out of searches that bisection
// finds nothing in, with the same answers; one without it, with it changed
// or with another SortCompWordLen keeps the scan, and starts all the same.
TEST_F(IndexIntegrity, TheRecordOrderMarkIsTrustedOnlyAsBuilt) {
    const std::string intact = tmp_.file("intact");
    ASSERT_EQ(1, Build(Config(), List({"tang.txt", "tree_square.txt"}), intact));
    ASSERT_EQ(10, qav::ReadRecordOrderMark(intact)) << "the build's window";
    ASSERT_TRUE(StartOn(intact));
    EXPECT_TRUE(qav::g_pCQAVEngine->m_recordsInQueryOrder);
    // Words, contexts and patterns found nowhere, in units large and small.
    const std::vector<std::string> queries = {"明月 => count",     "明月光 => count", "月明 => count",
                                              "<n> 月 => count", "人 <v> 处 => count", "白云 => ctx 5 0 20 src"};
    const std::vector<std::string> marked = Answers(queries);
    qav::g_pCQAVEngine->m_recordsInQueryOrder = false;
    EXPECT_EQ(marked, Answers(queries)) << "the same answers with the scan";

    const std::string mark = std::string("/") + qav::kRecordOrderMarkName;
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> apply;
    };
    const Case cases[] = {
        {"removed", [&mark](const std::string& dir) { fs::remove(dir + mark); }},
        {"changed",
         [&mark](const std::string& dir) { qztest::WriteFile(dir + mark, "records sorted by context words: 12\n"); }},
        {"another window at the start",
         [](const std::string& dir) {
             qztest::WriteFile(dir + "/config.txt", qztest::PipelineConfig(",\"SortCompWordLen\":12"));
         }},
    };
    for (const Case& c : cases) {
        const std::string dir = tmp_.file("index");
        fs::remove_all(dir);
        fs::copy(intact, dir, fs::copy_options::recursive);
        c.apply(dir);
        std::string log;
        ASSERT_TRUE(StartOn(dir, &log)) << c.name << "\n" << log;
        EXPECT_EQ(std::string::npos, log.find("Error")) << c.name << "\n" << log;
        EXPECT_FALSE(qav::g_pCQAVEngine->m_recordsInQueryOrder) << c.name;
        if (std::string(c.name) != "another window at the start") {
            EXPECT_EQ(marked, Answers(queries)) << c.name;
        }
    }
}

// Whether every unit's records lie inside its offset file is checked at a
// start that reads the files whole; a start the stamp vouches for checks a
// unit when a search first asks for it, and reads no records outside.
TEST_F(IndexIntegrity, UnitsOutsideTheOffsetFilesAreCheckedWhenFilesAreReadWhole) {
    const std::string dir = tmp_.file("index");
    ASSERT_EQ(1, Build(Config(), List({"tang.txt"}), dir));
    const std::string offsets = dir + "/Offset_0.dat";
    fs::resize_file(offsets, fs::file_size(offsets) / 2);
    // As a build whose unit index and offset files disagree would list them.
    ListAnew(dir);
    std::string log;
    ASSERT_TRUE(StartOn(dir, &log)) << log;
    EXPECT_EQ(std::string::npos, log.find("Error")) << log;
    const qav::UnitTable& units = qav::g_pCQAVEngine->m_unitTable;
    const std::vector<int64_t> sizes{static_cast<int64_t>(fs::file_size(offsets))};
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < units.unit_count(); ++i) {
        const qav::CHashNode* node = units.Unit(i);
        if (!node->children().empty()) continue;  // no records of its own
        const qav::UnitIndexEntry made{{}, node->offset, static_cast<int32_t>(node->count), node->type, node->file_no};
        EXPECT_TRUE(qav::UnitRecordsInside(made, sizes)) << node->name();
    }
    const std::string made = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, made.find("Error: the records of unit ")) << made;

    fs::remove(dir + "/" + qav::kVerifyStampName);
    EXPECT_FALSE(StartOn(dir, &log));
    EXPECT_NE(std::string::npos, log.find("Error: the records of unit ")) << log;
}

// A build killed at the start of each of its stages, the last one being the
// swap into place: the old index answers as before, and nothing the killed
// build left starts.
TEST_F(IndexIntegrity, AKilledBuildLeavesTheOldIndexServing) {
    const std::string index = tmp_.file("index");
    const std::string config = Config();
    ASSERT_EQ(1, Build(config, List({"song.txt"}), index));
    ASSERT_TRUE(StartOn(index));
    const std::vector<std::string> before = Answers(kQueries);
    QAV_Exit();
    const std::string newList = List({"tree_round.txt"});

    for (const char* stage : {"Preparing Files", "Read Files", "Org Info Init", "Count Unit Word", "Merge Hash",
                              "Hash to WordList", "Prune WordList", "Write Init Offset", "Create Offset",
                              "Sort Offset", "Write Idx Info", "Merge CorpusID Files",
                              "Idx Sent Info + Write Org Info (parallel)", "Write Checksums",
                              "Put Index In Place"}) {
        ASSERT_TRUE(BuildKilledAt(stage, config, newList, index)) << stage << ": the build was not stopped there";

        EXPECT_FALSE(StartOn(index + ".building")) << stage;
        ASSERT_TRUE(StartOn(index)) << stage;
        EXPECT_EQ(before, Answers(kQueries)) << stage;
    }

    // The next build clears what the killed one left and replaces the index.
    QAV_Exit();
    ASSERT_EQ(1, Build(config, newList, index));
    EXPECT_FALSE(fs::exists(index + ".building"));
    ASSERT_TRUE(StartOn(index));
    EXPECT_NE(before, Answers(kQueries));
}

// A build killed at each step of putting its index in place: the user's
// files are in the index folder all the while (beside the old index or the
// new one, whichever it holds, and it serves), and the next build keeps
// them. A kill after the exchange once left them in the old index's folder,
// which the next build removed.
TEST_F(IndexIntegrity, AKilledExchangeKeepsTheUserFiles) {
    const std::string index = tmp_.file("index");
    const std::string config = Config();
    const std::string oldList = List({"song.txt"});
    ASSERT_EQ(1, Build(config, oldList, index));
    const std::string catTable = "#NUM\n" + Gbk("一") + "\n";
    WriteAt(tmp_, "index/CatTable.txt", catTable);
    WriteAt(tmp_, "index/notes/mine.txt", "kept");
    const auto userFiles = [&index] {
        return ReadFile(index + "/CatTable.txt") + "|" + ReadFile(index + "/notes/mine.txt");
    };
    const std::string kept = userFiles();
    const std::string newList = List({"tree_round.txt"});

    for (const char* step : {qav::kShareUserEntriesStep, qav::kExchangeStep, qav::kMoveLateEntriesStep,
                             qav::kRemoveOldIndexStep}) {
        ASSERT_TRUE(BuildKilledAt(step, config, newList, index)) << step << ": the build was not stopped there";
        EXPECT_EQ(kept, userFiles()) << step;
        EXPECT_TRUE(StartOn(index)) << step;
        QAV_Exit();

        ASSERT_EQ(1, Build(config, oldList, index)) << step;
        EXPECT_EQ(kept, userFiles()) << step;
        EXPECT_FALSE(fs::exists(index + ".building")) << step;
    }
}

// Where the folders cannot be exchanged in one rename, the old index is
// moved aside first: a build killed then leaves no index in place, and the
// next build puts the old one back, with the user's files, before it
// begins.
TEST_F(IndexIntegrity, AnIndexLeftAsideByAKilledBuildIsPutBack) {
    const std::string index = tmp_.file("index");
    const std::string config = Config();
    ASSERT_EQ(1, Build(config, List({"song.txt"}), index));
    WriteAt(tmp_, "index/CatTable.txt", "#NUM\n" + Gbk("一") + "\n");
    const std::string catTable = ReadFile(index + "/CatTable.txt");
    const std::string aside = index + ".building.old";
    fs::rename(index, aside);
    // The new index, put in place no more.
    fs::create_directories(index + ".building");

    const std::string failing = WriteAt(tmp_, "failing.json", qztest::PipelineConfig(",\"ThreadNum_Count\":0"));
    ASSERT_EQ(0, Build(failing, List({"tang.txt"}), index));
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(catTable, ReadFile(index + "/CatTable.txt"));
    ASSERT_TRUE(StartOn(index));
    const std::vector<std::string> before = Answers(kQueries);

    // Killed once the new index was in place: the old one left aside goes.
    fs::copy(index, aside, fs::copy_options::recursive);
    ASSERT_EQ(0, Build(failing, List({"tang.txt"}), index));
    EXPECT_FALSE(fs::exists(aside));
    ASSERT_TRUE(StartOn(index));
    EXPECT_EQ(before, Answers(kQueries));
}

// A failed rebuild leaves the old index whole, and a rebuild keeps the files
// of the folder that are not the index's own (the user's category table,
// earlier build logs).
TEST_F(IndexIntegrity, RebuildsKeepTheOldIndexUntilTheyHaveFinished) {
    const std::string index = tmp_.file("index");
    const std::string config = Config();
    ASSERT_EQ(1, Build(config, List({"song.txt"}), index));
    WriteAt(tmp_, "index/CatTable.txt", "#NUM\n" + Gbk("一") + "\n");
    // What a start killed while writing its verification stamp leaves.
    const std::string stampLeftover = WriteAt(tmp_, std::string("index/") + qav::kVerifyStampName + ".x1Y2z3", "");
    const auto before = qztest::IndexFiles(index);
    const auto firstLogs = qztest::BuildLogs(index);

    const std::string failing = WriteAt(tmp_, "failing.json", qztest::PipelineConfig(",\"ThreadNum_Count\":0"));
    ASSERT_EQ(0, Build(failing, List({"tang.txt"}), index));
    EXPECT_EQ(before, qztest::IndexFiles(index));
    EXPECT_FALSE(fs::exists(index + ".building"));

    ASSERT_EQ(1, Build(config, List({"tang.txt"}), index));
    EXPECT_EQ(before.at("CatTable.txt"), ReadFile(index + "/CatTable.txt"));
    EXPECT_FALSE(fs::exists(stampLeftover)) << "an old index's leftover is not carried into the new one";
    for (const std::string& log : firstLogs) EXPECT_TRUE(fs::exists(log)) << log;
    EXPECT_FALSE(fs::exists(index + ".building"));
}

// An engine running on the folder while another process rebuilds it keeps
// answering as the index it started on, also for records it first reads
// after the swap and from a thread that starts after it.
TEST_F(IndexIntegrity, ARunningEngineKeepsItsIndexThroughARebuild) {
    const std::string index = tmp_.file("index");
    const std::string config = Config();
    const std::string oldList = List({"tang.txt"});
    ASSERT_EQ(1, Build(config, oldList, index));
    const std::vector<std::string> queries = {"人 => count", "明月 => count", "<n> {author=[杜甫]} => count",
                                              "春风 => ctx 5 0 20 src", "山 => count", "白云 => count"};
    const std::string reference = tmp_.file("reference");
    fs::copy(index, reference, fs::copy_options::recursive);
    ASSERT_TRUE(StartOn(reference));
    const std::vector<std::string> expected = Answers(queries);

    ASSERT_TRUE(StartOn(index));
    EXPECT_EQ(expected[0], Answer(queries[0]));
    const std::string newList = List({"song.txt"});
    fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        _exit(IdxMainAllInOne(config.c_str(), newList.c_str(), index.c_str()) == 1 ? 0 : 1);
    }
    // Queries while the other process builds, and after it has swapped.
    int rounds = 0;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        EXPECT_EQ(expected[0], Answer(queries[0]));
        ++rounds;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> after;
    std::thread([&] { after = Answers(queries); }).join();
    EXPECT_EQ(expected, after) << rounds << " queries ran during the build";

    // Started again, the engine serves the new index.
    ASSERT_TRUE(StartOn(index));
    EXPECT_NE(expected, Answers(queries));
}

// Corpus input the build cannot take whole is named in the log, and the log
// ends with what the corpus gave.
TEST_F(IndexIntegrity, CorpusInputIsCheckedAndSummed) {
    const std::string config = Config();
    const std::string utf8 = WriteAt(tmp_, "utf8.txt", "我/r 爱/v\n人/n\n");
    const std::string longLine =
        WriteAt(tmp_, "long.txt", Gbk("我/r 爱/v\n") + std::string(217 * 1024, 'x') + "\n" + Gbk("人/n\n"));
    const std::string folder = tmp_.file("folder");
    fs::create_directories(folder);
    struct Case {
        std::vector<std::string> files;
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        {{longLine},
         1,
         {"Warning: " + longLine + " line 2 dropped: longer than 102400 bytes\n",
          "Corpus summary: 1 of 1 listed file(s) read, 3 line(s), 1 dropped (1 too long, 0 with a zero byte)\n"}},
        {{longLine, utf8},
         0,
         {"Error: " + utf8 + " line 1 is not GBK text (byte 3), it reads as UTF-8; convert the file to GBK\n",
          "Corpus summary: 1 of 2 listed file(s) read, 4 line(s), 1 dropped (1 too long, 0 with a zero byte)\n"}},
        {{folder, longLine},
         0,
         {"Error: " + folder + " is a directory, not a corpus file\n",
          "Corpus summary: 0 of 2 listed file(s) read, 0 line(s), 0 dropped (0 too long, 0 with a zero byte)\n"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string dir = tmp_.file("index" + std::to_string(run++));
        std::string output;
        EXPECT_EQ(c.result, qztest::BuildIndex(config, WriteCorpusList(tmp_, c.files), dir, &output));
        qztest::CloseOpenBuildLog();
        const auto logs = qztest::BuildLogs(dir);
        ASSERT_EQ(1u, logs.size());
        const std::string log = ReadFile(logs[0]);
        for (const std::string& message : c.messages) {
            EXPECT_NE(std::string::npos, output.find(message)) << output;
            EXPECT_NE(std::string::npos, log.find(message)) << log;
        }
        EXPECT_EQ(c.result == 1, StartOn(dir));
    }
}

}  // namespace
