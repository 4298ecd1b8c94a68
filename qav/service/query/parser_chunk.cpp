#include "qav/service/query/parser_chunk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_libraries.h"
#include "common/platform/file_handle.h"

namespace qav {

namespace {

// Hands lua_load the chunk's pieces in turn.
struct ChunkPieces {
    std::array<std::string_view, 4> pieces;
    size_t next = 0;
};

const char* ReadPiece(lua_State*, void* data, size_t* size) {
    auto* reader = static_cast<ChunkPieces*>(data);
    if (reader->next == reader->pieces.size()) {
        *size = 0;
        return nullptr;
    }
    const std::string_view piece = reader->pieces[reader->next++];
    *size = piece.size();
    return piece.data();
}

// The script opened for reading without waiting on it: a FIFO or a device
// named as the script would hold the query on its open or its first read
// forever. Null when it cannot be opened or is no regular file; *other when
// it is neither a regular file nor a folder (which luaL_loadfile refuses at
// once, saying so).
qz::FileHandle OpenScript(const std::string& path, bool* other) {
    *other = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    *other = !regular && !S_ISDIR(info.st_mode);
    qz::FileHandle script(regular ? fdopen(fd, "rb") : nullptr);
    if (!script) close(fd);
    return script;
}

// The script is read, not mapped: a mapping's reader is stopped by SIGBUS
// when the file is cut short under it, as an editor or a copy rewriting the
// script in place does while a query of the service compares it. It is
// compared a block at a time, not filled into a zeroed copy of its whole
// size, which every query paid for a text dropped at once.
bool HoldsBuiltSource(FILE* script, std::string_view source) {
    char block[4096];
    size_t compared = 0;
    for (size_t n; (n = std::fread(block, 1, sizeof block, script)) > 0; compared += n)
        if (n > source.size() - compared || std::memcmp(block, source.data() + compared, n) != 0) return false;
    return compared == source.size();
}

// Pushes the built chunk for caller (LoadBuiltParserChunk) as loaded from
// path when the script's text is the built script; false (nothing pushed)
// otherwise.
bool LoadBuiltChunk(lua_State* L, FILE* script, const std::string& path, std::string_view caller) {
    const BuiltParserChunk built = TheBuiltParserChunk();
    const bool fullTextCaller = std::find(kFullTextTranslators.begin(), kFullTextTranslators.end(), caller) !=
                                kFullTextTranslators.end();
    const DumpedChunk chunk = fullTextCaller && !built.fullText.head.empty() ? built.fullText : built.whole;
    if (chunk.head.empty() || !HoldsBuiltSource(script, built.source)) return false;
    const std::string name = "@" + path;
    const std::string nameLength = DumpedNameLength(name.size());
    ChunkPieces reader{{chunk.head, nameLength, name, chunk.tail}};
    if (lua_load(L, ReadPiece, &reader, name.c_str(), "b") != LUA_OK) {
        lua_pop(L, 1);  // a Lua of another chunk format: compile the text instead
        return false;
    }
    // The name must have landed where a load of the file puts it.
    lua_Debug info{};
    lua_pushvalue(L, -1);
    lua_getinfo(L, ">S", &info);
    if (std::string_view(info.source, info.srclen) != name) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

}  // namespace

bool LoadBuiltParserChunk(lua_State* L, const std::string& path, std::string_view caller) {
    bool other = false;
    const qz::FileHandle script = OpenScript(path, &other);
    return script && LoadBuiltChunk(L, script.get(), path, caller);
}

int LoadParserScript(lua_State* L, const std::string& path, std::string_view caller) {
    bool other = false;
    const qz::FileHandle script = OpenScript(path, &other);
    if (other) {
        luaL_openlibs(L);
        lua_pushfstring(L, "cannot open %s: it is not a regular file", path.c_str());
        return LUA_ERRFILE;
    }
    if (script && LoadBuiltChunk(L, script.get(), path, caller)) {
        qz::OpenTextLibraries(L);
        return LUA_OK;
    }
    const int status = luaL_loadfile(L, path.c_str());
    luaL_openlibs(L);
    return status;
}

}  // namespace qav
