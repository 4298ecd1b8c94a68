#include "qav/index/build/complex_units.h"

#include <algorithm>
#include <utility>

#include "common/text/gbk_char.h"
#include "qav/index/format/unit_type.h"

namespace qav {

namespace {

// Byte position of the first or last single-byte "_" character of a GBK
// text (a trail byte 0x5F is not one); npos when there is none.
size_t UnderscoreAt(std::string_view text, bool last) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < text.size(); i += qz::GbkCharLen(text.data() + i, text.size() - i)) {
        if (text[i] != '_') continue;
        found = i;
        if (!last) break;
    }
    return found;
}

// Split at the chosen "_"; without one the whole text is the first part.
std::pair<std::string_view, std::string_view> SplitAt(std::string_view text, bool last) {
    const size_t cut = UnderscoreAt(text, last);
    if (cut == std::string_view::npos) return {text, std::string_view()};
    return {text.substr(0, cut), text.substr(cut + 1)};
}

std::string Joined(std::string_view a, std::string_view b) {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return joined;
}

// Calls key(text, kind) for the two complex keys of a unit, each with the
// kind it must read as. Made for every unit of a build: no list is made.
template <typename Key>
void ForEachComplexKeyOfKind(std::string_view text, int32_t type, Key key) {
    switch (type) {
        case UNIT_POS_L: {
            const auto [word, tag] = SplitAt(text, true);
            key(std::string(tag), UNIT_POS_L);
            key(Joined(word, ">"), UNIT_HZ_L);
            return;
        }
        case UNIT_POS_R: {
            const auto [tag, word] = SplitAt(text, false);
            key(std::string(tag), UNIT_POS_R);
            key(Joined("<", word), UNIT_HZ_R);
            return;
        }
        case UNIT_ML: {
            const auto [label, word] = SplitAt(text, false);
            key(std::string(label), UNIT_ML);
            key(Joined(word, "@"), UNIT_MR);
            return;
        }
        default:
            return;
    }
}

// The same for the keys that read as their kind: a key that reads as
// another kind (a character "<", "$" or "|" from the corpus next to the key
// syntax, or the empty tag of a "c_|" unit, whose "|" names the "|TAG"
// complex unit) would merge units of two kinds.
template <typename Key>
void ForEachComplexKey(std::string_view text, int32_t type, Key key) {
    ForEachComplexKeyOfKind(text, type, [&](std::string&& complexKey, UnitType kind) {
        if (UnitTypeOfText(complexKey) == kind) key(std::move(complexKey));
    });
}

}  // namespace

std::vector<std::string> ComplexKeys(std::string_view text, int32_t type) {
    std::vector<std::string> keys;
    ForEachComplexKey(text, type, [&](std::string&& key) { keys.push_back(std::move(key)); });
    return keys;
}

void Add2ChildInfo(std::string_view text, int32_t type, ComplexUnitGroups& groups) {
    ForEachComplexKey(text, type, [&](std::string&& key) { groups[std::move(key)].emplace_back(text); });
}

ComplexUnitMap OrderedComplexUnits(ComplexUnitGroups&& groups) {
    ComplexUnitMap ordered;
    for (auto& [key, names] : groups) ordered.emplace(key, std::move(names));
    groups.clear();
    return ordered;
}

void Add2ChildInfo_Base(std::string_view chunkText, ComplexUnitMap& map) {
    const size_t cut = chunkText.rfind('_');
    const std::string_view unit = cut == std::string_view::npos ? chunkText : chunkText.substr(0, cut);
    map[std::string(unit)].emplace_back(chunkText);
}

ComplexUnitMap MergeHashBMInfo(ComplexUnitMap complexMap, const ComplexUnitMap& chunkMap) {
    // Lists are rebuilt only where a unit was chunked; the others are kept.
    if (!chunkMap.empty()) {
        for (auto& [key, units] : complexMap) {
            const bool chunked = std::any_of(units.begin(), units.end(),
                                             [&](const std::string& unit) { return chunkMap.count(unit) > 0; });
            if (!chunked) continue;
            std::vector<std::string> list;
            for (std::string& unit : units) {
                auto chunks = chunkMap.find(unit);
                if (chunks == chunkMap.end())
                    list.push_back(std::move(unit));
                else
                    list.insert(list.end(), chunks->second.begin(), chunks->second.end());
            }
            units = std::move(list);
        }
    }
    for (const auto& [unit, chunks] : chunkMap) complexMap[unit] = chunks;
    return complexMap;
}

void WriteSubInfo2File(UnitIndexWriter& out, const ComplexUnitMap& map) {
    out.BeginComplex(static_cast<uint32_t>(map.size()));
    for (const auto& [key, children] : map) out.AddComplex(key, children);
}

}  // namespace qav
