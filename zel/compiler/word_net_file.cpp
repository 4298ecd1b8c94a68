// The word-network file, its readable dump, and the whole step from rule text
// to word-network file.
#include <cstdio>
#include <tinyxml2.h>

#include "common/text/gbk_utf8.h"
#include "zel/compiler/compiler_limits.h"
#include "zel/compiler/compiler_messages.h"
#include "zel/compiler/compiler_text.h"
#include "zel/compiler/word_net.h"
#include "zel/compiler/zel2xml.h"
#include "zel/rules/format/byte_reader.h"

namespace zel {

namespace {

// Written in place of a word index or an instance number that a node lacks.
constexpr uint32_t kNone = 0xFFFFFFFFu;
const char kRule[] = "====================================\n";

// The network a rule-text file holds: its file name without folder and
// extension ("NAME.reg" for the networks of a list).
std::string NetworkNameOf(const std::string& source) {
    // Both '/' and '\\' separate folders. Only the last extension is removed, and a leading dot is
    // kept: "x/a.b.reg" gives "a.b", and ".reg" stays ".reg".
    const size_t slash = source.find_last_of("/\\");
    std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

// Layout: a u32 word count, then each word as a u16 length and its bytes. Next comes a u32 node
// count, then per node a u32 type, word index, instance and edge count, the target numbers, and
// one zero per edge. Targets are node numbers, which are positions in nodes_. The whole buffer is
// built before the byte bound is checked, so a refused network writes no file.
bool CXML2WordNet::SaveNet() {
    std::string out;
    AppendLE<uint32_t>(out, static_cast<uint32_t>(words_.size()));
    for (const std::string& word : words_) {
        if (word.size() > 0xFFFF) {
            CompilerError("GoToError: word too long: " + qz::Utf8OfGbk(word.substr(0, 64)) + "\n");
            return false;
        }
        AppendLE<uint16_t>(out, static_cast<uint16_t>(word.size()));
        out += word;
    }
    AppendLE<uint32_t>(out, static_cast<uint32_t>(nodes_.size()));
    for (const auto& node : nodes_) {
        // A sub-rule template that was copied for its uses is only a
        // placeholder in the file.
        if (instantiated_.count(node.get())) {
            // This also changes the node in memory, so a later dump lists it as SR.
            node->type = CNode::SR;
            AppendLE<uint32_t>(out, CNode::SR);
            AppendLE<uint32_t>(out, kNone);
            AppendLE<uint32_t>(out, node->instance < 0 ? kNone : static_cast<uint32_t>(node->instance));
            AppendLE<uint32_t>(out, 0);
            continue;
        }
        AppendLE<uint32_t>(out, node->type);
        // at() needs GetWordlist to have run, which puts every node text in wordIndex_.
        AppendLE<uint32_t>(out, node->hasText ? wordIndex_.at(node->text) : kNone);
        AppendLE<uint32_t>(out, node->instance < 0 ? kNone : static_cast<uint32_t>(node->instance));
        AppendLE<uint32_t>(out, static_cast<uint32_t>(node->next.size()));
        for (const CNode* next : node->next) AppendLE<uint32_t>(out, static_cast<uint32_t>(next->number));
        for (size_t i = 0; i < node->next.size(); ++i) AppendLE<uint32_t>(out, 0);
    }
    const size_t bound = CurrentNetworkLimits().bytes;
    if (out.size() > bound) {
        CompilerError("Error: network " + qz::Utf8OfGbk(networkName_) + " is too large: more than " +
                      std::to_string(bound) + " bytes (ZEL_MAX_NET_BYTES)\n");
        return false;
    }
    if (!WriteTextFile(netPath_, out)) {
        CompilerError("GoToError open the file " + netPath_ + ".\n");
        return false;
    }
    return true;
}

// Words run 15 per line. Each successor shows its number, a fixed 1.0 and its instance.
bool CXML2WordNet::DebugWordNet(const std::string& path) {
    if (!document_) return false;
    std::string out = kRule;
    out += "           Wordlist\n";
    out += kRule;
    for (size_t i = 0; i < words_.size(); ++i) {
        out += "<" + std::to_string(i) + ">" + words_[i] + "\t";
        if ((i + 1) % 15 == 0) out += "\n";
    }
    out += "\n";
    out += kRule;
    out += "           CFG NET        \n";
    out += kRule;
    for (const auto& node : nodes_) {
        out += "<" + std::to_string(node->number) + ">\t" + WordNodeTypeName(node->type);
        if (node->hasText) out += "\t" + node->text + "\t" + std::to_string(node->instance);
        out += "\n";
        for (const CNode* next : node->next) {
            char item[64];
            snprintf(item, sizeof item, "%d(%3.1f %d)\t", next->number, 1.0, next->instance);
            out += item;
        }
        out += "\n------------------------------\n";
    }
    out += "\n\n\n";
    if (g_bIsLogOn) {
        out += kRule;
        out += "           XML\n";
        out += kRule;
        // Print() with no printer writes to standard output, not into this dump.
        document_->Print();
    }
    if (!WriteTextFile(path, out)) {
        CompilerError("GoToError open the file " + path + ".\n");
        return false;
    }
    return true;
}

// The XML file is intermediate: it is removed after a Regular2XML failure and after a successful
// build. The dump's result does not change what this returns.
bool Reg2Net(const std::string& source, const std::string& netPath, const std::string& dumpPath) {
    const std::string xmlPath = source + ".xml";
    if (!Regular2XML(source, xmlPath)) {
        RemoveIntermediate(xmlPath);
        CompilerError("Error in Regular2XML%s\n", "");
        return false;
    }
    CXML2WordNet builder;
    builder.XML2WordNetInit(xmlPath, netPath);
    builder.SetNetworkName(NetworkNameOf(source));
    if (!builder.XML2WordNet()) {
        CompilerError("Error in XML2WordNet%s\n", "");
        return false;
    }
    if (!dumpPath.empty()) builder.DebugWordNet(dumpPath);
    RemoveIntermediate(xmlPath);
    return true;
}

}  // namespace zel
