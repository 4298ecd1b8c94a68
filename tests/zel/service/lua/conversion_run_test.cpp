/*
 * Tests the Lua text functions for encoding and full/half-width conversion, and the channels
 * answers leave by. Return sets lattice.returnText and GetReturn takes it. WebPrint writes to a
 * ZelWebRequest that lua_setweb puts on the state, and GetGraphPath reads g_szImgPathName. The
 * ActionTest fixture gives Run, Eval, ExpectValues and ExpectPrinted, and it reads scripts and
 * results as GBK.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/zel/service/lua/action_fixture.h"
#include "zel/lattice/lua_slots.h"
#include "zel/service/image_folder.h"
#include "zel/service/web_request.h"

namespace zel {
namespace {

using Conversions = ActionTest;

TEST_F(Conversions, EncodingsRoundTripAndWidthsAreBounded) {
    // GB2UTF8 gives UTF-8 bytes, which the fixture reads back as GBK.
    Run("u = GB2UTF8('苹果')");
    // #u is 6 because each of 苹果's two characters takes three UTF-8 bytes. The width cases are
    // capped: 20000 ASCII bytes widen to at most 10239 bytes, and 12000 full-width characters
    // (24000 GBK bytes) narrow to exactly 10240.
    ExpectValues({
        {"UTF82GB(GB2UTF8('我们喜欢苹果 ok')) == '我们喜欢苹果 ok'", "true"},
        {"#u", "6"},
        {"Ban2Quan('ab 1')", "ａｂ　１"},
        {"Quan2Ban(Ban2Quan('ab 1$'))", "ab 1$"},
        {"Ban2Quan('~$')", "～＄"},
        {"Quan2Ban(Ban2Quan('a~b'))", "a~b"},
        {"#Ban2Quan(string.rep('a', 20000)) <= 10239", "true"},
        {"#Quan2Ban(string.rep('ａ', 12000))", "10240"},
    });
    // Each misuse prints a message naming its function and returns an empty string.
    ExpectPrinted({
        {"assert(GB2UTF8() == '')", "GB2UTF8 Param Error!\n"},
        {"assert(UTF82GB('a', 'b') == '')", "UTF82GB Param Error!\n"},
        {"assert(Ban2Quan({}) == '')", "Ban2Quan Param Error!\n"},
        {"assert(Quan2Ban() == '')", "Quan2Ban Param Error!\n"},
    });
}

using Returns = ActionTest;

TEST_F(Returns, ReturnTextIsSetAndTakenOnce) {
    // Return(n, t) joins the first n items, each followed by '|'.
    ExpectValues({
        {"Return(2, {'a', 'b'})", "true"},
        {"GetReturn()", "a|b|"},
        {"GetReturn()", ""},
    });
    Run("Return(42)");
    EXPECT_EQ(lattice.returnText, "42");
    Run("Return(0, {'a'})");
    EXPECT_EQ(lattice.returnText, "");
    // The later call replaces 'x'; the table item {} is skipped and 7 is written as its digits.
    Run("Return('x') Return(3, {'a', {}, 7})");
    EXPECT_EQ(lattice.returnText, "a|7|");
    // A lone table is not taken as text, so the earlier answer stays.
    Run("Return({})");
    EXPECT_EQ(lattice.returnText, "a|7|");
}

TEST_F(Returns, WebPrintWritesOnlyInsideARequest) {
    Run("Return('back')");
    EXPECT_EQ(Eval("WebPrint('line')"), "0");
    ZelWebRequest request;
    lua_setweb(L, &request);
    // The return value is 0 whether or not a request is set, so it does not show that anything was
    // written.
    EXPECT_EQ(Eval("WebPrint('line')"), "0");
    // With no argument WebPrint appends the return text, and each line ends in "\r\n".
    Run("WebPrint()");
    EXPECT_EQ(request.out, "line\r\nback\r\n");
    // request is local to this test, so the pointer is cleared before it goes.
    lua_setweb(L, nullptr);
}

// A bounded answer ends with the last whole line that fits; nothing after
// the first line left out joins it, even a shorter one.
TEST_F(Returns, WebPrintCutsABoundedAnswerAtAWholeLine) {
    ZelWebRequest request;
    // "abcd\r\n" is 6 bytes and adding "efgh\r\n" would make 12, over 10, so output stops and full
    // is set; "i\r\n" would fit in the last 4 bytes but is not added.
    request.limit = 10;
    lua_setweb(L, &request);
    Run("WebPrint('abcd') WebPrint('efgh') WebPrint('i')");
    EXPECT_EQ(request.out, "abcd\r\n");
    EXPECT_TRUE(request.full);
    request = ZelWebRequest();
    // 12 bytes fit both lines exactly, so full stays false.
    request.limit = 12;
    Run("WebPrint('abcd') WebPrint('efgh')");
    EXPECT_EQ(request.out, "abcd\r\nefgh\r\n");
    EXPECT_FALSE(request.full);
    lua_setweb(L, nullptr);
}

TEST_F(Returns, ImageFolderDefaultsToTheWorkingFolder) {
    EXPECT_EQ(Eval("GetGraphPath()"), ".");
    g_szImgPathName = "./output";
    EXPECT_EQ(Eval("GetGraphPath()"), "./output");
    // Clearing the global gives later tests back the "." default.
    g_szImgPathName.clear();
}

}  // namespace
}  // namespace zel
