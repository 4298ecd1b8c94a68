// Document conditions and outputs of a full-text search over a small index
// of four documents in two shards.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "../build/build_fixture.h"
#include "qav/fulltext/search/bm_search.h"

namespace {

using Names = std::vector<std::string>;

// Each test gets a fresh two-shard index of D1 to D4. D4's name holds a quote and a backslash, and
// its lang is empty, for the escaping and grouping cases. D1's lang holds two parts. SetUp sets
// the process-wide engine pointer, and TearDown clears it.
class BMDocumentsTest : public testing::Test {
protected:
    void SetUp() override {
        // Starts with a comma so it can follow other members of a JSON object; it lists year under
        // DocInfo_Type_Number and name under DocInfo_Type_String.
        const std::string extra = ",\"DocInfo_Type_Number\":[\"year\"],\"DocInfo_Type_String\":[\"name\"]";
        // The second argument holds two texts, D1 and D2 in the first and D3 and D4 in the second,
        // so D4 lies in shard 1 as the field-text test expects; Run must report 1 or the build log
        // is printed.
        ASSERT_EQ(build_.Run(qav_bm_test::TestConfig({"title", "abstract"}, {"id", "year", "lang", "name", "IPC"}, 2,
                                                     extra),
                             {"#Global id=D1;year=2012;lang=en|zh;name=graph_theory;IPC=G06F17/30\n"
                              "#Group name=title\nItem:common alpha\n#Group name=abstract\nItem:first/n words/n\nTable\n"
                              "#Global id=D2;year=2020;lang=EN;name=trees;IPC=G06F7/00|H04L\n"
                              "#Group name=title\nItem:common\nTable\n",
                              "#Global id=D3;year=2016;lang=de;name=paths;IPC=H04L12/00\n"
                              "#Group name=title\nItem:common\nTable\n"
                              "#Global id=D4;year=2013;lang=;name=say\"hi\\;IPC=A01B\n"
                              "#Group name=title\nItem:common beta\nTable\n"}),
                  1)
            << build_.log;
        ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine_, build_.index()));
        // The slot capacity is 30, above the 25 records that the paging test appends to one slot,
        // so no page there is cut.
        engine_.m_Config.m_SizeInfo.RetBuffSize = 30;
        // Saved files go to a temporary directory, so the saving test can check that no file
        // escapes it.
        engine_.m_Config.m_FileInfo.SavePath = saveDir_.path();
        qav::g_pBMEngine = &engine_;
        ASSERT_TRUE(search_.BMSearchInit());
        // Builds the reverse of PidIdx so that Of can turn slot entries back into document names.
        for (const auto& [name, key] : engine_.PidIdx()) nameOf_[key] = name;
    }
    void TearDown() override {
        search_.BMSearchExit();
        qav::g_pBMEngine = nullptr;
        // Restores the global engine type, so that later tests in the same process do not inherit
        // the full-text setting.
        qav::g_nEngineType = qav::kEngineStructured;
    }
    // Slot number filled with the named documents; its handle.
    int64_t Fill(int number, const Names& names) {
        // Clearing first keeps earlier contents out; a name may repeat, and each repeat becomes
        // its own record.
        qav::CBMRet& slot = search_.Slot(number);
        slot.Clear();
        for (const std::string& name : names) {
            const int64_t key = engine_.PidIdx().at(name);
            qav::bm::Posting record;
            // A key packs the shard into its high 32 bits and the document offset into its low 32
            // bits; for example, 0x100000003 is shard 1, offset 3.
            record.shard = static_cast<uint8_t>(key >> 32);
            record.docOffset = static_cast<uint32_t>(key);
            slot.Append(record);
        }
        return slot.handle();
    }
    Names Of(const qav::CBMRet* slot) {
        Names names;
        // A null slot gives an empty list; at throws for a key the index did not name, which fails
        // the test loudly.
        for (int32_t i = 0; slot && i < slot->m_nDocNum; ++i)
            names.push_back(nameOf_.at(qav::bm::DocKey((*slot)[i].shard, (*slot)[i].docOffset)));
        return names;
    }
    int64_t KeyOf(const std::string& name) { return engine_.PidIdx().at(name); }
    // The web output as parsed JSON; the output is emptied.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> TakeJson() {
        // cJSON_Parse returns null for text that is not JSON, and callers assert on that null.
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(search_.m_WebOut.c_str()), cJSON_Delete);
        search_.m_WebOut.clear();
        return json;
    }
    // A string member, or a member that holds a JSON string as written.
    static std::string Text(const cJSON* object, const char* name) {
        // A missing or non-string member gives "?", so tests can tell a member that is absent from
        // one that is empty; a raw item holding "2013" in quotes gives 2013.
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
        if (cJSON_IsRaw(item)) {
            std::unique_ptr<cJSON, decltype(&cJSON_Delete)> value(cJSON_Parse(item->valuestring), cJSON_Delete);
            return cJSON_IsString(value.get()) ? value->valuestring : "?";
        }
        return cJSON_IsString(item) ? item->valuestring : "?";
    }

    qav_bm_test::TestBuild build_;
    qztest::TempDir saveDir_;
    qav::CBMEngine engine_;
    qav::CBMSearch search_;
    std::map<int64_t, std::string> nameOf_;
    // Listed in index order; used as the input set of most cases.
    const Names all_ = {"D1", "D2", "D3", "D4"};
};

TEST_F(BMDocumentsTest, ConditionsKeepTheDocumentsTheyDescribe) {
    const struct {
        const char* text;
        int mode;
        Names expected;
    } cases[] = {
        {"year=[2010-2015 2020]", 1, {"D1", "D2", "D4"}},  // range, equality; 2016 fails
        {"lang=EN", 1, {"D1", "D2"}},                      // en|zh holds the part en
        {"name=grap", 1, {"D1"}},                          // substring key
        {"lang=en;b;year=2016", 1, {"D1", "D2"}},          // parsing stops at "b"
        {"lang=en", -1, {"D3", "D4"}},                     // no key may hold
        {"lang=en;year=2016", 0, {"D1", "D2", "D3"}},      // any key
        {"lang=en;year=[2010-2013]", 1, {"D1"}},           // every key
        {"", 1, {"D1", "D2", "D3", "D4"}},                 // no condition
        {"missing=1", 1, {}},                              // a key no document has
    };
    // In each case slot 1 holds all four documents, the result lands in slot 2, and slot 2 is
    // cleared at the end so the next case finds the same free slots.
    for (const auto& c : cases) {
        search_.m_Condition.Clear();
        // Going by the cases, mode 1 needs every key to hold, 0 needs any key, and -1 needs none.
        search_.m_Condition.SetCondition(c.text, c.mode);
        const int64_t source = Fill(1, all_);
        qav::CBMRet* out = search_.GetBMConditionRet(source);
        EXPECT_EQ(Of(out), c.expected) << c.text;
        // Slot 1 holds the source, so the first free slot, slot 2, receives the result.
        EXPECT_EQ(out, &search_.Slot(2)) << c.text;
        // The source slot is freed and emptied after filtering.
        EXPECT_TRUE(search_.Slot(1).m_bFree);
        EXPECT_EQ(search_.Slot(1).m_nDocNum, 0);
        search_.Slot(2).Clear();
    }
}

// Slot 1 stays busy with D3, so the source in slot 2 is filtered into slot 3; D3 in slot 1 must
// come through untouched.
TEST_F(BMDocumentsTest, ConditionFilteringChoosesItsSlotsAndHonoursTheBase) {
    search_.m_Condition.SetCondition("lang=en", 1);
    Fill(1, {"D3"});
    const int64_t source = Fill(2, all_);
    qav::CBMRet* out = search_.GetBMConditionRet(source);
    EXPECT_EQ(out, &search_.Slot(3));
    EXPECT_EQ(Of(out), (Names{"D1", "D2"}));
    EXPECT_TRUE(search_.Slot(2).m_bFree);
    EXPECT_EQ(Of(&search_.Slot(1)), Names{"D3"});
    // No free slot: nothing changes.
    Fill(2, all_);
    // With all three slots busy there is no output slot, so the call gives null and slot 2 keeps
    // its four documents.
    EXPECT_EQ(search_.GetBMConditionRet(search_.Slot(2).handle()), nullptr);
    EXPECT_EQ(search_.Slot(2).m_nDocNum, 4);
    // Handle 0: the free slot comes back untouched; an unknown handle gives null.
    search_.Slot(3).Clear();
    // The handle-0 call writes to stdout, which is captured only to keep the test log quiet.
    testing::internal::CaptureStdout();
    EXPECT_EQ(search_.GetBMConditionRet(0), &search_.Slot(3));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(search_.Slot(3).m_bFree);
    EXPECT_EQ(search_.GetBMConditionRet(12345), nullptr);

    // An include base of D2 and D3 keeps only D2 of the documents in English.
    for (int number = 1; number <= 3; ++number) search_.Slot(number).Clear();
    // The base is taken from slot 3, which is then cleared so it can serve as the output again;
    // lang=en keeps D1 and D2, and the include base of D2 and D3 narrows that to D2.
    search_.SetBase(Fill(3, {"D2", "D3"}), true);
    search_.Slot(3).Clear();
    EXPECT_EQ(Of(search_.GetBMConditionRet(Fill(1, all_))), Names{"D2"});
}

// Field 0 is title and field 1 is abstract, in the order given to TestConfig; the shard passed in
// comes from the key's high bits.
TEST_F(BMDocumentsTest, FieldTextsComeFromTheirShard) {
    const struct {
        std::string name;
        size_t field;
        std::string text;
    } cases[] = {
        // Stored texts lose the single blanks between words.
        {"D1", 0, "commonalpha"},
        {"D1", 1, "first/nwords/n"},
        {"D4", 0, "commonbeta"},  // second shard
        {"D2", 1, ""},  // no abstract
        {"D1", 2, ""},  // no such field
    };
    for (const auto& c : cases) {
        const int64_t key = engine_.PidIdx().at(c.name);
        qav::bm::CDocInfo doc;
        ASSERT_TRUE(search_.DecodeDocument(key, &doc));
        EXPECT_EQ(search_.GetShareData(doc, c.field, static_cast<uint8_t>(key >> 32)), c.text) << c.name << c.field;
    }
}

TEST_F(BMDocumentsTest, DocumentTextShowsTheSelectedValuesEscaped) {
    std::string text;
    // The selection is separated by blanks; every member still appears in a fixed order, with
    // unselected values empty.
    search_.GetDocInfoBuff(KeyOf("D1"), "name abstract", &text);
    EXPECT_EQ(text,
              "{\n\"id\":\"\",\n\"year\":\"\",\n\"lang\":\"\",\n\"name\":\"graph_theory\",\n\"IPC\":\"\",\n"
              "\"title\":\"\",\n\"abstract\":\"first/nwords/n\"\n}");
    // Every value without a selection; a quote and a backslash stay one
    // JSON string each.
    search_.GetDocInfoBuff(KeyOf("D4"), "", &text);
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(text.c_str()), cJSON_Delete);
    ASSERT_NE(json, nullptr) << text;
    EXPECT_EQ(Text(json.get(), "name"), "say\"hi\\");
    EXPECT_EQ(Text(json.get(), "year"), "2013");

    cJSON* object = cJSON_CreateObject();
    // Here the selection is separated by ";"; name is unselected yet present with an empty value,
    // so Text gives "" and not "?".
    EXPECT_TRUE(search_.GetDocInfoBuffJSON(KeyOf("D1"), "title;id", object));
    EXPECT_EQ(Text(object, "id"), "D1");
    EXPECT_EQ(Text(object, "title"), "commonalpha");
    EXPECT_EQ(Text(object, "name"), "");
    cJSON_Delete(object);
    EXPECT_FALSE(search_.GetDocInfoBuffJSON(KeyOf("D1"), "", nullptr));

    Fill(1, {"D2"});
    EXPECT_TRUE(search_.GetDocInfo(search_.Slot(1), 0, &text));
    // Members come out sorted by byte value, which puts the capital IPC before id.
    EXPECT_EQ(text, "IPC=G06F7/00|H04L;id=D2;lang=EN;name=trees;year=2020;");
    // Index 1 lies past the slot's single document: the call fails and the text is emptied.
    EXPECT_FALSE(search_.GetDocInfo(search_.Slot(1), 1, &text));
    EXPECT_EQ(text, "");
}

TEST_F(BMDocumentsTest, PagesOfDocumentsAndIdentifiers) {
    Names records;
    // Holds 25 records cycling through D1 to D4, so record i is document i % 4.
    for (int i = 0; i < 25; ++i) records.push_back(all_[static_cast<size_t>(i % 4)]);
    const int64_t handle = Fill(1, records);
    const struct {
        int size, page;
        int first, count;
    } cases[] = {{10, 2, 20, 5}, {10, 3, 0, 0}, {40, 0, 0, 25}, {40, 1, 0, 0}, {10, 0, 0, 10}};
    for (const auto& c : cases) {
        ASSERT_TRUE(search_.GetOrgBuffJSON(handle, c.size, c.page, "id"));
        auto org = TakeJson();
        ASSERT_NE(org, nullptr);
        EXPECT_EQ(Text(org.get(), "type"), "Org");
        EXPECT_EQ(cJSON_GetObjectItem(org.get(), "total")->valueint, 25);
        const cJSON* res = cJSON_GetObjectItem(org.get(), "res");
        ASSERT_EQ(cJSON_GetArraySize(res), c.count) << c.size << "/" << c.page;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(Text(cJSON_GetArrayItem(res, i), "id"), records[static_cast<size_t>(c.first + i)]);
            // Only id was selected, so year is present but empty.
            EXPECT_EQ(Text(cJSON_GetArrayItem(res, i), "year"), "");
        }

        ASSERT_TRUE(search_.GetIDBuffJSON(handle, c.size, c.page));
        auto ids = TakeJson();
        ASSERT_NE(ids, nullptr);
        EXPECT_EQ(Text(ids.get(), "type"), "ID");
        const cJSON* idList = cJSON_GetObjectItem(ids.get(), "res");
        ASSERT_EQ(cJSON_GetArraySize(idList), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_STREQ(cJSON_GetArrayItem(idList, i)->valuestring, records[static_cast<size_t>(c.first + i)].c_str());
    }
    EXPECT_FALSE(search_.GetOrgBuffJSON(99, 10, 0, ""));
    EXPECT_FALSE(search_.GetIDBuffJSON(99, 10, 0));
    // Failed calls on an unknown handle write nothing to the output.
    EXPECT_EQ(search_.m_WebOut, "");

    // A page's exact text: members in order, unselected ones empty, a quote
    // and a backslash escaped; an empty page keeps its list.
    ASSERT_TRUE(search_.GetOrgBuffJSON(Fill(2, {"D2", "D4"}), 10, 0, "name"));
    EXPECT_EQ(search_.m_WebOut,
              "{\"type\":\"Org\",\"total\":2,\"res\":["
              "{\"id\":\"\",\"year\":\"\",\"lang\":\"\",\"name\":\"trees\",\"IPC\":\"\",\"title\":\"\",\"abstract\":\"\"},"
              "{\"id\":\"\",\"year\":\"\",\"lang\":\"\",\"name\":\"say\\\"hi\\\\\",\"IPC\":\"\",\"title\":\"\",\"abstract\":\"\"}]}");
    search_.m_WebOut.clear();
    ASSERT_TRUE(search_.GetOrgBuffJSON(Fill(2, {"D2"}), 10, 1, ""));
    // Page 1 of a single document is empty, yet total still reports 1 and res stays an empty list.
    EXPECT_EQ(search_.m_WebOut, "{\"type\":\"Org\",\"total\":1,\"res\":[]}");
    search_.m_WebOut.clear();
}

// A slot that a capacity cut says so in every page and identifier answer,
// and so do a condition and a merge made from it; the log names the key.
TEST_F(BMDocumentsTest, AResultCutByItsCapacityIsApproximate) {
    // Slot 1 gets a capacity of 3, so filling it with four documents keeps three and logs the cut.
    search_.Slot(1).BMRetInit(3);
    testing::internal::CaptureStdout();
    const int64_t cut = Fill(1, all_);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "Approximate: RetBuffSize 3 cut the full-text result at 3 documents\n");
    Fill(2, {"D1", "D2"});

    search_.m_Condition.SetCondition("lang=en", 1);
    // Slot 1 is the source and slot 2 is busy, so the output goes to slot 3; the approximate flag
    // follows the documents into it.
    const qav::CBMRet* conditioned = search_.GetBMConditionRet(cut);
    ASSERT_NE(conditioned, nullptr);
    EXPECT_TRUE(conditioned->m_bApproximate);
    qav::CBMRet merged;
    merged.BMRetInit(30);
    ASSERT_TRUE(search_.MergeBM_OR(search_.Slot(2), conditioned, merged));
    EXPECT_TRUE(merged.m_bApproximate);
    const int64_t approximate = conditioned->handle();

    // A ranked search whose candidates pass their capacity.
    search_.Slot(2).Clear();
    // The ranked search may keep only 2 field records, so three documents holding "common" are cut
    // to 2.
    engine_.m_Config.m_SizeInfo.MaxAtomSearchRetSize = 2;
    testing::internal::CaptureStdout();
    const qav::CBMRet* ranked = search_.BM25("common", -1, 0);
    const std::string rankLog = testing::internal::GetCapturedStdout();
    ASSERT_NE(ranked, nullptr);
    EXPECT_EQ(ranked->m_nDocNum, 2);
    EXPECT_TRUE(ranked->m_bApproximate);
    EXPECT_NE(rankLog.find("Approximate: MaxAtomSearchRetSize 2 cut the full-text candidates at 2 field records\n"),
              std::string::npos)
        << rankLog;
    const int64_t rankedHandle = ranked->handle();
    const int64_t whole = Fill(2, {"D1", "D2"});

    const struct {
        int64_t handle;
        bool approximate;
    } cases[] = {{approximate, true}, {rankedHandle, true}, {whole, false}};
    for (const auto& c : cases) {
        for (int output = 0; output < 4; ++output) {
            if (output == 0) search_.GetOrgBuffJSON(c.handle, 10, 0, "id");
            if (output == 1) search_.GetIDBuffJSON(c.handle, 10, 0);
            if (output == 2) search_.GetOrgBuff(c.handle, 10, 0, "id");
            if (output == 3) search_.GetIDBuff(c.handle, 10, 0);
            const std::string answer = search_.m_WebOut;
            auto json = TakeJson();
            ASSERT_NE(json, nullptr) << answer;
            // Text gives "?" when the member is missing, so a whole result must carry no
            // Approximate member at all, while a cut one carries "1"; all four output forms must
            // parse as JSON.
            EXPECT_EQ(Text(json.get(), "Approximate"), c.approximate ? "1" : "?") << output << answer;
        }
    }
}

TEST_F(BMDocumentsTest, SortingAndCountingByTag) {
    const int64_t handle = Fill(1, all_);
    ASSERT_TRUE(search_.GetRetSortBy(handle, "year", "id", -1));
    const std::string sorted = search_.m_WebOut;
    search_.m_WebOut.clear();
    // rfind with position 0 only matches at the start, so this checks that the output begins with
    // the total.
    EXPECT_EQ(sorted.rfind("<Total>:4\n", 0), 0u);
    std::vector<size_t> at;
    // Years 2012, 2013, 2016 and 2020 give the order D1, D4, D3, D2, so with -1 the sort is
    // ascending.
    for (const char* id : {"D1", "D4", "D3", "D2"}) at.push_back(sorted.find(std::string("\"") + id + "\""));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << sorted;
    EXPECT_EQ(search_.Slot(1).m_nDocNum, 4);  // sorting leaves the slot

    qav::CBMSearch::TagPairs descending;
    // Order 0 sorts descending, so D2's 2020 comes first.
    search_.SortByTag(search_.Slot(1), "year", 0, &descending);
    ASSERT_EQ(descending.size(), 4u);
    EXPECT_EQ(descending.front().second, "2020");

    // The class-code tag groups by its first four bytes, up to a "|".
    ASSERT_TRUE(search_.GetRetCountBy(handle, "IPC"));
    EXPECT_EQ(search_.m_WebOut,
              "{\n\"statistics\":[\"IPC\"],\n\"axis1\":[\"A01B\",\"G06F\",\"H04L\"],\n\"axis2\":[],\n"
              "\"data\":[[0,1],[1,2],[2,1]]\n}\n");
    // Counting frees the slot and empties it, unlike sorting.
    EXPECT_TRUE(search_.Slot(1).m_bFree);
    EXPECT_EQ(search_.Slot(1).m_nDocNum, 0);
    search_.m_WebOut.clear();

    // Each data row is [lang index, IPC index, count]. The lang values sort as "", EN, de, en in
    // byte order, and D1's en|zh counts as en, as [3,1,1] shows.
    ASSERT_TRUE(search_.GetRetCountBy(Fill(1, all_), "lang,IPC"));
    EXPECT_EQ(search_.m_WebOut,
              "{\n\"statistics\":[\"lang\",\"IPC\"],\n\"axis1\":[\"\",\"EN\",\"de\",\"en\"],\n"
              "\"axis2\":[\"A01B\",\"G06F\",\"H04L\"],\n\"data\":[[0,0,1],[1,1,1],[2,2,1],[3,1,1]]\n}\n");
    auto json = TakeJson();
    EXPECT_NE(json, nullptr);
    EXPECT_FALSE(search_.GetRetCountBy(12345, "IPC"));
}

TEST_F(BMDocumentsTest, SavedFilesTakeOnlyPlainNames) {
    const int64_t handle = Fill(2, {"D1", "D3"});
    // A count of 0 writes only the total line.
    EXPECT_TRUE(search_.SaveRetBuff(handle, "none.txt", 0));
    EXPECT_EQ(qztest::ReadFile(saveDir_.file("none.txt")), "<Total>:2\n");
    EXPECT_TRUE(search_.SaveRetBuff(handle, "all.txt", -1));
    // The text overload adds its line after the two document lines already in all.txt.
    EXPECT_TRUE(search_.SaveRetBuff(std::string("note"), "all.txt"));
    EXPECT_EQ(qztest::ReadFile(saveDir_.file("all.txt")),
              "<Total>:2\nIPC=G06F17/30;id=D1;lang=en|zh;name=graph_theory;year=2012;\n"
              "IPC=H04L12/00;id=D3;lang=de;name=paths;year=2016;\nnote\n");
    testing::internal::CaptureStdout();
    // Names holding a parent step, a slash or a backslash are refused, and so is an empty name;
    // the refusals print "Error save".
    for (const char* name : {"../up.txt", "a/b.txt", "a\\b", ""}) {
        EXPECT_FALSE(search_.SaveRetBuff(handle, name, -1)) << name;
        EXPECT_FALSE(search_.SaveRetBuff(std::string("x"), name)) << name;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Error save"), std::string::npos);
    // The refused "../up.txt" must not appear next to the save directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(saveDir_.path()).parent_path() / "up.txt"));
    EXPECT_FALSE(search_.SaveRetBuff(77, "x.txt", -1));
}

// A value's parts lie between its "|" separators; the euro sign, a character
// of one byte, keeps the separator after it.
TEST(DocInfoParts, AValueHoldingTheEuroSignKeepsItsSeparators) {
    qav::bm::CDocInfo doc;
    // With the euro sign taken as one byte, "|" must still split the value into the parts "€" and
    // "de".
    doc.info["unit"] = qztest::Gbk("€|") + "de";
    const qav::CConfig config;
    const std::pair<std::string, bool> cases[] = {
        {qztest::Gbk("€"), true}, {"de", true}, {qztest::Gbk("€|") + "de", false}, {"d", false}};
    for (const auto& [value, holds] : cases)
        EXPECT_EQ(qav::DocInfoIsOk(doc, "unit", {value}, config), holds) << qztest::Utf8(value);
}

}  // namespace
