/*
 * Turns a condition text into checks and runs them on the parts of a hit. SetCondition clears
 * everything, splits the text into items and hands each to ParseItem. ParseItem sets print flags,
 * builds word tables for listed items, or works out a key and a number for AddKeyCheck.
 * AddKeyCheck looks the key up in the shared keyword table: a known key becomes a key check that
 * points at its CFuncInfo, and another key containing "=" becomes a document check. IsOK reads the
 * word ratio, then runs the key checks in the order they were added.
 */
#include "qav/search/filter/condition.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "qav/index/base/qav_log.h"
#include "common/text/text_utils.h"
#include "qav/search/filter/cat_tags.h"
#include "qav/search/filter/cond_text.h"
#include "qav/search/filter/splited_ret.h"

namespace qav {

namespace {

// Condition items and their word lists are at most this long.
constexpr size_t kMaxConditionItem = 1023;

// A trimmed item equal to one of these texts sets the print flag of the same index.
constexpr const char* kPrintItems[kPrintFlagCount] = {
    "print($1)",   "print($2)",   "print($3)",   "print($B)",     "print($E)",
    "print($1$2)", "print($2$3)", "print($1$3)", "print($1$2$3)",
};

// Items beginning with one of these compare the lengths of the two groups.
constexpr const char* kPairLengthKeys[] = {
    "len($1)=len($2)",  "len($2)=len($1)",  "len($1)!=len($2)", "len($2)!=len($1)",
    "len($2)>len($1)",  "len($1)>len($2)",  "len($2)<len($1)",  "len($1)<len($2)",
};

// Items starting with this are kept only in m_checks; IsOK reads the number after the prefix as
// the word ratio.
constexpr const char* kWordRatioPrefix = "$WordsNum=";

struct PartMarker {
    const char* text;
    int32_t part;
};
// AddKeywords builds the single-part keys once for each of these markers, with the part code as
// given here.
constexpr PartMarker kParts[] = {
    {"$1", kPartGroup1}, {"$2", kPartGroup2}, {"$B", kPartBefore}, {"$E", kPartEnd}, {"$Q", kPartMatch},
};

// substr clamps, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A decimal number from the start of text, clamped to 32 bits.
int32_t DecimalPrefix(std::string_view text) {
    // Stops at the first non-digit, so "12ab" gives 12 and "" gives 0. The check after each step
    // keeps the int64 from overflowing, and any longer number returns 2147483647.
    int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(number);
}

}  // namespace

// Clears the other pointer so IsOK, which tests words first, calls only the one set here.
void CFuncInfo::SetInfo(CondCheckFunc func, int32_t partCode, int32_t flagValue) {
    check = func;
    words = nullptr;
    part = partCode;
    flag = flagValue;
}

void CFuncInfo::SetInfo(CondWordsFunc func, int32_t partCode, int32_t flagValue) {
    check = nullptr;
    words = func;
    part = partCode;
    flag = flagValue;
}

CConditionEx::CConditionEx() { m_tables.TableClusterInit(); }

// The same for every condition: made once, for all the searches a process runs.
const std::unordered_map<std::string, CFuncInfo>& CConditionEx::KeywordTable() {
    // Built on first use. A function-local static is initialised once, even with several threads,
    // and never changes after that, so pointers into its values stay valid.
    static const std::unordered_map<std::string, CFuncInfo> table = [] {
        std::unordered_map<std::string, CFuncInfo> funcs;
        AddKeywords(funcs);
        return funcs;
    }();
    return table;
}

void CConditionEx::AddKeywords(std::unordered_map<std::string, CFuncInfo>& funcs) {
    struct WordForm {
        const char* name;
        CondCheckFunc func;
    };
    const WordForm forms[] = {{"mid", mid}, {"beg", beg}, {"end", end}, {"equ", equ}};
    for (const PartMarker& p : kParts) {
        const std::string part = p.text;
        for (const WordForm& form : forms) {
            // For "$1" and "mid" this gives "mid($1)=" with flag 1 and "mid($1)!=" with flag 0;
            // the flag tells a check whether it must hold or must fail.
            funcs[std::string(form.name) + "(" + part + ")="].SetInfo(form.func, p.part, 1);
            funcs[std::string(form.name) + "(" + part + ")!="].SetInfo(form.func, p.part, 0);
        }
        funcs[part + "="].SetInfo(equ, p.part, 1);
        funcs[part + "!="].SetInfo(equ, p.part, 0);
        // These keys end at the operator; ParseItem cuts the bound off and passes it as the
        // number.
        funcs["len(" + part + ")="].SetInfo(leq, p.part, 1);
        funcs["len(" + part + ")!="].SetInfo(leq, p.part, 0);
        funcs["len(" + part + ")<"].SetInfo(llt, p.part, 1);
        funcs["len(" + part + ")>"].SetInfo(lgt, p.part, 1);
    }
    // Tests the hit's word list through midWords, on group 1.
    funcs["$Words="].SetInfo(midWords, kPartGroup1, 1);
    funcs["$1=$2"].SetInfo(equ2, kPartGroups, 1);
    funcs["$2=$1"].SetInfo(equ2, kPartGroups, 1);
    funcs["$1!=$2"].SetInfo(equ2, kPartGroups, 0);
    funcs["$2!=$1"].SetInfo(equ2, kPartGroups, 0);
    funcs["len($1)=len($2)"].SetInfo(leq2, kPartGroups, 1);
    funcs["len($2)=len($1)"].SetInfo(leq2, kPartGroups, 1);
    funcs["len($1)!=len($2)"].SetInfo(leq2, kPartGroups, 0);
    funcs["len($2)!=len($1)"].SetInfo(leq2, kPartGroups, 0);
    // The reversed forms state the same strict comparison from $2's side.
    funcs["len($1)>len($2)"].SetInfo(lgt2, kPartGroups, 1);
    funcs["len($2)<len($1)"].SetInfo(lgt2, kPartGroups, 1);
    funcs["len($1)<len($2)"].SetInfo(llt2, kPartGroups, 1);
    funcs["len($2)>len($1)"].SetInfo(llt2, kPartGroups, 1);
}

void CConditionEx::Clear() {
    // Exit then Init leaves the word tables empty.
    m_tables.TableClusterExit();
    m_tables.TableClusterInit();
    m_checks.clear();
    m_keyChecks.clear();
    m_docChecks.clear();
    m_filters.clear();
    m_bPrint.fill(false);
}

// The whole item is both key and table name, so it is found in the keyword table only when it
// equals a key, as "$1=$2" does.
void CConditionEx::Add2Check(const std::string& text) { AddKeyCheck(text, text, 0); }

// Every item of a condition must hold, also beside another of its key
// (len($Q)>3 beside len($Q)>1, or two word lists of mid($1)): each item is
// a check of its own, with its own number and word table.
void CConditionEx::AddKeyCheck(const std::string& key, const std::string& item, int32_t number) {
    // A key seen before adds no second document check.
    const bool newKey = m_checks.insert(key).second;
    const auto func = KeywordTable().find(key);
    if (func != KeywordTable().end()) {
        // An identical item with the same number adds no second key check.
        for (const KeyCheck& c : m_keyChecks)
            if (c.table == item && c.number == number) return;
        m_keyChecks.push_back({item, &func->second, number});
        return;
    }
    // The word ratio is read by the hit test; an item without "=" passes
    // every document.
    if (!newKey || StartsWith(key, kWordRatioPrefix) || key.find('=') == std::string::npos) return;
    m_docChecks.push_back(ParseDocCheck(key));
}

void CConditionEx::AddWordTable(const std::string& key, const std::string& item, const std::string& list) {
    std::vector<std::string> words;
    qz::SplitString(list.c_str(), " ,;", words);
    std::set<std::string> expanded;
    SetBITEx(words, expanded);
    // The table is named by the item, so that a later list of the same key
    // does not replace it.
    m_tables.Insert(expanded, item.c_str());
    AddKeyCheck(key, item, 0);
}

void CConditionEx::SetCondition(const char* text) {
    Clear();
    if (!text || !*text) return;
    std::vector<std::string> items;
    // Items are split at ';', ',' and '`'.
    qz::SplitString(text, ";,`", items);
    for (const std::string& item : items) {
        if (item.size() > kMaxConditionItem) {
            QavLog("Condition item of %zu bytes ignored\n", item.size());
            continue;
        }
        ParseItem(item);
    }
}

void CConditionEx::ParseItem(const std::string& item) {
    // Only the print test ignores blanks around the item; the tests below use the item as written.
    const std::string trimmed = qz::TrimBlanks(item);
    for (int i = 0; i < kPrintFlagCount; ++i) {
        if (trimmed == kPrintItems[i]) m_bPrint[static_cast<size_t>(i)] = true;
    }

    // Must come before the "=[" test, since "!=[" contains it. For "mid($1)!=[a b]" the key is
    // "mid($1)!=" and the list is read from after the '['.
    const size_t negated = item.find("!=[");
    if (negated != std::string::npos) {
        AddWordTable(item.substr(0, negated + 2), item, std::string(ListText(std::string_view(item).substr(negated + 3))));
        return;
    }
    const size_t listed = item.find("=[");
    if (listed != std::string::npos) {
        // Items starting with "pos" in any case keep their whole text as the key and build no word
        // table.
        if (StartsWithNoCase(item, "pos"))
            Add2Check(item);
        else
            AddWordTable(item.substr(0, listed + 1), item, std::string(ListText(std::string_view(item).substr(listed + 2))));
        return;
    }
    // Tested before "len($": "len($1)=len($2)" would otherwise be cut at its '2' into the key
    // "len($1)=len($" with number 2.
    for (const char* pairKey : kPairLengthKeys) {
        if (StartsWith(item, pairKey)) {
            Add2Check(item);
            return;
        }
    }
    if (StartsWith(item, "len($")) {
        // The part letter is the sixth character; the number starts at the
        // first digit after it.
        size_t digit = 6;
        while (digit < item.size() && (item[digit] < '0' || item[digit] > '9')) ++digit;
        // For "len($Q)>3" the scan stops at index 8, which gives the key "len($Q)>" and the number
        // 3. Starting at 6 skips a part digit such as the 1 of "len($1)>3".
        AddKeyCheck(item.substr(0, digit), item, DecimalPrefix(std::string_view(item).substr(digit)));
        return;
    }
    Add2Check(item);
}

bool CConditionEx::IsOK(std::string_view group1, std::string_view group2, std::string_view before,
                        std::string_view end, std::string_view match,
                        const std::vector<std::string>& words) {
    // A condition with no items lets every hit pass.
    if (m_checks.empty()) return true;
    // The keys are ordered, so lower_bound lands on a key with the prefix if there is one. That
    // number is read again on every call.
    auto ratio = m_checks.lower_bound(kWordRatioPrefix);
    if (ratio != m_checks.end() && StartsWith(*ratio, kWordRatioPrefix))
        m_fWordRatio = std::strtof(ratio->c_str() + std::strlen(kWordRatioPrefix), nullptr);

    const CCondTexts texts{group1, group2, before, end, match};
    for (const KeyCheck& c : m_keyChecks) {
        const CFuncInfo& info = *c.info;
        // A word-list function also gets the hit's words; any other check sees only the texts.
        const bool ok = info.words ? info.words(*this, c.table, info.part, c.number, info.flag, texts, words)
                                   : info.check(*this, c.table, info.part, c.number, info.flag, texts);
        // The first check that fails rejects the hit.
        if (!ok) return false;
    }
    return true;
}

bool CConditionEx::IsOK(const CSplitedRet& parts) {
    return IsOK(parts.m_Group1, parts.m_Group2, parts.m_Before, parts.m_End, parts.m_Match, parts.m_Words);
}

}  // namespace qav
