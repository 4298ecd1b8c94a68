/*
 * Tests CWordList's file forms. Write2FileEx writes a count, then each word in text order with its
 * identifier, then each text in identifier order, plus a "_txt" view. WordListInitEx serves
 * Word2No (text to identifier, -1 on a miss) and Text (identifier to text, nullopt out of range)
 * from the loaded bytes, leaving words and words_by_id empty. WordListExit and a failed reload
 * clear what was loaded. The plain Write2File and WordListInit pair, WordListFileCount, and the
 * writer's and loader's refusals are tested too.
 */
#include "qav/index/format/word_list.h"

#include <gtest/gtest.h>

#include "index_file_checks.h"
#include "support/test_support.h"

namespace {

using index_checks::U32;

// Word list as the build makes it: text order with identifiers, and the
// identifier-ordered copy.
qav::CWordList SampleList() {
    // Identifiers 0 to 6 are each used once, so the identifier order has no gaps.
    const struct { const char* text; int32_t id; int32_t count; } entries[] = {
        {"[", 2, 1}, {"]", 3, 1}, {"|", 0, 5}, {"上海", 6, 1}, {"我", 4, 2}, {"爱", 5, 1}, {"齄", 1, 1}};
    std::vector<qav::CWord> words;
    for (const auto& e : entries) {
        qav::CWord word;
        word.text = qztest::Gbk(e.text);
        word.id = e.id;
        word.count = e.count;
        words.push_back(word);
    }
    return index_checks::BuiltWordList(words);
}

TEST(WordList, FileSizeAndRoundTrip) {
    qztest::TempDir dir;
    const qav::CWordList list = SampleList();
    ASSERT_TRUE(list.Write2FileEx(dir.file("WordList.dat"), dir.file("WordList.dat")));

    size_t expected = 4;
    // A word takes 4 bytes of length, its text and a 4-byte identifier in the text-order part,
    // then 4 bytes of length and its text again in the identifier part.
    for (const qav::CWord& word : list.words) expected += 8 + word.text.size() + 4 + word.text.size();
    const std::string bytes = qztest::ReadFile(dir.file("WordList.dat"));
    EXPECT_EQ(bytes.size(), expected);
    // The seven texts total 13 bytes, so the size is 4 + 7 × 12 + 2 × 13 = 114.
    EXPECT_EQ(bytes.size(), 114u);  // 7 words of 13 bytes in all
    EXPECT_EQ(bytes.substr(0, 4), U32(7));
    // The first text-order entry: length 1, "[", then its identifier 2.
    EXPECT_EQ(bytes.substr(4, 4 + 1 + 4), U32(1) + "[" + U32(2));

    qav::CWordList loaded;
    ASSERT_TRUE(loaded.WordListInitEx(dir.file("WordList.dat")));
    ASSERT_EQ(loaded.length(), 7);
    ASSERT_EQ(loaded.IdCount(), 7u);
    for (const qav::CWord& word : list.words) EXPECT_EQ(loaded.Word2No(word.text), word.id) << word.text;
    for (const qav::CWord& word : list.words_by_id) EXPECT_EQ(loaded.Text(word.id), word.text);
    // "上" is only a prefix of "上海", and a prefix is a miss.
    EXPECT_EQ(loaded.Word2No(qztest::Gbk("上")), -1);
    EXPECT_EQ(loaded.Word2No(""), -1);
    EXPECT_EQ(loaded.Word2No(qztest::Gbk("齄齄")), -1);  // after the last
    // Valid identifiers run from 0 to count - 1, so -1 and 7 both find nothing.
    EXPECT_EQ(loaded.Text(-1), std::nullopt);
    EXPECT_EQ(loaded.Text(7), std::nullopt);
    // The texts are the file's own bytes, served while the list lives.
    EXPECT_EQ(loaded.words.size(), 0u);
    EXPECT_EQ(loaded.words_by_id.size(), 0u);

    // After WordListExit, every query answers as an empty list would.
    loaded.WordListExit();
    EXPECT_EQ(loaded.length(), 0);
    EXPECT_EQ(loaded.IdCount(), 0u);
    EXPECT_EQ(loaded.Text(0), std::nullopt);
    EXPECT_EQ(loaded.Word2No("|"), -1);
}

TEST(WordList, EveryWordOfALongListIsFoundAndNoTextBetweenThem) {
    // Words "b00".."b49" in text order, identifiers in reverse: a look-up
    // lands before, on and after every place the loaded list keeps.
    qav::CWordList list;
    constexpr int kWords = 50;
    for (int i = 0; i < kWords; ++i) {
        qav::CWord word;
        word.text = "b" + std::to_string(i / 10) + std::to_string(i % 10);
        // Identifiers run against the text order, so a look-up that mixed the two orders would
        // give wrong answers.
        word.id = kWords - 1 - i;
        list.words.push_back(word);
    }
    // Word i has identifier 49 - i, so reversing the list puts identifier k at index k.
    list.words_by_id.assign(list.words.rbegin(), list.words.rend());
    qztest::TempDir dir;
    ASSERT_TRUE(list.Write2FileEx(dir.file("WordList.dat"), dir.file("WordList.dat")));
    qav::CWordList loaded;
    ASSERT_TRUE(loaded.WordListInitEx(dir.file("WordList.dat")));
    for (const qav::CWord& word : list.words) {
        EXPECT_EQ(loaded.Word2No(word.text), word.id) << word.text;
        EXPECT_EQ(loaded.Text(word.id), word.text);
        // Just after the word, and just before it.
        EXPECT_EQ(loaded.Word2No(word.text + "0"), -1) << word.text;
        EXPECT_EQ(loaded.Word2No(word.text.substr(0, 2)), -1) << word.text;
    }
    // "", "a" and "b" sort before "b00"; "b5" and "c" sort after "b49".
    for (const char* absent : {"", "a", "b", "b5", "c"}) EXPECT_EQ(loaded.Word2No(absent), -1) << absent;
}

// A list built in memory, with no file behind it, answers from its own vectors.
TEST(WordList, ListsMadeInMemoryAnswerAsLoadedOnes) {
    const qav::CWordList list = SampleList();
    EXPECT_EQ(list.IdCount(), 7u);
    EXPECT_EQ(list.Word2No(qztest::Gbk("上海")), 6);
    EXPECT_EQ(list.Word2No(qztest::Gbk("上")), -1);
    EXPECT_EQ(list.Text(4), qztest::Gbk("我"));
    EXPECT_EQ(list.Text(-1), std::nullopt);
    EXPECT_EQ(list.Text(7), std::nullopt);
}

TEST(WordList, ReloadingReplacesTheLoadedList) {
    qztest::TempDir dir;
    ASSERT_TRUE(SampleList().Write2FileEx(dir.file("a.dat"), dir.file("a")));
    qav::CWordList one;
    // The second file holds one word "z", which Text(0) finds after the reload.
    one.words.resize(1);
    one.words[0].text = "z";
    one.words_by_id = one.words;
    ASSERT_TRUE(one.Write2FileEx(dir.file("b.dat"), dir.file("b")));

    qav::CWordList loaded;
    ASSERT_TRUE(loaded.WordListInitEx(dir.file("a.dat")));
    ASSERT_TRUE(loaded.WordListInitEx(dir.file("b.dat")));
    EXPECT_EQ(loaded.IdCount(), 1u);
    EXPECT_EQ(loaded.Text(0), "z");
    // "|" was in the first list; finding nothing shows that the reload left none of it.
    EXPECT_EQ(loaded.Word2No("|"), -1);
    // A failed load leaves nothing of the list before it.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loaded.WordListInitEx(dir.file("missing")));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded.length(), 0);
    EXPECT_EQ(loaded.Text(0), std::nullopt);
}

// The view follows the GBK byte order of the texts, which is why "爱" comes before "上海" here.
TEST(WordList, TextViewListsWordsInTextOrderWithCounts) {
    qztest::TempDir dir;
    ASSERT_TRUE(SampleList().Write2FileEx(dir.file("WordList.dat"), dir.file("WordList.dat")));
    EXPECT_EQ(qztest::Utf8(qztest::ReadFile(dir.file("WordList.dat_txt"))),
              "[\t1\n]\t1\n|\t5\n爱\t1\n上海\t1\n我\t2\n齄\t1\n");
}

TEST(WordList, WriterRefusesWhatCannotBeReadBack) {
    qztest::TempDir dir;
    qav::CWordList tooLong = SampleList();
    // words[0] is "[" with identifier 2, and words_by_id[2] is the same word, so both orders still
    // agree. Only the 2,048-byte length causes the refusal.
    tooLong.words[0].text.assign(2048, 'a');
    tooLong.words_by_id[2].text.assign(2048, 'a');
    EXPECT_FALSE(tooLong.Write2FileEx(dir.file("a.dat"), dir.file("a")));

    qav::CWordList uneven = SampleList();
    // words_by_id now has one entry fewer than words.
    uneven.words_by_id.pop_back();
    EXPECT_FALSE(uneven.Write2FileEx(dir.file("b.dat"), dir.file("b")));

    // 2,047 bytes is the longest storable text.
    qav::CWordList longest;
    longest.words.resize(1);
    longest.words[0].text.assign(2047, 'a');
    longest.words_by_id = longest.words;
    ASSERT_TRUE(longest.Write2FileEx(dir.file("c.dat"), dir.file("c")));
    qav::CWordList loaded;
    ASSERT_TRUE(loaded.WordListInitEx(dir.file("c.dat")));
    // Text returns an optional, and here it must hold a value.
    ASSERT_TRUE(loaded.Text(0));
    EXPECT_EQ(loaded.Text(0)->size(), 2047u);

    // A missing directory also makes the write fail.
    EXPECT_FALSE(SampleList().Write2FileEx(dir.file("no/such/dir/d.dat"), dir.file("d")));
}

TEST(WordList, FileCountIsReadAheadOfTheLoad) {
    qztest::TempDir dir;
    ASSERT_TRUE(SampleList().Write2FileEx(dir.file("WordList.dat"), dir.file("WordList.dat")));
    EXPECT_EQ(qav::WordListFileCount(dir.file("WordList.dat")), 7);
    // Only the count is read: a file cut after it still tells it.
    qztest::WriteFile(dir.file("cut.dat"), U32(0xFFFFFFFF) + "x");
    EXPECT_EQ(qav::WordListFileCount(dir.file("cut.dat")), 0xFFFFFFFFll);
    // Three bytes are too few to hold the count.
    qztest::WriteFile(dir.file("short.dat"), "abc");
    EXPECT_EQ(qav::WordListFileCount(dir.file("short.dat")), -1);
    EXPECT_EQ(qav::WordListFileCount(dir.file("missing")), -1);
}

TEST(WordList, DamagedFilesAreRefused) {
    qztest::TempDir dir;
    ASSERT_TRUE(SampleList().Write2FileEx(dir.file("WordList.dat"), dir.file("WordList.dat")));
    const std::string good = qztest::ReadFile(dir.file("WordList.dat"));
    auto load = [](const std::string& path) { return qav::CWordList().WordListInitEx(path); };
    index_checks::ExpectEveryTruncationRefused(good, "Error open %s!\n", load, index_checks::Reason::kSizeLine);

    // Offset 4 is the first text length. A length of 200 runs past the end of a 114-byte file.
    // Offset 9 (4 + 4 + 1 for "[") is the first identifier; 7 equals the count.
    const std::vector<index_checks::FilePatch> cases = {
        {"huge count", 0, U32(0xFFFFFFFF)},
        {"count one too many", 0, U32(8)},
        {"text length 2,048", 4, U32(2048)},
        {"text length past the end", 4, U32(200)},
        {"identifier not below the count", 9, U32(7)},
    };
    index_checks::ExpectPatchesRefused(good, cases, "Error open %s!\n", load, index_checks::Reason::kSizeLine);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(qav::CWordList().WordListInitEx(dir.file("missing")));
    // A missing file prints the error line, then the path with the system's error text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error open " + dir.file("missing") + "!\n" +
                                                          dir.file("missing") +
                                                          " cannot be read: No such file or directory\n");

    // A loaded list notes where entries lie in four bytes.
    index_checks::ExpectFourGigabytesRefused(good, "Error open %s!\n", load);
}

// The plain form: Write2File logs "open invert <path>", and WordListInit fills words with each
// text, count and identifier, so the loaded vectors can be compared directly.
TEST(WordList, PlainFormRoundTrip) {
    qztest::TempDir dir;
    const qav::CWordList list = SampleList();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(list.Write2File(dir.file("plain.dat")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open invert " + dir.file("plain.dat") + "\n");

    size_t expected = 4;
    // Each word takes 4 + text + 8 bytes, so here 4 + 7 × 12 + 13 = 101.
    for (const qav::CWord& word : list.words) expected += 4 + word.text.size() + 8;
    EXPECT_EQ(qztest::ReadFile(dir.file("plain.dat")).size(), expected);

    qav::CWordList loaded;
    ASSERT_TRUE(loaded.WordListInit(dir.file("plain.dat")));
    ASSERT_EQ(loaded.length(), list.length());
    for (size_t i = 0; i < list.words.size(); ++i) {
        EXPECT_EQ(loaded.words[i].text, list.words[i].text);
        EXPECT_EQ(loaded.words[i].count, list.words[i].count);
        EXPECT_EQ(loaded.words[i].id, list.words[i].id);
    }

    const std::string good = qztest::ReadFile(dir.file("plain.dat"));
    // Only truncation is checked for the plain form, with no reason given.
    index_checks::ExpectEveryTruncationRefused(
        good, "Error open %s!\n", [](const std::string& path) { return qav::CWordList().WordListInit(path); });
}

}  // namespace
