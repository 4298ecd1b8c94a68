/*
 * Loads compiled rule networks into one process-wide CRuleBase and finds them by name.
 * GlobalInit_Rule or GlobalInit creates g_pRuleBase once. RuleBaseInit then reads an index file,
 * loads the block of each entry from the data file into a new CRuleNet owned by nets, and
 * registers it in a name table that is created on the first registration. The path overload of
 * UpdateRuleNet loads one single-block file, which singleNets owns, under its upper-cased name.
 * GlobalExit deletes the base, whose destructor drops the table and every network.
 */
#include "zel/rules/net/rule_base.h"

#include <algorithm>
#include <cstdio>

#include "common/platform/file_handle.h"
#include "zel/lattice/error_msg.h"
#include "zel/rules/format/byte_reader.h"
#include "zel/rules/format/rule_hash.h"

namespace zel {

CRuleBase* g_pRuleBase = nullptr;

void CRuleBase::GetInfo(const char* text, std::string& whole, std::string& stem) {
    // A null text gives empty whole and stem. With no '.', find gives npos and stem is all of
    // whole: "ABC.x.y" gives stem "ABC", "ABC" gives "ABC".
    whole = text ? text : "";
    stem = whole.substr(0, whole.find('.'));
}

void ToUpper(std::string& text) {
    for (char& c : text) {
        // Only ASCII a-z change; bytes of multibyte characters are never in that range and stay as
        // they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

// A non-positive size gives one bucket, so buckets_ is never empty.
Hash_Table_Rule::Hash_Table_Rule(int size) : buckets_(static_cast<size_t>(size > 0 ? size : 1)) {}

void Hash_Table_Rule::Update(const std::string& name, CRuleNet* net) {
    // operator[] replaces the network of a duplicate name, so the last registration wins the
    // lookup while the earlier network stays owned by its vector.
    buckets_[hashValue(name, static_cast<uint32_t>(buckets_.size()))][name] = net;
}

// The transparent comparator lets a string_view be found without building a std::string.
CRuleNet* Hash_Table_Rule::Lookup(std::string_view name) const {
    const auto& bucket = buckets_[hashValue(name, static_cast<uint32_t>(buckets_.size()))];
    auto found = bucket.find(name);
    return found == bucket.end() ? nullptr : found->second;
}

bool CRuleBase::RuleBaseInit(const char* idxPath, const char* datPath, int hashSize,
                             std::vector<CRuleNet*>& loaded) {
    // Each call overwrites hashSize_, but the table keeps the size it had when the first
    // registration created it.
    hashSize_ = hashSize;
    std::string idx;
    qz::FileHandle dat = qz::OpenFile(datPath, "rb");
    // The data file is opened before the index is read; failing either returns false with nothing
    // loaded.
    if (!dat || !qz::ReadWholeFile(idxPath, idx)) return false;
    ByteReader in(idx);
    int32_t count;
    // An index whose count cannot be read, or is below 1, counts as success with no networks.
    if (!in.I32(count) || count < 1) return true;
    for (int32_t i = 0; i < count; ++i) {
        FsaIndexEntry entry;
        if (!ReadFsaIndexEntry(in, entry)) {
            _ErrorMsg("Error Read Net %s\n", datPath);
            return false;
        }
        if (entry.offset == kFsaNoBlock) continue;
        auto net = std::make_unique<CRuleNet>();
        net->libraries = std::move(entry.libraries);
        net->defaults = std::move(entry.defaults);
        net->conditions = std::move(entry.conditions);
        // A network whose block cannot be read is dropped here, not kept.
        if (!net->ReadNetDat(dat.get(), entry.offset)) {
            _ErrorMsg("Error Read Net %s\n", datPath);
            return false;
        }
        // loaded receives raw pointers owned by nets, valid until RuleBaseExit.
        loaded.push_back(net.get());
        UpdateRuleNet(entry.name.c_str(), net.get());
        nets.push_back(std::move(net));
    }
    return true;
}

void CRuleBase::RuleBaseExit() {
    // The table goes first, so it never points at networks already freed.
    names_.reset();
    nets.clear();
    singleNets.clear();
}

void CRuleBase::UpdateRuleNet(const char* name, CRuleNet* net) {
    if (!names_) names_ = std::make_unique<Hash_Table_Rule>(hashSize_);
    names_->Update(name, net);
}

bool CRuleBase::UpdateRuleNet(const char* name, const char* path) {
    std::string upper = name;
    ToUpper(upper);
    auto net = std::make_unique<CRuleNet>();
    // On failure the new network is freed and nothing is registered.
    if (!net->RuleInit(path)) return false;
    UpdateRuleNet(upper.c_str(), net.get());
    singleNets.push_back(std::move(net));
    return true;
}

CRuleNet* CRuleBase::LookupRuleNet(const char* name) const {
    if (!names_ || !name) return nullptr;
    // A run looks its network up by a name it has already folded, at every
    // run: such a name is looked up as it is.
    const std::string_view given(name);
    // Names without lower-case letters skip the copy; "rule1" is looked up as "RULE1".
    if (std::none_of(given.begin(), given.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return names_->Lookup(given);
    std::string upper(given);
    ToUpper(upper);
    return names_->Lookup(upper);
}

namespace {

// The pointers collected in loaded are discarded; only success matters here.
bool LoadPair(const std::string& idxPath, const std::string& datPath, int hashSize) {
    std::vector<CRuleNet*> loaded;
    return g_pRuleBase->RuleBaseInit(idxPath.c_str(), datPath.c_str(), hashSize, loaded);
}

}  // namespace

bool GlobalInit_Rule(const std::vector<std::string>& names, const char* folder, int hashSize) {
    // A second call keeps the existing base and ignores its arguments.
    if (g_pRuleBase) return true;
    g_pRuleBase = new CRuleBase(hashSize);
    for (const std::string& name : names) {
        std::string idxPath, datPath;
        FsaFileNames(folder, name, idxPath, datPath);
        // A failed pair only warns: networks it loaded before the failure stay, and loading goes
        // on with the next name.
        if (!LoadPair(idxPath, datPath, hashSize)) {
            _ErrorMsg("%s", ("Warning:Error open " + datPath + " or " + idxPath + "\n").c_str());
        }
    }
    return true;
}

bool GlobalInit(const char* idxPath, const char* datPath, int hashSize) {
    if (g_pRuleBase) return true;
    g_pRuleBase = new CRuleBase(hashSize);
    if (!LoadPair(idxPath, datPath, hashSize)) std::printf("Warning:Error open %s or %s\n", idxPath, datPath);
    return true;
}

void GlobalExit() {
    // The destructor runs RuleBaseExit; resetting the pointer lets a later GlobalInit build a new
    // base.
    delete g_pRuleBase;
    g_pRuleBase = nullptr;
}

}  // namespace zel
