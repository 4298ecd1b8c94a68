// Build step: embed_parser_chunk SCRIPT OUTPUT writes OUTPUT, the C++ source
// of the retrieval library's TheBuiltParserChunk: SCRIPT's text and its chunk
// compiled by luaL_loadfile with its debug information, split around the
// chunk's name. A script that does not compile, or a chunk whose name is not
// where the library would put another, gives an empty chunk, and the library
// compiles the script at run time as it always did.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "qav/service/query/parser_chunk.h"

namespace {

int AppendDump(lua_State*, const void* bytes, size_t size, void* dump) {
    static_cast<std::string*>(dump)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// The compiled chunk of script, or "" when it does not compile.
std::string DumpedChunk(const std::string& script) {
    lua_State* L = luaL_newstate();
    std::string dump;
    if (L && luaL_loadfile(L, script.c_str()) == LUA_OK) lua_dump(L, AppendDump, &dump, 0);
    if (L) lua_close(L);
    return dump;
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
    const std::string dump = DumpedChunk(script);
    const std::string name = "@" + script;
    const size_t at = dump.find(qav::DumpedNameLength(name.size()) + name);
    const size_t nameBytes = qav::DumpedNameLength(name.size()).size() + name.size();
    const bool split = at != std::string::npos;
    std::ostringstream out;
    out << "// Written by the build from the query translator script (cmake/embed_parser_chunk.cpp).\n"
        << "#include \"qav/service/query/parser_chunk.h\"\n\nnamespace qav {\n\nnamespace {\n\n";
    WriteArray(out, "kSource", split ? source : std::string());
    WriteArray(out, "kHead", split ? dump.substr(0, at) : std::string());
    WriteArray(out, "kTail", split ? dump.substr(at + nameBytes) : std::string());
    out << "\nstd::string_view View(const unsigned char* bytes, size_t size) {\n"
        << "    return {reinterpret_cast<const char*>(bytes), size};\n}\n\n}  // namespace\n\n"
        << "BuiltParserChunk TheBuiltParserChunk() {\n"
        << "    return {View(kSource, kSourceSize), View(kHead, kHeadSize), View(kTail, kTailSize)};\n}\n\n"
        << "}  // namespace qav\n";
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
