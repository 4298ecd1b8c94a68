// Fuzz targets of the full-text store: input files through the builder, and
// damaged index files through the engine's start. Whatever builds or starts
// answers a ranked page, which must stay valid JSON once converted to UTF-8.
#include <cjson/cJSON.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/text/encoding.h"
#include "fuzz_driver.h"
#include "include/qavlib.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/search/bm_search.h"
#include "support/test_support.h"

namespace zelfuzz {

namespace {

namespace fs = std::filesystem;

const std::string& Config() {
    static const std::string config =
        "{\"FileInfo\":{\"Data\":\"Data\",\"Unit\":\"Unit\",\"WordList\":\"WordList\",\"OrgDat\":\"Org.dat\"},"
        "\"SizeInfo\":{\"ThreadNum_Count\":2,\"HashSize_WordList\":1024,\"RetBuffSize\":64,"
        "\"MaxAtomSearchRetSize\":64},\"Field\":[\"title\",\"abstract\"],\"DocInfo\":[\"id\",\"year\"],"
        "\"DocID_Name\":\"id\",\"DelNumber\":\"Yes\"}";
    return config;
}

// Standard output goes nowhere while it lives: the library's lines would
// drown the driver's.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

const std::string kSoundInput = qztest::Gbk(
    "#Global id=A1;year=2020\n#Group name=title\nItem:全文/n 检索/v\n#Group name=abstract\nItem:人 的 书/n\nTable\n"
    "#Global id=B2;year=2021\n#Group name=title\nItem:人/n \"quoted\" back\\slash\nTable\n");

// Builds an index of the files into dir; whether it was built. The build's
// lines are kept off the output.
bool Build(const std::vector<std::string>& inputs, const std::string& dir) {
    const std::string folder = WorkFolder();
    qztest::WriteFile(folder + "/config.txt", Config());
    std::string list;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string path = folder + "/input_" + std::to_string(i) + ".txt";
        qztest::WriteFile(path, inputs[i]);
        list += path + "\n";
    }
    qztest::WriteFile(folder + "/files.list", list);
    const QuietStdout quiet;
    return IdxBM((folder + "/config.txt").c_str(), (folder + "/files.list").c_str(), dir.c_str()) == 1;
}

// An answer that does not parse as JSON once converted to UTF-8 ends the run.
void CheckAnswer(std::string* answer) {
    std::string utf8(answer->size() * 3 + 1, '\0');
    utf8.resize(static_cast<size_t>(gbk_to_utf8(answer->c_str(), utf8.data(), static_cast<int>(utf8.size()))));
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(utf8.c_str()), cJSON_Delete);
    if (!json) {
        std::fprintf(stderr, "a full-text answer is not JSON: %s\n", utf8.c_str());
        std::abort();
    }
    answer->clear();
}

// Starts the engine on dir and answers ranked pages of words of the sound
// documents.
void StartAndAnswer(const std::string& dir) {
    const QuietStdout quiet;
    qav::CBMEngine engine;
    qav::g_nEngineType = qav::kEngineFullText;
    if (!engine.BMEngineInit("config.txt", dir)) return;
    qav::g_pBMEngine = &engine;
    qav::CBMSearch search;
    if (search.BMSearchInit()) {
        for (const std::string& text : {qztest::Gbk("人 检索"), std::string("back quoted")}) {
            const qav::CBMRet* ranked = search.BM25(text, -1, 0);
            if (!ranked) continue;
            search.GetOrgBuffJSON(ranked->handle(), 10, 0, "");
            CheckAnswer(&search.m_WebOut);
            search.GetOrgBuff(ranked->handle(), 10, 0, "");
            CheckAnswer(&search.m_WebOut);
            search.GetIDBuffJSON(ranked->handle(), 10, 0);
            CheckAnswer(&search.m_WebOut);
            for (int number = 1; number <= 3; ++number) search.Slot(number).Clear();
        }
        search.BMSearchExit();
    }
    qav::g_pBMEngine = nullptr;
    engine.BMEngineExit();
}

// The input is one input file of a build (with a sound second file).
void InputTarget(const uint8_t* data, size_t size) {
    const std::string dir = WorkFolder() + "/built";
    if (Build({std::string(reinterpret_cast<const char*>(data), size), kSoundInput}, dir)) StartAndAnswer(dir);
}

// A sound index, built once; its files in a fixed order.
const std::vector<std::string>& SoundFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> names;
        const std::string dir = WorkFolder() + "/sound";
        if (!Build({kSoundInput, kSoundInput}, dir)) return names;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }();
    return files;
}

// The first byte picks the file of a sound index to replace by the rest of
// the input, and whether the checksum list stays (odd) or goes, so that the
// readers meet the damage themselves.
void StartTarget(const uint8_t* data, size_t size) {
    const std::vector<std::string>& files = SoundFiles();
    if (size == 0 || files.empty()) return;
    const std::string sound = WorkFolder() + "/sound";
    const std::string dir = WorkFolder() + "/damaged";
    std::error_code error;
    fs::remove_all(dir, error);
    fs::copy(sound, dir, fs::copy_options::recursive, error);
    const std::string& file = files[(data[0] / 2) % files.size()];
    qztest::WriteFile(dir + "/" + file, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (data[0] % 2 == 0) fs::remove(dir + "/Checksums.txt", error);
    StartAndAnswer(dir);
}

// Each file of the sound index as it is, with and without the list.
std::vector<std::string> StartSeeds() {
    std::vector<std::string> seeds;
    const std::vector<std::string>& files = SoundFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string bytes = qztest::ReadFile(WorkFolder() + "/sound/" + files[i]);
        for (int keep = 0; keep < 2; ++keep) seeds.push_back(std::string(1, static_cast<char>(2 * i + keep)) + bytes);
    }
    return seeds;
}

Register input{{"fulltext_input", InputTarget,
                {"#Global ", "#Group name=", "title", "abstract", "Item:", "Table", "id=", ";year=", "/n ", "<#>",
                 "<p>", "</p>", "</#>", "\x81", "\x5c", "\n"},
                {kSoundInput, "#Global id=X\n#Group name=title\nItem:x/n \x81\nTable\n",
                 "<#>id=X001;part=1\n<p>title\ntext\n</p>\n</#>\n", "#Global id=U\n#Group name=title\nItem:人\nTable\n"}}};
Register start{{"fulltext_start", StartTarget, {"\xff\xff\xff\x7f", "\0\0\0\0", "\1\0\0\0", " 0\n"}, {}, StartSeeds}};

}  // namespace

}  // namespace zelfuzz
