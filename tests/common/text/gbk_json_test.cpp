// GBK JSON texts made safe for a parser that reads bytes: a trail byte 0x5C
// is written as an escape, so that it neither escapes what follows it nor is
// lost.
#include "common/text/gbk_json.h"

#include <gtest/gtest.h>

#include <cJSON.h>

#include <memory>
#include <string>

#include "support/test_support.h"

namespace {

using qztest::Gbk;

// The one string a JSON array of one string holds, as the parser reads it
// after the trail bytes are escaped; "<invalid>" when it reads no such array.
std::string Parsed(const std::string& gbkJson, qz::DoubledTrails doubled) {
    const std::string text = qz::EscapeGbkTrailBackslashes(gbkJson, doubled);
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_ParseWithLength(text.data(), text.size()),
                                                         cJSON_Delete);
    const cJSON* item = cJSON_GetArrayItem(json.get(), 0);
    return cJSON_IsString(item) && cJSON_GetArraySize(json.get()) == 1 ? item->valuestring : "<invalid>";
}

TEST(GbkJson, TrailBackslashesReadAsTheCharacter) {
    const std::string sincere = Gbk("誠"), plan = Gbk("謀");  // D5 5C, D6 5C
    ASSERT_EQ('\\', sincere[1]);
    const struct {
        std::string json, value;
        qz::DoubledTrails doubled;
    } cases[] = {
        // Before the closing quote, before an escape letter, and alone.
        {"[\"" + sincere + "\"]", sincere, qz::DoubledTrails::kEscape},
        {"[\"" + sincere + "n\"]", sincere + "n", qz::DoubledTrails::kEscape},
        {"[\"" + plan + sincere + "\"]", plan + sincere, qz::DoubledTrails::kEscape},
        // A JSON escape right after the character stays one.
        {"[\"" + sincere + "\\\\\"]", sincere + "\\", qz::DoubledTrails::kEscape},
        {"[\"" + sincere + "\\n\"]", sincere + "\n", qz::DoubledTrails::kEscape},
        // A hand-doubled trail byte of an older file is the character.
        {"[\"" + sincere + "\\\"]", sincere, qz::DoubledTrails::kKeep},
        {"[\"" + sincere + "\"]", sincere, qz::DoubledTrails::kKeep},
        // Other texts pass as they are.
        {"[\"" + Gbk("上海") + "\\\"x\"]", Gbk("上海") + "\"x", qz::DoubledTrails::kKeep},
        {"[\"a\\\\b\"]", "a\\b", qz::DoubledTrails::kEscape},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, Parsed(c.json, c.doubled)) << c.json;
}

}  // namespace
