// The query road: a UTF-8 query (a sentence of the query language or a Lua
// program) becomes a program, runs in a fresh search object, and its result
// or its Lua error becomes the UTF-8 answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "include/qavlib.h"

namespace qav {

// Longest answer, in bytes; a buffer of QAV_MAX_ANSWER_BYTES holds it and
// its terminating NUL.
constexpr size_t kMaxAnswerBytes = QAV_MAX_ANSWER_BYTES - 1;
// Characters of a Lua error text that are converted into the answer.
constexpr size_t kMaxErrorChars = 102399;

// What a query answers (as a JSON error) when the engine kind has no engine
// of its own loaded: a full-text kind left by a full-text build in a process
// that had started a structured index, or the other way round.
constexpr const char kNoFullTextEngine[] =
    "no full-text index is loaded: the engine kind is full-text (Engine=BM), start the engine on a full-text "
    "index directory";
constexpr const char kNoStructuredEngine[] =
    "no structured index is loaded: start the engine on an index directory built by the structured builder";

// The caller's room for an answer: QAV_RunQAV's buffer of
// QAV_MAX_ANSWER_BYTES bytes. A full-text page that makes the whole answer
// is converted into it straight away, instead of into a text of its own
// that would then be copied there: a page in UTF-8 is the largest block a
// short query makes, and each fresh heap page costs a page fault. While
// holds is true, the answer is there (length bytes, then a NUL) and the
// answer's text stays empty.
struct AnswerRoom {
    char* bytes = nullptr;
    size_t length = 0;
    bool holds = false;
};

// Approximate-result limit given by the query prefix of this thread's
// current query; nothing in the engine reads it.
extern thread_local int g_nApproxLimit;

// The "~N,M:" prefix of a query. It counts only when the text starts with
// "~" and a ":" follows with at least one character between them; then N
// (when above 0) is the approximate limit, M after a "," before the ":"
// (when above 0) the time limit in ms, and the query is what follows the ":".
struct QueryPrefix {
    int approxLimit = 0;
    int timeoutMs = 0;
    std::string_view query;
};
QueryPrefix ParseQueryPrefix(std::string_view text);

// Starts this thread's query clock: its time limit is the prefix's
// (prefixTimeoutMs, when above 0) but never more than the configured one,
// which holds when the prefix gives none.
void StartQueryClock(int prefixTimeoutMs);

// The query road of the HTTP workers: refuses a query holding a character
// GBK cannot hold (characters_outside_gbk.h), reads the prefix into this
// thread's time limit (StartQueryClock) and approximate limit, and runs the
// rest with the parser script "utils/Parser.lua" found where FindParserScript
// looks (the working directory first); the places of translation errors count
// the prefix. Returns the answer's length.
long RunQAV(const char* query, std::string& answer);

// The answer of a query stopped at its time limit of limitMs.
std::string TimeLimitAnswer(int limitMs);

// Runs a GBK query: a text with a line break as a program, any other through
// Query2LUA with parserFile, or with the script FindParserScript finds when
// parserFile is empty; without a script the answer is a JSON error naming
// where it was looked for. On the full-text engine kind a JSON object is a
// full-text request (BMRequestProgram) and any other line goes through the
// script's ParserBMQ (its first page of 10 ranked documents, any word). A program holding "--Lua" is the answer itself
// (in UTF-8) and is not run. A query longer than kMaxQueryBytes is refused
// with a JSON error, never cut. The answer is replaced.
// With room, a full-text page that makes the whole answer is written into
// room instead (AnswerRoom). prefixChars counts the characters of a prefix
// read off before the query, which the place of a translation error counts.
void RunQueryText(const std::string& gbkQuery, const std::string& parserFile, std::string& answer,
                  AnswerRoom* room = nullptr, size_t prefixChars = 0);

// Empties the answer and runs the program with the offline runner; indexDir
// is not used. Always true.
bool RunAS(const std::string& program, const std::string& indexDir, std::string& answer);

// Runs a GBK program on the calling thread in a fresh search object of the
// structured engine, under the thread's query deadline and the configured
// memory cap (query_bounds.h), and appends to the answer the last value it
// returns when that is a string or a number (in UTF-8: a result that is not
// valid UTF-8 is converted from GBK), its Lua error converted to UTF-8, or a
// JSON error when it passed a bound or ended past the configured time limit. On the full-text engine kind the program
// runs on a full-text search object, its page, sort and count answers first.
// When the engine kind has no loaded engine the answer is a JSON error. An addition
// that would make the answer longer than kMaxAnswerBytes is replaced by a
// message saying so.
void Offline_AS_Thread(const std::string& program, std::string& answer);

// RunQAV over a parameter record.
struct _SEARCH_PARAM {
    std::string query;   // UTF-8
    std::string result;  // UTF-8
};
void qav_query_struct(_SEARCH_PARAM& param);

}  // namespace qav
