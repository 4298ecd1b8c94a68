#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "include/zellib.h"
#include "support/test_support.h"
#include "tests/zel/service/seg_fixture.h"

namespace {

using qztest::Gbk;
using qztest::TempDir;

// The hand-made model and a one-word dictionary, loaded for each test.
class SegFunctions : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(qztest::WriteSegModels(dir_));
        handle_ = ZEL_CRFPOSInit();
    }
    void TearDown() override {
        ZEL_CRFPOSExit(handle_);
        ZEL_CRFExit();
        ZEL_POSExit();
    }
    std::string Call(int (*f)(void*, const char*, char*), const char* text) {
        int n = f(handle_, text, out_.data());
        EXPECT_EQ(n, static_cast<int>(std::strlen(out_.data())));
        return out_.data();
    }

    TempDir dir_;
    void* handle_ = nullptr;
    std::vector<char> out_ = std::vector<char>(ZEL_SEG_ANSWER_BYTES, 'x');
};

TEST_F(SegFunctions, LoadOnceAndReportIt) {
    EXPECT_EQ(ZEL_CRFInit(dir_.file("missing.bin").c_str()), 0);
    EXPECT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    EXPECT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    EXPECT_EQ(ZEL_POSInit(dir_.file("missing.bin").c_str()), 0);
    EXPECT_EQ(ZEL_POSInit(dir_.file("dict.bin").c_str()), 1);
    EXPECT_EQ(ZEL_POSInit(dir_.file("dict.bin").c_str()), 0);
    EXPECT_EQ(ZEL_CRFExit(), 1);
    EXPECT_EQ(ZEL_CRFExit(), 1);
    ZEL_CRFPOSExit(nullptr);
}

TEST_F(SegFunctions, SegmentAndTagInUtf8) {
    EXPECT_EQ(Call(ZEL_Seg, "我们好中华人"), "");  // no model yet
    ASSERT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    ASSERT_EQ(ZEL_POSInit(dir_.file("dict.bin").c_str()), 1);
    EXPECT_EQ(Call(ZEL_Seg, "我们好中华人"), "我们 好 中华人");
    EXPECT_EQ(Call(ZEL_Seg, ""), "");
    EXPECT_EQ(Call(ZEL_POS, "我们 好"), "我们/v 好/n ");
    EXPECT_EQ(Call(ZEL_POS, ""), "");
}

// The euro sign (0x80) and 0xFF are characters of one byte in GBK: taken as
// lead bytes they swallowed the byte after them, garbling or dropping the
// characters that followed.
TEST_F(SegFunctions, SingleByteCharactersKeepTheirNeighbours) {
    ASSERT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    const char* const texts[] = {"5€，约合", "€好人", "我们€", "€", "€€中华人", "好\uF8F5人", "a~b€"};
    for (const char* text : texts) {
        std::string words = Call(ZEL_Seg, text);
        words.erase(std::remove(words.begin(), words.end(), ' '), words.end());
        EXPECT_EQ(words, text);
    }
    EXPECT_EQ(Call(ZEL_Seg, "€我们好"), "€ 我们 好");
}

// Characters that GBK lacks cannot be kept (the README says so): a character
// beyond U+FFFF is dropped, one of the first plane without a GBK form
// becomes a blank, which is written as a blank of the text is; the
// characters around them stay.
TEST_F(SegFunctions, CharactersGbkLacksAreDroppedAndTheirNeighboursKept) {
    ASSERT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    const std::pair<const char*, const char*> cases[] = {
        {"我们😀好", "我们 好"},
        {"我们 好", "我们   好"},
        {"我们‧好", "我们   好"},
        {"我们กข好", "我们     好"},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(Call(ZEL_Seg, text), words) << text;
}

// Every model exit may come before its load and may be repeated; an ended
// segmentation handle answers as a missing one does, "" and 0.
TEST_F(SegFunctions, ExitsAreSafeBeforeLoadsAndRepeated) {
    void* never = ZEL_CRFPOSInit();
    ZEL_CRFPOSExit(never);
    const struct {
        const char* name;
        void (*exit)(void* handle);
    } exits[] = {
        {"CRF", [](void*) { EXPECT_EQ(ZEL_CRFExit(), 1); }},
        {"POS", [](void*) { EXPECT_EQ(ZEL_POSExit(), 1); }},
        {"n-gram", [](void*) { HZNGramExit(); }},
        {"handle", [](void* h) { ZEL_CRFPOSExit(h); }},
    };
    for (const auto& e : exits) {
        SCOPED_TRACE(e.name);
        e.exit(never);  // before a load (a handle ended already)
        ASSERT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
        ASSERT_EQ(ZEL_POSInit(dir_.file("dict.bin").c_str()), 1);
        void* ended = ZEL_CRFPOSInit();
        ASSERT_EQ(Call(ZEL_Seg, "我们好"), "我们 好");
        e.exit(ended);
        e.exit(ended);
        ZEL_CRFPOSExit(ended);
        for (auto* f : {ZEL_Seg, ZEL_POS}) {
            EXPECT_EQ(f(ended, "我们 好", out_.data()), 0);
            EXPECT_STREQ(out_.data(), "");
        }
        ZEL_CRFExit();
        ZEL_POSExit();
    }
    EXPECT_EQ(Call(ZEL_Seg, "我们好"), "") << "the fixture's own handle lives on, without a model";
}

TEST_F(SegFunctions, LongTextIsCutNotOverrun) {
    ASSERT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    std::string text;
    while (text.size() < 300000) text += "好";
    std::string answer = Call(ZEL_Seg, text.c_str());
    // 65,535 GBK bytes hold 32,767 characters, each a word here.
    EXPECT_EQ(answer.size(), 32767u * 4 - 1);
}

}  // namespace
