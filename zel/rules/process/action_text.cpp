#include "zel/rules/process/action_text.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "common/lua/chunk_lines.h"
#include "zel/lattice/lua_runner.h"
#include "zel/rules/format/action_escapes.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/ops/operator_table.h"

namespace zel {
namespace {

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x81; }

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void TransferBuff(const CRuleNet& net, const std::string& action, std::string& out) {
    out.clear();
    for (const std::string& library : net.libraries) {
        const std::string* body = g_OperatorTable.LibraryBody(library);
        if (body) out.append(*body).push_back('\n');
    }
    AppendDecodedAction(action, out);
}

void TransferVar(CLattice& lattice, const CRuleNet& net, const std::string& text, std::string& out) {
    out.clear();
    // Most texts (action code, entry conditions) name no parameter.
    if (text.find('$') == std::string::npos) {
        out = text;
        return;
    }
    out.reserve(text.size());
    // Copied a run at a time up to each "$name" the run's parameters hold.
    // A two-byte character is stepped over whole: its second byte may be '$'.
    std::string value;
    size_t copied = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLeadByte(text[i]) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (text[i] != '$') continue;
        size_t end = i + 1;
        while (end < text.size() && IsAsciiAlnum(text[end])) ++end;
        if (end > i + 1 && net.GetParam(&lattice, text.substr(i + 1, end - i - 1).c_str(), value)) {
            out.append(text, copied, i - copied).append(value);
            copied = end;
            i = end - 1;
        }
    }
    out.append(text, copied, std::string::npos);
}

namespace {

// TransferBuff of a network's action, which is the same at every match of
// the action: each thread keeps the texts it made last. A text is shared
// with the runs that use it, as an action's nested runs may replace it here.
struct MadeText {
    uint64_t net = 0;  // no network's serial
    std::string action;
    std::shared_ptr<const std::string> text;
    uint64_t key = 0;
    bool namesParameters = false;
};

const MadeText& WithLibraries(const CRuleNet& net, const std::string& action) {
    constexpr size_t kKept = 16;
    thread_local std::array<MadeText, kKept> made;
    thread_local size_t next = 0;
    for (const MadeText& kept : made)
        if (kept.net == net.serial && kept.action == action) return kept;
    MadeText& fresh = made[next++ % kKept];
    fresh.net = net.serial;
    fresh.action = action;
    auto text = std::make_shared<std::string>();
    TransferBuff(net, action, *text);
    fresh.namesParameters = text->find('$') != std::string::npos;
    fresh.text = std::move(text);
    fresh.key = NewActionCodeKey();
    return fresh;
}

}  // namespace

ExecutableCode MakeExecutableCode(CLattice& lattice, const CRuleNet& net, const std::string& action) {
    const MadeText& made = WithLibraries(net, action);
    if (!made.namesParameters) return {made.text, made.key};
    auto executable = std::make_shared<std::string>();
    TransferVar(lattice, net, *made.text, *executable);
    return {std::move(executable), 0};
}

std::string LocateActionError(const CRuleNet& net, const std::string& error) {
    std::vector<qz::ChunkPiece> pieces;
    for (const std::string& library : net.libraries) {
        const std::string* body = g_OperatorTable.LibraryBody(library);
        if (body) pieces.push_back(qz::ChunkPiece{"library " + library, qz::CountLines(*body) + 1});
    }
    if (pieces.empty()) return error;
    pieces.push_back(qz::ChunkPiece{"action", INT_MAX});
    return qz::LocateChunkError(error, "action", pieces);
}

const char* GetFunc(const char* name) {
    const OperatorSnippet* snippet = g_OperatorTable.GetOperator(name);
    return snippet ? snippet->body.c_str() : nullptr;
}

bool GetFuncLib(const char* name, std::string& out) {
    const std::string* body = name ? g_OperatorTable.LibraryBody(name) : nullptr;
    if (!body) return false;
    out = *body;
    return true;
}

bool IncludeFunc(const char* text, std::string& out) {
    static const char kMarker[] = "\\!include ";
    const std::string whole = text ? text : "";
    const size_t marker = whole.find(kMarker);
    if (marker == std::string::npos) {
        out = whole;
        return false;
    }
    const size_t start = whole.find_first_not_of(" \t\"", marker + sizeof kMarker - 1);
    const size_t nameStart = start == std::string::npos ? whole.size() : start;
    size_t nameEnd = whole.find_first_of(" \t\\\"", nameStart);
    if (nameEnd == std::string::npos) nameEnd = whole.size();
    // A name in double quotes leaves its closing quote behind it.
    const size_t restStart = nameEnd < whole.size() && whole[nameEnd] == '"' ? nameEnd + 1 : nameEnd;
    const std::string rest = whole.substr(restStart);
    const char* body = GetFunc(whole.substr(nameStart, nameEnd - nameStart).c_str());
    out = body ? std::string(body) + "\n" + rest : rest;
    return body != nullptr;
}

}  // namespace zel
