#include "common/lua/opened_file_load.h"

#include <cerrno>
#include <cstring>

#include <lua.hpp>

namespace qz {

namespace {

// The characters read ahead to find the chunk's start, then blocks of the
// file.
struct FileReader {
    FILE* file = nullptr;
    int ahead = 0;
    char block[BUFSIZ];
};

const char* ReadBlock(lua_State*, void* data, size_t* size) {
    auto* reader = static_cast<FileReader*>(data);
    if (reader->ahead > 0) {
        *size = static_cast<size_t>(reader->ahead);
        reader->ahead = 0;
        return reader->block;
    }
    // A read after the end was seen could wait on a terminal or a pipe.
    if (std::feof(reader->file)) return nullptr;
    *size = std::fread(reader->block, 1, sizeof reader->block, reader->file);
    return reader->block;
}

// The first character after a UTF-8 byte-order mark, or the first
// character; a mark begun but not finished leaves its first byte, which no
// chunk starts with, so that the load fails.
int SkipByteOrderMark(FILE* file) {
    const int c = std::getc(file);
    if (c == 0xEF && std::getc(file) == 0xBB && std::getc(file) == 0xBF) return std::getc(file);
    return c;
}

// *first = the first character of the chunk; true when a first line opened
// by '#' (a script run as a program) was skipped.
bool SkipFirstLineComment(FILE* file, int* first) {
    int c = *first = SkipByteOrderMark(file);
    if (c != '#') return false;
    do {
        c = std::getc(file);
    } while (c != EOF && c != '\n');
    *first = std::getc(file);
    return true;
}

}  // namespace

int LoadOpenedLuaFile(lua_State* L, FILE* file, const std::string& path) {
    std::rewind(file);
    FileReader reader;
    reader.file = file;
    int first = 0;
    // The skipped line still counts, so that errors name the file's lines.
    if (SkipFirstLineComment(file, &first)) reader.block[reader.ahead++] = '\n';
    if (first == LUA_SIGNATURE[0]) {
        reader.ahead = 0;
        std::rewind(file);
        SkipFirstLineComment(file, &first);
    }
    if (first != EOF) reader.block[reader.ahead++] = static_cast<char>(first);
    const std::string name = "@" + path;
    const int status = lua_load(L, ReadBlock, &reader, name.c_str(), nullptr);
    if (!std::ferror(file)) return status;
    const int error = errno;
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot read %s: %s", path.c_str(), std::strerror(error));
    return LUA_ERRFILE;
}

}  // namespace qz
