/*
 * Turns request texts into what the engine runs, mostly JSON requests held in a CWebInfo record's
 * m_text. ParseLogged parses the GBK text with cJSON and logs it, and members are then read by
 * their exact names. A full-text request picks the parser script's ParserBMQ or ParserBMID by its
 * "Func" and keeps the program that function returns. A structured request puts its page size and
 * number into the record and replaces m_text with either a condition string or its query text.
 * Texts that are stored or returned are cut to a byte limit, mostly at a whole GBK character by
 * QavGbkPrefixLength.
 */
#include "qav/service/query/request_translate.h"

#include <cJSON.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include <lua.hpp>

#include "common/text/encoding.h"
#include "common/text/gbk_json.h"
#include "common/text/gbk_utf8.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/query/parser_script_call.h"
#include "qav/service/query/text_convert.h"
#include "qav/service/query/web_info.h"

namespace qav {

namespace {

// Most bytes of m_text that StructQAVText2Json_LUA hands to Parser; the text is cut at a whole GBK
// character first.
constexpr size_t kMaxParserInputBytes = 30719;

struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;
// cJSON_Print allocates through cJSON, so its text is released with cJSON_free rather than delete.
struct TextDeleter {
    void operator()(char* text) const { cJSON_free(text); }
};

// The record's text as JSON, logged formatted; null (logged) when it is not
// JSON.
Json ParseLogged(const std::string& gbk) {
    // Runs the text through EscapeGbkTrailBackslashes before parsing, so that a GBK second byte
    // with the value of a backslash is not taken as the start of a JSON escape.
    const std::string text = qz::EscapeGbkTrailBackslashes(gbk, qz::DoubledTrails::kEscape);
    Json json(cJSON_ParseWithLength(text.data(), text.size()));
    if (!json) {
        // The parser may stop on the second byte of a character: the quote
        // starts with the whole character.
        const char* where = cJSON_GetErrorPtr();
        // The error pointer is only used when it points into this text; otherwise at becomes
        // text.size() and the logged rest is empty.
        const bool within = where && where >= text.data() && where <= text.data() + text.size();
        const size_t at = within ? QavGbkPrefixLength(text, static_cast<size_t>(where - text.data())) : text.size();
        const std::string rest = text.substr(at);
        QavLog("Error before: [%s]\n", qz::Utf8OfGbk(rest).c_str());
        return nullptr;
    }
    const std::unique_ptr<char, TextDeleter> formatted(cJSON_Print(json.get()));
    QavLog("%s\n", qz::Utf8OfGbk(formatted ? formatted.get() : "").c_str());
    return json;
}

const cJSON* Member(const Json& json, const char* name) { return cJSON_GetObjectItemCaseSensitive(json.get(), name); }

// Compares whole strings, so "QUERY" matches none of {"Query", "query"}; a non-string Func reaches
// here as "" and matches nothing.
bool IsAnyOf(const char* text, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::string(text) == name) return true;
    return false;
}

void StoreCut(std::string& target, std::string text, size_t maxBytes) {
    text.resize(QavGbkPrefixLength(text, maxBytes));
    target = std::move(text);
}

// The members StructQAVText2Json and StructQAVText2Json_Script require: the
// page size and number go into the record.
const cJSON* StructQuery(const Json& json, CWebInfo& info) {
    // The page members are written into info before Func, Query and Value are checked, so a
    // request refused later may still have changed m_nPageSize and m_nPageNo.
    const cJSON* pageNum = Member(json, "PageNum");
    const cJSON* pageNo = Member(json, "PageNo");
    if (!pageNum || !pageNo) return nullptr;
    info.m_nPageSize = pageNum->valueint;
    info.m_nPageNo = pageNo->valueint;
    const cJSON* query = Member(json, "Query");
    if (!Member(json, "Func") || !cJSON_IsString(query)) return nullptr;
    if (!Member(json, "Value")) {
        QavLog("Error JSON object \"Value\"\n");
        return nullptr;
    }
    return query;
}

}  // namespace

// Calls ucs16_to_gbk twice, first with no buffer to get the length and then to fill one that is a
// byte longer for the NUL; a length of 0 or less gives an empty out, and the result is always
// true.
bool unicode2gbk(const uint16_t* text, std::string& out) {
    const int length = ucs16_to_gbk(text, nullptr, 0);
    std::vector<char> gbk(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    ucs16_to_gbk(text, gbk.data(), length);
    out.assign(gbk.data(), static_cast<size_t>(length > 0 ? length : 0));
    return true;
}

// Uses TranslatorParserScript() as the script; ParserBMQ receives (query, pageSize, pageNo, type),
// so TranslateQuery's plain line becomes (line, 10, 0, 0).
void ParseExpBMQAV(const std::string& query, int pageSize, int pageNo, int type, std::string& program) {
    ParseExpBMQAV(TranslatorParserScript(), query, pageSize, pageNo, type, program);
}

void ParseExpBMQAV(const std::string& script, const std::string& query, int pageSize, int pageNo, int type,
                   std::string& program) {
    CallParserScript(script, "ParserBMQ",
                     [&](lua_State* L) {
                         lua_pushlstring(L, query.data(), query.size());
                         lua_pushnumber(L, pageSize);
                         lua_pushnumber(L, pageNo);
                         lua_pushnumber(L, type);
                         return 4;
                     },
                     program);
    QavLog("lua_pcall success!!!\n");
}

// The ParserBMID counterpart, also on TranslatorParserScript(); ids is the ";"-joined list that
// BMRequestProgram builds.
void ParseExpBMQAV(const std::string& query, const std::string& ids, int pageSize, int pageNo,
                   std::string& program) {
    ParseExpBMQAV(TranslatorParserScript(), query, ids, pageSize, pageNo, program);
}

void ParseExpBMQAV(const std::string& script, const std::string& query, const std::string& ids, int pageSize,
                   int pageNo, std::string& program) {
    CallParserScript(script, "ParserBMID",
                     [&](lua_State* L) {
                         lua_pushlstring(L, query.data(), query.size());
                         lua_pushlstring(L, ids.data(), ids.size());
                         lua_pushnumber(L, pageSize);
                         lua_pushnumber(L, pageNo);
                         return 4;
                     },
                     program);
    QavLog("lua_pcall success!!!\n");
}

bool ParseExpStructQAV(const std::string&, std::string&, std::string&) { return true; }

bool BMRequestProgram(const std::string& text, const std::string& script, std::string& program) {
    program.clear();
    const Json json = ParseLogged(text);
    if (!json) return false;
    const cJSON* func = Member(json, "Func");
    if (!func) return false;
    const char* name = cJSON_IsString(func) ? func->valuestring : "";
    const cJSON* query = Member(json, "Query");
    const cJSON* pageNum = Member(json, "PageNum");
    const cJSON* pageNo = Member(json, "PageNo");
    // An unknown Func name matches neither branch: program stays empty and the result is still
    // true, so callers must test program.empty(), as TranslateQuery does.
    if (IsAnyOf(name, {"Query", "query"})) {
        const cJSON* type = Member(json, "Type");
        if (!cJSON_IsString(query) || !type || !pageNum || !pageNo) return false;
        ParseExpBMQAV(script, query->valuestring, pageNum->valueint, pageNo->valueint, type->valueint, program);
    } else if (IsAnyOf(name, {"ID", "Id", "id"})) {
        const cJSON* idArray = Member(json, "ID");
        if (!cJSON_IsString(query) || !idArray) return false;
        std::string ids;
        const cJSON* id = nullptr;
        // String elements are kept, each followed by ";", and other elements are skipped:
        // ["a","b",3] gives "a;b;".
        cJSON_ArrayForEach(id, idArray) {
            if (cJSON_IsString(id)) ids += std::string(id->valuestring) + ";";
        }
        // This cut counts bytes, not GBK characters.
        ids.resize(std::min(ids.size(), kMaxTranslatedBytes));
        if (!pageNum || !pageNo) return false;
        ParseExpBMQAV(script, query->valuestring, ids, pageNum->valueint, pageNo->valueint, program);
    }
    program.resize(QavGbkPrefixLength(program, kMaxTranslatedBytes));
    return true;
}

bool BMQAVText2Json(CWebInfo* info) {
    std::string program;
    if (!BMRequestProgram(info->m_text, TranslatorParserScript(), program)) return false;
    info->m_text = std::move(program);
    return true;
}

bool StructQAVText2Json(CWebInfo* info) {
    const Json json = ParseLogged(info->m_text);
    if (!json || !StructQuery(json, *info)) return false;
    std::string condition;
    const cJSON* value = nullptr;
    // An object element whose first member is a string adds "name=value|", and a string element
    // adds "value|": [{"Title":"x"},"y"] gives "Title=x|y|".
    cJSON_ArrayForEach(value, Member(json, "Value")) {
        if (cJSON_IsObject(value) && cJSON_IsString(value->child)) {
            condition += std::string(value->child->string) + "=" + value->child->valuestring + "|";
        } else if (cJSON_IsString(value)) {
            condition += std::string(value->valuestring) + "|";
        }
    }
    StoreCut(info->m_text, std::move(condition), kMaxTranslatedBytes);
    return true;
}

bool StructQAVText2Json_Script(CWebInfo* info) {
    const Json json = ParseLogged(info->m_text);
    if (!json) return false;
    const cJSON* query = StructQuery(json, *info);
    if (!query) return false;
    // m_text becomes the request's Query text alone, cut to kWebTextBytes.
    StoreCut(info->m_text, query->valuestring, kWebTextBytes);
    return true;
}

void StructQAVText2Json_LUA(CWebInfo* info, int /*flag*/) {
    std::string text = info->m_text;
    text.resize(QavGbkPrefixLength(text, kMaxParserInputBytes));
    std::string program;
    // Calls Parser with one argument, the cut text, and m_text is replaced by the returned program
    // cut to kWebTextBytes.
    CallParserScript("Parser",
                     [&](lua_State* L) {
                         lua_pushlstring(L, text.data(), text.size());
                         return 1;
                     },
                     program);
    StoreCut(info->m_text, std::move(program), kWebTextBytes);
}

}  // namespace qav
