/*
 * Reads a word-network file into atoms and nodes, checking each count and index against the bytes
 * left, and turns it into an FsaBlock that goes into a shared data file or a file of its own.
 * Encode_Old_Net visits the nodes once in number order: GetNextInfo splits and sorts a node's
 * successors by kind, SetPrevInfo enters the node as a predecessor of those successors, and word,
 * attribute and table nodes are grouped by atom text. The predecessor lists are then deduplicated
 * and sorted, and the length tables built. Read_Old_Net must fill the WordNetData first, since
 * every helper indexes nodes and atoms by numbers it has checked.
 */
#include "zel/compiler/net_encoder.h"

#include <algorithm>
#include <cstring>

#include "zel/compiler/compiler_messages.h"
#include "zel/compiler/compiler_text.h"
#include "zel/rules/format/byte_reader.h"
#include "zel/rules/format/rule_hash.h"

namespace zel {
namespace compiled_net {

namespace {

// Marks a node that has no atom in the file; such a node gets atom -1.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Trailing blanks are dropped only while more than one byte is left; TrimLeftBlanks then works on
// the start.
std::string TrimAtom(std::string text) {
    while (text.size() > 1 && text.back() == ' ') text.pop_back();
    TrimLeftBlanks(text);
    return text;
}

bool ReadNodes(ByteReader& in, WordNetData& net) {
    uint32_t count = 0;
    // Each node takes at least 16 bytes (four u32 fields), so a count above a sixteenth of the
    // bytes left cannot be whole; refusing it here keeps a corrupt count from sizing a huge
    // vector.
    if (!in.Fixed(count) || count > in.remaining() / 16) return false;
    net.nodes.resize(count);
    for (WordNetData::Node& node : net.nodes) {
        uint32_t word = 0, instance = 0, successors = 0;
        if (!in.Fixed(node.type) || !in.Fixed(word) || !in.Fixed(instance) || !in.Fixed(successors)) return false;
        // An atom number must name an atom already read; kNone alone stands for none.
        if (word != kNone && word >= net.atoms.size()) return false;
        // Each successor needs 8 bytes, a u32 node number and a float weight, so this bound also
        // guards the two resizes below.
        if (successors > in.remaining() / 8) return false;
        node.atom = word == kNone ? -1 : static_cast<int32_t>(word);
        node.instance = static_cast<int32_t>(instance);
        node.next.resize(successors);
        node.weights.resize(successors);
        for (int32_t& next : node.next) {
            uint32_t number = 0;
            // Successor numbers are checked against the full count, so a reference to a node not
            // yet read is allowed.
            if (!in.Fixed(number) || number >= count) return false;
            next = static_cast<int32_t>(number);
        }
        for (float& weight : node.weights) {
            if (!in.Fixed(weight)) return false;
        }
    }
    // A network without nodes is refused, since encoding takes node 0 as start and the last node
    // as end.
    return count > 0;
}

const std::string& AtomText(const WordNetData& net, int32_t node) {
    // Nodes without an atom give this static empty string, so a reference can be returned for
    // every node and such nodes sort before any text.
    static const std::string kEmpty;
    const int32_t atom = net.nodes[node].atom;
    return atom < 0 ? kEmpty : net.atoms[atom];
}

// Word successors by the bytes of their atom texts (CMPNextInfo), caret
// successors by their reversed characters (CMPNextInfo_L); equal texts keep
// their order.
bool CMPNextInfo(const std::string& a, const std::string& b) { return a < b; }
bool CMPNextInfo_L(const std::string& a, const std::string& b) { return strcmp_l(a, b) < 0; }

// Sorts a successor list and its weights together: mode 0 as word
// successors, any other as caret successors.
void SortNextInfo(const WordNetData& net, std::vector<int32_t>& list, std::vector<float>& weights, int mode) {
    // Sorting pairs keeps weights[i] the weight of list[i] after the reorder.
    std::vector<std::pair<int32_t, float>> entries;
    for (size_t i = 0; i < list.size(); ++i) entries.emplace_back(list[i], weights[i]);
    // Mode 0 compares bytes as std::string does; any other mode goes through strcmp_l.
    auto less = mode == 0 ? CMPNextInfo : CMPNextInfo_L;
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return less(AtomText(net, a.first), AtomText(net, b.first)); });
    for (size_t i = 0; i < entries.size(); ++i) {
        list[i] = entries[i].first;
        weights[i] = entries[i].second;
    }
}

// Word predecessors in the caret order of their atom texts.
void SortNextInfo_Prev(const WordNetData& net, std::vector<int32_t>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [&](int32_t a, int32_t b) { return CMPNextInfo_L(AtomText(net, a), AtomText(net, b)); });
}

// The successors of one node split by their kind, as the block lists them.
void GetNextInfo(const WordNetData& net, int32_t number, FsaForwardRecord& record) {
    // Weights are kept only for word and caret successors; attribute, table and other successors
    // lose theirs.
    const WordNetData::Node& node = net.nodes[number];
    for (size_t i = 0; i < node.next.size(); ++i) {
        const int32_t next = node.next[i];
        switch (net.nodes[next].type) {
            case WORD:
                record.words.push_back(next);
                record.wordWeights.push_back(node.weights[i]);
                break;
            case WORDLH:
                record.carets.push_back(next);
                record.caretWeights.push_back(node.weights[i]);
                break;
            case ATTR: record.attrs.push_back(next); break;
            case CW: record.tables.push_back(next); break;
            // An EXIT successor of any node but a return node is left out of every list.
            case EXIT:
                // Only a return node ends the network.
                if (node.type == Return) record.others.push_back(next);
                break;
            default: record.others.push_back(next); break;
        }
    }
    // Sorting comes after the split, so each kind is ordered only among itself.
    SortNextInfo(net, record.words, record.wordWeights, 0);
    SortNextInfo(net, record.carets, record.caretWeights, 1);
}

// Enters node from among the predecessors of each of its successors, in the
// list its kind names.
void SetPrevInfo(const WordNetData& net, int32_t from, const std::vector<int32_t>& successors,
                 std::vector<FsaBackwardRecord>& backward) {
    // A member pointer picks the list once from the node's type; the loop then appends the node to
    // that list in each successor's record.
    std::vector<int32_t> FsaBackwardRecord::*list = nullptr;
    switch (net.nodes[from].type) {
        case WORD: list = &FsaBackwardRecord::words; break;
        case ENTER: list = &FsaBackwardRecord::starts; break;
        case ATTR: list = &FsaBackwardRecord::attrs; break;
        case CW: list = &FsaBackwardRecord::tables; break;
        // Nodes of any other type, caret nodes among them, are entered as nobody's predecessor.
        default: return;
    }
    for (int32_t next : successors) (backward[next].*list).push_back(from);
}

void SortUnique(std::vector<int32_t>& list) {
    // Sorted by node number and deduplicated, so a predecessor reached over several edges appears
    // once: {5, 2, 5} becomes {2, 5}.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The longest entry, in characters, of the atoms that begin with a two-byte
// character.
int32_t Longest(const WordNetData& net) {
    int32_t longest = 0;
    for (const std::string& atom : net.atoms) {
        // Only atoms whose first byte is 0x80 or above count, each two bytes taken as one
        // character: a 6-byte atom counts 3, an atom starting with ASCII counts nothing.
        if (!atom.empty() && static_cast<unsigned char>(atom[0]) >= 0x80)
            longest = std::max<int32_t>(longest, static_cast<int32_t>(atom.size() / 2));
    }
    return longest;
}

// The first-word filter of the atoms and the longest entry.
void SetBIT(const WordNetData& net, FsaBlock& block) {
    block.longest = Longest(net);
    // Every atom is marked in a filter of FilterSize zeroed slots.
    block.filter.assign(static_cast<size_t>(FilterSize(net.atoms.size())), 0);
    for (const std::string& atom : net.atoms) FilterSet(block.filter, atom);
}

// The length tables: one entry, the longest, for a network of fewer than 101
// atoms; otherwise the lengths of every atom by its outer characters.
void SetTag(const WordNetData& net, FsaBlock& block) {
    // Below 101 atoms each table is one slot holding the longest entry cast to uint16; e.g. 40
    // atoms with a longest of 5 give {5} and {5}.
    if (net.atoms.size() < 101) {
        block.lastCharTable.assign(1, static_cast<uint16_t>(block.longest));
        block.firstCharTable.assign(1, static_cast<uint16_t>(block.longest));
        return;
    }
    // Larger networks get kLastHZ zeroed slots per table, each atom marked once by its last
    // character and once by its first.
    block.lastCharTable.assign(kLastHZ, 0);
    block.firstCharTable.assign(kLastHZ, 0);
    for (const std::string& atom : net.atoms) {
        SetHZInfoEx(atom, block.lastCharTable, true);
        SetHZInfoEx(atom, block.firstCharTable, false);
    }
}

}  // namespace

// Sizes step up tenfold with the atom count: up to 64 atoms Hash_Nearest_Prime_Rule is asked for
// 640, 100 atoms fall in the 2560 band, and every count above 25600 shares the largest size.
int32_t FilterSize(size_t atoms) {
    if (atoms <= 64) return Hash_Nearest_Prime_Rule(640);
    if (atoms <= 256) return Hash_Nearest_Prime_Rule(2560);
    if (atoms <= 2560) return Hash_Nearest_Prime_Rule(25600);
    if (atoms <= 25600) return Hash_Nearest_Prime_Rule(256000);
    return Hash_Nearest_Prime_Rule(2560000);
}

bool Read_Old_Net(const std::string& path, WordNetData& net) {
    // The result is reset first, so a failed read never leaves atoms or nodes of an earlier
    // network.
    net = WordNetData();
    std::string bytes;
    bool ok = ReadTextFile(path, bytes);
    if (ok) {
        ByteReader in(bytes);
        uint32_t words = 0;
        // Each atom takes at least its 2-byte size, which bounds the atom count by half the bytes
        // left.
        ok = in.Fixed(words) && words <= in.remaining() / 2;
        for (uint32_t i = 0; ok && i < words; ++i) {
            uint16_t size = 0;
            std::string word;
            ok = in.Fixed(size) && in.Bytes(size, word);
            // An atom is pushed even when its read fails; ok then ends the loop and the caller
            // gets false.
            net.atoms.push_back(TrimAtom(std::move(word)));
        }
        ok = ok && ReadNodes(in, net);
    }
    if (!ok) CompilerError("Error read %s.\n", path);
    return ok;
}

FsaBlock Encode_Old_Net(const WordNetData& net, const std::string& name) {
    FsaBlock block;
    const int32_t count = static_cast<int32_t>(net.nodes.size());
    block.name = name;
    SetBIT(net, block);
    // Node 0 is taken as the start and the highest-numbered node as the end.
    block.startNode = 0;
    block.endNode = count - 1;
    block.atoms = net.atoms;
    block.forward.resize(net.nodes.size());
    block.backward.resize(net.nodes.size());
    // std::map orders the sets by atom text, and node numbers enter each set ascending because
    // nodes are visited that way; nodes of these kinds without an atom share the empty text.
    std::map<std::string, std::vector<int32_t>> sets;
    for (int32_t number = 0; number < count; ++number) {
        const WordNetData::Node& node = net.nodes[number];
        FsaForwardRecord& record = block.forward[number];
        record.type = static_cast<int32_t>(node.type);
        record.atom = node.atom;
        record.tag = node.instance;
        // After the successors are split, only the word, caret, attribute and table lists yield
        // predecessors; successors in others, exits included, get no backward entry from this
        // node.
        GetNextInfo(net, number, record);
        if (node.type == WORD || node.type == ATTR || node.type == CW) sets[AtomText(net, number)].push_back(number);
        for (const auto* list : {&record.words, &record.carets, &record.attrs, &record.tables})
            SetPrevInfo(net, number, *list, block.backward);
    }
    // Predecessor lists are finished only after every node has been entered, since any later node
    // may add to any record.
    for (FsaBackwardRecord& record : block.backward) {
        SortUnique(record.words);
        // After deduplication by number, word predecessors are reordered by caret text; the sort
        // is stable, so equal texts stay in node-number order.
        SortNextInfo_Prev(net, record.words);
        SortUnique(record.attrs);
        SortUnique(record.tables);
        SortUnique(record.starts);
    }
    SetTag(net, block);
    for (auto& [text, numbers] : sets) block.sets.push_back(FsaNodeSet{text, std::move(numbers)});
    return block;
}

bool DictIdx(const std::string& name, const std::string& netPath, FILE* data, std::map<std::string, int32_t>& offsets) {
    WordNetData net;
    if (!Read_Old_Net(netPath, net)) {
        CompilerError("Error read %s\n", netPath);
        return false;
    }
    const std::string block = EncodeFsaBlock(Encode_Old_Net(net, name));
    // The offset is taken before writing, so it points at the block's start; it is recorded even
    // if the write then falls short.
    offsets[name] = static_cast<int32_t>(ftell(data));
    return fwrite(block.data(), 1, block.size(), data) == block.size();
}

bool RuleIdx(const std::string& netPath, const std::string& outPath, const std::string& dumpPath,
             const std::string& name) {
    WordNetData net;
    if (!Read_Old_Net(netPath, net)) return false;
    // An empty name falls back to the network file's path.
    const FsaBlock block = Encode_Old_Net(net, name.empty() ? netPath : name);
    if (!WriteFsaSingleBlock(outPath, block)) {
        CompilerError("Error open %s\n", outPath);
        return false;
    }
    if (!dumpPath.empty()) {
        // The dump shows the network as a loader reads it back from the file.
        FsaBlock written;
        std::string body;
        FILE* file = fopen(outPath.c_str(), "rb");
        const bool read = file && ReadFsaBlockAt(file, 0, body) && DecodeFsaBody(body, written);
        if (file) fclose(file);
        // A failed read-back or dump leaves the result true, since the block file itself was
        // written.
        if (read) WriteToLog(written, dumpPath);
    }
    return true;
}

}  // namespace compiled_net
}  // namespace zel
