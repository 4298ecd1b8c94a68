// The query translator script loaded as a Lua function. The library carries
// the script it was built with, compiled by the build (debug information
// kept): a script whose text is that text loads from the compiled chunk,
// under the chunk name luaL_loadfile would give it ("@" and its path), so that
// its messages and debug information stay what they were; compiling the
// script took most of a one-query process's translation. Any other script, or
// one that cannot be read, is loaded by luaL_loadfile as before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct lua_State;

namespace qav {

// The script the library was built with and its compiled chunk split around
// the chunk's name (empty when the build could not make it); written by the
// build into the library (cmake/embed_parser_chunk.cpp).
struct BuiltParserChunk {
    std::string_view source;
    std::string_view head;  // the chunk up to its name's length
    std::string_view tail;  // the chunk after its name
};
BuiltParserChunk TheBuiltParserChunk();

// The bytes by which a chunk dumped by Lua 5.4 gives a name of length bytes:
// the length plus one, seven bits a byte from the highest, the last byte
// marked by its top bit.
inline std::string DumpedNameLength(size_t length) {
    std::string bytes;
    size_t value = length + 1;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0x7f));
        value >>= 7;
    } while (value != 0);
    bytes.back() = static_cast<char>(bytes.back() | 0x80);
    return bytes;
}

// Pushes the built chunk as loaded from path when path's text is the built
// script; false (nothing pushed) otherwise.
bool LoadBuiltParserChunk(lua_State* L, const std::string& path);

// luaL_loadfile(L, path) with its result and stack, from the built chunk
// where it may, and the standard libraries the script may use opened: the
// built script reads no file and starts nothing and gets the text libraries
// alone (lua_libraries.h), any other script every library.
int LoadParserScript(lua_State* L, const std::string& path);

}  // namespace qav
