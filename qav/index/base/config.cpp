/*
 * Reads an index directory's JSON configuration into CConfig. ConfigInit resets the object,
 * rejects text that is not GBK or that holds a zero byte, and parses it with cJSON. It passes the
 * "FileInfo", "SizeInfo" and "Cache" objects to their classes, then reads the top-level keys.
 * Small typed helpers look up each key case-sensitively: an absent key leaves its member as it is,
 * and a value of the wrong type is logged and skipped, except 32-bit integers, which become 0. The
 * full-text keys and the stop-word file are read only when g_nEngineType is already
 * kEngineFullText, so the engine kind must be set before ConfigInit.
 */
#include "qav/index/base/config.h"

#include <sys/stat.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/platform/file_handle.h"
#include "common/text/gbk_check.h"
#include "common/text/gbk_json.h"
#include "common/text/zero_bytes.h"
#include "qav/index/base/qav_log.h"

namespace qav {

int g_nEngineType = kEngineStructured;
// Starts at the same 10 as CSizeInfo::SortCompWordLen, so the two agree until a "SortCompWordLen"
// key is read.
int g_nSortCompWordLen = 10;

namespace {

constexpr int32_t kMaxBuildThreads = 255;
// Stop-word lines are read in pieces of at most this many bytes less one.
constexpr size_t kStopWordLineBuffer = 102400;

void WarnSkipped(const char* key, const char* expected) {
    QavLog("Warning: config key \"%s\" is not %s, skipped\n", key, expected);
}

// The string value of key, or null when absent; a value of another type is
// skipped with a warning.
const char* StringValue(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!item) return nullptr;
    if (!cJSON_IsString(item) || !item->valuestring) {
        WarnSkipped(key, "a string");
        return nullptr;
    }
    return item->valuestring;
}

// The object under key, or null when absent or of another type (warned).
const cJSON* ObjectValue(const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!item) return nullptr;
    if (!cJSON_IsObject(item)) {
        WarnSkipped(key, "an object");
        return nullptr;
    }
    return item;
}

// Calls add for every string of the array under key; other items are skipped.
template <class Add>
void ForEachString(const cJSON* object, const char* key, Add add) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!item) return;
    if (!cJSON_IsArray(item)) {
        WarnSkipped(key, "an array of strings");
        return;
    }
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, item) {
        if (cJSON_IsString(element) && element->valuestring)
            add(std::string(element->valuestring));
        else
            QavLog("Warning: config key \"%s\" has an item that is not a string, skipped\n", key);
    }
}

void AddStrings(const cJSON* object, const char* key, StrSet& to) {
    ForEachString(object, key, [&to](std::string s) { to.insert(std::move(s)); });
}

void AppendStrings(const cJSON* object, const char* key, std::vector<std::string>& to) {
    ForEachString(object, key, [&to](std::string s) { to.push_back(std::move(s)); });
}

// "Yes"/"No" keys; anything else leaves the flag.
void ReadYesNo(const cJSON* object, const char* key, bool& flag) {
    const char* value = StringValue(object, key);
    if (!value) return;
    if (strcmp(value, "Yes") == 0) flag = true;
    else if (strcmp(value, "No") == 0) flag = false;
}

// 32-bit integer keys take a number's integer value; another type counts as 0.
void ReadInt(const cJSON* object, const char* key, int32_t& to) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!item) return;
    if (!cJSON_IsNumber(item)) {
        QavLog("Warning: config key \"%s\" is not a number, taken as 0\n", key);
        to = 0;
        return;
    }
    // cJSON's valueint truncates a fraction, so 2.9 gives 2.
    to = item->valueint;
}

// 64-bit keys are decimal integers written as JSON strings (beyond a double's
// exact range).
bool ReadInt64Text(const cJSON* object, const char* key, int64_t& to) {
    const char* value = StringValue(object, key);
    if (!value) return false;
    // True whenever the key holds a string, even one in which atoll finds no digits: "abc" stores
    // 0.
    to = atoll(value);
    return true;
}

void ReadFloatText(const cJSON* object, const char* key, float& to) {
    const char* value = StringValue(object, key);
    if (value) to = static_cast<float>(atof(value));
}

// StrSet's transparent comparator lets the string_view be looked up without building a
// std::string.
bool Contains(const StrSet& set, std::string_view text) {
    return set.find(text) != set.end();
}

}  // namespace

void CFileInfo::SetFileInfo(const cJSON* section, const std::string& indexDir,
                            const std::string& infoDir) {
    // Every key but "SavePath" becomes a path inside the index directory, and "Unit", "Data" and
    // "WordList" also get a copy inside the info directory. For example, "Data": "d.dat" with
    // "/idx" and "/idx/Info" gives "/idx/d.dat" and "/idx/Info/d.dat". An absent key keeps the
    // member's earlier value.
    const std::string d = indexDir + "/";
    const std::string i = infoDir + "/";
    if (const char* v = StringValue(section, "Offset")) Offset = d + v;
    if (const char* v = StringValue(section, "Unit")) {
        Unit = d + v;
        UnitInInfo = i + v;
    }
    if (const char* v = StringValue(section, "Data")) {
        Data = d + v;
        DataInInfo = i + v;
    }
    if (const char* v = StringValue(section, "WordList")) {
        WordList = d + v;
        WordListInInfo = i + v;
    }
    if (const char* v = StringValue(section, "OrgDat")) OrgDat = d + v;
    if (const char* v = StringValue(section, "SavePath")) SavePath = v;
    if (const char* v = StringValue(section, "CatTable")) CatTable = d + v;
    if (const char* v = StringValue(section, "SentInfo")) SentInfo = d + v;
    if (const char* v = StringValue(section, "DocInfo")) DocInfo = d + v;
}

namespace {

// The "SizeInfo" keys read into their member as they stand; a missing key
// keeps the member's default (its initializer in CSizeInfo). Keys whose
// reading depends on another key, or that set more than their member, are
// read by SizeInfoInit itself.
struct Int32Key {
    const char* name;
    int32_t CSizeInfo::*member;
};
constexpr Int32Key kInt32Keys[] = {
    {"ThreadNum_AS", &CSizeInfo::ThreadNum_AS},
    {"HashSize_IdxUnit", &CSizeInfo::HashSize_IdxUnit},
    {"HashSize_WordList", &CSizeInfo::HashSize_WordList},
    {"HashTagSize_Merge", &CSizeInfo::HashTagSize_Merge},
    {"MaxAtomSearchRetSize", &CSizeInfo::MaxAtomSearchRetSize},
    {"RetInfoMaxSize", &CSizeInfo::RetInfoMaxSize},
    {"RetBuffSize", &CSizeInfo::RetBuffSize},
    {"MinIdxUnitCount_ForComplexIdx", &CSizeInfo::MinIdxUnitCount_ForComplexIdx},
    {"QueryTimeLimitMs", &CSizeInfo::QueryTimeLimitMs},
    {"LuaMemoryLimitMB", &CSizeInfo::LuaMemoryLimitMB},
    {"SaveLimitMB", &CSizeInfo::SaveLimitMB},
    {"SaveFileLimit", &CSizeInfo::SaveFileLimit},
    {"SaveFolderLimitMB", &CSizeInfo::SaveFolderLimitMB},
    {"SaveFolderFileLimit", &CSizeInfo::SaveFolderFileLimit},
    {"RunningJobsPerAddress", &CSizeInfo::RunningJobsPerAddress},
};

struct Int64Key {
    const char* name;
    int64_t CSizeInfo::*member;
};
constexpr Int64Key kInt64Keys[] = {
    {"MaxOffsetFileSize", &CSizeInfo::MaxOffsetFileSize},
    {"MaxMemCount", &CSizeInfo::MaxMemCount},
    {"ToFreeMemCount", &CSizeInfo::ToFreeMemCount},
    {"MaxUnitCount_ToSort", &CSizeInfo::MaxUnitCount_ToSort},
    {"MaxUnitCount_ToSearch", &CSizeInfo::MaxUnitCount_ToSearch},
};

}  // namespace

void CSizeInfo::SizeInfoInit(const cJSON* section) {
    for (const Int32Key& key : kInt32Keys) ReadInt(section, key.name, this->*key.member);
    // A missing 64-bit key leaves its member untouched, because ReadInt64Text writes only when the
    // key is a string.
    for (const Int64Key& key : kInt64Keys) ReadInt64Text(section, key.name, this->*key.member);

    // The thread counts are capped, and the offset stage follows the count
    // stage unless it is set itself.
    ReadInt(section, "ThreadNum_Count", ThreadNum_Count);
    if (ThreadNum_Count > kMaxBuildThreads) ThreadNum_Count = kMaxBuildThreads;
    // Offset is set from the capped count before its own key is read: "ThreadNum_Count": 300 with
    // no "ThreadNum_Offset" gives 255 for both.
    ThreadNum_Offset = ThreadNum_Count;
    ReadInt(section, "ThreadNum_Offset", ThreadNum_Offset);
    ReadInt(section, "ThreadNum_Sort", ThreadNum_Sort);
    if (ThreadNum_Sort > kMaxBuildThreads) ThreadNum_Sort = kMaxBuildThreads;
    if (cJSON_GetObjectItemCaseSensitive(section, "SortCompWordLen")) {
        // ReadInt turns a non-number into 0, which is then copied to g_nSortCompWordLen as well.
        ReadInt(section, "SortCompWordLen", SortCompWordLen);
        g_nSortCompWordLen = SortCompWordLen;
    }
    int64_t sentInfo = 0;
    // The 64-bit value is cut to its low 32 bits: "5000000000" becomes 705032704.
    if (ReadInt64Text(section, "HashSize_SentInfo", sentInfo))
        HashSize_SentInfo = static_cast<int32_t>(static_cast<uint32_t>(sentInfo));

    // These defaults are assigned on every call, replacing the zeros CSizeInfo starts with, so the
    // keys read below override single values. For example, "BM25F_WT": "12.5" sets title to 12.5
    // while abstract, claim and description stay 7, 3 and 3.
    BM_K1 = 2;
    BM_K2 = 1;
    BM_B = 0.75f;
    BM25F_B = 0.4f;
    FieldWeights = {{"title", 10}, {"abstract", 7}, {"claim", 3}, {"description", 3}};
    // A key that is not a string keeps the default and is logged by StringValue; text that atof
    // cannot read gives 0.
    ReadFloatText(section, "BM_K1", BM_K1);
    ReadFloatText(section, "BM_K2", BM_K2);
    ReadFloatText(section, "BM_B", BM_B);
    ReadFloatText(section, "BM25F_B", BM25F_B);
    ReadFloatText(section, "BM25F_WT", FieldWeights["title"]);
    ReadFloatText(section, "BM25F_WA", FieldWeights["abstract"]);
    ReadFloatText(section, "BM25F_WC", FieldWeights["claim"]);
    ReadFloatText(section, "BM25F_WD", FieldWeights["description"]);
}

void CCache::CacheInit(const cJSON* section) {
    // Strings are inserted into the sets, so duplicates collapse and any earlier contents stay.
    AddStrings(section, "POS_R", POS_R);
    AddStrings(section, "POS_L", POS_L);
    AddStrings(section, "HZ_L", HZ_L);
    AddStrings(section, "HZ_R", HZ_R);
    AddStrings(section, "ML", ML);
    AddStrings(section, "MR", MR);
}

bool CConfig::ConfigInit(const std::string& configPath, const std::string& indexDir) {
    // A restart reuses the engine's object; start over so lists do not grow.
    *this = CConfig();
    m_IndexDir = indexDir;
    m_InfoDir = indexDir + "/Info";

    std::string text;
    if (!qz::ReadWholeFile(configPath, text)) {
        // Only a failure to read the file records errno; every later failure leaves m_ReadError at
        // 0.
        m_ReadError = errno;
        return false;
    }
    // Its texts are compared with the corpus's GBK words: a file saved as
    // UTF-8 would match none of them.
    const qz::GbkCheck encoding = qz::CheckGbkText(text);
    if (encoding.line != 0) {
        QavLog("Error: %s\n", qz::NotGbkMessage(configPath, encoding).c_str());
        return false;
    }
    // The parser would keep a text value only up to its zero byte.
    if (const size_t line = qz::ZeroByteLineOfText(text)) {
        QavLog("Error: %s\n", qz::ZeroByteMessage(configPath, line).c_str());
        return false;
    }
    // Done after both checks, on the text cJSON parses; ConfigCompanionFiles passes its text
    // through the same call, so both read the same values.
    text = qz::EscapeGbkTrailBackslashes(text, qz::DoubledTrails::kKeep);
    // The length form lets cJSON parse the string's bytes without relying on a terminator, and the
    // deleter frees the tree on every return path.
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(text.data(), text.size()),
                                                  cJSON_Delete);
    if (!root) {
        QavLog("Error cJSON_Parse %s !\n", configPath.c_str());
        return false;
    }
    const cJSON* json = root.get();
    if (!cJSON_IsObject(json)) {
        QavLog("Warning: config file %s is not a JSON object, nothing applied\n", configPath.c_str());
        // A valid document of another type, such as an array, still counts as success, with every
        // default in place.
        return true;
    }

    if (const cJSON* s = ObjectValue(json, "FileInfo")) m_FileInfo.SetFileInfo(s, m_IndexDir, m_InfoDir);
    if (const cJSON* s = ObjectValue(json, "SizeInfo")) m_SizeInfo.SizeInfoInit(s);
    if (const char* v = StringValue(json, "Language")) {
        // Any other language text leaves m_Language at 0.
        if (strcmp(v, "Chinese") == 0) m_Language = 0;
        else if (strcmp(v, "English") == 0) m_Language = 1;
    }
    ReadYesNo(json, "IsFast", m_IsFast);
    ReadYesNo(json, "DelNumber", m_DelNumber);
    if (const cJSON* item = cJSON_GetObjectItemCaseSensitive(json, "LowFreq")) {
        // Unlike ReadInt, a non-number here keeps the earlier value instead of becoming 0.
        if (cJSON_IsNumber(item)) m_LowFreq = item->valueint;
        else WarnSkipped("LowFreq", "a number");
    }
    if (const cJSON* s = ObjectValue(json, "Cache")) m_Cache.CacheInit(s);
    AddStrings(json, "Clause Seperator", m_ClauseSeperator);
    AddStrings(json, "StopPOS", m_StopPOS);
    AddStrings(json, "Sentence Seperator", m_SentenceSeperator);
    AddStrings(json, "SubTree Cat", m_SubTreeCat);
    AddStrings(json, "StopTag", m_StopTag);

    // Everything below needs the engine kind already set to full text; a structured engine returns
    // here with the stop words, fields and document-info lists empty.
    if (g_nEngineType != kEngineFullText) return true;
    if (const char* v = StringValue(json, "StopWord")) {
        const std::string stopWordFile = IndexDirFile(indexDir, v);
        // A stop-word failure returns false with every key above already applied.
        if (!ReadStopWords(stopWordFile)) {
            QavLog("read  %s error!\n", stopWordFile.c_str());
            return false;
        }
    }
    AddStrings(json, "StopPOS", m_StopPOS);
    if (const char* v = StringValue(json, "DocID_Name")) m_DocIDName = v;
    // Vectors keep the file's order and any duplicates, unlike the sets filled elsewhere.
    AppendStrings(json, "Field", m_Field);
    AppendStrings(json, "DocInfo", m_DocInfo);
    AddStrings(json, "DocInfo_Type_Number", m_DocInfoTypeNumber);
    AddStrings(json, "DocInfo_Type_String", m_DocInfoTypeString);
    return true;
}

// With indexDir "/idx", "stop.txt" becomes "/idx/stop.txt" while "/etc/stop.txt" stays as it is;
// an empty name or directory returns the name unchanged.
std::string IndexDirFile(const std::string& indexDir, const std::string& name) {
    if (name.empty() || name[0] == '/' || indexDir.empty()) return name;
    return indexDir + "/" + name;
}

std::vector<std::string> ConfigCompanionFiles(const std::string& configPath) {
    std::vector<std::string> names;
    std::string text;
    // Unlike ConfigInit, this makes no GBK or zero-byte check and joins no directory to the names.
    // An unreadable file or a failed parse gives an empty list; a failed parse leaves a null root,
    // which cJSON_IsObject rejects.
    if (!qz::ReadWholeFile(configPath, text)) return names;
    text = qz::EscapeGbkTrailBackslashes(text, qz::DoubledTrails::kKeep);
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(text.data(), text.size()),
                                                  cJSON_Delete);
    if (!cJSON_IsObject(root.get())) return names;
    if (const char* v = StringValue(root.get(), "StopWord")) names.emplace_back(v);
    if (const cJSON* s = ObjectValue(root.get(), "FileInfo"))
        if (const char* v = StringValue(s, "CatTable")) names.emplace_back(v);
    return names;
}

bool CConfig::ReadStopWords(const std::string& path) {
    // A device or a pipe could be read without end.
    struct stat info {};
    // A stat failure is not an error here; a missing file is reported by the read below.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        QavLog("Error: stop-word file %s is not a regular file\n", path.c_str());
        return false;
    }
    // Read once, then checked and split: a start reads the list in one go.
    std::string text;
    if (!qz::ReadWholeFile(path, text)) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    if (const size_t line = qz::ZeroByteLineOfText(text)) {
        QavLog("Error: stop words %s\n", qz::ZeroByteMessage(path, line).c_str());
        return false;
    }
    // A word a line, its line end removed; a longer line than the line
    // buffer gives pieces of its size, as it always has.
    for (size_t at = 0; at < text.size();) {
        const size_t newline = text.find('\n', at);
        const size_t end = std::min(newline == std::string::npos ? text.size() : newline + 1,
                                    at + kStopWordLineBuffer - 1);
        size_t n = end - at;
        while (n > 0 && (text[at + n - 1] == '\n' || text[at + n - 1] == '\r')) --n;
        // Words are added to m_StopWord without clearing it, and a repeated word is kept once.
        if (n > 0) m_StopWord.emplace(text, at, n);
        at = end;
    }
    return true;
}

// Each test is an exact, whole-string match against its configured set; an empty set matches
// nothing.
bool CConfig::IsSeperator_Clause(std::string_view text) const {
    return !m_ClauseSeperator.empty() && Contains(m_ClauseSeperator, text);
}

bool CConfig::IsSeperator_Sentence(std::string_view text) const {
    return Contains(m_SentenceSeperator, text);
}

bool CConfig::IsSeperator_SubTree(std::string_view text) const {
    return Contains(m_SubTreeCat, text);
}

bool CConfig::IsNotToIndex(std::string_view text) const {
    return Contains(m_StopTag, text);
}

}  // namespace qav
