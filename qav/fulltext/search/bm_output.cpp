// Outputs of a full-text search: document texts and JSON objects, pages of
// documents and identifiers, and saved result files.
#include <cjson/cJSON.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/text/gbk_utf8.h"
#include "common/text/text_utils.h"
#include "qav/fulltext/search/bm_json_text.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"
#include "qav/search/saved_results.h"

namespace qav {

namespace {

// A document's text and one field text are cut at this many bytes.
constexpr size_t kMaxDocumentText = 102399;
// The information pairs of one record, as GetRet and saved files show them.
constexpr size_t kMaxInfoPairs = 10239;
// Records a saved file takes when asked for all of them.
constexpr int32_t kAllSavedRecords = 10240000;

// Selected names: every "DocInfo" key and "Field" when the selection names none.
struct Selection {
    std::set<std::string> names;
    bool Has(const std::string& name) const { return names.empty() || names.count(name) != 0; }
};

Selection Select(const std::string& fields) {
    Selection selection;
    qz::SplitStringEx(fields.c_str(), " ,;", selection.names);
    return selection;
}

int64_t RecordKey(const bm::Posting& record) { return bm::DocKey(record.shard, record.docOffset); }

// The records of a page: from pageNo * e while below count and below
// e * (pageNo + 1), with e = min(count, pageSize).
std::pair<int64_t, int64_t> PageRange(int32_t count, int32_t pageSize, int32_t pageNo) {
    const int64_t e = std::max<int64_t>(0, std::min(count, pageSize));
    const int64_t begin = std::max<int64_t>(0, static_cast<int64_t>(pageNo) * e);
    const int64_t end = std::min<int64_t>(count, e * (static_cast<int64_t>(pageNo) + 1));
    return {begin, std::max(begin, end)};
}

void AppendPrinted(cJSON* root, std::string* out) {
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(root), cJSON_free);
    if (text) out->append(text.get());
    cJSON_Delete(root);
}

// A result a capacity cut says so beside its total.
void AddApproximate(const CBMRet& slot, cJSON* root) {
    if (slot.m_bApproximate) cJSON_AddStringToObject(root, "Approximate", "1");
}

uint8_t ShardOf(int64_t key) { return static_cast<uint8_t>(key >> 32); }

}  // namespace

std::string CBMSearch::GetShareData(const bm::CDocInfo& doc, size_t field, uint8_t shard) const {
    if (!g_pBMEngine || 2 * field + 1 >= doc.fields.size()) return std::string();
    return g_pBMEngine->GetFieldText(shard, doc.fields[2 * field], doc.fields[2 * field + 1], kMaxDocumentText);
}

size_t CBMSearch::GetDocInfoBuff(int64_t key, const std::string& fields, std::string* out) {
    out->clear();
    if (!g_pBMEngine) return 0;
    const Selection selection = Select(fields);
    bm::CDocInfo doc;
    DecodeDocument(key, &doc);
    // Each value is cut, not the text around it, so that the object stays
    // whole within the size of a document's text.
    std::string text = "{\n";
    auto add = [&text](const std::string& name, const std::string& value) {
        const std::string head = "\"" + JsonEscaped(name) + "\":\"";
        const size_t used = text.size() + head.size() + 3;
        if (used > kMaxDocumentText) return;
        text += head + JsonEscaped(value, kMaxDocumentText - used) + "\",\n";
    };
    for (const std::string& name : g_pBMEngine->m_Config.m_DocInfo) {
        const auto value = doc.info.find(name);
        add(name, selection.Has(name) && value != doc.info.end() ? value->second : std::string());
    }
    const std::vector<std::string>& fieldNames = g_pBMEngine->m_Config.m_Field;
    for (size_t i = 0; i < fieldNames.size(); ++i)
        add(fieldNames[i], selection.Has(fieldNames[i]) ? GetShareData(doc, i, ShardOf(key)) : std::string());
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ",\n") == 0) text.resize(text.size() - 2);
    *out = text + "\n}";
    return out->size();
}

namespace {

// A document's members in order: every "DocInfo" key, then every field,
// empty where the selection leaves it out.
std::vector<std::pair<std::string, std::string>> DocumentMembers(CBMSearch& search, int64_t key,
                                                                 const std::string& fields) {
    const Selection selection = Select(fields);
    bm::CDocInfo doc;
    search.DecodeDocument(key, &doc);
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& name : g_pBMEngine->m_Config.m_DocInfo) {
        const auto value = doc.info.find(name);
        const bool shown = selection.Has(name) && value != doc.info.end();
        members.emplace_back(name, shown ? value->second : std::string());
    }
    const std::vector<std::string>& fieldNames = g_pBMEngine->m_Config.m_Field;
    for (size_t i = 0; i < fieldNames.size(); ++i) {
        const bool shown = selection.Has(fieldNames[i]);
        members.emplace_back(fieldNames[i], shown ? search.GetShareData(doc, i, ShardOf(key)) : std::string());
    }
    return members;
}

}  // namespace

// cJSON escapes bytes, not GBK characters: it would double a backslash that
// is the trail byte of a name or value. The object gets UTF-8 texts.
bool CBMSearch::GetDocInfoBuffJSON(int64_t key, const std::string& fields, cJSON* object) {
    if (!object || !g_pBMEngine) return false;
    for (const auto& [name, value] : DocumentMembers(*this, key, fields))
        cJSON_AddStringToObject(object, qz::Utf8OfGbk(name).c_str(), qz::Utf8OfGbk(value).c_str());
    return true;
}

// Names and values are escaped by JsonEscaped, which keeps a GBK character
// whole, so the text converts to UTF-8 as one object. Each piece is appended
// where it goes: a page's documents are the larger part of a short query's
// answer, and every copy of them at the top of the heap costs that query its
// fresh pages.
std::string CBMSearch::DocumentJson(int64_t key, const std::string& fields) {
    std::string text;
    AppendDocumentJson(key, fields, text);
    return text;
}

void CBMSearch::AppendDocumentJson(int64_t key, const std::string& fields, std::string& out) {
    if (!g_pBMEngine) {
        out += "{}";
        return;
    }
    const size_t start = out.size();
    for (const auto& [name, value] : DocumentMembers(*this, key, fields)) {
        out += out.size() == start ? "{\"" : ",\"";
        out += JsonEscaped(name);
        out += "\":\"";
        out += JsonEscaped(value);
        out += '"';
    }
    out += out.size() == start ? "{}" : "}";
}

// The page as cJSON prints the object unformatted, written in place instead
// of as a tree of copied documents printed into a buffer of its own.
void CBMSearch::AppendOrgPage(int64_t total, bool approximate, const std::vector<int64_t>& keys,
                              const std::string& fields) {
    m_WebOut += "{\"type\":\"Org\",\"total\":" + std::to_string(total);
    if (approximate) m_WebOut += ",\"Approximate\":\"1\"";
    m_WebOut += ",\"res\":[";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) m_WebOut += ',';
        AppendDocumentJson(keys[i], fields, m_WebOut);
    }
    m_WebOut += "]}";
}

bool CBMSearch::GetDocInfo(const CBMRet& slot, int32_t n, std::string* out) {
    out->clear();
    if (n < 0 || n >= slot.m_nDocNum || !slot.HasArray()) return false;
    bm::CDocInfo doc;
    if (!DecodeDocument(RecordKey(slot[n]), &doc)) return false;
    BoundedText text(kMaxInfoPairs);
    for (const auto& [name, value] : doc.info) text.Append(name + "=" + value + ";");
    *out = text.Take();
    return true;
}

namespace {

// "<Total>:count\n", then the information of the first n records of the
// slot (n = -1: kAllSavedRecords), each followed by a line feed, handed to
// write piece by piece.
template <class Write>
void WriteRetLines(CBMSearch& search, const CBMRet& slot, int32_t n, Write write) {
    write("<Total>:" + std::to_string(slot.m_nDocNum) + "\n");
    const int32_t count = std::min(slot.m_nDocNum, n == -1 ? kAllSavedRecords : n);
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        search.GetDocInfo(slot, i, &text);
        write(text + "\n");
    }
}

}  // namespace

bool CBMSearch::SaveRetBuff(int64_t handle, const std::string& name, int32_t n) {
    const CBMRet* slot = SlotOf(handle);
    if (!slot || !g_pBMEngine) return false;
    // Formed whole before it is written; forming stops once the text passes
    // what the program may still write.
    const size_t room = m_SaveQuota.BytesLeft(SaveLimitsOf(g_pBMEngine->m_Config.m_SizeInfo));
    std::string text;
    WriteRetLines(*this, *slot, n, [&text, room](const std::string& piece) {
        if (text.size() <= room) text += piece;
    });
    return AppendSaved(name, text);
}

bool CBMSearch::OutRetBuff(int64_t handle, int32_t n) {
    const CBMRet* slot = SlotOf(handle);
    if (!slot) return false;
    WriteRetLines(*this, *slot, n, [this](const std::string& piece) { m_WebOut += piece; });
    return true;
}

bool CBMSearch::SaveRetBuff(const std::string& text, const std::string& name) { return AppendSaved(name, text + "\n"); }

bool CBMSearch::AppendSaved(const std::string& name, const std::string& text) {
    if (!g_pBMEngine) return false;
    const CConfig& config = g_pBMEngine->m_Config;
    if (m_SaveQuota.Append(config.m_FileInfo.SavePath, name, text, SaveLimitsOf(config.m_SizeInfo))) return true;
    if (m_SaveQuota.Passed().empty()) QavLog("Error save %s!\n", (config.m_FileInfo.SavePath + "/" + name).c_str());
    return false;
}

bool CBMSearch::GetOrgBuffJSON(int64_t handle, int32_t pageSize, int32_t pageNo, const std::string& fields) {
    const CBMRet* slot = SlotOf(handle);
    if (!slot) return false;
    const auto [begin, end] = PageRange(slot->m_nDocNum, pageSize, pageNo);
    std::vector<int64_t> keys;
    for (int64_t i = begin; i < end; ++i) keys.push_back(RecordKey((*slot)[static_cast<int32_t>(i)]));
    AppendOrgPage(slot->m_nDocNum, slot->m_bApproximate, keys, fields);
    return true;
}

namespace {

// The head of a text page: type, total (and whether a capacity cut it), page
// size and page number.
std::string PageHead(const char* type, const CBMRet& slot, int32_t pageSize, int32_t pageNo) {
    const int32_t total = slot.m_nDocNum;
    return "{\n\"type\":\"" + std::string(type) + "\",\n\"total\":" + std::to_string(total) +
           (slot.m_bApproximate ? ",\n\"Approximate\":\"1\"" : "") + ",\n\"pagenum\":" + std::to_string(std::min(total, pageSize)) + ",\n\"pageno\":" +
           std::to_string(pageNo) + ",\n\"res\":[";
}

}  // namespace

bool CBMSearch::GetOrgBuff(int64_t handle, int32_t pageSize, int32_t pageNo, const std::string& fields) {
    const CBMRet* slot = SlotOf(handle);
    if (!slot) return false;
    std::string page = PageHead("Org", *slot, pageSize, pageNo);
    const auto [begin, end] = PageRange(slot->m_nDocNum, pageSize, pageNo);
    std::string document;
    for (int64_t i = begin; i < end; ++i) {
        GetDocInfoBuff(RecordKey((*slot)[static_cast<int32_t>(i)]), fields, &document);
        page += (i > begin ? "," : "") + document;
    }
    m_WebOut += page + "]\n}";
    return true;
}

namespace {

// The "DocID_Name" values of the documents of a page (empty for a document
// without one), for the engine g_pBMEngine.
std::vector<std::string> PageIdentifiers(CBMSearch& search, const CBMRet& slot, int32_t pageSize, int32_t pageNo) {
    std::vector<std::string> ids;
    const std::string& idName = g_pBMEngine->m_Config.m_DocIDName;
    const auto [begin, end] = PageRange(slot.m_nDocNum, pageSize, pageNo);
    for (int64_t i = begin; i < end; ++i) {
        bm::CDocInfo doc;
        search.DecodeDocument(RecordKey(slot[static_cast<int32_t>(i)]), &doc);
        const auto id = doc.info.find(idName);
        ids.push_back(id != doc.info.end() ? id->second : "");
    }
    return ids;
}

}  // namespace

bool CBMSearch::GetIDBuff(int64_t handle, int32_t pageSize, int32_t pageNo) {
    const CBMRet* slot = SlotOf(handle);
    if (!slot || !g_pBMEngine) return false;
    QavLogOnly("pBMRet->m_nDocNum:%d\n", slot->m_nDocNum);
    std::string ids;
    for (const std::string& id : PageIdentifiers(*this, *slot, pageSize, pageNo)) {
        const std::string quoted = JsonQuoted(id);
        if (ids.size() + quoted.size() + 1 > kMaxDocumentText) break;
        ids += (ids.empty() ? "" : ",") + quoted;
    }
    m_WebOut += PageHead("ID", *slot, pageSize, pageNo) + ids + "]\n}";
    return true;
}

bool CBMSearch::GetIDBuffJSON(int64_t handle, int32_t pageSize, int32_t pageNo) {
    const CBMRet* slot = SlotOf(handle);
    if (!slot || !g_pBMEngine) return false;
    QavLogOnly("pBMRet->m_nDocNum:%d\n", slot->m_nDocNum);
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "type", "ID");
    cJSON_AddNumberToObject(root, "total", slot->HasArray() ? slot->m_nDocNum : 0);
    AddApproximate(*slot, root);
    cJSON* res = cJSON_AddArrayToObject(root, "res");
    for (const std::string& id : PageIdentifiers(*this, *slot, pageSize, pageNo))
        cJSON_AddItemToArray(res, cJSON_CreateRaw(JsonQuoted(id).c_str()));
    AppendPrinted(root, &m_WebOut);
    return true;
}

}  // namespace qav
