#include "qav/service/query/parser_chunk.h"

#include <array>
#include <cstdio>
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

// The script is read, not mapped: a mapping's reader is stopped by SIGBUS
// when the file is cut short under it, as an editor or a copy rewriting the
// script in place does while a query of the service compares it.
bool HoldsBuiltSource(const std::string& path, std::string_view source) {
    qz::FileHandle script = qz::OpenFile(path, "rb");
    if (!script) return false;
    std::string text(source.size() + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), script.get()));
    return text == source;
}

}  // namespace

bool LoadBuiltParserChunk(lua_State* L, const std::string& path) {
    const BuiltParserChunk chunk = TheBuiltParserChunk();
    if (chunk.head.empty() || !HoldsBuiltSource(path, chunk.source)) return false;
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

int LoadParserScript(lua_State* L, const std::string& path) {
    if (LoadBuiltParserChunk(L, path)) {
        qz::OpenTextLibraries(L);
        return LUA_OK;
    }
    const int status = luaL_loadfile(L, path.c_str());
    luaL_openlibs(L);
    return status;
}

}  // namespace qav
