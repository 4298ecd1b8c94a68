#include "zel/compiler/misspelt_keys.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace zel {

namespace {

// The keys a unit condition tests in a unit's fields or its position, and
// the attributes the engine itself gives units.
constexpr std::string_view kConditionKeys[] = {
    "Word", "HeadWord", "Func", "Function", "Prefix", "Suffix", "ChunkID", "ClauseID", "GroupID",
    "ChunkPos", "ClausePos", "From", "Len", "Name", "Info", "ColNo", "HeadChild", "Tree", "Unit", "UnitNo",
    "UChunk", "UChunkWord", "UChunkWords", "UChunkChild", "UChunkUnits", "UChunkUnit", "UChunkHead",
    "UChunkHeadUnit", "ULeft", "ULeftNear", "ULeftUnit", "ULefts", "ULeftSent", "ULeftChar", "ULeftChunk",
    "ULeftClause", "ULeftGroup", "URight", "URightNear", "URightUnit", "URightChar", "URights", "URightSent",
    "URightChunk", "URightClause", "URightGroup", "USegFrom", "UEntry", "UColl", "UCollocation", "UHead",
    "UParent", "UTreeParent", "UChild", "UTreeChild", "UHeadPhr", "Node", "POS", "Type", "Char", "Tag", "Tab",
    "Str", "Coll", "URoot", "UThis", "Limit"};

// The parameters that steer a run of a network.
constexpr std::string_view kParamKeys[] = {"From", "To",    "Fast",  "LiHe", "Nearby", "Scope",
                                           "Candidate", "MaxLen", "Order", "Bound", "Dist"};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// One letter changed, added, dropped or swapped with its neighbour.
bool OneSlipApart(std::string_view a, std::string_view b) {
    if (a.size() < b.size()) std::swap(a, b);
    if (a.size() - b.size() > 1) return false;
    size_t head = 0;
    while (head < b.size() && Lower(a[head]) == Lower(b[head])) ++head;
    const auto sameFrom = [](std::string_view x, std::string_view y) { return SameLetters(x, y); };
    if (a.size() > b.size()) return sameFrom(a.substr(head + 1), b.substr(head));
    if (head == a.size()) return false;
    if (sameFrom(a.substr(head + 1), b.substr(head + 1))) return true;
    return head + 1 < a.size() && Lower(a[head]) == Lower(b[head + 1]) && Lower(a[head + 1]) == Lower(b[head]) &&
           sameFrom(a.substr(head + 2), b.substr(head + 2));
}

template <size_t N>
std::string Misspelt(std::string_view key, const std::string_view (&known)[N]) {
    if (key.size() < 3) return "";
    for (std::string_view name : known) {
        if (SameLetters(key, name)) return "";
    }
    for (std::string_view name : known) {
        if (name.size() >= 3 && OneSlipApart(key, name)) return std::string(name);
    }
    return "";
}

}  // namespace

std::string MisspeltConditionKey(std::string_view key) { return Misspelt(key, kConditionKeys); }

std::string MisspeltParamKey(std::string_view key) { return Misspelt(key, kParamKeys); }

std::vector<std::string> ConditionKeys(std::string_view item) {
    std::vector<std::string> keys;
    // Each condition of the item, from its start to the '=' after its key;
    // a two-byte character is stepped over whole, so that its trail byte is
    // never taken for '&', '|' or '='.
    size_t start = 0;
    bool inKey = true;
    for (size_t at = 0; at <= item.size();) {
        const unsigned char c = at < item.size() ? static_cast<unsigned char>(item[at]) : '&';
        if (c >= 0x81 && at + 1 < item.size()) {
            at += 2;
            continue;
        }
        if (c == '&' || c == '|') {
            start = at + 1;
            inKey = true;
        } else if (c == '=' && inKey) {
            std::string_view key = item.substr(start, at - start);
            if (!key.empty() && key.back() == '!') key.remove_suffix(1);
            // Only an ASCII name is a key a slip could have made.
            if (!key.empty() && std::all_of(key.begin(), key.end(), [](char k) {
                    return std::isalnum(static_cast<unsigned char>(k)) || k == '_';
                }))
                keys.emplace_back(key);
            inKey = false;
        }
        ++at;
    }
    return keys;
}

}  // namespace zel
