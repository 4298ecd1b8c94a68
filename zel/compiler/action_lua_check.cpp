/*
 * Loads each action's Lua at compile time without running it, to refuse actions that would fail at
 * every match. CheckActionLua keeps one Lua state for all actions. It puts the code of every
 * library in front of each action, and ActionCodeToLoad prepares the action's lines: LineToLoad
 * rewrites variables and parameter escapes, and AppendDecodedAction decodes the line's escapes. On
 * the first failure, ChunkMap turns the chunk line Lua reports back into a library line or a list
 * line. It does this from each piece's line count, in the order the chunk was assembled.
 */
#include "zel/compiler/action_lua_check.h"

#include <lua.hpp>

#include <cstdlib>
#include <memory>

#include "common/lua/chunk_lines.h"
#include "common/text/gbk_utf8.h"
#include "zel/compiler/compiler_text.h"
#include "zel/rules/format/action_escapes.h"

namespace zel {

namespace {

constexpr char kChunkName[] = "action";

// ASCII only, so a GBK lead or trail byte never passes for a parameter-name character.
bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One action line as the engine gets it. A bound variable "$x" reaches the
// engine as its unit positions ("$0"); "\`NAME" becomes the value of the
// run-time parameter NAME, here a name that stands for any value.
std::string LineToLoad(const std::string& line) {
    std::string out;
    for (size_t at = 0; at < line.size();) {
        // Steps over whole GBK characters, so a trail byte is copied with its lead byte and is
        // never read as '$' or a backslash.
        const size_t step = CharAt(line, at);
        if (step == 1 && line[at] == '$') {
            // Every variable, whatever its name, becomes "$0"; VariableNameEnd skips the rest of
            // the name, so "GetUnit(\"$np\")" loads as "GetUnit(\"$0\")".
            out += "$0";
            at = VariableNameEnd(line, at);
        } else if (step == 1 && line[at] == '\\' && at + 2 < line.size() && line[at + 1] == '`' &&
                   IsAsciiAlnum(line[at + 2])) {
            // Backslash and backquote give way to "_", and the name's characters then copy
            // unchanged: "\`Max" loads as the identifier "_Max".
            out += '_';
            at += 2;
        } else {
            out.append(line, at, step);
            at += step;
        }
    }
    return out;
}

// The list line of a line of the chunk, or the library and its own line.
struct Origin {
    bool inAction = false;
    int listLine = 0;
    std::string library;
    int libraryLine = 0;
};

class ChunkMap {
public:
    // The +1 matches the line feed CheckActionLua appends after each library's code, so the pieces
    // line up with the assembled chunk.
    ChunkMap(const ActionBlock& action, const std::vector<ActionLibrary>& libraries) : action_(action) {
        for (const ActionLibrary& library : libraries)
            pieces_.push_back(qz::ChunkPiece{library.first, qz::CountLines(library.second) + 1});
        // The action comes last, one chunk line per list line, since ActionCodeToLoad ends each
        // line with a line feed.
        pieces_.push_back(qz::ChunkPiece{kChunkName, static_cast<int>(action.lines.size())});
    }

    Origin Of(int chunkLine) const {
        const qz::PieceLine at = qz::LocateChunkLine(pieces_, chunkLine);
        Origin origin;
        // Every piece before the last is a library.
        if (at.piece + 1 < pieces_.size()) {
            origin.library = pieces_[at.piece].name;
            origin.libraryLine = at.line;
        } else {
            origin.inAction = true;
            // An action with no lines has nothing to index, so the line of its opener stands in;
            // otherwise at.line is 1-based within the action piece.
            origin.listLine = action_.lines.empty() ? action_.opener
                                                    : action_.lines[static_cast<size_t>(at.line - 1)].number;
        }
        return origin;
    }

    // "at line N)" of an unclosed bracket, N given as the list's line.
    std::string ListLinesIn(std::string error) const {
        static const std::string kAt = "at line ";
        const size_t at = error.find(kAt);
        if (at == std::string::npos) return error;
        const size_t digits = at + kAt.size();
        size_t end = digits;
        while (end < error.size() && error[end] >= '0' && error[end] <= '9') ++end;
        if (end == digits) return error;
        const Origin origin = Of(std::atoi(error.c_str() + digits));
        const std::string where = origin.inAction ? "at line " + std::to_string(origin.listLine)
                                                  : "at line " + std::to_string(origin.libraryLine) + " of library " +
                                                        origin.library;
        // Replaces "at line " and the digits together, so the library form can add " of library
        // NAME".
        return error.replace(at, end - at, where);
    }

private:
    const ActionBlock& action_;
    std::vector<qz::ChunkPiece> pieces_;
};

}  // namespace

std::string ActionCodeToLoad(const ActionBlock& action) {
    std::string code;
    for (const NumberedLine& line : action.lines) {
        AppendDecodedAction(LineToLoad(line.text), code);
        code += '\n';
    }
    return code;
}

std::string CheckActionLua(const std::string& file, const std::string& network,
                           const std::vector<ActionBlock>& actions, const std::vector<ActionLibrary>& libraries) {
    if (actions.empty()) return "";
    // One state serves every action. The unique_ptr closes it on each return, including the early
    // error returns.
    const std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    if (!state) return "";
    std::string prefix;
    // Each library ends with a line feed, so the action starts on a line of its own and chunk
    // lines can be counted per piece.
    for (const ActionLibrary& library : libraries) prefix += library.second + "\n";
    for (const ActionBlock& action : actions) {
        const std::string code = prefix + ActionCodeToLoad(action);
        lua_State* L = state.get();
        // The "=" prefix makes Lua use "action" as the chunk name in messages ("action:N: ..."),
        // which SplitErrorPosition looks for through kChunkName; mode "t" accepts text only.
        // Loading compiles and runs nothing.
        const int status = luaL_loadbufferx(L, code.data(), code.size(), "=action", "t");
        if (status == LUA_OK) {
            // Pops the compiled function, so the stack is empty for the next action.
            lua_pop(L, 1);
            continue;
        }
        // The error message is on top of the stack; lua_tostring gives null when it is not a
        // string or number.
        const char* message = lua_tostring(L, -1);
        const std::string error = message ? message : "the code does not load";
        lua_pop(L, 1);
        const ChunkMap map(action, libraries);
        int line = 0;
        std::string rest;
        // An error with no chunk position is reported at the action's opener, unmapped.
        if (!qz::SplitErrorPosition(error, kChunkName, line, rest))
            return file + " line " + std::to_string(action.opener) + ": network " + qz::Utf8OfGbk(network) +
                   ": action: " + qz::Utf8OfGbk(error);
        const Origin origin = map.Of(line);
        // A library error has no list line of its own, so it is placed at the action's opener.
        const std::string head = file + " line " + std::to_string(origin.inAction ? origin.listLine : action.opener) +
                                 ": network " + qz::Utf8OfGbk(network) + ": ";
        // A variable becomes the text of its unit's position, "$0", which
        // Lua reads only inside a text.
        if (rest.find("near '$") != std::string::npos)
            rest += " (write a variable inside a text, as GetUnit(\"$x\"))";
        // Sources are GBK; every part of the message is converted to UTF-8 for output.
        if (origin.inAction) return head + "action: " + qz::Utf8OfGbk(map.ListLinesIn(rest));
        return head + "library " + qz::Utf8OfGbk(origin.library) + " line " + std::to_string(origin.libraryLine) +
               ": " + qz::Utf8OfGbk(map.ListLinesIn(rest));
    }
    // Also the result for an empty list of actions, which returns before any state is made.
    return "";
}

}  // namespace zel
