/*
 * Turns each JSON section of the configuration into the engine's global start state. Each loader
 * parses its text with ParseConfigJson, reads named keys, resolves file names against the
 * section's Path folder and hands them to the engine's initialisers. Rule bases and tables come
 * either from an explicit "Data" list or, without one, from a scan of the folder for a fixed
 * suffix. A folder already set in g_psFSAPath or g_psTablePath wins over the section's Path.
 * Service entries are kept by name in g_Server, a later entry replacing an earlier one of the same
 * name.
 */
#include "zel/service/config_loaders.h"

#include <cjson/cJSON.h>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "include/zellib.h"
#include "zel/lattice/error_msg.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/ops/operator_table.h"
#include "zel/rules/tables/table_functions.h"
#include "zel/service/config_json.h"
#include "zel/service/runtime_shims.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lua_runner.h"
#include "zel/service/start_state.h"

namespace zel {

namespace {

// The string value of key, or null when absent or not a string.
const char* Text(const cJSON* object, const char* key) {
    // cJSON_GetObjectItem compares keys without regard to case, so "path" also answers for "Path".
    const cJSON* item = cJSON_GetObjectItem(object, key);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

// A suffix longer than the name answers false before the pointer arithmetic, which would otherwise
// start before the name.
bool EndsWithNoCase(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// Entries of folder whose name is at least minLength bytes and ends (any
// case) with suffix, each without its extension (the text from its last
// '.'), in directory order: a list "t1.gbk.txt" compiles to "t1.gbkfsa.idx".
std::vector<std::string> ListNames(const std::string& folder, const char* suffix, size_t minLength) {
    std::vector<std::string> names;
    struct DirCloser {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return names;
    // Entries come in the directory's own order, unsorted; "." and ".." fall out at the length and
    // suffix test.
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // With "fsa.idx" (7 bytes) and minLength 8, "t1fsa.idx" gives "t1fsa" and a bare "fsa.idx"
        // is skipped; the suffix holds a '.', so rfind always finds one.
        if (name.size() >= minLength && EndsWithNoCase(name, suffix)) names.push_back(name.substr(0, name.rfind('.')));
    }
    return names;
}

// The string items of a "Data" array; a "Data" that is not an array is an
// empty list.
std::vector<std::string> DataNames(const cJSON* data) {
    std::vector<std::string> names;
    // Items that are not strings are skipped without a word.
    if (!cJSON_IsArray(data)) return names;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, data) {
        if (cJSON_IsString(item)) names.push_back(item->valuestring);
    }
    return names;
}

// "http://host/path", "host:port[/path]", "host/path" or "host".
void SplitServicePath(const std::string& text, std::string& host, int& port, std::string& path) {
    static const std::string kScheme = "http://";
    if (text.compare(0, kScheme.size(), kScheme) == 0) {
        const std::string rest = text.substr(kScheme.size());
        const size_t slash = rest.find('/');
        host = rest.substr(0, slash);
        path = slash == std::string::npos ? "" : rest.substr(slash + 1);
        port = 80;
        return;
    }
    // This path from the last slash stands only when no colon is found or no slash follows the
    // colon.
    const size_t lastSlash = text.rfind('/');
    path = lastSlash == std::string::npos ? "" : text.substr(lastSlash + 1);
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        // atoi stops at the first non-digit, so "h:81/a/b" gives host "h", port 81, and then path
        // "a/b"; no digits give port 0.
        port = std::atoi(text.c_str() + colon + 1);
        const size_t slash = text.find('/', colon);
        if (slash != std::string::npos) path = text.substr(slash + 1);
        return;
    }
    const size_t slash = text.find('/');
    // "h/a/b" gives host "h", path "a/b", port 80.
    if (slash != std::string::npos) {
        host = text.substr(0, slash);
        path = text.substr(slash + 1);
        port = 80;
        return;
    }
    // A bare host keeps port 0 and an empty path.
    host = text;
    path.clear();
    port = 0;
}


// "HashSize": the default when absent or not a positive number (a rule base
// without buckets cannot hold a network); more buckets than the most are
// cut to the most, with a message, as the memory they take can exceed the
// machine's.
int RuleHashSize(const cJSON* hashSize) {
    if (!hashSize) return kDefaultRuleHashNum;
    // The negated test also turns away NaN, which compares false: 0, -3, a string or NaN give the
    // default, while 2.7 truncates to 2.
    if (!cJSON_IsNumber(hashSize) || !(hashSize->valuedouble >= 1)) return kDefaultRuleHashNum;
    if (hashSize->valuedouble > kMaxRuleHashNum) {
        char message[160];
        std::snprintf(message, sizeof message, "FSA HashSize %.10g is larger than %d; the rule base uses %d buckets",
                      hashSize->valuedouble, kMaxRuleHashNum, kMaxRuleHashNum);
        _ErrorMsg("%s", message);
        return kMaxRuleHashNum;
    }
    return static_cast<int>(hashSize->valuedouble);
}

// "ActionTimeLimitMs": the default unless a positive number of at most a
// day.
int ActionTimeLimit(const cJSON* limit) {
    // 86400000 ms is one day; as above, NaN and anything under 1 fall to the default, and 1.5
    // becomes 1.
    constexpr double kDayMs = 86400000;
    if (!cJSON_IsNumber(limit) || !(limit->valuedouble >= 1 && limit->valuedouble <= kDayMs))
        return kDefaultActionTimeLimitMs;
    return static_cast<int>(limit->valuedouble);
}

}  // namespace

// "Path" is required, but a folder already in g_psFSAPath wins over it; g_szNetPath, the hash size
// and the time limit are set before the names are gathered, so a later false answer leaves them
// changed.
bool RuleInit(const char* json) {
    ConfigJson root = ParseConfigJson(json);
    const char* pathKey = root ? Text(root.get(), "Path") : nullptr;
    if (!pathKey) return false;
    if (g_psFSAPath.empty()) g_psFSAPath = pathKey;
    const std::string folder = g_psFSAPath;
    if (_access(folder.c_str()) != 0) {
        _ErrorMsg("Error: the configuration's FSA folder %s does not exist\n", folder.c_str());
        return false;
    }
    g_szNetPath = folder;
    g_nRuleHashNum = RuleHashSize(cJSON_GetObjectItem(root.get(), "HashSize"));
    g_nActionTimeLimitMs = ActionTimeLimit(cJSON_GetObjectItem(root.get(), "ActionTimeLimitMs"));

    const cJSON* data = cJSON_GetObjectItem(root.get(), "Data");
    std::vector<std::string> names;
    if (data) {
        for (std::string name : DataNames(data)) {
            // A Data name without "fsa" anywhere in it gains it: "t1" becomes "t1fsa", read as
            // folder/t1fsa.sub.
            if (name.find("fsa") == std::string::npos) name += "fsa";
            names.push_back(name);
        }
    } else {
        names = ListNames(folder, "fsa.idx", 8);
    }
    // Every rule base's library is read before the emptiness test, and g_szFunc keeps naming the
    // last one until it is set again below.
    for (const std::string& name : names) {
        g_szFunc = folder + "/" + name + ".sub";
        g_OperatorTable.ReadOneLib(g_szFunc.c_str());
    }
    // Must come before names.front() below, which would be undefined on an empty list.
    if (names.empty()) {
        _ErrorMsg("Error: the configuration's FSA folder %s holds no rule base (NAMEfsa.idx)\n", folder.c_str());
        return false;
    }
    const char* sub = Text(root.get(), "Sub");
    // "Sub" names the function file inside the folder; without it the first rule base's .sub is
    // used.
    g_szFunc = sub ? folder + "/" + sub : folder + "/" + names.front() + ".sub";
    FuncInit(g_szFunc.c_str());
    GlobalInit_Rule(names, folder.c_str(), g_nRuleHashNum);
    return true;
}

// Unlike RuleInit, the folder's existence is not tested and Data names are used as given, with no
// suffix added; the scan needs at least one byte before "table.idx".
bool CollInit(const char* json) {
    ConfigJson root = ParseConfigJson(json);
    const char* pathKey = root ? Text(root.get(), "Path") : nullptr;
    if (!pathKey) return false;
    if (g_psTablePath.empty()) g_psTablePath = pathKey;
    const cJSON* data = cJSON_GetObjectItem(root.get(), "Data");
    const std::vector<std::string> names = data ? DataNames(data) : ListNames(g_psTablePath, "table.idx", 10);
    if (names.empty()) {
        _ErrorMsg("Error: the configuration's Table folder %s holds no table (NAMEtable.idx)\n",
                  g_psTablePath.c_str());
        return false;
    }
    GlobalInit_Coll(names, g_psTablePath.c_str());
    // The ontology is applied only after the tables are loaded.
    if (const char* ontology = Text(root.get(), "Ontology")) TableClusterOntology(ontology);
    return true;
}

// Answers true whenever Path, Left and Right are strings, even when the models fail to load; that
// failure shows only in the message and in g_bIsLMInit being left as it was.
bool LMInit(const char* json) {
    ConfigJson root = ParseConfigJson(json);
    if (!root) return false;
    const char* folder = Text(root.get(), "Path");
    const char* left = Text(root.get(), "Left");
    const char* right = Text(root.get(), "Right");
    if (!folder || !left || !right) return false;
    const char* lm = Text(root.get(), "LM");
    // A missing model, such as an absent "LM", gives an empty string, so the initialiser gets ""
    // rather than null; the temporaries live to the end of the call, keeping each c_str() valid.
    auto file = [folder](const char* model, const char* ext) {
        return model ? std::string(folder) + "/" + model + ext : std::string();
    };
    // The initialiser's answer other than 0 counts as loaded.
    if (HZNGramInit(file(left, ".idx").c_str(), file(left, ".dat").c_str(), file(lm, ".idx").c_str(),
                    file(lm, ".dat").c_str(), file(right, ".idx").c_str(), file(right, ".dat").c_str()) != 0)
        g_bIsLMInit = true;
    else
        _ErrorMsg("Error: the configuration's LM models in %s cannot be loaded\n", folder);
    return true;
}

bool LogInit(const char* json) {
    ConfigJson root = ParseConfigJson(json);
    const char* folder = root ? Text(root.get(), "Path") : nullptr;
    const char* name = root ? Text(root.get(), "Data") : nullptr;
    if (!folder || !name) return false;
    // The joined log path is cut to 1023 bytes.
    g_szLogFile = (std::string(folder) + "/" + name).substr(0, 1023);
    // The code of a failing action is dumped beside the log.
    SetActionDumpFolder(folder);
    return true;
}

// An entry without a string "name", or with a form it cannot read, is dropped without a message.
void AddServer(const char* json) {
    static const char* const kDefaultHeader = "Content-Type: text/plain";
    ConfigJson root = ParseConfigJson(json);
    if (!root) return;
    const char* name = Text(root.get(), "name");
    if (!name) return;
    CServer server;
    // The presence of "IP", of any type, chooses this form, so a non-string "IP" drops the entry
    // instead of falling back to "Path".
    if (cJSON_GetObjectItem(root.get(), "IP")) {
        const char* ip = Text(root.get(), "IP");
        const cJSON* port = cJSON_GetObjectItem(root.get(), "Port");
        if (!ip || !cJSON_IsNumber(port)) return;
        const char* header = Text(root.get(), "Header");
        server.SetServer(ip, port->valueint, header ? header : kDefaultHeader, Text(root.get(), "Path"),
                         Text(root.get(), "Category"), Text(root.get(), "Charset"));
    } else {
        const char* pathText = Text(root.get(), "Path");
        if (!pathText) return;
        std::string host, path;
        int port = 0;
        SplitServicePath(pathText, host, port, path);
        server.SetServer(host.c_str(), port, kDefaultHeader, path.c_str(), Text(root.get(), "Category"),
                         Text(root.get(), "Charset"));
    }
    // Kept by name, replacing any entry of the same name.
    g_Server[name] = server;
}

// ip and header are always overwritten, null becoming empty; path, category and charset change
// only when given, keeping the object's earlier values otherwise; each field is cut to
// kServerFieldMax bytes.
void CServer::SetServer(const char* ip, int port, const char* header, const char* path, const char* category,
                        const char* charset) {
    auto field = [](const char* text) { return std::string(text ? text : "").substr(0, kServerFieldMax); };
    this->ip = field(ip);
    this->port = port;
    this->header = field(header);
    if (path) this->path = field(path);
    if (category) this->category = field(category);
    if (charset) this->charset = field(charset);
}

}  // namespace zel
