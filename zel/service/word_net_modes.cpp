#include "zel/service/word_net_modes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zel/compiler/compiler_messages.h"
#include "zel/compiler/compiler_text.h"
#include "zel/compiler/net_encoder.h"
#include "zel/compiler/word_net.h"
#include "zel/compiler/work_folder.h"
#include "zel/service/command_line.h"

namespace zel {

int WordNetIdxMode(int argc, char** argv) {
    const bool keep = std::strcmp(argv[1], "-idxnetlog") == 0;
    if (keep) g_bIsLogOn = true;
    if (argc != 5) {
        PrintUsage(argv[0]);
        return -1;
    }
    std::string text;
    if (!ReadTextFile(argv[2], text)) CompilerError("Error open %s\n", argv[2]);
    if (text.empty() || !CheckGbkFile(argv[2], text)) {
        if (g_showMsg) std::printf("Fail!\n");
        return -1;
    }
    bool ok = false;
    if (keep) {
        // With the log on, the word-network file stays beside its source.
        const std::string netPath = std::string(argv[2]) + "_";
        ok = Reg2Net(argv[2], netPath, argv[4]) && compiled_net::RuleIdx(netPath, argv[3], "");
    } else {
        // Otherwise the rule text is compiled from a copy in a private folder
        // beside the output, where every intermediate file goes and goes away.
        WorkFolder work(argv[3]);
        const std::string source = work.File(FileNameOf(argv[2]));
        const std::string netPath = work.File("tmp_");
        ok = work.made() && WriteTextFile(source, text) && Reg2Net(source, netPath, argv[4]) &&
             compiled_net::RuleIdx(netPath, argv[3], "", "tmp_");
    }
    if (g_showMsg) std::printf(ok ? "Done!\n" : "Fail!\n");
    return ok ? 0 : -1;
}

}  // namespace zel
