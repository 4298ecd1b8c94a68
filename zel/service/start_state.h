// Process-wide start-up state of the grammar library: the folders a start
// reads, the library's own Lua state and the registry of named services.
// None of it is locked: starts, reloads and ends must not overlap with each
// other or with a rule run.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "zel/rules/format/run_switches.h"  // g_szNetPath: rule folder of the last FSA entry
#include "zel/service/service_registry.h"  // g_Server

struct lua_State;

namespace zel {

// Each text of a service holds at most 511 bytes, which bounds its URL.
constexpr size_t kServerFieldMax = 511;

extern bool g_bIsInit;
// The configuration file the start in force was read from.
extern std::string g_szStartConfig;
// The rule and table folders: the first FSA and Table entries of a start
// set them when they are empty, and the entries that follow read them.
extern std::string g_psFSAPath;
extern std::string g_psTablePath;
// The data folder a host gave ZEL_DataInit (empty when none): a reload
// starts its folders from it, so the new configuration's entries name their
// folders unless the host fixed one.
extern std::string g_psHostDataFolder;
extern int g_nRuleHashNum;
// Buckets of the rule base's name table: the default, and the most a
// configuration may ask for (each bucket costs some 50 bytes).
constexpr int kDefaultRuleHashNum = 10240;
constexpr int kMaxRuleHashNum = 1 << 20;
// How long the rule actions of one analysis may run in the server
// ("ActionTimeLimitMs" of the FSA entry).
constexpr int kDefaultActionTimeLimitMs = 3000;
extern int g_nActionTimeLimitMs;
extern std::string g_szFunc;       // operator library being loaded
extern lua_State* g_L;
extern std::string g_szLogFile;
extern std::string g_szSegPath;
extern bool g_bIsLMInit;

// Per-client result buffers of the corpus-query client threads, made with
// new[] on first use.
constexpr int kQueryClients = 20;
extern char* g_psRetJP[kQueryClients];
extern int g_nRetNumJP[kQueryClients];
extern int g_nCurrentRetNoJP;
// Client number -> result slot.
extern std::map<int, int> g_mapIP2No;

// Frees the result buffers and empties every slot, count and mapping.
void ResetQueryClientSlots();

}  // namespace zel
