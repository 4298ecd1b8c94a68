#include "qav/service/query/parser_script_places.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace qav {

namespace {

namespace fs = std::filesystem;

constexpr const char* kScriptName = "utils/Parser.lua";

// The build gives the data folder relative to the library's folder, so that
// an install moved as a whole (a package staged under another prefix) still
// finds its script.
#ifndef QZ_LIBRARY_TO_DATA
#define QZ_LIBRARY_TO_DATA "../share/qavzel"
#endif

// Whether path is a regular file, and its identity then. A missing file is
// no error here. Asked of the path itself, as fs::is_regular_file asks
// (following links): a query that names its script then runs no path code,
// whose pages a one-query process pays a fault for.
bool IsFile(const std::string& path, FileIdentity& identity) { return IdentityOfPath(path, identity); }

// The folder of the file this code was loaded from: the shared library, or
// the program it is linked into.
fs::path LibraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&InstalledParserScriptPath), &info) || !info.dli_fname) return {};
    std::error_code error;
    const fs::path file = fs::weakly_canonical(info.dli_fname, error);
    return error ? fs::path() : file.parent_path();
}

std::string DataFolder() {
    const fs::path library = LibraryFolder();
    return library.empty() ? std::string() : (library / QZ_LIBRARY_TO_DATA).lexically_normal().string();
}

}  // namespace

ParserScriptPlaces DefaultParserScriptPlaces() {
    ParserScriptPlaces places;
    std::error_code error;
    places.workingFolder = fs::current_path(error).string();
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) places.programFolder = program.parent_path().string();
    places.dataFolder = DataFolder();
    return places;
}

ParserScript FindParserScript(const ParserScriptPlaces& places) {
    ParserScript script;
    auto lookIn = [&](const std::string& folder, const char* note) {
        if (folder.empty()) return false;
        script.lookedIn += (script.lookedIn.empty() ? "" : ", ") + folder + note;
        const std::string path = (fs::path(folder) / kScriptName).string();
        if (!IsFile(path, script.identity)) return false;
        script.path = path;
        return true;
    };
    if (lookIn(places.workingFolder, " (the working folder)")) return script;
    if (!places.programFolder.empty()) {
        script.lookedIn += (script.lookedIn.empty() ? "" : ", ") + places.programFolder +
                           " (the program's folder) and the folders above it";
        for (fs::path folder = places.programFolder; !folder.empty(); folder = folder.parent_path()) {
            const std::string path = (folder / kScriptName).string();
            if (IsFile(path, script.identity)) {
                script.path = path;
                return script;
            }
            if (folder == folder.root_path()) break;
        }
    }
    lookIn(places.dataFolder, " (the install's data folder)");
    return script;
}

ParserScript NamedParserScript(const std::string& path) {
    ParserScript script;
    script.lookedIn = path;
    if (IsFile(path, script.identity)) script.path = path;
    return script;
}

std::string ParserScriptMissing(const ParserScript& script) {
    return std::string(kScriptName) + " not found; looked in: " + script.lookedIn;
}

std::string InstalledParserScriptPath() {
    const std::string folder = DataFolder();
    return folder.empty() ? std::string() : (fs::path(folder) / kScriptName).string();
}

}  // namespace qav
