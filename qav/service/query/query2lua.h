// Translation of a query sentence into a Lua program by the parser script's
// function Parser, in the state the thread keeps for it
// (kept_parser_state.h).
#pragma once

#include <cstddef>
#include <string>

#include "qav/index/format/file_identity.h"

struct lua_State;

namespace qav {

// Longest query and generated program, in GBK bytes.
constexpr size_t kMaxQueryBytes = 10239;
constexpr size_t kMaxProgramBytes = 10239;

// Calls Parser(query, language, 3, charsBefore) of the script parserFile,
// stopped at the query's deadline.
// query is GBK; language is 1 for a Chinese engine or none, 0 for English;
// charsBefore counts the characters its writer sent before the query (a
// prefix read off it), which the places named by translation errors count.
// True with the program (GBK) when Parser returned a string. A failure is
// logged and leaves program empty; refusal then holds the answer in UTF-8: a
// JSON error naming the script and why it gave no program, or the message
// that the program was longer than kMaxProgramBytes (it is never cut).
// seen, when given, is the identity parserFile had when the caller just
// found it, which spares asking it again (StillScriptVersion).
bool Query2LUA(const std::string& query, const std::string& parserFile, std::string& program,
               std::string& refusal, size_t charsBefore = 0, const FileIdentity* seen = nullptr);

// Lua functions of the parser state: the one string argument converted from
// UTF-8 to GBK, or from GBK to UTF-8, at most kMaxProgramBytes bytes (cut
// after the last whole character). Any other arguments are logged and give
// the empty string.
int LuaUTF82GB(lua_State* L);
int LuaGB2UTF8(lua_State* L);

}  // namespace qav
