/*
 * Parses and tests the conditions a query puts on document information. SetCondition with a mode
 * fills the check map from "key=value" and "key=[list]" items, and IsOk tests a decoded document
 * against it through DocInfoIsOk, combining the keys by the mode. The item form of SetCondition
 * fills the value set and the item set instead, and DocInfoItemIsOk tests one item on its own. The
 * base set is separate state: Clear leaves it alone, and SetBase leaves the check map alone.
 */
#include "qav/fulltext/search/bm_condition.h"

#include <strings.h>

#include <vector>

#include "common/text/gbk_char.h"
#include "common/text/text_utils.h"
#include "qav/search/filter/cat_tags.h"
#include "qav/search/filter/range_match.h"

namespace qav {

namespace {

// Keys and values are cut to what the condition buffers of the format hold.
constexpr size_t kMaxConditionText = 2047;

// Keys and whole lists are cut before splitting, so a list longer than 2047 bytes loses its last
// words.
std::string Bounded(std::string text) {
    if (text.size() > kMaxConditionText) text.resize(kMaxConditionText);
    return text;
}

// The parts of a value between "|" separators, stepping over two-byte
// characters (the euro sign 0x80 is one byte) so that a trail byte is never
// taken for the separator.
std::vector<std::string> ValueParts(const std::string& value) {
    // The result always holds at least one part: "" gives one empty part and "a|" gives "a" and
    // "".
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A lead byte in the last position has no trail byte and falls through to the branches
        // below.
        if (qz::GbkLeadCharLen(c) == 2 && i + 1 < value.size()) {
            parts.back().append(value, i, 2);
            ++i;
        } else if (c == '|') {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    return parts;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The tag is cleared before the null test, so a null slot still empties the base set.
void CConditionBM::SetBase(const CBMRet* slot, bool include) {
    m_Base.ClearTag();
    if (!slot) return;
    m_Base.SetHashTag(*slot);
    m_bBaseInclude = include;
}

void CConditionBM::Clear() {
    m_Values.clear();
    m_Items.clear();
    m_CheckMap.clear();
    m_nMode = kEveryKey;
}

void CConditionBM::SetCondition(const char* text, int32_t mode) {
    if (!text || !*text) return;
    m_nMode = mode == 0 ? kAnyKey : mode == -1 ? kNoKey : kEveryKey;
    std::vector<std::string> items;
    qz::SplitString(text, ";", items);
    for (const std::string& item : items) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos) break;
        const std::string key = Bounded(item.substr(0, equals));
        std::set<std::string> values;
        if (item.compare(equals, 2, "=[") == 0) {
            // Example: for "k=[a b]", equals is 1, and the list is substr(3, 3), "a b"; the item's
            // last character is dropped as the closing bracket.
            const std::string list = Bounded(item.substr(equals + 2, item.size() - equals - 3));
            qz::SplitStringEx(list.c_str(), " ,;", values);
        } else {
            values.insert(Bounded(item.substr(equals + 1)));
        }
        // A key that appears again replaces its earlier value set, so the last one wins.
        Add2Check(key, std::move(values));
    }
}

void CConditionBM::SetCondition(const char* text) {
    if (!text || !*text) return;
    std::vector<std::string> items;
    qz::SplitString(text, ";", items);
    for (const std::string& item : items) {
        const size_t list = item.find("=[");
        if (list == std::string::npos) {
            m_Items.insert(item);
            continue;
        }
        std::vector<std::string> words;
        qz::SplitString(Bounded(item.substr(list + 2, item.size() - list - 3)).c_str(), " ,;", words);
        SetBITEx(words, m_Values);
    }
}

bool CConditionBM::IsOk(const bm::CDocInfo& doc, const CConfig& config) const {
    // Each mode's early return depends only on whether some key passes or fails, so the unordered
    // map's key order does not change the result.
    for (const auto& [key, values] : m_CheckMap) {
        const bool passes = DocInfoIsOk(doc, key, values, config);
        if (m_nMode == kEveryKey && !passes) return false;
        if (m_nMode == kAnyKey && passes) return true;
        if (m_nMode == kNoKey && passes) return false;
    }
    // With an empty check map, kEveryKey and kNoKey pass every document and kAnyKey passes none.
    return m_nMode != kAnyKey;
}

bool DocInfoIsOk(const bm::CDocInfo& doc, const std::string& key, const std::set<std::string>& values,
                 const CConfig& config) {
    const auto entry = doc.info.find(key);
    if (entry == doc.info.end()) return false;
    const bool numeric = config.m_DocInfoTypeNumber.count(key) != 0;
    const bool substring = config.m_DocInfoTypeString.count(key) != 0;
    for (const std::string& part : ValueParts(entry->second)) {
        for (const std::string& value : values) {
            // A numeric key that is not in range still goes on to the substring and equality
            // tests.
            if (numeric && IsTimeIn(part, value)) return true;
            if (substring && part.find(value) != std::string::npos) return true;
            if (EqualIgnoringCase(part, value)) return true;
        }
    }
    return false;
}

bool DocInfoItemIsOk(const bm::CDocInfo& doc, const std::string& item) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = item.substr(0, equals);
    const std::string value = item.substr(equals + 1);
    const auto entry = doc.info.find(key);
    if (entry == doc.info.end()) return false;
    const std::string& have = entry->second;
    if (strcasecmp(key.c_str(), "mainclass") == 0) {
        // Only the first occurrence is tried: a stored "XB_B" with value "B" finds it at 1, after
        // 'X', and is left to the exact test below.
        const size_t at = have.find(value);
        if (at != std::string::npos && (at == 0 || have[at - 1] == '_')) return true;
    }
    if (key.compare(0, 5, "Time_") == 0 && IsTimeIn(have, value)) return true;
    // Unlike DocInfoIsOk, this last test is case-sensitive.
    return have == value;
}

}  // namespace qav
