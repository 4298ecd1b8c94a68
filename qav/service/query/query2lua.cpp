#include "qav/service/query/query2lua.h"

#include <cstdint>
#include <string>
#include <unordered_map>

#include <lua.hpp>

#include "common/text/utf8_check.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/lua/query_bounds.h"
#include "qav/service/query/json_string.h"
#include "qav/service/query/kept_parser_state.h"
#include "qav/service/query/text_convert.h"

namespace qav {

namespace {

// Shared body of the two converters: one string argument, else a logged
// parameter error and "".
int ConvertArgument(lua_State* L, const char* paramError, bool toGbk) {
    if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) {
        QavLog("%s", paramError);
        lua_pushliteral(L, "");
        return 1;
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    std::string result;
    try {
        if (toGbk) {
            result = QavUtf8ToGbk({text, length}, kMaxProgramBytes);
        } else {
            result = QavGbkToUtf8({text, length}, kMaxProgramBytes);
            result.resize(qz::Utf8PrefixLength(result, kMaxProgramBytes));
        }
    } catch (...) {
        result.clear();
    }
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

// The refusal of a query whose script gave no program, which would otherwise
// run as an empty one and answer as a query that found nothing. The error
// names the script's file (UTF-8) and may quote the query (GBK).
std::string NoProgram(const std::string& parserFile, std::string_view why) {
    return QavJsonError("the parser script " + parserFile +
                        " gave no program: " + QavTextInUtf8(why, kMaxProgramBytes));
}

// 1 for a Chinese engine or none, 0 for an English one.
double ParserLanguage() {
    return g_pCQAVEngine && g_pCQAVEngine->m_config.m_Language == 1 ? 0.0 : 1.0;
}

// The programs this thread's state of the library's own script translated,
// by query text and the characters sent before it (they move an error's
// position), for the state's stamp and the language they were asked in:
// the script's Parser answers from its arguments alone, and a small query's
// translation costs more than the rest of its run.
class KeptTranslations {
public:
    const std::string* Find(uint64_t stamp, double language, const std::string& key) {
        if (stamp == 0 || stamp != stamp_ || language != language_) return nullptr;
        const auto found = programs_.find(key);
        return found == programs_.end() ? nullptr : &found->second;
    }

    void Keep(uint64_t stamp, double language, const std::string& key, const std::string& program) {
        if (stamp == 0) return;
        if (stamp != stamp_ || language != language_ || bytes_ + key.size() + program.size() > kMaxBytes) {
            programs_.clear();
            bytes_ = 0;
            stamp_ = stamp;
            language_ = language;
        }
        if (programs_.emplace(key, program).second) bytes_ += key.size() + program.size();
    }

private:
    static constexpr size_t kMaxBytes = size_t{1} << 20;
    uint64_t stamp_ = 0;
    double language_ = 0;
    std::unordered_map<std::string, std::string> programs_;
    size_t bytes_ = 0;
};

thread_local KeptTranslations tl_translations;

}  // namespace

int LuaUTF82GB(lua_State* L) { return ConvertArgument(L, "UTF82GB Param Error!\n", true); }
int LuaGB2UTF8(lua_State* L) { return ConvertArgument(L, "GB2UTF8 Param Error!\n", false); }

bool Query2LUA(const std::string& query, const std::string& parserFile, std::string& program,
               std::string& refusal, size_t charsBefore, const FileIdentity* seen) {
    program.clear();
    refusal.clear();
    const double language = ParserLanguage();
    const std::string keptKey = std::to_string(charsBefore) + '\n' + query;
    if (const std::string* kept = tl_translations.Find(KeptBuiltParserStamp(parserFile, seen), language, keptKey)) {
        program = *kept;
        return true;
    }
    std::string error;
    const bool called = CallParserFunction(
        parserFile, "Parser",
        [&query, language, charsBefore](lua_State* L) {
            lua_pushlstring(L, query.data(), query.size());
            lua_pushnumber(L, language);
            lua_pushnumber(L, 3);
            lua_pushinteger(L, static_cast<lua_Integer>(charsBefore));
            return 4;
        },
        [&](lua_State* L) {
            if (!lua_isstring(L, -1)) {
                QavLog("function 'Parser' must return a string\n");
                refusal = NoProgram(parserFile, "its function Parser must return a string");
                return;
            }
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            if (length > kMaxProgramBytes) {
                refusal = "error: the program of the query is " + std::to_string(length) + " bytes long, more than " +
                          std::to_string(kMaxProgramBytes) + "; it is not run";
                QavLog("%s\n", refusal.c_str());
                return;
            }
            program.assign(text, length);
        },
        error, QavQueryDeadline());
    if (!called) refusal = NoProgram(parserFile, error);
    if (refusal.empty()) tl_translations.Keep(KeptBuiltParserStamp(parserFile), language, keptKey, program);
    return refusal.empty();
}

}  // namespace qav
