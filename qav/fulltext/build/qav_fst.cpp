/*
 * Builds a byte-labelled trie from names added in ascending byte order, with an output on each
 * arc, and writes it bottom-up into a u32 word array. FSTIndex reads "name value" lines and hands
 * each to Add. Add first calls FreezeTail, which serializes the open nodes that the new name
 * branches away from, and then extends the path of open nodes (frontier_) with the new name's
 * bytes. Finish writes the nodes still open, so the root ends up last, and WriteBytes2Files dumps
 * the array. Once a Push finds the array full, full_ is set and every later Add and Finish fails.
 */
#include "qav/fulltext/build/qav_fst.h"

#include <cstdio>
#include <cstdlib>

#include "common/platform/file_handle.h"
#include "common/text/gbk_utf8.h"
#include "common/text/line_reader.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/fst_arc_flags.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace bm {
namespace {

constexpr size_t kLineBuffer = 102399;
constexpr int64_t kLargestOneWord = 4294967294LL;

// The newest arc of a node is written last and its target right below it.
constexpr uint32_t kNewest = fst_arc::kLast | fst_arc::kTargetBelow;

}  // namespace

// Resetting root_ frees the whole tree, since each arc owns its target. words_ is emptied too, so
// the leading zero word returns only with the next first Add.
bool QAVFST::QAVFSTInit(uint32_t maxNodes) {
    max_nodes_ = maxNodes != 0 ? maxNodes : kMaxFstNodes;
    words_.clear();
    frontier_.clear();
    root_.reset();
    last_name_.clear();
    full_ = false;
    return true;
}

bool QAVFST::FSTIndex(const std::string& path) {
    qz::LineReader lines(path, kLineBuffer, qz::LongLines::kSplit);
    if (!lines.ok()) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    std::string line;
    std::string name;
    uint64_t count = 0;
    while (lines.Next(line) != qz::LineReader::kEnd) {
        // Progress is logged every 10,000 lines; count also numbers the line named in an error.
        if (++count % 10000 == 0) QavLogOnly("processed Line %llu\n", static_cast<unsigned long long>(count));
        int64_t value = 0;
        if (!bm::SplitPidLine(line, &name, &value)) {
            QavLog("Error: %s line %llu is not \"name key\"\n", path.c_str(), static_cast<unsigned long long>(count));
            return false;
        }
        if (!Add(name, value)) return false;
    }
    return true;
}

bool QAVFST::Add(std::string_view name, int64_t value) {
    // An empty name succeeds unless the array is full. Once full_ is set, every call fails.
    if (name.empty() || full_) return !full_;
    // The comparison is bytewise over the string_view. An equal name passes and walks the existing
    // path.
    if (name < std::string_view(last_name_)) {
        QavLog("Error: document name out of order after \"%s\"\n", qz::Utf8OfGbk(last_name_).c_str());
        return false;
    }
    // The frontier gets one slot per byte plus the root, so a name must be shorter than
    // max_nodes_.
    if (name.size() >= max_nodes_) {
        QavLog("m_nNodeSize:%zu m_nMaxNodeSize:%u\n", name.size(), max_nodes_);
        return false;
    }
    // FreezeTail must run before the tree and last_name_ change, because it measures the new name
    // against the path the earlier names left open.
    FreezeTail(name);
    last_name_.assign(name);
    if (!root_) {
        root_ = std::make_unique<FSTNode>();
        frontier_.assign(1, root_.get());
        // The first word pushed is 0, so that position 0 can mean "no node".
        if (!Push(0)) return false;
    }
    FSTNode* r = root_.get();
    for (char byte : name) {
        const auto label = static_cast<unsigned char>(byte);
        const auto found = r->arcs.find(label);
        if (found != r->arcs.end()) {
            FSTEdge& arc = found->second;
            FSTNode* t = arc.target.get();
            // Example: a shared arc with output 10 and value 4 becomes 4. Its target's arcs and
            // final output each gain 6, so names already under it keep their sums, and the new
            // name continues with 0.
            if (value >= arc.output) {
                value -= arc.output;
            } else {
                // Lower the shared arc to this value and push the rest below it.
                const int64_t rest = arc.output - value;
                arc.output = value;
                for (auto& [_, below] : t->arcs) below.output += rest;
                if (t->final) t->finalOutput += rest;
                value = 0;
            }
            r = t;
            continue;
        }
        // Only the last arc added to a node is marked newest; Serialize writes it without a
        // position, because its target lies right below.
        for (auto& [_, arc] : r->arcs) arc.newest = false;
        FSTEdge& arc = r->arcs[label];
        arc.output = value;
        arc.target = std::make_unique<FSTNode>();
        arc.newest = true;
        // labels keeps the order in which arcs were added, which is ascending because names arrive
        // sorted.
        r->labels.push_back(label);
        value = 0;
        r = arc.target.get();
        frontier_.push_back(r);
    }
    // For a repeated name every byte finds an arc, and whatever is left of value is not stored.
    r->final = true;
    return true;
}

// Example: the last name is "abc" and the new one is "abd". The walk matches "a" and "b" and stops
// at "d" with i=2. Node "abc" has no arcs, so it is left as a leaf, and the frontier is cut to the
// root, "a" and "ab".
void QAVFST::FreezeTail(std::string_view name) {
    if (!root_) return;
    FSTNode* p = root_.get();
    size_t i = 0;
    bool stopped = false;
    for (char byte : name) {
        if (p->arcs.empty()) continue;
        const auto arc = p->arcs.find(static_cast<unsigned char>(byte));
        if (arc == p->arcs.end()) {
            stopped = true;
            break;
        }
        p = arc->second.target.get();
        ++i;
    }
    if (!stopped) return;
    // Deepest first, so each node's targets already have positions when the node is written.
    for (size_t j = frontier_.size() - 1; j > i; --j) {
        FSTNode* node = frontier_[j];
        if (!node->arcs.empty()) Serialize(*node);
    }
    frontier_.resize(i + 1);
}

// The first refusal logs; full_ then stays set until QAVFSTInit.
bool QAVFST::Push(uint32_t word) {
    if (words_.size() >= max_words_) {
        if (!full_) QavLog("m_pnBytes超长! m_nByteLength: %zu MAX_BYTE_SIZE:%u\n", words_.size(), max_words_);
        full_ = true;
        return false;
    }
    words_.push_back(word);
    return true;
}

// Zero writes no word and sets no flag. Example: 5,000,000,000 is above the one-word limit, so it
// is written as high word 1 and then low word 705,032,704.
bool QAVFST::PushValue(int64_t value, uint32_t& flags, uint32_t oneWord, uint32_t twoWords) {
    if (value == 0) return true;
    if (value <= kLargestOneWord) {
        flags |= oneWord;
        return Push(static_cast<uint32_t>(value));
    }
    flags |= oneWord | twoWords;
    return Push(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32)) && Push(static_cast<uint32_t>(value));
}

bool QAVFST::Serialize(FSTNode& node) {
    // Reverse order writes the newest arc first, directly above its target's last word.
    for (auto label = node.labels.rbegin(); label != node.labels.rend(); ++label) {
        FSTEdge& arc = node.arcs.at(*label);
        const FSTNode& target = *arc.target;
        uint32_t flags = target.final ? fst_arc::kFinal : 0;
        if (arc.newest) {
            flags |= kNewest;
        } else if (!Push(target.position)) {
            return false;
        }
        if (target.arcs.empty()) flags |= fst_arc::kLeaf;
        if (!PushValue(arc.output, flags, fst_arc::kOutput, fst_arc::kWideOutput) ||
            !PushValue(target.finalOutput, flags, fst_arc::kFinalOutput, fst_arc::kWideFinalOutput) || !Push(*label) ||
            !Push(flags))
            return false;
        // Freeing the written target drops the whole subtree under it; only its position is kept.
        arc.target.reset();
    }
    // The node's position is its last word; a parent arc stores this value, or relies on adjacency
    // when the arc is the parent's newest.
    node.position = static_cast<uint32_t>(words_.size() - 1);
    return true;
}

// The frontier is walked deepest first, so the root, in slot 0, is serialized last.
bool QAVFST::Finish() {
    for (size_t j = frontier_.size(); j-- > 0;) {
        FSTNode* node = frontier_[j];
        if (!node->arcs.empty() && !Serialize(*node)) return false;
    }
    frontier_.clear();
    return !full_;
}

bool QAVFST::WriteBytes2Files(const std::string& path) const {
    // Any old file is removed first; the words are written in host byte order.
    std::remove(path.c_str());
    qz::FileHandle file = qz::OpenFile(path, "wb");
    if (!file) return false;
    if (!words_.empty()) fwrite(words_.data(), sizeof(uint32_t), words_.size(), file.get());
    return qz::CloseFile(file);
}

}  // namespace bm

}  // namespace qav
