// The query translator script loaded as a Lua function. The library carries
// the script it was built with, compiled by the build (debug information
// kept): a script whose text is that text loads from the compiled chunk,
// under the chunk name luaL_loadfile would give it ("@" and its path), so that
// its messages and debug information stay what they were; compiling the
// script took most of a one-query process's translation. Any other script, or
// one that cannot be read, loads or fails as luaL_loadfile would load it, but
// from the file opened for the check (common/lua/opened_file_load).
//
// The full-text translators come first in the script and use nothing after
// the line that begins with kFullTextTranslatorsEnd; the build compiles that
// first part as a chunk of its own too, and a call of a full-text translator
// loads only it. Its functions are the very lines of the whole script, so
// they translate and fail alike, while a one-query process no longer makes
// the query language translator it never calls.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "qav/index/format/file_identity.h"

struct lua_State;

namespace qav {

// The start of the line that ends the script's first part, and the global
// functions that part defines.
constexpr std::string_view kFullTextTranslatorsEnd = "\n-- The full-text translators end here.";
constexpr std::array<std::string_view, 2> kFullTextTranslators = {"ParserBMQ", "ParserBMID"};

// A compiled chunk split around the chunk's name (empty when the build could
// not make it).
struct DumpedChunk {
    std::string_view head;  // the chunk up to its name's length
    std::string_view tail;  // the chunk after its name
};

// The script the library was built with, its compiled chunk and that of its
// full-text translators alone, also without debug information; written by
// the build into the library (cmake/embed_parser_chunk.cpp).
struct BuiltParserChunk {
    std::string_view source;
    DumpedChunk whole;
    DumpedChunk fullText;
    std::string_view fullTextStripped;  // empty when fullText is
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
// script; false (nothing pushed) otherwise. A caller that then calls only the
// global function named caller gets the full-text translators' chunk where
// that function is one of them.
bool LoadBuiltParserChunk(lua_State* L, const std::string& path, std::string_view caller = {});

// A script file as it was opened to be read: its identity and the file clock
// just before (file_identity.h); identified is false when it has none (not a
// regular file, or not opened).
struct ScriptVersion {
    FileIdentity identity;
    timespec lookedAt{};
    bool identified = false;
};

// Whether the file at path is surely still the version read, told without
// reading it: its identity is the same, and a change since the read would
// have changed it. seen, when given, is the identity the file at path had a
// moment ago, which a caller that just found the file hands on instead of
// having it asked again.
bool StillScriptVersion(const std::string& path, const ScriptVersion& version,
                        const FileIdentity* seen = nullptr);

// Whether the script at path holds the built script's text now; version, when
// given, gets the file's version as it was read.
bool HoldsBuiltParserScript(const std::string& path, ScriptVersion* version = nullptr);

// Whether a caller of this global function gets the full-text translators'
// chunk.
bool IsFullTextTranslator(std::string_view caller);

// luaL_loadfile(L, path) with its result and stack, from the built chunk
// where it may (for caller, as LoadBuiltParserChunk), and the standard
// libraries the script may use opened: the built script reads no file and
// starts nothing and gets the text libraries alone (lua_libraries.h), any
// other script every library. loaded tells which, and the file's version as
// it was read.
//
// A caller of a full-text translator that can do without the chunk's debug
// information (linesNeeded false) gets the built chunk without it: the same
// code, loaded in 40% fewer instructions and a third less memory, whose
// errors tell no line. The full-text translators' answers never hold an
// error's text, so they answer alike; a caller that must report an error
// loads the chunk with its lines and calls again (the translation is
// deterministic).
struct LoadedScript {
    bool fromBuiltChunk = false;
    bool withoutLines = false;  // the built chunk without its debug information
    ScriptVersion version;
};
int LoadParserScript(lua_State* L, const std::string& path, std::string_view caller, LoadedScript& loaded,
                     bool linesNeeded = true);
int LoadParserScript(lua_State* L, const std::string& path, std::string_view caller = {});

}  // namespace qav
