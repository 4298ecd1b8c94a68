// Look-ups of words in the sorted node lists of a loaded network.
#include <cstring>
#include <string_view>

#include "zel/rules/format/rule_hash.h"
#include "zel/rules/net/rule_net.h"

namespace zel {
namespace {

// Whether place is the start of a character of text, GBK stepping.
bool AtCharacter(std::string_view text, size_t place) {
    size_t at = 0;
    while (at < place) at += static_cast<unsigned char>(text[at]) >= 0x81 && at + 1 < text.size() ? 2 : 1;
    return at == place;
}

}  // namespace

// The binary search both look-ups share: order(atom) gives the atom's
// order against the word sought, found(atom) whether the atom counts as
// found there. Found: true with place its position in the list; not found:
// place where the word would go.
template <class Order, class Found>
bool CRuleNet::SearchList(const std::vector<int32_t>& list, Order order, Found found, uint32_t& place) const {
    size_t low = 0, high = list.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const std::string& atom = AtomOf(list[middle]);
        const int side = order(atom);
        if (side == 0 || found(atom)) {
            place = static_cast<uint32_t>(middle);
            return true;
        }
        if (side < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    place = static_cast<uint32_t>(low);
    return false;
}

bool CRuleNet::bsearch(const std::vector<int32_t>& list, const char* word, uint32_t& out, int mode) const {
    const std::string_view text = word ? word : "";
    auto order = [&](const std::string& atom) { return mode == 2 ? strcmp_l(atom, text) : atom.compare(text); };
    if (!SearchList(list, order, [](const std::string&) { return false; }, out)) return false;
    if (mode == 0) out = static_cast<uint32_t>(list[out]);
    return true;
}

bool CRuleNet::bsearchFORLH(const std::vector<int32_t>& list, const char* text, int& offset, std::string& atom,
                            uint32_t& position) const {
    const std::string_view whole = text ? text : "";
    // Where the atom first occurs in the text, when that is at its end.
    auto atEnd = [&](const std::string& candidate) {
        const size_t first = candidate.empty() ? std::string_view::npos : whole.find(candidate);
        return first != std::string_view::npos && first + candidate.size() == whole.size() &&
               AtCharacter(whole, first);
    };
    auto order = [&](const std::string& candidate) { return strcmp_l(candidate, whole); };
    if (!SearchList(list, order, atEnd, position)) return false;
    atom = AtomOf(list[position]);
    offset = strcmp_l(atom, whole) == 0 ? 0 : static_cast<int>(whole.find(atom));
    return true;
}

uint32_t CRuleNet::LookupWord(int node, const char* word) const {
    uint32_t place = 0;
    if (!word || node < 0 || node >= nodeCount || !CheckBIT(word)) return kNotFound;
    return bsearch(nodes[static_cast<size_t>(node)].next.words, word, place, 1) ? place : kNotFound;
}

uint32_t CRuleNet::LookupWord_Prev(int node, const char* word) const {
    uint32_t place = 0;
    if (!word || node < 0 || node >= nodeCount || !CheckBIT(word)) return kNotFound;
    return bsearch(nodes[static_cast<size_t>(node)].prev.words, word, place, 2) ? place : kNotFound;
}

uint32_t CRuleNet::LookupWordEx(int node, const char* word, float& weight) const {
    uint32_t place = 0;
    if (!word || node < 0 || node >= nodeCount || !CheckBIT(word)) return kNotFound;
    const FsaForwardRecord& next = nodes[static_cast<size_t>(node)].next;
    if (!bsearch(next.words, word, place, 1)) return kNotFound;
    if (place < next.wordWeights.size()) weight = next.wordWeights[place];
    return static_cast<uint32_t>(next.words[place]);
}

bool CRuleNet::LookupRet(const char* word) const {
    uint32_t place = 0;
    if (!word || nodeCount < 1 || !CheckBIT(word)) return false;
    return bsearch(nodes[0].next.others, word, place, 1);
}

}  // namespace zel
