// Fuzz targets over the files a start reads: rule-base lists through the
// compiler and then loaded and run, damaged compiled rule files, and
// configuration files.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_driver.h"
#include "fuzz_engine.h"
#include "include/zellib.h"
#include "support/test_support.h"
#include "zel/compiler/compiler_limits.h"
#include "zel/rules/net/rule_base.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zelfuzz {

namespace {

std::string ReadWorkFile(const std::string& name) { return qztest::ReadFile(WorkFolder() + "/" + name); }

// Starts from the configuration text, runs the networks over a sentence and
// shuts down again.
void StartRunStop(const std::string& config) {
    zel::ExitServer();
    zel::g_psFSAPath.clear();
    zel::g_psTablePath.clear();
    const std::string path = WriteWorkFile("run.cfg", config);
    ZEL_DataInit(path.c_str(), nullptr);
    void* h = ZEL_LatticeInit();
    ZEL_SetText(h, "{\"Units\":[\"删除\",\"文件\",\"红\",\"苹果\"],\"POS\":[\"v\",\"n\",\"a\",\"n\"]}");
    for (const char* name : {"MAIN", "NP", "VOB", "FRUIT", "A", "B"}) ZEL_RunFSA(h, name, "Lang=Lua", nullptr, 0);
    ZEL_Term(h);
    zel::ExitServer();
}

// The input is a rule-base list (GBK); what compiles is loaded and run. A
// list whose networks partly fail fails the compile, but the others are
// written: they are loaded too. Networks are held to a tenth of the states
// a build may reach: one at the full bound takes some 4 s in a sanitizer
// build with coverage, and the refusal is the same.
void CompileTarget(const uint8_t* data, size_t size) {
    static const bool bounded = [] {
        zel::NetworkLimits limits = zel::CurrentNetworkLimits();
        limits.states /= 10;
        zel::SetNetworkLimits(limits);
        return true;
    }();
    (void)bounded;
    const std::string list = WriteWorkFile("c.txt", std::string(reinterpret_cast<const char*>(data), size));
    const std::string index = WorkFolder() + "/compiled/cfsa.idx";
    std::remove(index.c_str());
    RuleIdx2(list.c_str(), (WorkFolder() + "/compiled").c_str());
    if (qztest::ReadFile(index).empty()) return;
    StartRunStop("FSA:{\"Path\":\"" + WorkFolder() + "/compiled\",\"Data\":[\"c\"]}\n");
}

// The first byte picks the damaged file (index or data); the rest is its
// content, the other file being the sound one.
void CompiledTarget(const uint8_t* data, size_t size) {
    if (size == 0) return;
    Engine();
    const std::string folder = WorkFolder() + "/damaged";
    static const bool made = [&] {
        qztest::WriteFile(WorkFolder() + "/damaged.keep", "");
        return std::system(("mkdir -p " + folder).c_str()) == 0;
    }();
    if (!made) return;
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool index = data[0] % 2 == 0;
    qztest::WriteFile(folder + "/dfsa.idx", index ? content : ReadWorkFile("fuzzfsa.idx"));
    qztest::WriteFile(folder + "/dfsa.dat", index ? ReadWorkFile("fuzzfsa.dat") : content);
    StartRunStop("FSA:{\"Path\":\"" + folder + "\",\"Data\":[\"d\"]}\n");
}

std::vector<std::string> CompiledSeeds() {
    Engine();
    return {std::string(1, '\0') + ReadWorkFile("fuzzfsa.idx"), std::string(1, '\1') + ReadWorkFile("fuzzfsa.dat")};
}

// The list of the runs, and hostile lists: sub-rules that double at each of
// 20 levels (once 2 GB and 16 s), brackets nested 5,000 deep, an action that
// runs its own network twice (once minutes, branching until Lua's C stack
// gave out).
std::vector<std::string> ListSeeds() {
    Engine();
    std::string doubling = "FSA DEEP\nsub S20\n(\n[ 红 大 ]\n)\n";
    for (int i = 19; i >= 0; --i)
        doubling += "sub S" + std::to_string(i) + "\n(\n[ S" + std::to_string(i + 1) + " S" + std::to_string(i + 1) + " ]\n)\n";
    doubling += "S0 Entry: 苹果\n{\n  WebPrint(GetText())\n}\n";
    const std::string nested =
        "FSA DEEP\n" + std::string(5000, '(') + " 红 " + std::string(5000, ')') + "\n{\n  WebPrint(GetText())\n}\n";
    const std::string recursive =
        "FuncLib fuzz\n    function Word(k) RunFSA(\"NP\")\n  return GetWord(GetUnit(k)) end\n"
        "FSA NP\nPOS=a Entry: [POS=n]\n{\n  AddGridKV(\"NP\", Word(0) .. \"+\" .. Word(-1))\n}\n"
        "FSA MAIN\n{\n  RunFSA(\"NP\")\n  WebPrint(GetText())\n}\n";
    return {ReadWorkFile("fuzz.txt"), qztest::Gbk(doubling), qztest::Gbk(nested), recursive};
}

// Configurations over the run's rule base, and hostile ones: hash sizes
// that once ended the process.
std::vector<std::string> ConfigSeeds() {
    Engine();
    const std::string fsa = "FSA:{\"Path\":\"" + WorkFolder() + "\",\"Data\":[\"fuzz\"]";
    std::vector<std::string> seeds{
        fsa + "}\n", "{\"Type\":\"FSA\",\"Path\":\"" + WorkFolder() + "\"}\nLog:{\"Path\":\"" + WorkFolder() +
                         "\",\"Data\":\"log.txt\"}\nService:{\"Name\":\"echo\",\"Path\":\"127.0.0.1:9/echo\"}\n"};
    for (const char* size : {"1000000000", "2147483647", "1e300"}) seeds.push_back(fsa + ",\"HashSize\":" + size + "}\n");
    return seeds;
}

// The input is a configuration file.
void ConfigTarget(const uint8_t* data, size_t size) {
    Engine();
    StartRunStop(std::string(reinterpret_cast<const char*>(data), size));
}

Register compile{{"compile", CompileTarget,
                  {"FSA ", "@", "sub ", "(", ")", "[", "]", "{\n", "\n}\n", "Entry:", ":$a", "$a", "?", "+", "*", "^",
                   "~2", "POS=n", "#param Dist=", "#entry ", "#include ", "FuncLib ", "==NP", "\\\\", "--", "\n"},
                  {}, ListSeeds, {"grammar/grammar.txt"}}};
Register compiled{{"compiled", CompiledTarget, {"\xff\xff\xff\x7f", "\0\0\0\0", "\1\0\0\0"}, {}, CompiledSeeds}};
Register config{{"config", ConfigTarget,
                 {"FSA:", "Table:", "LM:", "Log:", "Service:", "{\"Path\":\"", "\"Data\":[", "\"HashSize\":",
                  "1000000000", "\"Name\":", "\"}", "]", "\n"},
                 {}, ConfigSeeds, {"grammar/zel.cfg"}}};

}  // namespace

}  // namespace zelfuzz
