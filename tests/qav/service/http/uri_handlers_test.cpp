// The embedded-server style handlers: the library's server functions report
// no request method, so every body is empty; the handlers still translate,
// run and log, and end the reply.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/text/utf8_check.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/service/query/online_runner.h"
#include "qav/service/query/parser_script_call.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/query/request_translate.h"
#include "qav/service/http/uri_handlers.h"
#include "qav/service/query/web_info.h"
#include "qav/service/service_fixture.h"
#include "qav/service/engines.h"
#include "support/test_support.h"

namespace qztest {
namespace {

// Each test starts from a service initialised over a freshly built one-line index and ends with
// the service shut down, so the handlers run against real global state.
class UriHandlersTest : public testing::Test {
protected:
    void SetUp() override {
        index_ = BuildOneLineIndex(dir_, "index");
        // Initialisation prints to stdout; capturing and dropping that output keeps each test's
        // own capture to the handler's log.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(qav::GlobalInit("config.txt", index_));
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        qav::GlobalExit();
        // The translator script is process-wide, so setting it back to empty keeps one test's
        // script out of the next.
        qav::SetTranslatorParserScript("");
    }

    TempDir dir_;
    std::string index_;
};

// The parser script turns the query q into the program error('boom:' .. #'q'). With the empty body
// q is '', so the program raises boom:0, and the log shows both that message and the Lua error
// line with its chunk name.
TEST_F(UriHandlersTest, StructuredRequestRunsTheParsersProgramAndLogsItsOutput) {
    qav::SetTranslatorParserScript(
        WriteAt(dir_, "p.lua", "function Parser(q) return \"error('boom:' .. #'\" .. q .. \"')\" end\n"));
    qav::shttpd_arg_t request;
    // A non-empty in field still leads to #'' in the program, so the query is not taken from this
    // field.
    request.in = "ignored";
    testing::internal::CaptureStdout();
    qav::shttp_uri_struct_enc(&request);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("boom:0\n")) << log;
    EXPECT_NE(std::string::npos, log.find("ret  [string \"error('boom:' .. #'')\"]:1: boom:0")) << log;
    EXPECT_NE(std::string::npos, log.find("End of the online request: ")) << log;
    EXPECT_EQ(qav::kShttpdEndOfOutput, request.flags);
}

// The empty body is not JSON, so the JSON parser's error with nothing after it is logged and no
// query runs, yet the reply is still ended.
TEST_F(UriHandlersTest, FullTextRequestWithoutJsonRunsNothing) {
    qav::shttpd_arg_t request;
    testing::internal::CaptureStdout();
    qav::shttp_uri_bm_enc("utf8", &request);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("Error before: []")) << log;
    EXPECT_EQ(std::string::npos, log.find("End of the online request")) << log;
    EXPECT_EQ(qav::kShttpdEndOfOutput, request.flags);
}

TEST_F(UriHandlersTest, OnlineRunnerAppendsErrorsWithinTheOutputLimit) {
    struct Case {
        std::string program;
        std::string output;
    };
    // Each program's Lua error text lands in m_output. Level 0 drops the position prefix, a table
    // error object gets a fixed message, and a syntax error keeps the load message.
    const Case cases[] = {
        {"return 1", ""},
        {"error('x', 0)", "x"},
        {"error({})", "error object is a table value"},
        {"return (", "[string \"return (\"]:1: unexpected symbol near <eof>"},
    };
    for (const Case& c : cases) {
        qav::CWebInfo info;
        info.m_text = c.program;
        testing::internal::CaptureStdout();
        qav::Online_AS_Thread(&info);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.output, info.m_output) << c.program;
    }
    qav::CWebInfo full;
    // Filling to one byte below kWebTextBytes leaves room for one more byte: of the error text xyz
    // only x is appended, so the output ends at exactly kWebTextBytes bytes.
    full.m_output.assign(qav::kWebTextBytes - 1, 'o');
    full.m_text = "error('xyz', 0)";
    testing::internal::CaptureStdout();
    qav::Online_AS_Thread(&full);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(qav::kWebTextBytes, full.m_output.size());
    EXPECT_EQ('x', full.m_output.back());
}

// Programs, their Lua errors, request bodies and the translator's errors are
// GBK inside the service; the log, UTF-8 everywhere else, shows each of them
// in UTF-8 rather than as raw GBK bytes.
TEST_F(UriHandlersTest, TheRequestLogShowsGbkTextsInUtf8) {
    const std::string gbkQuery = Gbk("中文");
    // These are filled by the translator calls of the last cases through the lambdas' reference
    // captures; their values are not checked.
    std::string program, refusal;
    struct Case {
        const char* what;
        std::string script;  // the translator script, GBK
        std::function<void(const std::string& script)> run;
        const char* shows;  // a line of the log, UTF-8
    };
    const Case cases[] = {
        {"a program and its error", "",
         [](const std::string&) {
             qav::CWebInfo info;
             info.m_text = Gbk("error('中文')");
             qav::Online_AS_Thread(&info);
         },
         "\nerror('中文')\n[string \"error('中文')\"]:1: 中文\n"},
        {"a structured request's program", "function Parser(q) return \"error('\" .. UTF82GB('中文') .. \"', 0)\" end",
         [](const std::string&) {
             qav::shttpd_arg_t request;
             qav::shttp_uri_struct_enc(&request);
         },
         "\nerror('中文', 0)\n中文\n"},
        {"a full-text request", "function ParserBMQ(q) return q end",
         [](const std::string&) {
             qav::CWebInfo info;
             info.m_text = Gbk(R"({"Func":"Query","Query":"中文","Type":0,"PageNum":1,"PageNo":0})");
             qav::BMQAVText2Json(&info);
         },
         "\"Query\":\t\"中文\""},
        {"a request that is no JSON", "",
         [](const std::string&) {
             qav::CWebInfo info;
             info.m_text = Gbk("{中文");
             qav::BMQAVText2Json(&info);
         },
         "Error before: [中文]\n"},
        {"the query translator's error", "function Parser(q) error(q, 0) end",
         [&](const std::string& script) { qav::Query2LUA(gbkQuery, script, program, refusal); },
         "error running function 'Parser': 中文\n"},
        {"a full-text translator's error", "function ParserBMQ(q) error(q, 0) end",
         [&](const std::string& script) { qav::ParseExpBMQAV(script, gbkQuery, 10, 0, 0, program); },
         "error running function 'Parser': 中文\n"},
        {"a translator that does not load", Gbk("x = 1 '中文'"),
         [&](const std::string& script) { qav::Query2LUA(gbkQuery, script, program, refusal); },
         "near ''中文''\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its script into a subdirectory named by its index, so the third case
        // gets 2/Parser.lua and no case loads a script left by another.
        const std::string script = WriteAt(dir_, std::to_string(&c - cases) + "/Parser.lua", c.script);
        // The handlers read this process-wide script, while the translator calls get the same path
        // as an argument.
        qav::SetTranslatorParserScript(script);
        testing::internal::CaptureStdout();
        c.run(script);
        const std::string log = testing::internal::GetCapturedStdout();
        // The whole log, not only the expected line, must be valid UTF-8, so no GBK byte may
        // appear anywhere in it.
        EXPECT_TRUE(qz::IsValidUtf8(log)) << log;
        EXPECT_NE(std::string::npos, log.find(c.shows)) << log;
    }
}

}  // namespace
}  // namespace qztest
