// The table indexer over text sources: "." or "Table" headers open a table,
// each other line is an item (a key, then its attribute text), and after an
// "Item:" line every line adds to the item it opened.
#include <unistd.h>

#include <cstring>

#include "common/platform/file_handle.h"
#include "common/platform/replaced_files.h"
#include "common/platform/zq_files.h"
#include "common/text/gbk_check.h"
#include "common/text/gbk_utf8.h"
#include "common/text/zero_bytes.h"
#include "zel/lattice/error_msg.h"
#include "zel/rules/format/run_switches.h"
#include "zel/rules/format/trim_line.h"
#include "zel/rules/tables/table_functions.h"
#include "zel/rules/tables/whole_text_convert.h"

namespace zel {
namespace {

bool IsSkippedLine(const std::string& line) {
    return !line.empty() && std::strchr("()/[\\]", line[0]) != nullptr;
}

bool IsHeader(const std::string& line) { return line[0] == '.' || line.compare(0, 5, "Table") == 0; }

// A "." header names the table after the dot; a "Table" header after the
// line's last blank (a header without a blank is named by the whole line).
std::string HeaderName(std::string line) {
    TrimLine(line);
    if (line[0] == '.') return line.substr(1);
    size_t blank = line.find_last_of(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

// Items before the first header are named after the source file.
std::string SourceStem(const char* path) {
    std::string name = path;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

bool CTableCluster::Idx_IsJSON(const char* path) const {
    qz::FileHandle file = qz::OpenFile(path, "rb");
    std::string line;
    while (file && ReadSourceLine(file.get(), line)) {
        if (line.empty() || IsSkippedLine(line)) continue;
        if (line.compare(0, 5, "Table") == 0) return false;
        if (line.find("\"Table\":") != std::string::npos) return true;
    }
    return false;
}

void CTableCluster::ReportWriteFailure() const {
    _ErrorMsg("Warning:No Write to file %s\n", writeFailure_.c_str());
}

bool CTableCluster::FinishTable(const std::string& name, const std::vector<std::string>& lines, bool withIndex,
                                int& counter) {
    CTable table;
    bool hasColl = false;
    table.SetTableEx(name.c_str(), lines, withIndex, hasColl);
    bool written = Write2File(name.c_str(), table);
    if (!written) ReportWriteFailure();
    if (written && hasColl) g_vIdxTables.push_back(GbkToUtf8(name));
    if (g_showMsg) std::printf("Index %d %s\n", counter, qz::Utf8OfGbk(name).c_str());
    ++counter;
    return written;
}

bool CTableCluster::Idx_Batch(const char* path) {
    g_vIdxTables.clear();
    // A folder opens and reads as nothing, which would pass for a source
    // without tables.
    if (!path || !zq_isfile(path)) return false;
    // The path is used as given: "^" stays, as POSIX paths need.
    qz::FileHandle file = qz::OpenFile(path ? path : "", "rb");
    if (!file) return false;
    qz::GbkCheck encoding;
    if (qz::CheckGbkFile(path, encoding) && encoding.line != 0) {
        _ErrorMsg("Error: %s\n", qz::NotGbkMessage(path, encoding).c_str());
        return false;
    }
    if (encoding.zeroByteLine != 0) {
        _ErrorMsg("Error: %s\n", qz::ZeroByteMessage(path, encoding.zeroByteLine).c_str());
        return false;
    }
    std::string name = SourceStem(path), line;
    std::vector<std::string> items;
    bool withIndex = false, itemMode = false;
    int counter = 0;
    // A table that cannot be written is said and the others are still
    // built, but the build has failed.
    bool allWritten = true;
    while (ReadSourceLine(file.get(), line)) {
        if (IsSkippedLine(line)) continue;
        if (!line.empty() && IsHeader(line)) {
            if (!items.empty()) allWritten &= FinishTable(name, items, withIndex, counter);
            name = HeaderName(line);
            items.clear();
            withIndex = true;
            continue;
        }
        if (line.compare(0, 5, "Item:") == 0) {
            items.push_back(line.substr(5) + "$@$");
            itemMode = true;
            if (g_showMsg && items.size() % 100000 == 0) std::printf("Add %zu Items\r", items.size());
            continue;
        }
        if (line.find("IdxKV=Yes") != std::string::npos) withIndex = true;
        if (itemMode) {
            if (!items.empty()) items.back().append(" ").append(line);
        } else if (line.empty()) {
            continue;
        } else if (line[0] == ' ' || line[0] == '\t') {
            if (!items.empty()) items.back().append(line);
        } else {
            TrimLine(line);
            items.push_back(line);
        }
    }
    if (!items.empty()) allWritten &= FinishTable(name, items, withIndex, counter);
    return allWritten;
}

bool TableClusterIdx(const char* path) {
    if (!g_pTableCluster) return false;
    return g_pTableCluster->Idx_IsJSON(path) ? g_pTableCluster->Idx_BatchJSON(path) : g_pTableCluster->Idx_Batch(path);
}

// The tables go to the pair's ".part" names, which no start loads: a build
// stopped part-way, or one that could not write its pair whole, leaves the
// old pair serving. A source of several tables whose one table was refused
// still replaces the pair with the others, and fails.
bool BuildTablePair(const char* source, const std::string& idx, const std::string& dat) {
    qz::ReplacedFiles pair({idx, dat});
    CTableCluster cluster;
    cluster.TableClusterInitEx(pair.Part(0).c_str(), pair.Part(1).c_str());
    const bool built = source && (cluster.Idx_IsJSON(source) ? cluster.Idx_BatchJSON(source) : cluster.Idx_Batch(source));
    const bool whole = cluster.pairWhole();
    cluster.TableClusterExit();
    // Nothing written (a source that cannot be read) leaves no part behind.
    const bool replaced = whole && access(pair.Part(0).c_str(), F_OK) == 0 && pair.Replace();
    if (whole && !pair.failure().empty()) _ErrorMsg("Error: %s\n", pair.failure().c_str());
    // The built tables named are those now in place.
    if (!replaced) g_vIdxTables.clear();
    return replaced && built;
}

}  // namespace zel
