// The items of an index's documents: every document, with items or none,
// before, between and after those that have some, answers its own items and
// no other document's.
#include "qav/index/engine/doc_items.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using Lines = std::vector<std::string_view>;

// Document doc's items as "key=value;" in key order.
std::string Listed(const qav::DocItems& items, size_t doc) {
    // ForEach hands the items over one by one, and they are appended in that order, so the
    // expected strings also pin down the order: "b=2","a=1" must come back as "a=1;b=2;".
    std::string text;
    items.ForEach(doc, [&](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append(";");
    });
    return text;
}

TEST(DocItems, EachDocumentAnswersItsOwnItems) {
    struct Case {
        const char* what;
        std::vector<Lines> documents;
        std::vector<std::string> listed;
    };
    // Lines without '=' such as "no item" and "plain" give a document no items. When a key
    // repeats, its later value stands: "y=2","x=3","y=4" lists as "x=3;y=4;".
    const std::vector<Case> cases{
        {"no document has items", {{}, {"no item"}, {}}, {"", "", ""}},
        {"only the last has items", {{}, {}, {"b=2", "a=1"}}, {"", "", "a=1;b=2;"}},
        {"only the first has items", {{"k=v"}, {}, {"plain"}}, {"k=v;", "", ""}},
        {"items between empty documents",
         {{}, {"x=1"}, {}, {}, {"y=2", "x=3", "y=4"}, {}},
         {"", "x=1;", "", "", "x=3;y=4;", ""}},
        {"every document has items", {{"a=1"}, {"a=2"}, {"a=3"}}, {"a=1;", "a=2;", "a=3;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is built twice, once with no reservation and once with room for every
        // document, so reserve must not change any answer.
        for (size_t reserved : {size_t{0}, c.documents.size()}) {
            qav::DocItems items;
            items.reserve(reserved);
            for (const Lines& lines : c.documents) items.Add(lines);
            ASSERT_EQ(items.size(), c.documents.size());
            for (size_t doc = 0; doc < c.documents.size(); ++doc) {
                EXPECT_EQ(Listed(items, doc), c.listed[doc]) << "document " << doc;
                std::string_view value;
                // Find must succeed for "x" exactly in the documents whose expected listing
                // contains "x=", and fail in all the others, empty documents included.
                EXPECT_EQ(items.Find(doc, "x", &value), c.listed[doc].find("x=") != std::string::npos)
                    << "document " << doc;
            }
        }
    }
}

// After clear the size is zero and document numbers start again at 0, so the old document 0's
// "a=1" must not show through in the new document 0.
TEST(DocItems, ClearedItemsStartAgainFromTheFirstDocument) {
    qav::DocItems items;
    items.Add({"a=1"});
    items.Add({});
    items.clear();
    EXPECT_EQ(items.size(), 0u);
    items.Add({});
    items.Add({"b=2"});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Listed(items, 0), "");
    std::string_view value;
    ASSERT_TRUE(items.Find(1, "b", &value));
    EXPECT_EQ(value, "2");
    EXPECT_FALSE(items.Find(0, "a", &value));
}

}  // namespace
