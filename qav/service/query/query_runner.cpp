#include "qav/service/query/query_runner.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>

#include <lua.hpp>

#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/config.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/search/qav_search.h"
#include "qav/search/filter/query_time.h"
#include "qav/service/query/characters_outside_gbk.h"
#include "qav/service/query/json_string.h"
#include "common/lua/kept_chunks.h"
#include "common/lua/lua_bounds.h"
#include "common/lua/lua_error_text.h"
#include "qav/service/lua/lua_slots.h"
#include "qav/service/query/parser_script_places.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/query/request_translate.h"
#include "qav/service/lua/query_bounds.h"
#include "qav/service/query/text_convert.h"
#include "qav/service/lua/query_state.h"

namespace qav {

thread_local int g_nApproxLimit = 0;

namespace {

// A program whose state grew past this hands its memory back to the system
// when the state is closed: the allocator keeps freed memory otherwise.
constexpr size_t kTrimAfterBytes = size_t{64} << 20;

// Leading decimal number as atoi reads it, held within int.
int LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// Appends text unless the answer would grow past kMaxAnswerBytes; then the
// whole answer becomes a message instead: a cut answer could look whole, and
// the message behind what came before it would not read as an error. False
// then.
bool AppendBounded(std::string& answer, std::string_view text) {
    if (answer.size() + text.size() <= kMaxAnswerBytes) {
        answer.append(text);
        return true;
    }
    answer = "error: the answer of the query is longer than " + std::to_string(kMaxAnswerBytes) +
             " bytes; it is not returned";
    return false;
}

// AppendBounded of a text of the caller's own, which becomes an empty answer
// without a copy: a page's answer is the larger part of what a query writes.
bool TakeBounded(std::string& answer, std::string&& text) {
    if (!answer.empty() || text.size() > kMaxAnswerBytes) return AppendBounded(answer, std::string_view(text));
    answer = std::move(text);
    return true;
}

// The answer of a program that raised the error on top of the stack. Lua's
// own errors and those of error("...") name the program's line and stay as
// they are; any other value (error("x", 0), a number, a table) would read as
// an answer, and becomes a JSON error that says the program failed.
std::string ErrorAnswer(lua_State* L) {
    const std::string text = qz::LuaErrorText(L, -1);
    std::string utf8 = QavGbkToUtf8(text, kMaxErrorChars);
    if (text.rfind("[string \"", 0) == 0) return utf8;
    return QavJsonError("the query program failed: " + utf8);
}

bool PastConfiguredTimeLimit() {
    return std::chrono::steady_clock::now() >= g_queryStartTime + std::chrono::milliseconds(QavConfiguredTimeLimitMs());
}

// The answer of a run that passed one of its bounds.
std::string BreachAnswer(lua_State* L, qz::LuaBreach breach) {
    std::string text;
    switch (breach) {
        case qz::LuaBreach::kTime:
            return TimeLimitAnswer(QavQueryTimeLimitMs());
        case qz::LuaBreach::kMemory:
            text = "memory limit: the query needed more than " + std::to_string(qz::LuaMemoryLimit(L) >> 20) + " MB";
            break;
        case qz::LuaBreach::kPattern:
        case qz::LuaBreach::kCancelled:
        case qz::LuaBreach::kQuota:
        case qz::LuaBreach::kNone:
            text = qz::LuaBreachText(L);
            break;
    }
    return QavJsonError(text);
}

// A program's string result in UTF-8. The query functions give UTF-8 (the
// JSON of Output) or GBK (texts of the index), and a program's own literals
// are GBK; a result that is valid UTF-8 is taken as such, any other as GBK.
std::string ResultInUtf8(std::string_view result) { return QavTextInUtf8(result, kWholeText); }

// Plain full-text queries answer the first page of this many documents.
constexpr int kFullTextPageSize = 10;

// A text that opens a JSON object: a full-text request.
bool IsJsonObjectText(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '{';
}

// The program of a one-line query: through the parser script's Parser, or on
// the full-text engine through ParserBMQ (a JSON request through the request
// translation). False when the script gave no program.
bool TranslateQuery(const std::string& gbkQuery, size_t prefixChars, const ParserScript& parser,
                    std::string& program, std::string& refusal) {
    const std::string& parserFile = parser.path;
    if (g_nEngineType != kEngineFullText)
        return Query2LUA(gbkQuery, parserFile, program, refusal, prefixChars, &parser.identity);
    if (IsJsonObjectText(gbkQuery)) {
        if (!BMRequestProgram(gbkQuery, parserFile, program) || program.empty())
            refusal = QavJsonError(
                "a full-text request is a JSON object with \"Func\": \"Query\" and the members \"Query\", "
                "\"Type\", \"PageNum\" and \"PageNo\", or with \"Func\": \"ID\" and the members \"Query\", "
                "\"ID\", \"PageNum\" and \"PageNo\"");
        return true;
    }
    ParseExpBMQAV(parserFile, gbkQuery, kFullTextPageSize, 0, 0, program);
    if (program.empty()) refusal = QavJsonError("the parser script " + parserFile + " gave no full-text program");
    return !program.empty();
}

// Characters of a UTF-8 text: its bytes but the continuation bytes.
size_t Utf8CharacterCount(std::string_view utf8) {
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

bool StructuredEngineReady() {
    return g_nEngineType == kEngineStructured && g_pCQAVEngine && g_pCQAVEngine->m_pWordList &&
           g_pCQAVEngine->m_pWordList->length() > 0;
}

}  // namespace

std::string TimeLimitAnswer(int limitMs) {
    return QavJsonError("time limit: the query ran longer than " + std::to_string(limitMs) + " ms");
}

QueryPrefix ParseQueryPrefix(std::string_view text) {
    QueryPrefix prefix;
    prefix.query = text;
    const size_t colon = text.find(':');
    if (text.empty() || text[0] != '~' || colon == std::string_view::npos || colon < 2) return prefix;
    const std::string_view head = text.substr(1, colon - 1);
    const int approx = LeadingNumber(head);
    if (approx > 0) prefix.approxLimit = approx;
    const size_t comma = head.find(',');
    if (comma != std::string_view::npos) {
        const int timeout = LeadingNumber(head.substr(comma + 1));
        if (timeout > 0) prefix.timeoutMs = timeout;
    }
    prefix.query = text.substr(colon + 1);
    return prefix;
}

namespace {

// The web output of a full-text search as the whole answer, written into
// room when there is one it surely fits in (three bytes for each of its
// own), else taken into the answer's text; false when it makes the answer
// too long (AppendBounded).
bool TakePage(std::string& answer, const std::string& webOut, AnswerRoom* room) {
    if (room && answer.empty() && webOut.size() <= kMaxAnswerBytes / kUtf8BytesPerTextByte) {
        room->length = QavTextInUtf8Into(webOut, room->bytes);
        room->holds = true;
        return true;
    }
    return TakeBounded(answer, ResultInUtf8(webOut));
}

// Runs program in L under the query's deadline and appends what it answers:
// a bound's message, the error text, or the web output of a full-text search
// (webOut, may be null; into room when it makes the whole answer) followed by
// the program's string result.
void RunProgram(lua_State* L, const std::string& program, const std::string* webOut, std::string& answer,
                AnswerRoom* room) {
    lua_settop(L, 0);
    qz::StartLuaDeadline(L, QavQueryDeadline());
    // Text chunks only: a binary chunk from outside can break the interpreter.
    // The byte code kept of a program run before was written by this process.
    int status = qz::LoadKeptChunk(L, program.data(), program.size(), program.c_str());
    if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    const qz::LuaBreach breach = qz::LuaBreachOf(L, status);
    if (breach != qz::LuaBreach::kNone) {
        AppendBounded(answer, BreachAnswer(L, breach));
    } else if (PastConfiguredTimeLimit()) {
        // The engine's loops stop at the limit with what they found so far,
        // and Lua may not look at the clock again before the program ends:
        // a partial answer past the service's limit would pass for a whole one.
        AppendBounded(answer, TimeLimitAnswer(QavConfiguredTimeLimitMs()));
    } else if (status != LUA_OK) {
        AppendBounded(answer, ErrorAnswer(L));
    } else {
        const bool whole = !webOut || webOut->empty() || TakePage(answer, *webOut, room);
        size_t length = 0;
        const char* text = whole && lua_gettop(L) > 0 && lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
        // An empty result adds nothing; another after a page in the room
        // takes the page back into the text, which bounds the two together.
        if (length > 0) {
            if (room && room->holds) {
                answer.assign(room->bytes, room->length);
                room->holds = false;
            }
            TakeBounded(answer, ResultInUtf8({text, length}));
        }
    }
    lua_settop(L, 0);
}

bool FullTextEngineReady() { return g_nEngineType == kEngineFullText && g_pBMEngine && g_pBMEngine->m_pHashTable; }

// A program on a full-text search object of its own, which lives as long as
// the run; its page, sort and count answers come before its result.
void RunOnFullTextEngine(const std::string& program, std::string& answer, AnswerRoom* room) {
    CBMSearch search;
    std::unique_ptr<lua_State, decltype(&lua_close)> state(nullptr, lua_close);
    if (search.BMSearchInit()) state.reset(NewFullTextQueryState(&search));
    if (!state) {
        AppendBounded(answer, "error: no memory to set up the search");
    } else {
        lua_setwebbuff(state.get(), nullptr);
        // The engine's loops stop at the deadline the program runs under.
        search.m_Deadline.Start(QavQueryDeadline());
        RunProgram(state.get(), program, &search.m_WebOut, answer, room);
        const size_t peak = qz::LuaPeakBytes(state.get());
        state.reset();
        if (peak > kTrimAfterBytes) malloc_trim(0);
    }
    search.BMSearchExit();
}

// Offline_AS_Thread, a full-text page into room (RunProgram).
void RunOffline(const std::string& program, std::string& answer, AnswerRoom* room) {
    if (g_nEngineType == kEngineFullText) {
        if (FullTextEngineReady()) RunOnFullTextEngine(program, answer, room);
        else AppendBounded(answer, QavJsonError(kNoFullTextEngine));
        return;
    }
    if (!StructuredEngineReady()) {
        AppendBounded(answer, QavJsonError(kNoStructuredEngine));
        return;
    }
    auto search = std::make_unique<CQAVSearch>(NewQueryState);
    if (!search->QAVSearchInit(false)) {
        AppendBounded(answer, "error: no memory to set up the search");
        search->QAVSearchExit();
        return;
    }
    lua_State* L = search->LuaState();
    lua_setwebbuff(L, nullptr);
    RunProgram(L, program, nullptr, answer, nullptr);
    const size_t peak = qz::LuaPeakBytes(L);
    search->QAVSearchExit();
    if (peak > kTrimAfterBytes) malloc_trim(0);
}

}  // namespace

void Offline_AS_Thread(const std::string& program, std::string& answer) { RunOffline(program, answer, nullptr); }

bool RunAS(const std::string& program, const std::string& /*indexDir*/, std::string& answer) {
    answer.clear();
    Offline_AS_Thread(program, answer);
    return true;
}

void RunQueryText(const std::string& gbkQuery, const std::string& parserFile, std::string& answer, AnswerRoom* room,
                  size_t prefixChars) {
    answer.clear();
    if (gbkQuery.size() > kMaxQueryBytes) {
        answer = QavJsonError("the query is " + std::to_string(gbkQuery.size()) + " bytes long in GBK, more than " +
                              std::to_string(kMaxQueryBytes) + "; it is not run");
        return;
    }
    const bool request = g_nEngineType == kEngineFullText && IsJsonObjectText(gbkQuery);
    if (!request && gbkQuery.find('\n') != std::string::npos) {
        RunOffline(gbkQuery, answer, room);
        return;
    }
    // A missing script would otherwise show as an empty answer, or as a
    // refusal of the request's form.
    const ParserScript parser = parserFile.empty() ? FindParserScript() : NamedParserScript(parserFile);
    if (parser.path.empty()) {
        answer = QavJsonError(ParserScriptMissing(parser));
        return;
    }
    std::string program;
    std::string refusal;
    const bool translated = TranslateQuery(gbkQuery, prefixChars, parser, program, refusal);
    if (!translated && std::chrono::steady_clock::now() >= QavQueryDeadline()) {
        answer = TimeLimitAnswer(QavQueryTimeLimitMs());
    } else if (!refusal.empty()) {
        answer = refusal;
    } else if (program.find("--Lua") != std::string::npos) {
        AppendBounded(answer, QavGbkToUtf8(program, program.size()));
    } else {
        RunOffline(program, answer, room);
    }
}

void StartQueryClock(int prefixTimeoutMs) {
    // A query may shorten the configured limit, never lengthen it; without a
    // limit of its own the engine's loops stop at the configured one.
    g_nQueryTimeoutMs = prefixTimeoutMs > 0 ? std::min(prefixTimeoutMs, QavConfiguredTimeLimitMs())
                                            : QavConfiguredTimeLimitMs();
    g_queryStartTime = std::chrono::steady_clock::now();
}

long RunQAV(const char* query, std::string& answer) {
    const std::string_view text = query ? query : "";
    answer = RefuseCharactersOutsideGbk(text);
    if (!answer.empty()) return static_cast<long>(answer.size());
    const QueryPrefix prefix = ParseQueryPrefix(text);
    g_nApproxLimit = prefix.approxLimit;
    StartQueryClock(prefix.timeoutMs);
    const size_t prefixChars = Utf8CharacterCount(text.substr(0, text.size() - prefix.query.size()));
    RunQueryText(QavUtf8ToGbk(prefix.query, kWholeText), "", answer, nullptr, prefixChars);
    return static_cast<long>(answer.size());
}

void qav_query_struct(_SEARCH_PARAM& param) {
    std::string answer;
    RunQAV(param.query.c_str(), answer);
    param.result = std::move(answer);
}

}  // namespace qav
