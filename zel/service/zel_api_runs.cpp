// Exported input, parameters and match paths of a lattice, and the two
// encoding helpers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "include/zellib.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/json_input.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/text_wrappers.h"
#include "zel/rules/match/match_net.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/process/process_rule.h"
#include "zel/rules/process/rule_entries.h"
#include "zel/service/answer_rules.h"
#include "zel/service/live_lattices.h"

namespace zel {
namespace {

constexpr size_t kSentenceBytes = 51200;
constexpr size_t kRunParamBytes = 1024;
constexpr size_t kNetNameBytes = 64;

int32_t ReadInt32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool OnlyBlanks(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

int PathLength(const CLattice& lattice) {
    return std::min(lattice.pathLength, static_cast<int>(lattice.matchPath.size()));
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

int ZEL_SetText(void* handle, const char* text) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    // A JSON sentence is read whole (one too long is refused), plain text is
    // cut by the build.
    const char* given = text ? text : "";
    int from = 0, to = 0;
    bool built = false;
    if (InputJsonUtf8(lattice, given, from, to, built)) return built ? 1 : 0;
    std::string gbk = Utf8ToGbkWhole(given);
    // Text of which nothing but blanks survives the conversion holds no
    // character at all: the lattice is emptied and the call says why.
    const bool nothingValid = OnlyBlanks(gbk) && !OnlyBlanks(given);
    if (nothingValid) gbk.clear();
    if (!InputData(lattice, gbk.c_str(), from, to)) return 0;
    if (nothingValid) {
        _ErrorMsg("Error: ZEL_SetText: the text holds no character that is valid UTF-8 and in GBK%s\n", "");
        return 0;
    }
    return 1;
}

int ZEL_AddStructure(void* handle, const char* json) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    int from = 0, to = 0;
    return InputJson(lattice, ToGbk(json).c_str(), "JSON", from, to) ? 1 : 0;
}

int ZEL_RunFSA(void* handle, const char* name, const char* params, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice || !g_pRuleBase) return 0;
    const std::string gbkName = ToGbk(name);
    const std::string gbkParams = params && *params ? ToGbk(params) : std::string();
    // Every run carries "ST" with the name as the caller wrote it.
    // Built in place: a host runs networks sentence after sentence.
    std::string runParams;
    runParams.append("ST=").append(gbkName);
    if (!gbkParams.empty()) runParams.append(1, ' ').append(gbkParams);
    if (runParams.size() > kRunParamBytes - 1) runParams.resize(kRunParamBytes - 1);
    std::string upper(gbkName, 0, kNetNameBytes - 1);
    ToUpper(upper);
    CRuleNet* net = g_pRuleBase->LookupRuleNet(upper.c_str());
    if (!net) return -1;
    lattice->currentRuleNet = net;
    net->ClearParam(lattice);
    net->SetRuleParam(lattice, runParams.c_str());
    AttachEntries(*lattice, *net, upper);
    const bool asLua = gbkParams.find("Lang=Lua") != std::string::npos;
    int written = asLua ? -1 : 0;
    ProcessRule(lattice, upper.c_str(), runParams.c_str(), asLua ? nullptr : out,
                asLua || !out ? 0 : std::max(size, 0), written);
    // The run's parameters stay for ZEL_GetParam and the relations the host
    // adds; the next run clears them before it starts.
    net->ClearParam(lattice);
    net->SetRuleParam(lattice, runParams.c_str());
    return asLua ? 1 : written;
}

int ZEL_GetParam(void* handle, const char* name, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice || !lattice->currentRuleNet) return 0;
    std::string value;
    if (!lattice->currentRuleNet->GetParam(lattice, ToGbk(name).c_str(), value)) return 0;
    return AnswerText(ToUtf8(value.substr(0, kSentenceBytes - 1)), out, size);
}

int ZEL_SetFSAPath(void* handle, const void* nodePart) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice || !nodePart) return 0;
    const auto* bytes = static_cast<const unsigned char*>(nodePart);
    const int count = ReadInt32(bytes);
    // A match joins two graphs of at most kMaxMatchStates states each: a
    // longer path was never made by a run.
    if (count > 2 * kMaxMatchStates) {
        lattice->pathLength = 0;
        return 0;
    }
    lattice->pathLength = std::max(count, 0);
    // The part carries no total size: each record is trusted as far as its
    // own length, and a record too short for its three numbers, or longer
    // than a node's tag can be, ends the path. Columns and unit indexes are
    // checked against the lattice whenever a position is read.
    size_t at = 4;
    for (int i = 0; i < count; ++i) {
        const int32_t recordLength = ReadInt32(bytes + at);
        if (recordLength < 12 || static_cast<size_t>(recordLength) > 12 + kUnitTextSize) {
            lattice->pathLength = i;
            break;
        }
        if (lattice->matchPath.size() < static_cast<size_t>(i) + 1) lattice->matchPath.emplace_back();
        lattice->matchPath[static_cast<size_t>(i)].Decode(reinterpret_cast<const char*>(bytes + at + 4), recordLength);
        at += 4 + static_cast<size_t>(recordLength);
    }
    return 1;
}

int ZEL_GetFSANodeByInt(void* handle, int n) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    return n == -1 ? PathLength(*lattice) : n;
}

int ZEL_GetFSANodeByTag(void* handle, const char* reference) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    int from = 0, to = 0;
    if (!lattice->GetNodeNo(ToGbk(reference).c_str(), from, to)) return 0;
    return from >= 0 && from < PathLength(*lattice) ? from : 0;
}

int ZEL_GetUnitByInt(void* handle, int n, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string id = lattice->PathUnitText(n);
    if (id.empty()) return AnswerEmpty(out, size);
    return AnswerText(id, out, size);
}

int ZEL_GetUnitByStr(void* handle, const char* reference, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string gbk = ToGbk(reference);
    int from = 0, to = 0;
    if (gbk.empty() || gbk[0] != '$' ||
        !lattice->GetTagNoInfo(gbk.c_str() + 1, from, to, lattice->matchPath, PathLength(*lattice)))
        return AnswerEmpty(out, size);
    // The first of the positions the tags name, counted as ZEL_GetUnitByInt
    // counts, so that "$x" names the unit the variable was bound to.
    return ZEL_GetUnitByInt(handle, from, out, size);
}

// Each thread converts into buffers of its own, so that threads working on
// separate lattices never share one.
char* ZEL_GbkToUtf8(const char* gbk) {
    thread_local std::vector<char> szU8(kConvertSize);
    szU8[0] = '\0';
    if (gbk) GBK2UTF8(gbk, szU8.data());
    return szU8.data();
}

char* ZEL_Utf8ToGbk(const char* utf8) {
    thread_local std::vector<char> szGB(kConvertSize);
    szGB[0] = '\0';
    if (utf8) UTF8_2_GBK(utf8, szGB.data());
    return szGB.data();
}

}  // extern "C"
