// Handles are numbers never given twice: an object that comes back at the
// address of an ended one (as a freed lattice's memory is taken again)
// gets a new handle, and the ended handle finds nothing.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "zel/service/live_handles.h"

namespace zel {
namespace {

TEST(LiveHandles, AnEndedHandleFindsNothingEvenAtTheSameAddress) {
    LiveHandles<std::string> table;
    void* first = table.Add(std::make_unique<std::string>("first"));
    std::unique_ptr<std::string> object = table.Take(first);
    ASSERT_NE(object, nullptr);
    const std::string* address = object.get();

    // The same object, at the same address, handed out again.
    void* again = table.Add(std::move(object));
    EXPECT_NE(again, first);
    EXPECT_EQ(table.Find(again), address);
    EXPECT_EQ(table.Find(first), nullptr);
    EXPECT_EQ(table.Take(first), nullptr);
    EXPECT_EQ(table.Find(again), address) << "taking the ended handle again took the live object";

    int forged = 0;
    void* addressOfTheObject = const_cast<std::string*>(address);
    for (void* unknown : {static_cast<void*>(nullptr), static_cast<void*>(&forged), addressOfTheObject})
        EXPECT_EQ(table.Find(unknown), nullptr);
}

// Tables of two kinds draw from one count: a handle of one kind is never a
// live handle of the other.
TEST(LiveHandles, HandlesOfEveryKindAreDistinct) {
    LiveHandles<std::string> texts;
    LiveHandles<int> numbers;
    std::set<void*> given;
    for (int i = 0; i < 100; ++i) {
        void* text = texts.Add(std::make_unique<std::string>("t"));
        void* number = numbers.Add(std::make_unique<int>(i));
        EXPECT_TRUE(given.insert(text).second);
        EXPECT_TRUE(given.insert(number).second);
        EXPECT_EQ(numbers.Find(text), nullptr);
        EXPECT_EQ(texts.Find(number), nullptr);
        texts.Take(text);
    }
}

}  // namespace
}  // namespace zel
