#include "qav/service/query/parser_chunk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_libraries.h"
#include "common/lua/opened_file_load.h"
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
// forever. The script is then read from this stream alone, never opened by
// its path again: a FIFO put in its place after this check would block all
// the same. A folder opens, as luaL_loadfile opens it, and fails to read.
struct OpenedScript {
    qz::FileHandle file;
    std::string refusal;  // as luaL_loadfile says it, when file is null
    ScriptVersion version;
};

OpenedScript OpenScript(const std::string& path) {
    OpenedScript script;
    // The clock before the file is opened: a change after this tick is sure
    // to show in the file's identity.
    script.version.lookedAt = FileClockNow();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        script.refusal = "cannot open " + path + ": " + std::strerror(errno);
        return script;
    }
    script.version.identified = IdentityOfOpenFile(fd, script.version.identity);
    struct stat info {};
    const bool readable =
        script.version.identified || (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode));
    if (readable) script.file.reset(fdopen(fd, "rb"));
    if (!script.file) {
        close(fd);
        script.refusal = "cannot open " + path + ": it is not a regular file";
    }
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

// Pushes a chunk without debug information; false (nothing pushed) when Lua
// does not take it. Its functions name no source, so the load's name serves
// only a refusal's message.
bool LoadStrippedChunk(lua_State* L, std::string_view chunk) {
    ChunkPieces reader{{chunk}};
    if (lua_load(L, ReadPiece, &reader, "=parser chunk", "b") == LUA_OK) return true;
    lua_pop(L, 1);
    return false;
}

// Pushes the built chunk for caller (LoadBuiltParserChunk) as loaded from
// path when the script's text is the built script; false (nothing pushed)
// otherwise. A full-text translator's caller that needs no lines gets the
// chunk without them, and withoutLines true.
bool LoadBuiltChunk(lua_State* L, FILE* script, const std::string& path, std::string_view caller,
                    bool linesNeeded = true, bool* withoutLines = nullptr) {
    const BuiltParserChunk built = TheBuiltParserChunk();
    const bool fullText = IsFullTextTranslator(caller) && !built.fullText.head.empty();
    const DumpedChunk chunk = fullText ? built.fullText : built.whole;
    if (chunk.head.empty() || !HoldsBuiltSource(script, built.source)) return false;
    if (fullText && !linesNeeded && !built.fullTextStripped.empty() &&
        LoadStrippedChunk(L, built.fullTextStripped)) {
        if (withoutLines) *withoutLines = true;
        return true;
    }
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

bool IsFullTextTranslator(std::string_view caller) {
    return std::find(kFullTextTranslators.begin(), kFullTextTranslators.end(), caller) != kFullTextTranslators.end();
}

bool LoadBuiltParserChunk(lua_State* L, const std::string& path, std::string_view caller) {
    const OpenedScript script = OpenScript(path);
    return script.file && LoadBuiltChunk(L, script.file.get(), path, caller);
}

bool StillScriptVersion(const std::string& path, const ScriptVersion& version, const FileIdentity* seen) {
    if (!version.identified || !ChangesShowAfter(version.identity, version.lookedAt)) return false;
    if (seen) return *seen == version.identity;
    FileIdentity now;
    return IdentityOfPath(path, now) && now == version.identity;
}

bool HoldsBuiltParserScript(const std::string& path, ScriptVersion* version) {
    const BuiltParserChunk built = TheBuiltParserChunk();
    const OpenedScript script = OpenScript(path);
    if (version) *version = script.version;
    return !built.whole.head.empty() && script.file && HoldsBuiltSource(script.file.get(), built.source);
}

int LoadParserScript(lua_State* L, const std::string& path, std::string_view caller) {
    LoadedScript loaded;
    return LoadParserScript(L, path, caller, loaded);
}

int LoadParserScript(lua_State* L, const std::string& path, std::string_view caller, LoadedScript& loaded,
                     bool linesNeeded) {
    loaded = LoadedScript{};
    const OpenedScript script = OpenScript(path);
    loaded.version = script.version;
    if (!script.file) {
        luaL_openlibs(L);
        lua_pushlstring(L, script.refusal.data(), script.refusal.size());
        return LUA_ERRFILE;
    }
    if (LoadBuiltChunk(L, script.file.get(), path, caller, linesNeeded, &loaded.withoutLines)) {
        qz::OpenTextLibraries(L);
        loaded.fromBuiltChunk = true;
        return LUA_OK;
    }
    const int status = qz::LoadOpenedLuaFile(L, script.file.get(), path);
    luaL_openlibs(L);
    return status;
}

}  // namespace qav
