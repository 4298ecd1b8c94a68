// The diagnostic print of a JSON tree.
#include <gtest/gtest.h>

#include "zel/lattice/json_trace.h"

TEST(JsonTrace, PrintsNumbersAndTextsInOrder) {
    const struct {
        const char* text;
        const char* printed;
    } cases[] = {
        {R"({"a":1,"b":"x","c":[2,"y"],"d":{"e":3.9},"f":true,"g":null})", "a 1b x 2 ye 3"},
        {R"([{"n":-4},[],{}])", "n -4"},
        {"2", " 2"},
        {"not json", ""},
        {"", ""},
    };
    // Captures what Parse prints for each text: a key and its value joined by a space, each array
    // item after a space, a float by its integer part, and nothing for booleans, nulls, empty
    // containers or unparsable text.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        zel::Parse(c.text);
        EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout()) << c.text;
    }
    testing::internal::CaptureStdout();
    zel::Parse(nullptr);
    zel::traverse_node(nullptr);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}
