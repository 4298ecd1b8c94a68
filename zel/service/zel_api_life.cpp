// Exported life cycle: start from a configuration file, reload, lattices.
#include <string>

#include "include/zellib.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/service/runtime_shims.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

extern "C" {

int ZEL_DataInit(const char* configPath, const char* dataFolder) {
    if (dataFolder && *dataFolder) {
        zel::_mkdir(dataFolder);
        zel::g_psHostDataFolder = dataFolder;
        zel::g_psTablePath = dataFolder;
        zel::g_psFSAPath = dataFolder;
    }
    if (configPath && *configPath) zel::InitServer(configPath);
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
    auto* lattice = new zel::CLattice();
    lattice->LatticeInit(true);
    return lattice;
}

void ZEL_Term(void* handle) {
    if (auto* lattice = static_cast<zel::CLattice*>(handle)) {
        lattice->LatticeExit(true);
        delete lattice;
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
