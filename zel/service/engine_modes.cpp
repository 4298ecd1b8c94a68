#include "zel/service/engine_modes.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "zel/lattice/error_msg.h"
#include "zel/rules/format/run_switches.h"
#include "zel/rules/tables/table_functions.h"
#include "zel/service/command_line.h"
#include "zel/service/server_start.h"

namespace zel {

int DumpMode(int argc, char** argv) {
    if (argc != 4) return WrongArgumentCount(argv);
    if (!InitServerOrSay(argv[2])) return -1;
    // Without a table cluster there is nothing to write, as before; a dump
    // that cannot be written is a failure the caller must hear of.
    const bool written = !g_pTableCluster || TableClusterDump2File(argv[3]);
    if (!written) {
        const int why = errno;
        const std::string folder = g_szNetPath + "/table";
        const std::string message = "Error: cannot write the table dump " + folder + "/" + argv[3] +
                                    (why == ENOENT ? " (the folder " + folder + " must exist)\n"
                                                   : std::string(": ") + std::strerror(why) + "\n");
        _ErrorMsg("%s", message.c_str());
    }
    ExitServer();
    return written ? 0 : -1;
}

}  // namespace zel
