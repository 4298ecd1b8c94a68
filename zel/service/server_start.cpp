/*
 * Starts the library once from a configuration file and ends it. InitServer refuses a file it
 * cannot open, a folder, a file that is not GBK or one holding zero bytes. Otherwise it makes the
 * start-up Lua state if there is none, marks the library started and passes each line, without its
 * line end, to every loader whose prefix or quoted key the line holds. Unloaded tables are then
 * reported and empty folders defaulted. ExitServer frees that work and clears the flag, so a later
 * InitServer reads a file again.
 */
#include "zel/service/server_start.h"

#include <lua.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/platform/file_handle.h"
#include "common/text/gbk_check.h"
#include "common/text/zero_bytes.h"
#include "zel/lattice/attribute_names.h"
#include "zel/lattice/error_msg.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/ops/operator_table.h"
#include "zel/rules/tables/table_functions.h"
#include "zel/service/config_loaders.h"
#include "zel/service/lua/regist_func.h"
#include "zel/service/start_state.h"
#include "zel/service/table_use_check.h"

namespace zel {

namespace {

constexpr const char* kDefaultFolder = "./data";

bool StartsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

// Every test applies, so one line may reach several loaders.
void DispatchLine(const char* line) {
    // Each offset is its prefix's length ("Service:" is 8 bytes), so a loader gets the text after
    // the prefix.
    if (StartsWith(line, "Service:")) AddServer(line + 8);
    if (StartsWith(line, "LM:")) LMInit(line + 3);
    if (StartsWith(line, "FSA:")) RuleInit(line + 4);
    if (StartsWith(line, "Table:")) CollInit(line + 6);
    if (StartsWith(line, "Log:")) LogInit(line + 4);
    // Lines with a quoted key reach their loader whole, key included.
    if (std::strstr(line, "\"Name\"")) AddServer(line);
    if (std::strstr(line, "\"LM\"")) LMInit(line);
    if (std::strstr(line, "\"FSA\"")) RuleInit(line);
    if (std::strstr(line, "\"Table\"")) CollInit(line);
    if (std::strstr(line, "\"Log\"")) LogInit(line);
}

void DefaultFolders() {
    // This runs after every line, so the folder falls back to ./data only when no entry set one.
    if (g_psFSAPath.empty()) g_psFSAPath = kDefaultFolder;
    if (g_psTablePath.empty()) g_psTablePath = kDefaultFolder;
}

}  // namespace

bool InitServer(const char* configPath) {
    // A second call returns true without opening configPath, even when it names another file.
    if (g_bIsInit) return true;
    std::unique_ptr<FILE, decltype(&std::fclose)> file(configPath ? std::fopen(configPath, "rb") : nullptr,
                                                       &std::fclose);
    // A file that cannot be read starts nothing, so the next call may start
    // from a good file instead of reporting a start that never happened. A
    // folder opens, and would start an engine on no entries at all.
    if (!file || qz::IsFolder(configPath)) return false;
    qz::GbkCheck encoding;
    // A non-zero line in the check means the file is not GBK; the start is refused before anything
    // is built.
    if (qz::CheckGbkFile(configPath, encoding) && encoding.line != 0) {
        _ErrorMsg("Error: %s\n", qz::NotGbkMessage(configPath, encoding).c_str());
        return false;
    }
    if (encoding.zeroByteLine != 0) {
        _ErrorMsg("Error: %s\n", qz::ZeroByteMessage(configPath, encoding.zeroByteLine).c_str());
        return false;
    }
    g_szFunc.clear();
    // ExitServer closes and nulls g_L, so a start after an end builds and registers a new state;
    // otherwise the existing one is kept.
    if (!g_L) {
        g_L = luaL_newstate();
        luaL_openlibs(g_L);
        RegistFunc(g_L);
    }
    InitName2Type();
    // The flag is set before any line is read, so a loader that fails leaves the library started.
    g_bIsInit = true;
    g_szStartConfig = configPath;
    char line[1024];
    // A line longer than 1023 bytes arrives in pieces, each dispatched as a line of its own.
    while (std::fgets(line, sizeof line, file.get())) {
        size_t n = std::strlen(line);
        // The newline goes first, then a carriage return, so a CRLF line end is removed whole.
        if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
        if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
        DispatchLine(line);
    }
    // This runs after every line, so it sees all FSA and Table entries the file loaded.
    WarnOfUnloadedTables();
    DefaultFolders();
    return true;
}

bool InitServerOrSay(const char* configPath) {
    if (InitServer(configPath)) return true;
    // A file that is not GBK has been reported by the start itself.
    if (configPath && access(configPath, R_OK) != 0)
        _ErrorMsg("Error: cannot open the configuration %s\n", configPath);
    else if (configPath && qz::IsFolder(configPath))
        _ErrorMsg("Error: the configuration %s is a folder, not a file\n", configPath);
    return false;
}

void ExitServer() {
    TableClusterExit();
    FuncExit();
    if (g_L) lua_close(g_L);
    g_L = nullptr;
    GlobalExit();
    // With the flag cleared, the next InitServer reads its file again.
    g_bIsInit = false;
    g_szStartConfig.clear();
}

}  // namespace zel
