/*
 * Holds the rule texts every target runs on and starts the grammar library from them once per
 * process. Engine compiles both lists into the work folder, writes a configuration naming that
 * folder with the action time limit, loads it and returns a lattice handle that every later call
 * reuses. Targets call Engine before anything that needs the loaded rules.
 */
#include "fuzz_engine.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz_driver.h"
#include "include/zellib.h"
#include "support/test_support.h"

namespace zelfuzz {

const char kRuleList[] =
    "FuncLib fuzz\n"
    "    function Word(k) return GetWord(GetUnit(k)) end\n"
    "FSA NP\n"
    "POS=a Entry: [POS=n]\n"
    "{\n"
    "  AddGridKV(\"NP\", Word(0) .. \"+\" .. Word(-1))\n"
    "}\n"
    "FSA VOB\n"
    "POS=v Entry: [POS=n]\n"
    "{\n"
    "  AddRelation(GetUnit(-1), GetUnit(0), \"VOB\")\n"
    "}\n"
    "FSA FRUIT\n"
    "#entry 苹果=[POS=n]\n"
    "sub ADJ\n"
    "(\n"
    "[ 红 大 ]\n"
    ")\n"
    "?ADJ:$a 苹果:$n\n"
    "{\n"
    "  AddRelation(GetUnit(\"$n\"), GetUnit(\"$a\"), \"ATT\")\n"
    "}\n"
    "FSA MAIN\n"
    "{\n"
    "  RunFSA(\"NP\")\n"
    "  RunFSA(\"VOB\")\n"
    "  RunFSA(\"FRUIT\")\n"
    "  WebPrint(GetText())\n"
    "}\n";

const char kLoopList[] =
    "FSA LOOP\n"
    "{\n"
    "  while true do end\n"
    "}\n";

std::string WriteWorkFile(const std::string& name, const std::string& bytes) {
    const std::string path = WorkFolder() + "/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned; trunc drops any earlier content under the same name.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

std::string AsText(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Example: the bytes "ab\0c" give "ab"; input without a zero byte is kept whole.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

void* Engine() {
    // The static initializer runs once, on the first call, and later calls return the same handle.
    static void* handle = [] {
        for (const auto& [name, rules] : {std::pair{"fuzz.txt", kRuleList}, std::pair{"loop.txt", kLoopList}}) {
            // The lists are written as GBK before compiling, and both compile into the same work
            // folder.
            const std::string list = WriteWorkFile(name, qztest::Gbk(rules));
            RuleIdx2(list.c_str(), WorkFolder().c_str());
        }
        const std::string config = WriteWorkFile(
            "zel.cfg", "FSA:{\"Path\":\"" + WorkFolder() + "\",\"ActionTimeLimitMs\":" + std::to_string(kActionTimeLimitMs) + "}\n");
        ZEL_DataInit(config.c_str(), nullptr);
        return ZEL_LatticeInit();
    }();
    return handle;
}

}  // namespace zelfuzz
