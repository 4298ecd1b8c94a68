// Build step: embed_parser_chunk SCRIPT OUTPUT writes OUTPUT, the C++ source
// of the retrieval library's TheBuiltParserChunk: SCRIPT's text and its chunk
// compiled by luaL_loadfile with its debug information, split around the
// chunk's name, and the same of the script's text before the line that ends
// its full-text translators, which is also written without its debug
// information (no names, no lines). A script that does not compile, or a
// chunk whose name is not where the library would put another, gives an
// empty chunk, and the library compiles the script at run time as it always
// did; a first part that is missing, does not compile or run, or lacks a
// full-text translator gives empty ones, and the library loads the whole
// chunk for them too.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <lua.hpp>

#include "qav/service/query/parser_chunk.h"

namespace {

int AppendDump(lua_State*, const void* bytes, size_t size, void* dump) {
    static_cast<std::string*>(dump)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// A chunk that compile left on the stack, with and without its debug
// information.
struct Dumps {
    std::string withLines;
    std::string stripped;
};

// The chunk that compile leaves on the stack, both empty when it fails or
// accept refuses the compiled function.
Dumps DumpedChunk(const std::function<int(lua_State*)>& compile, const std::function<bool(lua_State*)>& accept = {}) {
    lua_State* L = luaL_newstate();
    Dumps dumps;
    if (L && compile(L) == LUA_OK) {
        lua_dump(L, AppendDump, &dumps.withLines, 0);
        lua_dump(L, AppendDump, &dumps.stripped, 1);
        if (accept && !accept(L)) dumps = Dumps();
    }
    if (L) lua_close(L);
    return dumps;
}

// The compiled script's first part runs and defines every full-text translator.
bool DefinesTheFullTextTranslators(lua_State* L) {
    luaL_openlibs(L);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) return false;
    for (std::string_view function : qav::kFullTextTranslators) {
        const bool defined = lua_getglobal(L, std::string(function).c_str()) == LUA_TFUNCTION;
        lua_pop(L, 1);
        if (!defined) return false;
    }
    return true;
}

// The text before the line that ends the full-text translators, or "" when
// there is none or luaL_loadfile would read the script's first bytes
// otherwise than a buffer (a "#" line, a byte order mark).
std::string FullTextPart(const std::string& source) {
    const size_t end = source.find(qav::kFullTextTranslatorsEnd);
    if (end == std::string::npos || source.rfind('#', 0) == 0 || source.rfind("\xEF\xBB\xBF", 0) == 0) return "";
    return source.substr(0, end + 1);
}

// dump's pieces before and after the chunk name, both empty when the name
// is not found.
std::pair<std::string, std::string> SplitAroundName(const std::string& dump, const std::string& name) {
    const std::string named = qav::DumpedNameLength(name.size()) + name;
    const size_t at = dump.find(named);
    if (at == std::string::npos) return {};
    return {dump.substr(0, at), dump.substr(at + named.size())};
}

void WriteArray(std::ostream& out, const char* name, const std::string& bytes) {
    out << "const unsigned char " << name << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        out << (i % 24 ? "," : (i ? ",\n    " : "\n    ")) << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    if (bytes.empty()) out << "0";
    out << "};\nconstexpr size_t " << name << "Size = " << bytes.size() << ";\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCRIPT OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string script = argv[1];
    std::ifstream in(script, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::string name = "@" + script;
    const auto compileWhole = [&](lua_State* L) { return luaL_loadfile(L, script.c_str()); };
    const auto whole = SplitAroundName(DumpedChunk(compileWhole).withLines, name);
    const std::string part = FullTextPart(source);
    const auto compilePart = [&](lua_State* L) { return luaL_loadbuffer(L, part.data(), part.size(), name.c_str()); };
    const Dumps partDumps = part.empty() ? Dumps() : DumpedChunk(compilePart, DefinesTheFullTextTranslators);
    const auto fullText = SplitAroundName(partDumps.withLines, name);
    const bool split = !whole.first.empty();
    const bool fullTextSplit = split && !fullText.first.empty();
    std::ostringstream out;
    out << "// Written by the build from the query translator script (cmake/embed_parser_chunk.cpp).\n"
        << "#include \"qav/service/query/parser_chunk.h\"\n\nnamespace qav {\n\nnamespace {\n\n";
    WriteArray(out, "kSource", split ? source : std::string());
    WriteArray(out, "kHead", whole.first);
    WriteArray(out, "kTail", whole.second);
    WriteArray(out, "kFullTextHead", split ? fullText.first : std::string());
    WriteArray(out, "kFullTextTail", split ? fullText.second : std::string());
    WriteArray(out, "kFullTextStripped", fullTextSplit ? partDumps.stripped : std::string());
    out << "\nstd::string_view View(const unsigned char* bytes, size_t size) {\n"
        << "    return {reinterpret_cast<const char*>(bytes), size};\n}\n\n}  // namespace\n\n"
        << "BuiltParserChunk TheBuiltParserChunk() {\n"
        << "    return {View(kSource, kSourceSize), {View(kHead, kHeadSize), View(kTail, kTailSize)},\n"
        << "            {View(kFullTextHead, kFullTextHeadSize), View(kFullTextTail, kFullTextTailSize)},\n"
        << "            View(kFullTextStripped, kFullTextStrippedSize)};\n}\n\n"
        << "}  // namespace qav\n";
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
