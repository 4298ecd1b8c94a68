/*
 * Defines the process-wide start state with its defaults. ResetQueryClientSlots frees each
 * client's result buffer and empties slots, counts, the current slot number and the client
 * mapping.
 */
#include "zel/service/start_state.h"

namespace zel {

bool g_bIsInit = false;
std::string g_szStartConfig;
std::string g_psFSAPath;
std::string g_psTablePath;
std::string g_psHostDataFolder;
int g_nRuleHashNum = kDefaultRuleHashNum;
int g_nActionTimeLimitMs = kDefaultActionTimeLimitMs;
std::string g_szFunc;
lua_State* g_L = nullptr;
std::string g_szLogFile;
std::string g_szSegPath;
bool g_bIsLMInit = false;

char* g_psRetJP[kQueryClients] = {};
int g_nRetNumJP[kQueryClients] = {};
int g_nCurrentRetNoJP = 0;
std::map<int, int> g_mapIP2No;

void ResetQueryClientSlots() {
    for (int i = 0; i < kQueryClients; ++i) {
        // delete[] on a null pointer does nothing, so slots never used are reset too.
        delete[] g_psRetJP[i];
        g_psRetJP[i] = nullptr;
        g_nRetNumJP[i] = 0;
    }
    g_nCurrentRetNoJP = 0;
    g_mapIP2No.clear();
}

}  // namespace zel
