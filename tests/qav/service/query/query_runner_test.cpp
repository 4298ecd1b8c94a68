// The query road below the exported functions: the time-limit prefix, the
// thread's parser state, the converters of the parser state, failures of the
// parser script, and the bound of an answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qav/index/engine/qav_engine.h"
#include "qav/search/filter/query_time.h"
#include "qav/service/lua/query_bounds.h"
#include "qav/service/query/kept_parser_state.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/query/query_runner.h"
#include "qav/service/service_fixture.h"
#include "qav/service/engines.h"

namespace {

using qztest::BuildOneLineIndex;
using qztest::TempDir;
using qztest::WaitTillChangesShow;
using qztest::WriteAt;

TEST(QueryPrefix, LimitsAreReadOnlyFromAWholePrefix) {
    struct Case {
        const char* text;
        int approx;
        int timeout;
        const char* query;
    };
    const Case cases[] = {
        {"~100,5000:cat", 100, 5000, "cat"},
        {"~,3000:cat", 0, 3000, "cat"},
        {"~0,0:cat", 0, 0, "cat"},
        {"~-5,-7:cat", 0, 0, "cat"},
        {"~7:a:b", 7, 0, "a:b"},
        {"~x,y:cat", 0, 0, "cat"},
        {"~99999999999,1:cat", INT_MAX, 1, "cat"},
        {"~:cat", 0, 0, "~:cat"},
        {"~cat", 0, 0, "~cat"},
        {"cat~1,2:x", 0, 0, "cat~1,2:x"},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        const qav::QueryPrefix prefix = qav::ParseQueryPrefix(c.text);
        EXPECT_EQ(c.approx, prefix.approxLimit) << c.text;
        EXPECT_EQ(c.timeout, prefix.timeoutMs) << c.text;
        EXPECT_EQ(c.query, prefix.query) << c.text;
    }
}

class QueryRunner : public testing::Test {
protected:
    void SetUp() override {
        const std::string index = BuildOneLineIndex(tmp_, "index");
        testing::internal::CaptureStdout();
        ASSERT_TRUE(qav::GlobalInit("config.txt", index));
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        qav::QavAbandonParserState();
        qav::GlobalExit();
        qztest::CloseOpenBuildLog();
    }

    std::string Parser(const std::string& name, const std::string& body) {
        return WriteAt(tmp_, name, "function Parser(q, lang, version) " + body + " end\n");
    }

    // RunQueryText with the query given in UTF-8; the log lands in log_.
    std::string Run(const std::string& parser, const std::string& query) {
        std::string answer;
        testing::internal::CaptureStdout();
        qav::RunQueryText(qztest::Gbk(query), parser, answer);
        log_ = testing::internal::GetCapturedStdout();
        return answer;
    }

    TempDir tmp_;
    std::string log_;
};

TEST_F(QueryRunner, RunQAVSetsTheThreadsLimitsAndUsesTheWorkingDirectorysParser) {
    WriteAt(tmp_, "utils/Parser.lua", "function Parser(q) return '--Lua' .. q end\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(tmp_.path());
    std::string answer;
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(8, qav::RunQAV("~100,5000:cat", answer));
    EXPECT_EQ("--Luacat", answer);
    EXPECT_EQ(100, qav::g_nApproxLimit);
    EXPECT_EQ(5000, qav::g_nQueryTimeoutMs);
    EXPECT_GE(qav::g_queryStartTime, start);

    qav::RunQAV("~,3000:return 7\n", answer);
    EXPECT_EQ("7", answer);
    EXPECT_EQ(0, qav::g_nApproxLimit);
    EXPECT_EQ(3000, qav::g_nQueryTimeoutMs);

    // Without a limit of its own, or with a longer one, a query's loops stop
    // at the configured limit.
    qav::RunQAV("~:cat", answer);
    EXPECT_EQ("--Lua~:cat", answer);
    EXPECT_EQ(qav::QavConfiguredTimeLimitMs(), qav::g_nQueryTimeoutMs);
    qav::RunQAV("~1,99999999:cat", answer);
    EXPECT_EQ(qav::QavConfiguredTimeLimitMs(), qav::g_nQueryTimeoutMs);

    qav::_SEARCH_PARAM param{"~0,0:dog", ""};
    qav::qav_query_struct(param);
    EXPECT_EQ("--Luadog", param.result);

    std::filesystem::current_path(before);
}

// The places a refusal or a translation error names count the characters
// of the text as its writer sent it, the "~N,M:" prefix included.
TEST_F(QueryRunner, RunQAVNamesPlacesInTheTextAsSent) {
    std::string answer;
    testing::internal::CaptureStdout();
    qav::RunQAV("~100:上海 (", answer);
    EXPECT_NE(std::string::npos, answer.find("\"position\":10,")) << answer;
    // The same query sent without the prefix is not answered from the translation kept above.
    qav::RunQAV("上海 (", answer);
    EXPECT_NE(std::string::npos, answer.find("\"position\":5,")) << answer;
    qav::RunQAV("~100,50:上海😀", answer);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, answer.find("(U+1F600) at character 11,")) << answer;
    EXPECT_NE(std::string::npos, answer.find("\"position\":11}")) << answer;
}

TEST_F(QueryRunner, TheParserGetsTheQueryInGbkTheLanguageAndThree) {
    const std::string parser =
        Parser("args.lua", "return '--Lua' .. q .. math.type(lang) .. lang .. math.type(version) .. version");
    EXPECT_EQ("--Lua上海float1.0float3.0", Run(parser, "上海"));
}

// A thread keeps the state a script was loaded in (its locals live on), with
// the globals set back before each query.
TEST_F(QueryRunner, AScriptIsLoadedOncePerThreadAndPath) {
    const std::string script = "local calls = 0\n"
                               "function Parser(q) calls = calls + 1; leftover = (leftover or 0) + 1\n"
                               "  return '--Lua' .. calls .. ',' .. leftover end\n";
    const std::string first = WriteAt(tmp_, "first.lua", script);
    const std::string second = WriteAt(tmp_, "second.lua", script);
    WaitTillChangesShow(first);
    WaitTillChangesShow(second);
    EXPECT_EQ("--Lua1,1", Run(first, "a"));
    EXPECT_EQ("--Lua2,1", Run(first, "a"));
    EXPECT_EQ("--Lua1,1", Run(second, "a"));
    EXPECT_EQ("--Lua1,1", Run(first, "a"));

    // Another thread has a parser state of its own.
    std::string other;
    std::thread([&] { other = Run(first, "a"); }).join();
    EXPECT_EQ("--Lua1,1", other);

    // An abandoned state is replaced by a fresh one.
    EXPECT_EQ("--Lua2,1", Run(first, "a"));
    qav::QavAbandonParserState();
    EXPECT_EQ("--Lua1,1", Run(first, "a"));
}

TEST_F(QueryRunner, ThreadsRunQueriesAtOnce) {
    const std::string parser =
        WriteAt(tmp_, "count.lua", "local calls = 0\nfunction Parser(q) calls = calls + 1 return '--Lua' .. calls end\n");
    WaitTillChangesShow(parser);
    std::vector<std::string> answers(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < answers.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                std::string translated;
                std::string program;
                qav::RunQueryText(qztest::Gbk("猫"), parser, translated);
                qav::RunQueryText("return " + std::to_string(t) + " * 10 + " + std::to_string(i) + "\n", "", program);
                answers[t] += translated + "," + program + ";";
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < answers.size(); ++t) {
        std::string expected;
        for (size_t i = 0; i < 3; ++i) expected += "--Lua" + std::to_string(i + 1) + "," + std::to_string(t * 10 + i) + ";";
        EXPECT_EQ(expected, answers[t]);
    }
}

TEST_F(QueryRunner, ConvertersTakeOneStringArgument) {
    const std::string parser = Parser(
        "convert.lua",
        "return '--Lua' .. (UTF82GB(GB2UTF8(q)) == q and 'same' or 'changed') .. '[' .. UTF82GB() .. GB2UTF8(1, 2) .. ']'");
    EXPECT_EQ("--Luasame[]", Run(parser, "上海 a"));
    EXPECT_NE(std::string::npos, log_.find("UTF82GB Param Error!\n")) << log_;
    EXPECT_NE(std::string::npos, log_.find("GB2UTF8 Param Error!\n")) << log_;
}

// A script that fails is logged, and it is named in the answer with why it
// gave no program, as is one that is not there at all: an empty answer
// would look like a query that found nothing.
TEST_F(QueryRunner, ParserFailuresAreLoggedAndAnswered) {
    struct Case {
        std::string name;
        std::string script;
        std::string answer;
        std::string logged;
    };
    const std::string missing = tmp_.file("missing.lua");
    const Case cases[] = {
        {"missing.lua", "", "{\"error\":\"utils/Parser.lua not found; looked in: " + missing + "\"}", ""},
        {"broken.lua", "function Parser(q", "gave no program: attempt to call a nil value",
         "cannot run configuration file: "},
        {"raises.lua", "function Parser(q) error('no ' .. q) end", "gave no program: " + tmp_.file("raises.lua") +
         ":1: no 上海\"}", "error running function 'Parser': "},
        {"table.lua", "function Parser(q) return {} end", "gave no program: its function Parser must return a string",
         "function 'Parser' must return a string"},
    };
    for (const Case& c : cases) {
        const std::string path = c.script.empty() ? tmp_.file(c.name) : WriteAt(tmp_, c.name, c.script);
        const std::string answer = Run(path, "上海");
        if (c.script.empty()) {
            EXPECT_EQ(c.answer, answer);
        } else {
            EXPECT_EQ(0u, answer.find("{\"error\":\"the parser script " + path + " gave no program: ")) << answer;
            EXPECT_NE(std::string::npos, answer.find(c.answer)) << c.name << ": " << answer;
        }
        EXPECT_NE(std::string::npos, log_.find(c.logged)) << c.name << ": " << log_;
    }
    // A script that did not load is loaded again at the next query, and
    // translates once mended.
    Run(tmp_.file("broken.lua"), "cat");
    EXPECT_NE(std::string::npos, log_.find("cannot run configuration file")) << log_;
    WriteAt(tmp_, "broken.lua", "function Parser(q) return '--Lua' .. q end");
    EXPECT_EQ("--Luacat", Run(tmp_.file("broken.lua"), "cat"));
}

TEST_F(QueryRunner, AnAnswerOverTheLimitIsReplacedByAMessage) {
    const std::string fits = "return string.rep('a', " + std::to_string(qav::kMaxAnswerBytes) + ")\n";
    const std::string over = "return string.rep('a', " + std::to_string(qav::kMaxAnswerBytes + 1) + ")\n";
    EXPECT_EQ(qav::kMaxAnswerBytes, Run("", fits).size());
    EXPECT_EQ(0u, Run("", over).find("error: the answer of the query is longer than 10485759 bytes"));
}

TEST_F(QueryRunner, NoEngineMeansAnErrorAnswer) {
    qav::GlobalExit();
    EXPECT_EQ(std::string("{\"error\":\"") + qav::kNoStructuredEngine + "\"}", Run("", "return 1\n"));
}

}  // namespace
