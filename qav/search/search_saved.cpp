// Answers of the search object kept beyond a call: saved result files and the
// JSON answer of a query.
#include "qav/search/qav_search.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/byte_words.h"
#include "common/text/encoding.h"
#include "common/text/gbk_char.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/search/rows/formatted_json.h"
#include "qav/search/save_quota.h"
#include "qav/search/saved_results.h"

namespace qav {

// Saved results: texts and output rows appended to files of the save folder.
namespace {

constexpr int kAllSavedRows = 10240000;

}  // namespace

bool IsPlainFileName(const std::string& name) {
    // A NUL would end the name early at the file system: "x\0y" would write x.
    if (name.empty() || name.find("..") != std::string::npos || name.find('\0') != std::string::npos) return false;
    for (size_t at = 0; at < name.size();) {
        const size_t step = qz::GbkCharLen(name.data() + at, name.size() - at);
        if (step == 1 && (name[at] == '/' || name[at] == '\\')) return false;
        at += step;
    }
    return true;
}

bool CQAVSearch::SaveRetBuff(const std::string& text, const std::string& name) {
    if (!g_pCQAVEngine) return false;
    const CConfig& config = g_pCQAVEngine->m_config;
    return m_SaveQuota.Append(config.m_FileInfo.SavePath, name, text + "\n", SaveLimitsOf(config.m_SizeInfo));
}

bool CQAVSearch::SaveRetBuff(uint64_t /*handle*/, const std::string& name, int n) {
    if (!g_pCQAVEngine) return false;
    const CConfig& config = g_pCQAVEngine->m_config;
    const SaveLimits limits = SaveLimitsOf(config.m_SizeInfo);
    // Formed whole before it is written, so that a file is never left with
    // part of the rows; forming stops once the text passes what may be written.
    const size_t room = m_SaveQuota.BytesLeft(limits);
    const CFinalRect& rows = m_FinalRect;
    std::string text = "<Total>:" + std::to_string(rows.m_nCount) + "\n";
    const int limit = n == -1 ? kAllSavedRows : n;
    const int m = std::max(0, std::min(rows.m_nCount, limit));
    const bool context = rows.m_nCount > 0 && rows.m_Rows[0].count == CFinalRect::kContextRow;
    for (int i = 0; i < m && text.size() <= room; ++i) {
        const CFinalRectRow& row = rows.m_Rows[static_cast<size_t>(i)];
        if (context) {
            if (!row.text.empty()) text += row.text + "\n";
        } else if (!row.text.empty()) {
            text += row.text + "\t" + std::to_string(row.count) + "\n";
        } else {
            text += std::to_string(row.count) + "\n";
        }
    }
    return m_SaveQuota.Append(config.m_FileInfo.SavePath, name, text, limits);
}

bool CQAVSearch::OutRetBuff(uint64_t /*handle*/, void* /*response*/, int /*count*/) { return true; }

// The JSON answer of a query: the output rows that the last context,
// frequency or count call left in the search object.
namespace {

// Bytes of GBK taken for a key or source name, and for a context or source
// text; UCS-2 units of the conversion.
constexpr size_t kKeyBytes = 102399;
constexpr size_t kTextBytes = 204799;
constexpr size_t kUcsUnits = 102399;

constexpr std::string_view kSourceMark = "#@#";
constexpr std::string_view kIdMark = "#@ID#";
constexpr size_t kMaxSourceIdChars = 15;

// Whether every byte of the text is an ASCII character other than NUL,
// which reads the same in GBK and in UTF-8.
bool IsPlainAscii(std::string_view text) {
    // A word at a time: lists of documents run to hundreds of kilobytes.
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        const uint64_t word = qz::words::Load(text.data() + at);
        if (qz::words::HasHighByte(word) || qz::words::HasZeroByte(word)) return false;
    }
    return std::all_of(text.begin() + static_cast<ptrdiff_t>(at), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) - 1u < 0x7Fu; });
}

// Writes the UTF-8 form of a GBK text, cut at maxBytes (and at kUcsUnits
// characters), as a member name or a string.
class Utf8Writer {
public:
    explicit Utf8Writer(FormattedJson& json) : m_json(json) {}
    void Key(std::string_view gbk, size_t maxBytes) { m_json.Key(Utf8Of(gbk, maxBytes)); }
    void String(std::string_view gbk, size_t maxBytes) { m_json.String(Utf8Of(gbk, maxBytes)); }

private:
    // The text itself when it needs no conversion, else its conversion held
    // in m_utf8 until the next call.
    std::string_view Utf8Of(std::string_view gbk, size_t maxBytes) {
        const std::string_view cut = gbk.substr(0, qz::GbkPrefixLength(gbk, maxBytes));
        // Names and counts, most of a list of documents, need no conversion.
        if (IsPlainAscii(cut)) return cut.substr(0, kUcsUnits);
        // A character takes at least one byte, so this many units always hold it.
        const size_t room = std::min(cut.size(), kUcsUnits);
        m_ucs.resize(room + 1);
        const int all = gbk_to_ucs16_ex(cut.data(), static_cast<int>(cut.size()), m_ucs.data(), static_cast<int>(room));
        const int units = std::clamp(all, 0, static_cast<int>(room));
        m_utf8.resize(static_cast<size_t>(units) * 3 + 1);
        const int bytes = cv_ucs16_to_utf8_ex(m_ucs.data(), units, m_utf8.data(), static_cast<int>(m_utf8.size()));
        m_utf8.resize(static_cast<size_t>(std::clamp(bytes, 0, static_cast<int>(m_utf8.size()) - 1)));
        return m_utf8;
    }

    FormattedJson& m_json;
    std::vector<uint16_t> m_ucs;
    std::string m_utf8;
};

// A context row: {"Source", ["SourceID",] "Context"} when it carries a
// source, else its whole text.
void WriteContextElement(FormattedJson& json, Utf8Writer& utf8, std::string_view text) {
    const size_t mark = text.find(kSourceMark);
    if (mark == std::string_view::npos) {
        utf8.String(text, kTextBytes);
        return;
    }
    const std::string_view head = text.substr(0, mark);
    const std::string_view body = text.substr(mark + kSourceMark.size());
    std::string_view source = head;
    std::string_view id;
    if (const size_t idMark = head.find(kIdMark); idMark != std::string_view::npos) {
        source = head.substr(0, idMark);
        id = head.substr(idMark + kIdMark.size());
    }
    json.BeginObject();
    json.Key("Source");
    utf8.String(source, kKeyBytes);
    if (!id.empty() && id.size() <= kMaxSourceIdChars) {
        json.Key("SourceID");
        utf8.String(id, kKeyBytes);
    }
    json.Key("Context");
    utf8.String(body, kTextBytes);
    json.EndObject();
}

// Bytes the answer of the rows takes, near enough that the text is seldom
// moved while it grows.
size_t AnswerBytes(std::vector<CFinalRectRow>::const_iterator page, std::vector<CFinalRectRow>::const_iterator end) {
    size_t bytes = 256;
    for (auto row = page; row != end; ++row) bytes += row->text.size() + 32;
    return bytes;
}

}  // namespace

bool CQAVSearch::OutRetJSON(int maxRows, std::string& out) {
    const CFinalRect& rows = m_FinalRect;
    m_nOutPageSize = maxRows == -1 ? std::min(m_nOutPageSize, rows.m_nCount) : std::min(maxRows, rows.m_nCount);
    m_nOutPageSize = std::max(m_nOutPageSize, 0);
    const auto page = rows.m_Rows.begin();
    const auto pageEnd = page + m_nOutPageSize;

    try {
        std::string answer;
        answer.reserve(AnswerBytes(page, pageEnd));
        FormattedJson json(answer);
        Utf8Writer utf8(json);
        json.BeginObject();
        json.Key("Type");
        json.String(m_nOutType != 0 ? "Context" : m_bCountOut ? "Count" : "Freq");
        json.Key("Count");
        json.Number(rows.m_nCount);
        json.Key("Total");
        json.Number(rows.m_nTotal);
        if (m_bApproximate) {
            json.Key("Approximate");
            json.String("1");
        }

        const bool contextMode = rows.m_nCount > 0 && rows.m_Rows[0].count == CFinalRect::kContextRow;
        if (contextMode) {
            json.Key("Context");
            json.BeginArray();
            for (auto row = page; row != pageEnd; ++row) WriteContextElement(json, utf8, row->text);
            json.EndArray();
        } else if (m_bCountOut) {
            json.Key("Freq");
            json.BeginArray();
            for (auto row = page; row != pageEnd; ++row) json.Number(row->count);
            json.EndArray();
        } else {
            json.Key("Freq");
            json.BeginObject();
            for (auto row = page; row != pageEnd; ++row) {
                const std::string_view key = std::string_view(row->text).substr(0, row->text.find(kSourceMark));
                if (key.empty()) continue;
                utf8.Key(key, kKeyBytes);
                json.Number(row->count);
            }
            json.EndObject();
            // Any row may carry documents, whatever the page's first row does.
            const bool anySource = std::any_of(page, pageEnd, [](const auto& row) {
                return row.text.find(kSourceMark) != std::string::npos;
            });
            if (anySource) {
                json.Key("Source");
                json.BeginObject();
                for (auto row = page; row != pageEnd; ++row) {
                    const size_t mark = row->text.find(kSourceMark);
                    if (mark == std::string::npos) continue;
                    const std::string_view text(row->text);
                    utf8.Key(text.substr(0, mark), kKeyBytes);
                    utf8.String(text.substr(mark + kSourceMark.size()), kTextBytes);
                }
                json.EndObject();
            }
        }
        json.EndObject();
        out.swap(answer);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace qav
