/*
 * Builds an atom query from a unit text, a pattern and four wave strings. SetUnitAndPattern cuts
 * the unit text to kMaxTextBytes and takes its kind from UnitTypeOfText; a plain text instead gets
 * a unit key from GetUnit and becomes the pattern itself. The pattern is then stripped of dots and
 * segmented into word identifiers by the engine's language. The public entry points then fill the
 * wave counts and the bracket marks, from the wave strings or from explicit decimal bracket lists.
 * Text is always walked by GBK character, so a double-byte character is never split.
 */
#include "qav/search/atom/atom_query.h"

#include <cstdlib>

#include "common/text/gbk_char.h"
#include "qav/index/engine/unit_table.h"
#include "qav/index/format/record_compare.h"
#include "qav/search/atom/segment.h"

namespace qav {

namespace {

// Calls f(offset, length) for each character of a GBK text.
template <typename F>
void ForEachChar(std::string_view text, F&& f) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = qz::GbkCharLen(text.data() + i, text.size() - i);
        f(i, length);
        i += length;
    }
}

// At most kMaxTextBytes of text, never ending inside a character.
std::string_view CutText(std::string_view text) {
    size_t end = 0;
    ForEachChar(text, [&](size_t at, size_t length) {
        // at == end holds only while every earlier character fitted; once one does not, end stops.
        // Example: 1022 bytes followed by a two-byte character leaves end at 1022.
        if (at == end && at + length <= CAtomSearchQuery::kMaxTextBytes) end = at + length;
    });
    return text.substr(0, end);
}

// Requiring length 1 keeps a trail byte that equals c inside a double-byte character from
// matching.
bool IsSingleByte(std::string_view text, size_t at, size_t length, char c) { return length == 1 && text[at] == c; }

// Kinds 4 and 9 read their pattern onwards from the unit's word, the others
// back from it, so a pattern's dots can stand only after or only before its
// text. Dots on the other side come from a key that a corpus character turns
// into another kind's syntax ("<>" of a text "..X<" reads as the texts that
// begin with ">"): that unit would answer with hits of another text, so the
// query finds nothing, as the key's own unit is never made. A "." is never a
// trail byte, so the first and last bytes tell.
bool DotsOnTheReadSide(UnitType kind, std::string_view pattern) {
    if (pattern.empty()) return true;
    // These two kinds read onwards, so their dots may only follow the text; example: ".ab" is
    // refused for them, while "ab.." is accepted.
    const bool onwards = kind == UNIT_POS_R || kind == UNIT_HZ_R;
    return onwards ? pattern.front() != '.' : pattern.back() != '.';
}

}  // namespace

uint32_t GetWaveNum(std::string_view text) {
    uint32_t count = 0;
    ForEachChar(text, [&](size_t at, size_t length) { count += IsSingleByte(text, at, length, '~'); });
    return count;
}

void GetBracketInfo(std::string_view text, bool fromLeft, std::vector<uint32_t>& values) {
    values.clear();
    uint32_t tildes = 0;
    ForEachChar(text, [&](size_t at, size_t length) {
        if (IsSingleByte(text, at, length, '~'))
            ++tildes;
        else if (IsSingleByte(text, at, length, '(') || IsSingleByte(text, at, length, ')'))
            values.push_back(tildes);
    });
    // Example: "~(~~)" gives [1, 3] counted from the left; from the right, with 3 tildes in all,
    // it gives [2, 0].
    if (!fromLeft)
        for (uint32_t& value : values) value = tildes - value;
}

void GetBracketInfoEx(std::string_view text, std::vector<uint32_t>& values) {
    values.clear();
    auto isSeparator = [](char c) { return c == ' ' || c == ';' || c == ','; };
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) ++i;
        size_t end = i;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        // Example: "3, 5;7" yields [3, 5, 7]; a token with no leading digits yields 0 through
        // atoi.
        if (end > i) values.push_back(static_cast<uint32_t>(std::atoi(std::string(text.substr(i, end - i)).c_str())));
        i = end;
    }
}

void GetQueryInfo(std::string_view text, std::string& pattern, int& length) {
    pattern.clear();
    int dots = 0;
    ForEachChar(text, [&](size_t at, size_t charLength) {
        // A dot counts only while the pattern still has room, and a character that would pass the
        // limit is dropped, though a shorter one after it may still fit. Example: "ab..c" gives
        // pattern "abc" and length 3 + 2 * 2 = 7.
        if (IsSingleByte(text, at, charLength, '.')) {
            if (pattern.size() < CAtomSearchQuery::kMaxTextBytes) ++dots;
        } else if (pattern.size() + charLength <= CAtomSearchQuery::kMaxTextBytes) {
            pattern.append(text.substr(at, charLength));
        }
    });
    length = static_cast<int>(pattern.size()) + 2 * dots;
}

void CAtomSearchQuery::Clear() {
    unit.clear();
    pattern.clear();
    ids.clear();
    queryLength = 0;
    brackets.clear();
    waves.clear();
    type = UNIT_NONE;
}

bool CAtomSearchQuery::SetASType() {
    type = UnitTypeOfText(unit);
    return type != UNIT_NONE;
}

bool CAtomSearchQuery::GetUnit(const AtomQueryEnv& env, std::string_view text, std::string& key) {
    if (text.empty() || !env.units) return false;
    size_t lastStart = 0;
    // After the walk, lastStart is the offset of the text's last character.
    ForEachChar(text, [&](size_t at, size_t) { lastStart = at; });
    const std::string_view firstChar = text.substr(0, qz::GbkCharLen(text.data(), text.size()));
    const std::string_view lastChar = text.substr(lastStart);
    std::string first = "<";
    first.append(firstChar);
    std::string last(lastChar);
    last.push_back('>');
    // The first candidate that names an index unit; the first one when neither does.
    if (!env.units->GetHashNode(first) && env.units->GetHashNode(last))
        key = std::move(last);
    else
        key = std::move(first);
    return true;
}

void CAtomSearchQuery::Query2IDs(const AtomQueryEnv& env) {
    ids.clear();
    if (!env.wordList) return;
    if (env.language == kLanguageChinese) {
        // The kinds read onwards are segmented left to right; every other kind is segmented right
        // to left.
        if (type == UNIT_HZ_R || type == UNIT_POS_R)
            Segment_L2R(*env.wordList, pattern, ids, kMaxIds);
        else
            Segment_R2L(*env.wordList, pattern, ids, kMaxIds);
    } else if (env.language == kLanguageEnglish) {
        Sent2ID(*env.wordList, pattern, ids, kMaxIds);
    }
}

void CAtomSearchQuery::SetWaveLineInfo(std::string_view w1, std::string_view w2, std::string_view w3,
                                       std::string_view w4) {
    waves.clear();
    const std::string_view strings[] = {w1, w2, w3, w4};
    // Always four entries, each holding the string's tilde count and its index 0-3.
    for (uint32_t i = 0; i < 4; ++i) waves.push_back({GetWaveNum(strings[i]), i});
}

void CAtomSearchQuery::SetBracketInfo(std::string_view w1, std::string_view w2, std::string_view w3,
                                      std::string_view w4) {
    brackets.clear();
    std::vector<uint32_t> values;
    auto add = [&](std::string_view text, bool fromLeft, uint32_t markKind) {
        GetBracketInfo(text, fromLeft, values);
        for (uint32_t value : values) brackets.push_back({value, markKind});
    };
    // The order matters to readers of brackets: kind 0 from w1, then for UNIT_ML kinds 2 and 3
    // from w3 and w4, and last kind 1 from w2, counted from the right.
    add(w1, true, 0);
    if (type == UNIT_ML) {
        add(w3, true, 2);
        add(w4, true, 3);
    }
    add(w2, false, 1);
}

void CAtomSearchQuery::SetBracketInfoEx(std::string_view b1, std::string_view b2, std::string_view b3,
                                        std::string_view b4) {
    brackets.clear();
    std::vector<uint32_t> values;
    auto add = [&](std::string_view text, uint32_t markKind) {
        GetBracketInfoEx(text, values);
        for (uint32_t value : values) brackets.push_back({value, markKind});
    };
    add(b1, 0);
    add(b2, 1);
    // Explicit lists go in kind order 0, 1, 2, 3, the last two only for UNIT_ML.
    if (type == UNIT_ML) {
        add(b3, 2);
        add(b4, 3);
    }
}

bool CAtomSearchQuery::SetUnitAndPattern(const AtomQueryEnv& env, std::string_view unitText,
                                         std::string_view patternText) {
    Clear();
    unit.assign(CutText(unitText));
    std::string_view source = patternText;
    std::string plainText;
    // No kind fits, so the text is plain: the chosen key becomes the unit and its kind is taken
    // again from that key, without checking the result.
    if (!SetASType()) {
        std::string key;
        if (!GetUnit(env, unit, key)) {
            Clear();
            return false;
        }
        // The cut unit text moves into plainText and becomes the pattern source, so patternText is
        // not used on this path.
        plainText.swap(unit);
        unit = std::move(key);
        SetASType();
        source = plainText;
    } else if (!DotsOnTheReadSide(type, patternText)) {
        Clear();
        return false;
    }
    GetQueryInfo(source, pattern, queryLength);
    // Segmentation runs on the dot-free pattern, never on the raw text.
    Query2IDs(env);
    return true;
}

bool CAtomSearchQuery::SetAtomSearchQuery(const AtomQueryEnv& env, std::string_view unitText,
                                          std::string_view patternText, std::string_view wave1,
                                          std::string_view wave2, std::string_view wave3, std::string_view wave4) {
    if (!SetUnitAndPattern(env, unitText, patternText)) return false;
    SetWaveLineInfo(wave1, wave2, wave3, wave4);
    SetBracketInfo(wave1, wave2, wave3, wave4);
    return true;
}

bool CAtomSearchQuery::SetAtomSearchQueryEx(const AtomQueryEnv& env, std::string_view unitText,
                                            std::string_view patternText, std::string_view wave1,
                                            std::string_view wave2, std::string_view wave3, std::string_view wave4,
                                            const char* bracket1, const char* bracket2, const char* bracket3,
                                            const char* bracket4) {
    // A single null bracket string sends the call down the plain path, which derives brackets from
    // the wave strings.
    if (!bracket1 || !bracket2 || !bracket3 || !bracket4)
        return SetAtomSearchQuery(env, unitText, patternText, wave1, wave2, wave3, wave4);
    if (!SetUnitAndPattern(env, unitText, patternText)) return false;
    SetWaveLineInfo(wave1, wave2, wave3, wave4);
    SetBracketInfoEx(bracket1, bracket2, bracket3, bracket4);
    return true;
}

}  // namespace qav
