// Exported life cycle: start from a configuration file, reload, lattices.
#include <memory>
#include <string>

#include "common/platform/file_handle.h"
#include "include/zellib.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/service/live_lattices.h"
#include "zel/service/runtime_shims.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace {

// Whether two paths name one file or folder, however each is spelt
// ("cfgA.txt", "./cfgA.txt", a link to it).
bool SamePlace(const std::string& a, const char* b) { return a == b || qz::SameFile(a, b); }

}  // namespace

extern "C" {

int ZEL_DataInit(const char* configPath, const char* dataFolder) {
    const bool configGiven = configPath && *configPath;
    const bool folderGiven = dataFolder && *dataFolder;
    // A second start would leave the first one's rules running under the
    // second one's folders: only ZEL_ReLoad or ZEL_Term ends a start. The
    // start's own configuration (and folder) again is that start, kept as
    // it is, however the paths are spelt.
    if (configGiven && zel::g_bIsInit) {
        if (SamePlace(zel::g_szStartConfig, configPath) &&
            (!folderGiven || SamePlace(zel::g_psHostDataFolder, dataFolder)))
            return 1;
        zel::_ErrorMsg("Error: ZEL_DataInit: the library is started already; %s is not read (ZEL_ReLoad starts "
                       "from another configuration)\n",
                       configPath);
        return 0;
    }
    if (folderGiven) {
        zel::_mkdir(dataFolder);
        zel::g_psHostDataFolder = dataFolder;
        zel::g_psTablePath = dataFolder;
        zel::g_psFSAPath = dataFolder;
    }
    if (configGiven) zel::InitServer(configPath);
    return 1;
}

int ZEL_ReLoad(const char* configPath) {
    zel::ExitServer();
    // The folders of the ended start would otherwise hold, and the new
    // configuration's entries would load the old folder's rules again.
    zel::g_psFSAPath = zel::g_psHostDataFolder;
    zel::g_psTablePath = zel::g_psHostDataFolder;
    if (zel::InitServer(configPath)) return 1;
    const std::string name = configPath ? configPath : "(none)";
    zel::_ErrorMsg("Error: reload: the configuration %s was not read; nothing is loaded\n", name.c_str());
    return 0;
}

void* ZEL_LatticeInit(void) {
    auto lattice = std::make_unique<zel::CLattice>();
    lattice->LatticeInit(true);
    return zel::AddLiveLattice(std::move(lattice));
}

void ZEL_Term(void* handle) {
    if (handle) {
        const std::unique_ptr<zel::CLattice> lattice = zel::EndLattice(handle);
        if (!lattice) {
            zel::_ErrorMsg("Error: ZEL_Term: the handle is no live lattice (ended already?); nothing is ended%s\n", "");
            return;
        }
        lattice->LatticeExit(true);
    }
    zel::ExitServer();
    // The next start is a start of its own: the folders of this one would
    // override its configuration's, and it would load this start's rules.
    zel::g_psFSAPath.clear();
    zel::g_psTablePath.clear();
    zel::g_psHostDataFolder.clear();
}

}  // extern "C"

lua_State* Get_lua_State() { return zel::g_L; }
