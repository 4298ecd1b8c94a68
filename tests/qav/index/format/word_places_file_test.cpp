// The word places file a build writes beside the word list: a start takes
// the places of the entries from it only when it is whole, was made from that
// word list and holds its words; otherwise the start says so and walks the
// word list, with the same answers. Places that leave the list's file find no
// text instead of reading past it.
#include "qav/index/format/word_places_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "index_file_checks.h"
#include "qav/index/build/word_lists.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/word_list.h"
#include "support/test_support.h"

namespace {

// Where the header keeps its numbers.
constexpr size_t kVersionAt = 8;
constexpr size_t kCountAt = 12;

// A word list of `words` entries as the build makes it, more than one stride
// of the text order's kept places; identifiers run against the text order.
qav::CWordList ListOf(int words) {
    std::vector<qav::CWord> entries;
    for (int i = 0; i < words; ++i) {
        qav::CWord word;
        word.text = qztest::Gbk(i % 2 ? "上海" : "明月") + std::to_string(1000 + i);
        word.id = words - 1 - i;
        word.count = 1;
        entries.push_back(word);
    }
    return index_checks::BuiltWordList(entries);
}

qav::WordListIdentity IdentityOf(const std::string& path) {
    qav::ManifestEntry entry;
    EXPECT_TRUE(qav::DigestFile(path, entry));
    return {static_cast<uint64_t>(entry.size), entry.digest};
}

// Every text by identifier and every identifier by text, and a few misses.
std::string Answers(const qav::CWordList& loaded, const qav::CWordList& list) {
    std::string answers;
    for (const qav::CWord& word : list.words_by_id) answers += std::string(loaded.Text(word.id).value_or("?")) + "\n";
    for (const qav::CWord& word : list.words) answers += std::to_string(loaded.Word2No(word.text)) + " ";
    for (const std::string& miss : {std::string(), qztest::Gbk("上"), qztest::Gbk("齄齄"), std::string("~")})
        answers += std::to_string(loaded.Word2No(miss)) + " ";
    return answers;
}

class WordPlacesFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(list_.Write2FileEx(path_, path_));
        ASSERT_TRUE(qav::WriteWordPlaces(path_));
        qav::CWordList walked;
        ASSERT_TRUE(walked.WordListInitEx(path_));
        expected_ = Answers(walked, list_);
    }

    // Loads the list with the places file; the log in *log.
    bool Load(qav::CWordList& loaded, std::string* log, const qav::WordListIdentity& identity) {
        testing::internal::CaptureStdout();
        const bool ok = loaded.WordListInitEx(path_, places_, identity);
        *log = testing::internal::GetCapturedStdout();
        return ok;
    }

    qztest::TempDir dir_;
    const std::string path_ = dir_.file("WordList.dat");
    const std::string places_ = qav::WordPlacesPath(path_);
    const qav::CWordList list_ = ListOf(40);
    std::string expected_;
};

TEST_F(WordPlacesFile, ASoundFileGivesTheWalksAnswers) {
    qav::CWordList loaded;
    std::string log;
    ASSERT_TRUE(Load(loaded, &log, IdentityOf(path_)));
    EXPECT_TRUE(loaded.PlacesFromFile());
    EXPECT_EQ(log, "");
    EXPECT_EQ(Answers(loaded, list_), expected_);
    EXPECT_NE(expected_.find(qztest::Gbk("上海") + "1039"), std::string::npos);
}

TEST_F(WordPlacesFile, AFileThatDoesNotFitIsLeftForTheWalk) {
    const std::string intact = qztest::ReadFile(places_);
    const qav::WordListIdentity identity = IdentityOf(path_);
    qztest::TempDir otherDir;
    const std::string other = otherDir.file("WordList.dat");
    ASSERT_TRUE(ListOf(7).Write2FileEx(other, other));
    ASSERT_TRUE(qav::WriteWordPlaces(other));
    struct Case {
        const char* name;
        std::function<void(std::string& bytes, qav::WordListIdentity& given)> apply;
        std::string warning;
    };
    const Case cases[] = {
        {"cut short", [](std::string& bytes, qav::WordListIdentity&) { bytes.resize(bytes.size() - 4); },
         "is damaged (its count does not match its size)"},
        {"another version", [](std::string& bytes, qav::WordListIdentity&) { bytes[kVersionAt] = 2; },
         "is not a places file of this version"},
        {"empty", [](std::string& bytes, qav::WordListIdentity&) { bytes.clear(); }, "is not a places file"},
        {"made from another list", [](std::string&, qav::WordListIdentity& given) { ++given.digest; },
         "was made from another word list"},
        // Another list's places, its header made to name this list.
        {"of another count",
         [&](std::string& bytes, qav::WordListIdentity&) {
             bytes = qztest::ReadFile(qav::WordPlacesPath(other));
             std::memcpy(&bytes[kCountAt + 4], &identity, sizeof identity);
         },
         "does not hold the words of " + path_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = intact;
        qav::WordListIdentity given = identity;
        c.apply(bytes, given);
        qztest::WriteFile(places_, bytes);
        qav::CWordList loaded;
        std::string log;
        ASSERT_TRUE(Load(loaded, &log, given));
        EXPECT_NE(log.find("Warning: word places file " + places_), std::string::npos) << log;
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        EXPECT_FALSE(loaded.PlacesFromFile());
        EXPECT_EQ(Answers(loaded, list_), expected_);
    }
}

// A file that names the list but whose places leave it (which only a file
// changed behind the verification could hold) finds nothing there.
TEST_F(WordPlacesFile, PlacesOutsideTheListFindNoText) {
    const uint32_t size = static_cast<uint32_t>(qztest::ReadFile(path_).size());
    for (const uint32_t place : {size - 2, size - 6, size + 100}) {
        SCOPED_TRACE(place);
        std::vector<uint32_t> byId(list_.words.size(), place);
        std::vector<uint32_t> byText(qav::WordTextPlaceCount(static_cast<uint32_t>(byId.size())), place);
        ASSERT_TRUE(qav::WriteWordPlacesFile(
            places_, qav::WordPlaces{byId.data(), static_cast<uint32_t>(byId.size()), byText.data()},
            IdentityOf(path_)));
        qav::CWordList loaded;
        std::string log;
        ASSERT_TRUE(Load(loaded, &log, IdentityOf(path_)));
        ASSERT_TRUE(loaded.PlacesFromFile());
        EXPECT_EQ(loaded.Text(0), std::nullopt);
        EXPECT_EQ(loaded.Word2No(list_.words[0].text), -1);
        EXPECT_EQ(loaded.Word2No("~"), -1);
    }
}

}  // namespace
