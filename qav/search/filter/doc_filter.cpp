// Document checks and filters: tests of a hit's sentence key against the
// sentence tag and the document information of the index.
#include <string_view>

#include "common/text/gbk_char.h"
#include "qav/index/engine/sent_info.h"
#include "common/text/text_utils.h"
#include "qav/search/filter/cond_text.h"
#include "qav/search/filter/condition.h"
#include "qav/search/filter/range_match.h"
#include "qav/search/filter/sentence_document.h"

namespace qav {

namespace {

// Filter names and values, and document check lists, are at most this long.
constexpr size_t kMaxFilterText = 2047;
constexpr size_t kMaxValueList = 1023;

// Whether value starts a "_"-separated level of text: an occurrence at a
// character boundary that begins text or follows "_".
bool StartsLevel(std::string_view text, std::string_view value) {
    // The text counts as starting a level. For example, value "ab" is found in "x_ab" at offset 2,
    // right after the "_", but is not found in "xab".
    bool levelStart = true;
    for (size_t p = 0; p <= text.size();) {
        if (levelStart && text.substr(p, value.size()) == value) return true;
        if (p == text.size()) break;
        // The loop steps by the length GbkCharLen reports, and only a one-byte "_" opens a level,
        // so a "_" byte inside a longer character does not.
        const size_t len = qz::GbkCharLen(text.data() + p, text.size() - p);
        levelStart = len == 1 && text[p] == '_';
        p += len;
    }
    return false;
}

// The tag of a sentence: only sentences with sentence information have one.
bool TagOf(int64_t key, const CHashTableInfo& info, uint32_t& tag) {
    uint32_t doc = 0;
    // The document number that GetSentInfo fills is not needed here. A false return means the
    // sentence has no information and so has no tag.
    return info.GetSentInfo(static_cast<uint64_t>(key), doc, tag);
}

// Whether name is a known sentence tag equal to the sentence's tag.
bool IsSentenceTag(const CHashTableInfo& info, const std::string& name, uint32_t tag) {
    uint32_t id = 0;
    // A name that GetDocPosID does not know fails, whatever id would have been.
    return info.GetDocPosID(name, id) && id == tag;
}

}  // namespace

// Without an "=", the whole text becomes the name and the value is left empty.
CDocCheck CConditionEx::ParseDocCheck(const std::string& text) {
    CDocCheck check;
    const size_t equals = text.find('=');
    check.name = text.substr(0, equals);
    check.value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    const size_t bracket = FindAscii(check.value, '[');
    if (bracket != std::string::npos) {
        check.hasList = true;
        const std::string list(ListText(std::string_view(check.value).substr(bracket + 1)));
        // A bracketed list longer than kMaxValueList is not split, so hasList is true with an
        // empty list, and a POS check with such a list passes no sentence.
        if (list.size() <= kMaxValueList) qz::SplitString(list.c_str(), " ,;", check.list);
    }
    return check;
}

bool CConditionEx::IsOK(int64_t key, const CDocCheck& check, const CHashTableInfo& info,
                        const COrgInfo* documents) {
    // POS checks compare the sentence tag, while every other name is looked up in the document
    // information of the sentence's document.
    if (EqualsNoCase(check.name, "POS")) {
        uint32_t tag = 0;
        if (!TagOf(key, info, tag)) return false;
        // Without brackets the whole value names one tag; with brackets, any listed name that
        // matches is enough.
        if (!check.hasList) return IsSentenceTag(info, check.value, tag);
        for (const std::string& name : check.list)
            if (IsSentenceTag(info, name, tag)) return true;
        return false;
    }
    int64_t doc = 0;
    std::string value;
    // Non-POS checks compare the whole value text exactly, brackets included, even when hasList is
    // set. A sentence with no document, or a document without the field, fails.
    return DocumentOfSentence(info, documents, static_cast<uint64_t>(key), doc) &&
           info.GetDocInfo(doc, check.name, value) && value == check.value;
}

bool CConditionEx::IsOK(int64_t key, const CHashTableInfo& info, const COrgInfo* documents) const {
    // Every document check must hold, so with no checks every sentence passes.
    for (const CDocCheck& check : m_docChecks)
        if (!IsOK(key, check, info, documents)) return false;
    return true;
}

void CConditionEx::Add2Check(const std::string& name, const std::set<std::string>& values) {
    // operator[] replaces the values of an existing name, so a later entry of the same name wins.
    m_filters[name] = values;
}

void CConditionEx::SetFilter(const char* text, int mode) {
    if (!text || !*text) return;
    // The caller's mode is mapped as 0 to any, -1 to none and anything else to all. The mode is
    // set even when no item parses.
    m_nFilterMode = mode == 0 ? kFilterAny : mode == -1 ? kFilterNone : kFilterAll;
    std::vector<std::string> items;
    qz::SplitString(text, ";", items);
    for (const std::string& item : items) {
        const size_t equals = item.find('=');
        // An item without "=" stops the parse: entries before it stay added and those after it are
        // dropped.
        if (equals == std::string::npos) return;
        const std::string name = item.substr(0, equals);
        const std::string_view rest = std::string_view(item).substr(equals + 1);
        // An entry too long for its limits keeps no values, so it passes no hit.
        std::set<std::string> values;
        if (rest.size() <= kMaxFilterText) {
            // A list needs "[" directly after "=". For example, "Cat=[a b]" gives the values a and
            // b, while "Cat=x[y" is the single value "x[y".
            if (item.compare(equals, 2, "=[") == 0) {
                const std::string list(ListText(rest.substr(1)));
                if (list.size() <= kMaxValueList) qz::SplitStringEx(list.c_str(), " ,;", values);
            } else {
                values.insert(std::string(rest));
            }
        }
        Add2Check(name, values);
    }
}

void CConditionEx::ClearFilter() {
    m_filters.clear();
    m_nFilterMode = kFilterAll;
}

bool CConditionEx::IsOK(int64_t key, const std::string& name, const std::set<std::string>& values,
                        const CHashTableInfo& info, const COrgInfo* documents) {
    // For POS entries any matching tag name passes, and no name is matched by prefix or range.
    if (EqualsNoCase(name, "POS")) {
        uint32_t tag = 0;
        if (!TagOf(key, info, tag)) return false;
        // A place name no sentence of the index carries keeps no sentence.
        for (const std::string& value : values)
            if (IsSentenceTag(info, value, tag)) return true;
        return false;
    }
    int64_t doc = 0;
    std::string docValue;
    if (!DocumentOfSentence(info, documents, static_cast<uint64_t>(key), doc) ||
        !info.GetDocInfo(doc, name, docValue))
        return false;
    bool (*matches)(std::string_view, std::string_view) = nullptr;
    // Cat and mainclass values must start a "_" level of the field; for example, "sci" passes the
    // field "art_sci_bio". time_ and num_ fields go to IsTimeIn and IsValIn, and other names need
    // equal text.
    if (EqualsNoCase(name, "Cat") || EqualsNoCase(name, "mainclass"))
        matches = StartsLevel;
    else if (isBeginWith(name, "time_"))
        matches = IsTimeIn;
    else if (isBeginWith(name, "num_"))
        matches = IsValIn;
    for (const std::string& value : values) {
        if (matches ? matches(docValue, value) : docValue == value) return true;
    }
    return false;
}

bool CConditionEx::IsInFilter(int64_t key, const CHashTableInfo& info, const COrgInfo* documents) const {
    switch (m_nFilterMode) {
        // With no entries, the all and none modes pass every sentence, while the any mode passes
        // none.
        case kFilterAll:
            for (const auto& [name, values] : m_filters)
                if (!IsOK(key, name, values, info, documents)) return false;
            return true;
        case kFilterAny:
            for (const auto& [name, values] : m_filters)
                if (IsOK(key, name, values, info, documents)) return true;
            return false;
        case kFilterNone:
            for (const auto& [name, values] : m_filters)
                if (IsOK(key, name, values, info, documents)) return false;
            return true;
        default:
            return true;
    }
}

}  // namespace qav
