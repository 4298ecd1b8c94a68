// Public interface of the retrieval library's further full-text tools: text
// helpers of the full-text builder, its document table, the posting cache of
// the loaded full-text engine and the counting of query lines. C++ only.
// The classes here are thin entries; they hold nothing. Texts are GBK.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Same definition as the library's own export marker, so that this header
// stands alone for a host program.
#ifndef QZ_EXPORT
#define QZ_EXPORT __attribute__((visibility("default")))
#endif

// Logs the current time (its ctime text) to the library's log; true.
QZ_EXPORT bool getCurrentTime();

// Finds the first occurrence of pattern in the first 102,399 bytes of text:
// 0, name untouched, when there is none; else name (which must hold 102,400
// bytes) gets the text before it and the result is the decimal number after
// the occurrence's first byte.
QZ_EXPORT int64_t SplitLineEx(const char* text, const char* pattern, char* name);

// True when b agrees with a byte by byte up to and including a's first blank
// (all of a, when it has none).
QZ_EXPORT bool IsSameWord(const char* a, const char* b);

class CBMIdx {
public:
    // Writes the document table ("OrgDat" of the configuration configFile
    // read for indexDir) from the group document files "OrgDat_0",
    // "OrgDat_1", ... that exist beside it: per line "number name
    // key=value;...", the record i64 number, u32 length and name, u32 pair
    // count, and per pair u32 length and key, u32 length and value. False
    // when the configuration or a file cannot be opened.
    QZ_EXPORT static bool WriteDocInfo(const char* configFile, const char* indexDir);
};

class CHashTableBM {
public:
    // Frees every posting buffer the loaded full-text engine has cached;
    // nothing without one.
    QZ_EXPORT static void FreeCache();
};

class CBMSearch {
public:
    // Counts the words of the first n lines into terms (new words enter with
    // 1): tokens split at blanks and tabs, "word/tag" at the first "/";
    // numbers are left out under "DelNumber", and tokens whose word or tag is
    // a stop word, both as the loaded full-text engine configures them. True.
    QZ_EXPORT static bool CountQuery(const std::vector<std::string>& lines, int n, std::map<std::string, int>& terms);
};
