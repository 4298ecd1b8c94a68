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

bool CRuleNet::bsearch(const std::vector<int32_t>& list, const char* word, uint32_t& out, int mode) const {
    const std::string_view text = word ? word : "";
    size_t low = 0, high = list.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const std::string& atom = AtomOf(list[middle]);
        const int order = mode == 2 ? strcmp_l(atom, text) : atom.compare(text);
        if (order == 0) {
            out = mode == 0 ? static_cast<uint32_t>(list[middle]) : static_cast<uint32_t>(middle);
            return true;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    out = static_cast<uint32_t>(low);
    return false;
}

bool CRuleNet::bsearchFORLH(const std::vector<int32_t>& list, const char* text, int& offset, std::string& atom,
                            uint32_t& position) const {
    const std::string_view whole = text ? text : "";
    size_t low = 0, high = list.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const std::string& candidate = AtomOf(list[middle]);
        const int order = strcmp_l(candidate, whole);
        const size_t first = candidate.empty() ? std::string_view::npos : whole.find(candidate);
        const bool atEnd = first != std::string_view::npos && first + candidate.size() == whole.size() &&
                           AtCharacter(whole, first);
        if (order == 0 || atEnd) {
            offset = static_cast<int>(order == 0 ? 0 : first);
            atom = candidate;
            position = static_cast<uint32_t>(middle);
            return true;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    position = static_cast<uint32_t>(low);
    return false;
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
