/*
 * Reads and writes operator snippet stores. Text sources are parsed into the snippet array, and
 * binary libraries are decoded either into that array or into the name-to-body map. The array can
 * be written back as a name-sorted binary library or as a text listing. All file access goes
 * through the whole-file read and write helpers below. Merge2Table loads a source and the existing
 * library into two temporary tables, combines them with MergeTwoTable, and writes the result over
 * the library file.
 */
#include "zel/rules/ops/operator_table.h"

#include <cstdio>
#include <set>

#include "zel/lattice/error_msg.h"
#include "zel/rules/format/trim_line.h"

namespace zel {

COperatorTable g_OperatorTable;

namespace {

bool ReadWhole(const char* path, std::string& bytes) {
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    bytes.clear();
    // The file is read in 64 KiB blocks until fread returns 0. ferror then tells a read error from
    // end of file, so a failed read returns false even after some bytes were appended.
    char block[65536];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool WriteWhole(const char* path, const std::string& bytes) {
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even when fwrite fell short, and a failing close (unflushed data) also makes the
    // result false.
    return (std::fclose(file) == 0) && written;
}

bool ReadLibrary(const char* path, std::vector<OperatorSnippet>& snippets) {
    std::string bytes;
    return ReadWhole(path, bytes) && DecodeOperatorLibrary(bytes, snippets);
}

}  // namespace

bool COperatorTable::ReadInFile(const char* path, const char* mode) {
    std::string text;
    if (!ReadWhole(path, text)) {
        _ErrorMsg("Error open %s\n", path ? path : "");
        return false;
    }
    // The array is replaced only after the whole file was read, so a failed read leaves the
    // earlier snippets in place.
    snippets_ = ParseOperatorSource(text, OperatorModeOf(mode));
    return true;
}

bool COperatorTable::WriteToFile(const char* path, const char* mode) {
    std::string bytes;
    switch (OperatorModeOf(mode)) {
        case OperatorMode::kSub:
            SortOperatorsByName(snippets_);
            bytes = EncodeOperatorLibrary(snippets_);
            break;
        case OperatorMode::kTable:
            bytes = OperatorListing(snippets_);
            break;
        case OperatorMode::kOther:
            // Returns before path is opened, so no file is created or truncated.
            return true;
    }
    if (WriteWhole(path, bytes)) return true;
    _ErrorMsg("Error open %s\n", path ? path : "");
    return false;
}

bool COperatorTable::OperatorInit(const char* path) {
    OperatorExit();
    return ReadLibrary(path, snippets_);
}

bool COperatorTable::ReadOneLib(const char* path) {
    std::vector<OperatorSnippet> read;
    if (!ReadLibrary(path, read)) return false;
    // A name already in the map has its body overwritten, so the library read last wins. The
    // moved-from snippets in read are then discarded.
    for (OperatorSnippet& snippet : read) library_[snippet.name] = std::move(snippet.body);
    return true;
}

bool COperatorTable::MergeTwoTable(const COperatorTable& a, const COperatorTable& b, const char* path) {
    std::vector<OperatorSnippet> merged;
    std::set<std::string> taken;
    // Example: a holds {x, y} and b holds {y, z}. The merge gives x and y from a, then z from b,
    // because taken rejects the second y.
    for (const COperatorTable* table : {&a, &b})
        for (const OperatorSnippet& snippet : table->snippets_)
            if (taken.insert(snippet.name).second) merged.push_back(snippet);
    snippets_ = std::move(merged);
    return WriteToFile(path, "sub");
}

bool COperatorTable::Merge2Table(const char* source, const char* library) {
    COperatorTable fromSource;
    if (!fromSource.ReadInFile(source, "sub")) return false;
    // A library that exists but cannot be decoded is not overwritten.
    COperatorTable fromLibrary;
    std::string bytes;
    if (ReadWhole(library, bytes) && !DecodeOperatorLibrary(bytes, fromLibrary.snippets_)) return false;
    return MergeTwoTable(fromSource, fromLibrary, library);
}

const std::string* COperatorTable::LibraryBody(const std::string& name) const {
    auto found = library_.find(name);
    return found == library_.end() ? nullptr : &found->second;
}

const OperatorSnippet* COperatorTable::GetOperator(const char* name) const {
    if (!name) return nullptr;
    for (const OperatorSnippet& snippet : snippets_) {
        // This is a linear scan in array order, so when a name repeats the first snippet with it
        // is returned.
        if (snippet.name == name) return &snippet;
    }
    return nullptr;
}

bool COperatorTable::OperatorIdx(const char* source, const char* library, const char* mode) {
    return ReadInFile(source, mode) && WriteToFile(library, mode);
}

bool FuncInit(const char* path) { return g_OperatorTable.OperatorInit(path); }

void FuncExit() { g_OperatorTable.OperatorExit(); }

void COperatorTable::TrimLineEx(std::string& text) { zel::TrimLine(text); }

void COperatorTable::TrimLine(std::string& text) {
    TrimLineEx(text);
    // When text is all blanks, find_first_not_of gives npos and erase(0, npos) leaves the text
    // empty.
    text.erase(0, text.find_first_not_of(" \t"));
}

}  // namespace zel
