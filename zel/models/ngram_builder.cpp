/*
 * Builds the index file and the data file of an n-gram model from a character list and an n-gram
 * text. CreateIdx first reads the character list into BuildTables, then streams the text through
 * PreProcess or PreProcess_LM. Those functions store each character's and each pair's values in
 * the tables and rewrite longer n-grams. The rewritten lines are collected while consecutive lines
 * share their first two characters, and each such run goes to the group writer as one group. Each
 * group's data offset is stored in the pair table, so WriteHeader must run after all data has been
 * written.
 */
#include "zel/models/ngram_builder.h"

#include <cstdio>
#include <fstream>

#include "zel/models/le_bytes.h"
#include "zel/models/ngram_build_tables.h"
#include "zel/models/ngram_quantise.h"

namespace zel {
namespace {

// Longest line the builder accepts, line end included.
constexpr size_t kMaxLineBytes = 51200;

// Groups longer than this are reported while progress is shown.
constexpr size_t kProgressGroupLines = 1000;

// Reads one line without its LF or CRLF; over-long lines are skipped.
bool NextLine(std::ifstream& in, std::string& line) {
    while (std::getline(in, line)) {
        // The size excludes the line end, so a line of 51199 bytes plus its LF (51200 in all) is
        // kept, while 51200 bytes before the LF is skipped.
        if (line.size() >= kMaxLineBytes) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    return false;
}

}  // namespace

bool BuildTables::HZInfoInit(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (NextLine(in, line)) {
        // A line too short for a two-byte code takes no index, so indexes count only the
        // characters that are kept.
        if (line.size() < 2) continue;
        // The limit is checked before adding, so the list may hold exactly kMaxModelCharacters
        // characters; any further line of two or more bytes fails the whole read.
        if (chars.Count() >= kMaxModelCharacters) return false;
        const uint16_t code = CharCode(line.data());
        if (code >= kCodeMapEntries) continue;
        chars.codeMap[code] = static_cast<uint16_t>(chars.Count());
        chars.codes.push_back(code);
    }
    // The tables are sized only once the count is known. The pair tables in BiHZInfoInit grow as
    // its square: 6000 characters give 36 million entries each.
    uniProb.assign(static_cast<size_t>(Count()), kNoLineValue);
    uniBackoff.assign(static_cast<size_t>(Count()), 0.0f);
    return true;
}

void BuildTables::BiHZInfoInit() {
    const size_t n = static_cast<size_t>(Count());
    pairProb.assign(n * n, kNoLineValue);
    pairBackoff.assign(n * n, 0.0f);
    pairOffset.assign(n * n, 0);
}

bool GetUnitHZ(const std::string& path, BuildTables& tables) {
    if (!tables.HZInfoInit(path)) return false;
    tables.BiHZInfoInit();
    return true;
}

namespace {

bool AllCharactersKnown(const std::string& ngram, const CHZInfo& chars) {
    for (size_t i = 0; i < ngram.size(); i += 2)
        if (chars.HZ2No(ngram.data() + i) < 0) return false;
    return true;
}

// The line as the group writer reads it back: values pass through "%f".
std::string RewriteLine(const NgramLine& parsed) {
    char values[128];
    // The values pass through "%f", so they keep six decimals. The count is printed too, so that
    // ParseGroupLine finds four tab-separated fields.
    std::snprintf(values, sizeof values, "\t%f\t%d\t%f", parsed.probability, parsed.count, parsed.backoff);
    return parsed.ngram + values;
}

}  // namespace

bool WriteHeader(CountingFile& out, const BuildTables& tables) {
    const int n = tables.Count();
    std::string bytes;
    // The reserve covers the code map, both counts and the characters' codes and values. The pair
    // rows are built one row at a time below, so the buffer never holds all n*n entries at once.
    bytes.reserve(2 * kCodeMapEntries + 8 + 4 * static_cast<size_t>(n));
    for (uint16_t index : tables.chars.codeMap) qz::bytes::Append<uint16_t>(bytes, index);
    qz::bytes::Append<int32_t>(bytes, n);
    for (uint16_t code : tables.chars.codes) qz::bytes::Append<uint16_t>(bytes, code);
    for (int i = 0; i < n; ++i)
        qz::bytes::Append<uint16_t>(bytes, QuantiseLogProb(tables.uniProb[i] + tables.uniBackoff[i]));
    qz::bytes::Append<int32_t>(bytes, n * n);
    out.Write(bytes);
    for (int a = 0; a < n; ++a) {
        bytes.clear();
        for (int b = 0; b < n; ++b) {
            const size_t i = tables.PairIndex(a, b);
            qz::bytes::Append<uint16_t>(bytes, QuantiseLogProb(tables.pairProb[i] + tables.pairBackoff[i]));
            AppendU40(bytes, tables.pairOffset[i]);
        }
        out.Write(bytes);
    }
    // The stream is closed here, so the caller must not write to it again; false also reports any
    // earlier failed write.
    return out.Close();
}

bool PreProcess_MidEx(std::string& line, const BuildTables& tables, int minCount) {
    NgramLine parsed;
    if (!GetLineInfo(line, NgramBuildMode::Backoff, parsed) || parsed.count < minCount ||
        !AllCharactersKnown(parsed.ngram, tables.chars))
        return false;
    line = RewriteLine(parsed);
    return true;
}

namespace {

// A line of the n-gram text: a character's or a pair's values go into the
// tables; a longer n-gram is rewritten in place for the group writer.
bool PreProcessLine(std::string& line, BuildTables& tables, int minCount, NgramBuildMode mode, NgramLine& parsed) {
    if (line.size() <= 7 || !GetLineInfo(line, mode, parsed)) return false;
    if (parsed.count < minCount || !AllCharactersKnown(parsed.ngram, tables.chars)) return false;
    // AllCharactersKnown has already passed, so a and b below are valid indexes.
    const int a = tables.chars.HZ2No(parsed.ngram.data());
    if (parsed.ngram.size() == 2) {
        tables.uniProb[a] = parsed.probability;
        tables.uniBackoff[a] = parsed.backoff;
        // False tells CreateIdx that the line was absorbed into the tables and joins no group.
        return false;
    }
    const int b = tables.chars.HZ2No(parsed.ngram.data() + 2);
    if (parsed.ngram.size() == 4) {
        tables.pairProb[tables.PairIndex(a, b)] = parsed.probability;
        tables.pairBackoff[tables.PairIndex(a, b)] = parsed.backoff;
        return false;
    }
    line = RewriteLine(parsed);
    return true;
}

}  // namespace

bool PreProcess(std::string& line, BuildTables& tables, int minCount, NgramLine& parsed) {
    return PreProcessLine(line, tables, minCount, NgramBuildMode::Plain, parsed);
}

bool PreProcess_LM(std::string& line, BuildTables& tables, int minCount, NgramLine& parsed) {
    return PreProcessLine(line, tables, minCount, NgramBuildMode::Backoff, parsed);
}

bool CreateIdx(const std::string& charListPath, const std::string& ngramPath, const std::string& indexPath,
               const std::string& dataPath, NgramBuildMode mode, int minCount, bool showProgress) {
    BuildTables tables;
    if (!GetUnitHZ(charListPath, tables)) return false;
    std::ifstream in(ngramPath, std::ios::binary);
    if (!in) return false;
    CountingFile data(dataPath);
    if (!data.IsOpen()) return false;
    CountingFile index(indexPath);
    if (!index.IsOpen()) return false;
    CNGramVector group;
    group.SetHZInfo(&tables.chars);
    std::string prefix;
    int firstCharChanges = 0;
    bool ok = true;
    auto finishGroup = [&]() {
        if (group.empty()) return;
        // prefix still holds the finished group's two characters, because the new prefix is set
        // only after this call.
        const int a = tables.chars.HZ2No(prefix.data());
        const int b = tables.chars.HZ2No(prefix.data() + 2);
        // Offset 0 means "no group" in the pair table, so no group may start
        // there; a model without groups keeps its data file empty.
        if (data.Position() == 0) data.Write(std::string(1, '\0'));
        // The offset is taken before the group's bytes are written, so it points at the group's
        // start. For example, the first group starts at 1, after the padding byte.
        tables.pairOffset[tables.PairIndex(a, b)] = data.Position();
        // The writer is called before ok is tested, so later groups are still written after a
        // failure while ok stays false.
        ok = (mode == NgramBuildMode::Plain ? WriteNGram_Encode(data, group, tables)
                                            : WriteNGram_Encode_LM(data, group, tables)) &&
             ok;
    };

    std::string line;
    NgramLine parsed;
    while (NextLine(in, line)) {
        const bool grouped = mode == NgramBuildMode::Plain ? PreProcess(line, tables, minCount, parsed)
                                                          : PreProcess_LM(line, tables, minCount, parsed);
        if (!grouped) continue;
        const std::string& rewritten = line;
        // On the first grouped line prefix is empty, so this branch runs and finishGroup returns
        // at once. A group is only a run of consecutive lines with one prefix; a prefix that comes
        // back later starts a new group for the same pair.
        if (parsed.ngram.compare(0, 4, prefix) != 0) {
            // This counts changes of the first character, and only for the progress line.
            if (parsed.ngram.compare(0, 2, prefix, 0, 2) != 0) ++firstCharChanges;
            if (showProgress && group.size() > kProgressGroupLines)
                std::printf("Processing ... %d %s\r", firstCharChanges, rewritten.c_str());
            finishGroup();
            prefix = parsed.ngram.substr(0, 4);
        }
        // The first four bytes are dropped, because every line of the group shares them.
        group.AddItemEx(rewritten.substr(4));
    }
    finishGroup();
    const bool dataWritten = data.Close();
    // WriteHeader is evaluated first, so the index file is written and closed even when a group
    // failed.
    return WriteHeader(index, tables) && ok && dataWritten;
}

}  // namespace zel
