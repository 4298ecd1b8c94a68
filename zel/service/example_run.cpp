#include "zel/service/example_run.h"

#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/platform/file_handle.h"
#include "common/platform/zq_files.h"
#include "common/text/encoding.h"
#include "common/text/gbk_path.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lua_runner.h"
#include "zel/service/child_process.h"
#include "zel/service/image_folder.h"
#include "zel/service/posted_code_bounds.h"
#include "zel/service/print_output.h"
#include "zel/service/run_lua.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zel {

namespace {

constexpr size_t kExampleBytes = 65536;
constexpr int kConvertedBytes = 65536;

// The member's text, matched without regard to case; false when absent or
// not a text.
bool Member(const nlohmann::json& example, const char* name, std::string& text) {
    for (auto it = example.begin(); it != example.end(); ++it) {
        if (strcasecmp(it.key().c_str(), name) == 0 && it->is_string()) {
            text = it->get<std::string>();
            return true;
        }
    }
    return false;
}

bool WriteGbk(const std::string& path, const std::string& utf8) {
    std::vector<char> gbk(kConvertedBytes, '\0');
    utf8_to_gbk(utf8.c_str(), gbk.data(), kConvertedBytes);
    gbk.back() = '\0';
    qz::FileHandle file = qz::OpenFile(path, "wb");
    if (!file) return false;
    std::fputs(gbk.data(), file.get());
    return qz::CloseFile(file);
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Says why the run stops, where the library's errors go; false.
bool Stop(const std::string& reason) {
    _ErrorMsg("Error: %s\n", reason.c_str());
    return false;
}

// The example's text, or why there is none.
bool ReadExample(const std::string& path, std::string& bytes) {
    if (qz::IsFolder(path)) return Stop("the example " + path + " is a folder, not an example file");
    qz::FileHandle file = qz::OpenFile(path, "rb");
    if (!file) return Stop("cannot open the example " + path);
    bytes.resize(kExampleBytes);
    bytes.resize(std::fread(bytes.data(), 1, kExampleBytes, file.get()));
    return true;
}

// Makes the folder unless it is there; false, said, when there is none.
bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0775) == 0 || qz::IsFolder(path) || Stop("cannot make the example's folder " + path);
}

// Copies "./config.txt" with its table and rule-network lines pointed at the
// data folder. Other lines are copied whole, a zero byte included, so that
// the start refuses the copy as it would the original.
void CopyLocalConfig(const std::string& target, const std::string& data) {
    std::ifstream in("./config.txt", std::ios::binary);
    if (!in) return;
    qz::FileHandle out = qz::OpenFile(target, "wb");
    if (!out) return;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\"Table\"") != std::string::npos)
            std::fprintf(out.get(), "{\"Type\":\"Table\",\"Path\":\"%s/\"}\n", data.c_str());
        else if (line.find("\"FSA\"") != std::string::npos)
            std::fprintf(out.get(), "{\"Type\":\"FSA\",\"Path\":\"%s/\"}\n", data.c_str());
        else
            std::fwrite(line.append("\n").data(), 1, line.size(), out.get());
    }
}

// The default configuration names the data folder's tables and rule networks
// and no remote services.
void WriteDefaultConfig(const std::string& target, const std::string& data) {
    qz::FileHandle out = qz::OpenFile(target, "wb");
    if (!out) return;
    std::fprintf(out.get(), "{\"Type\":\"Table\",\"Path\":\"%s/\"}\r\n", data.c_str());
    std::fprintf(out.get(), "{\"Type\":\"FSA\",\"Path\":\"%s/\"}\r\n", data.c_str());
}

// Keeps the log that a posted example's configuration names, and the code
// dumps of its failing actions, in its work folder: a "Log" entry's folder
// is taken as the work folder and its file name alone is kept.
void KeepLogInside(const std::string& work) {
    if (g_szLogFile.empty()) return;
    const std::string name = g_szLogFile.substr(g_szLogFile.rfind('/') + 1);
    g_szLogFile = name.empty() || name == "." || name == ".." ? std::string() : work + "/" + name;
    SetActionDumpFolder(work);
}

// Builds the source with the running program in the given mode; false when
// the deadline passed first.
bool Build(const char* mode, const std::string& source, const std::string& data, const ChildOptions& options) {
    const ChildEnd end = RunChild({kRunningProgram, mode, source, data}, options);
    if (end == ChildEnd::kNotStarted) std::printf("can not run %s %s\n", kRunningProgram, mode);
    return end != ChildEnd::kKilled;
}

}  // namespace

bool run_example(const char* exampleFile, const char* outputFile, const char* folder, int timeLimitMs) {
    const auto start = std::chrono::steady_clock::now();
    std::string work = folder ? folder : "./work";
    if (qz::GbkEndsWithPathSeparator(work)) work.pop_back();
    const std::string data = work + "/data", image = work + "/image";
    g_szImgPathName = image;

    const std::string examplePath = exampleFile ? exampleFile : "";
    std::string bytes;
    if (!ReadExample(examplePath, bytes)) return false;
    const nlohmann::json example = nlohmann::json::parse(bytes, nullptr, false);
    if (example.is_discarded() || !example.is_object())
        return Stop("the example " + examplePath + " is not a JSON object");

    for (const std::string& old : {data + "/examtable.idx", data + "/examtable.dat", work + "/config.txt",
                                   work + "/code.lua", work + "/exam.tab"})
        std::remove(old.c_str());
    // A run that stops early leaves no output of an earlier run; a path that
    // is no regular file (/dev/null, a pipe) is only written, never removed.
    if (outputFile && zq_isfile(outputFile)) std::remove(outputFile);
    for (const std::string& made : {work, data, image})
        if (!MakeFolder(made)) return false;

    std::string lua, tab, fsa, cfg;
    for (auto [name, text] : {std::pair{"lua", &lua}, {"tab", &tab}, {"fsa", &fsa}})
        if (!Member(example, name, *text))
            return Stop("the example " + examplePath + " has no \"" + name + "\" text");

    const std::string config = work + "/config.txt", code = work + "/code.lua", source = work + "/exam.tab";
    if (Member(example, "cfg", cfg) && !cfg.empty())
        WriteGbk(config, cfg);
    else if (Exists("./config.txt"))
        CopyLocalConfig(config, data);
    if (!Exists(config)) WriteDefaultConfig(config, data);

    if (!lua.empty()) WriteGbk(code, lua);
    ChildOptions builds;
    if (timeLimitMs > 0) builds.deadline = start + std::chrono::milliseconds(timeLimitMs);
    const bool built = (tab.empty() || !WriteGbk(source, tab) || Build("-table_s", source, data, builds)) &&
                       (fsa.empty() || !WriteGbk(source, fsa) || Build("-fsa_s", source, data, builds));
    // The code runs against the tables and rule networks just built.
    if (built) InitServer(config.c_str());
    if (timeLimitMs > 0) KeepLogInside(work);
    if (outputFile) {
        g_fpLuaOutfile = std::fopen(outputFile, "w");
        if (!g_fpLuaOutfile) return Stop("cannot write the example's output " + std::string(outputFile));
    }
    // Line by line, so that a run killed at its time limit keeps what it
    // printed before.
    if (g_fpLuaOutfile && timeLimitMs > 0) std::setvbuf(g_fpLuaOutfile, nullptr, _IOLBF, 0);
    bool ran = false;
    if (!built) {
        PrintAndCopy(std::string(kTimePassed) + "\n");
    } else if (timeLimitMs > 0) {
        g_bImagesOfFolderOnly = true;
        ran = RunBoundedLua(code.c_str(), *builds.deadline);
    } else {
        ran = RunLua(code.c_str());
    }
    if (!g_fpLuaOutfile) return ran;
    qz::FileHandle output(g_fpLuaOutfile);
    g_fpLuaOutfile = nullptr;
    // What the code printed is the run's answer: one lost on the way (a full
    // disk) fails the run as an output that cannot be opened does.
    if (!qz::CloseFile(output)) return Stop("cannot write the example's output " + std::string(outputFile));
    return ran;
}

}  // namespace zel
