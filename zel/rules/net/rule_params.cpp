// Per-lattice parameters and matching controls of a network.
#include <strings.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zel/lattice/attribute_text.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

namespace {

// The states a thread found last. A sentence's run asks the same few
// networks for the same lattice's state many times; finding each under the
// map's lock made every thread write the lock, one cache line that all
// workers of a batch run then passed between them.
struct RememberedState {
    const void* net;
    const void* lattice;
    void* state;
};
struct RememberedStates {
    uint64_t generation;
    size_t next;
    size_t last;  // the entry found or made last, asked first
    std::array<RememberedState, 8> entries;
};
thread_local RememberedStates t_remembered{};
// Raised whenever a state is dropped; a thread that remembers an older
// generation forgets what it remembers.
std::atomic<uint64_t> g_stateGeneration{1};

// The parameters of a lattice that has none.
const std::map<std::string, std::string>& NoParams() {
    static const std::map<std::string, std::string> none;
    return none;
}

// 1 for "Yes"/"True", 0 for "No"/"Not"/"False", -1 for any other word.
int YesNo(const char* value) {
    for (const char* yes : {"Yes", "True"}) {
        if (strcasecmp(value, yes) == 0) return 1;
    }
    for (const char* no : {"No", "Not", "False"}) {
        if (strcasecmp(value, no) == 0) return 0;
    }
    return -1;
}

// A control a parameter key sets, with its value read once.
enum class Control : uint8_t { kNone, kFrom, kTo, kGapOn, kGapOff, kScope, kCandidateOn, kCandidateOff, kOrder,
                               kBound, kDist };

// One key=value item of a parameter text: its control and number (the
// decimal value, the yes/no word, or the boundary; -1 when the word names
// none) are found when the text is first taken apart, not for every entry.
struct ParamItem {
    std::string key;
    std::string value;
    Control control = Control::kNone;
    int number = 0;
};
using ParamItems = std::vector<ParamItem>;

ParamItem ReadParamItem(std::string key, std::string value) {
    ParamItem item{std::move(key), std::move(value), Control::kNone, 0};
    const char* text = item.value.c_str();
    auto is = [&item](const char* name) { return strcasecmp(item.key.c_str(), name) == 0; };
    if (is("From") || is("To") || is("Dist")) {
        item.control = is("From") ? Control::kFrom : is("To") ? Control::kTo : Control::kDist;
        item.number = std::atoi(text);
    } else if (is("Fast") || is("LiHe") || is("Nearby") || is("Candidate") || is("MaxLen") || is("Order")) {
        item.control = is("Nearby")      ? Control::kGapOff
                       : is("Candidate") ? Control::kCandidateOn
                       : is("MaxLen")    ? Control::kCandidateOff
                       : is("Order")     ? Control::kOrder
                                         : Control::kGapOn;
        item.number = YesNo(text);
    } else if (is("Scope")) {
        item.control = Control::kScope;
    } else if (is("Bound")) {
        static const std::pair<const char*, int> kBounds[] = {
            {"Sent", kBoundSent}, {"Clause", kBoundClause}, {"Chunk", kBoundChunk},
            {"Group", kBoundGroup}, {"DGraph", kBoundGroup}};
        item.control = Control::kBound;
        item.number = -1;
        for (const auto& [name, bound] : kBounds) {
            if (strcasecmp(text, name) == 0) item.number = bound;
        }
    }
    return item;
}

// A yes/no word sets the flag (the opposite with negate); any other word
// leaves it.
void SetFlag(bool& flag, int word, bool negate) {
    if (word >= 0) flag = (word == 1) != negate;
}

void ApplyControl(CRSConfig& controls, CLattice* lattice, const ParamItem& item) {
    switch (item.control) {
        case Control::kFrom: controls.From = item.number; break;
        case Control::kTo: controls.To = item.number; break;
        case Control::kDist: controls.Dist = item.number; break;
        case Control::kGapOn: SetFlag(controls.gap, item.number, false); break;
        case Control::kGapOff: SetFlag(controls.gap, item.number, true); break;
        case Control::kCandidateOn: SetFlag(controls.candidate, item.number, false); break;
        case Control::kCandidateOff: SetFlag(controls.candidate, item.number, true); break;
        case Control::kOrder: SetFlag(controls.Order, item.number, false); break;
        case Control::kBound:
            if (item.number >= 0) controls.Bound = item.number;
            break;
        case Control::kScope: {
            // The unit is the lattice's: looked up at every application.
            int index = 0;
            if (CUnit* unit = lattice ? lattice->GetUnit(item.value.c_str(), index) : nullptr) {
                controls.From = unit->From;
                controls.To = unit->To;
            }
            controls.scope = true;
            break;
        }
        case Control::kNone: break;
    }
}

void AppendItems(const char* text, ParamItems& items) {
    std::vector<std::string> pieces;
    int n = 0;
    SplitAVEx(text, pieces, n);
    for (int i = 0; i < n; ++i) {
        const std::string& piece = pieces[static_cast<size_t>(i)];
        const size_t eq = piece.find('=');
        if (eq != std::string::npos) items.push_back(ReadParamItem(piece.substr(0, eq), piece.substr(eq + 1)));
    }
}

using ParamValues = std::vector<std::pair<std::string, std::string>>;

// A network's defaults followed by a parameter text, taken apart: the items
// in turn for the controls, and the parameters they leave in key order.
struct PreparedParams {
    uint64_t netSerial = 0;  // the network's, compared first
    std::vector<std::string> defaults;
    std::string text;
    ParamItems items;
    ParamValues values;
    // The number of the values, unique to them for the process's life: a
    // lattice's state notes whose values its parameters hold. Texts that
    // leave the same values (a run's and its entries', which put a blank in
    // front) share it.
    uint64_t serial = 0;
    // An item sets the controls from the lattice's units (Scope).
    bool readsLattice = false;
};

std::atomic<uint64_t> g_lastPreparedSerial{0};

// The same few pairs (a network's defaults with a run's or an entry's
// parameters) are applied for every entry of every run, so each thread keeps
// those it took apart, found by the network's serial and then by comparing
// the texts: a network's defaults may be changed, and later applications
// take them as they read then. Comparing texts first made a grammar of
// several networks compare every kept entry's texts at every application.
const PreparedParams& Prepared(uint64_t netSerial, const std::vector<std::string>& defaults, const char* text) {
    constexpr size_t kKept = 64;
    thread_local std::vector<PreparedParams> prepared;
    const std::string_view whole = text ? text : "";
    for (const PreparedParams& seen : prepared)
        if (seen.netSerial == netSerial && seen.text == whole && seen.defaults == defaults) return seen;
    if (prepared.size() >= kKept) prepared.clear();
    PreparedParams& made = prepared.emplace_back();
    made.netSerial = netSerial;
    made.defaults = defaults;
    made.text = whole;
    for (const std::string& defaultsText : defaults) AppendItems(defaultsText.c_str(), made.items);
    AppendItems(made.text.c_str(), made.items);
    for (const ParamItem& item : made.items) made.readsLattice |= item.control == Control::kScope;
    std::map<std::string, std::string> last;
    for (const ParamItem& item : made.items) last[item.key] = item.value;
    made.values.assign(last.begin(), last.end());
    for (const PreparedParams& seen : prepared)
        if (&seen != &made && seen.values == made.values) made.serial = seen.serial;
    if (made.serial == 0) made.serial = g_lastPreparedSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    return made;
}

// Sets each of values (in key order) in params, one pass over both. A key
// params lacks takes a spare node (those of values dropped, the smallest key
// last) where one is left.
void SetValues(std::map<std::string, std::string>& params,
               std::vector<std::map<std::string, std::string>::node_type>& spare, const ParamValues& values) {
    auto at = params.begin();
    for (const auto& [key, value] : values) {
        int order = -1;
        while (at != params.end() && (order = at->first.compare(key)) < 0) ++at;
        if (at != params.end() && order == 0) {
            if (at->second != value) at->second = value;
            ++at;
        } else if (spare.empty()) {
            params.emplace_hint(at, key, value);
        } else {
            auto node = std::move(spare.back());
            spare.pop_back();
            if (node.key() != key) node.key() = key;
            if (node.mapped() != value) node.mapped() = value;
            params.insert(at, std::move(node));
        }
    }
}

// Whether params holds exactly values (in key order).
bool SameValues(const std::map<std::string, std::string>& params, const ParamValues& values) {
    if (params.size() != values.size()) return false;
    auto at = params.begin();
    for (const auto& [key, value] : values) {
        if (at->first != key || at->second != value) return false;
        ++at;
    }
    return true;
}

}  // namespace

void CRSConfig::IntConfig() {
    // Dist too: a run's Dist must not carry over to the next run.
    *this = CRSConfig{};
}

CRuleNet::LatticeState* CRuleNet::Find(const CLattice* lattice) const {
    RememberedStates& remembered = t_remembered;
    // A run asks for one state many times in a row: that is told at once,
    // everything else off the way of it.
    const RememberedState& latest = remembered.entries[remembered.last];
    if (latest.net == this && latest.lattice == lattice &&
        remembered.generation == g_stateGeneration.load(std::memory_order_acquire))
        return static_cast<LatticeState*>(latest.state);
    return FindAfresh(lattice);
}

CRuleNet::LatticeState* CRuleNet::FindAfresh(const CLattice* lattice) const {
    RememberedStates& remembered = t_remembered;
    const uint64_t generation = g_stateGeneration.load(std::memory_order_acquire);
    if (remembered.generation != generation) remembered = RememberedStates{generation, 0, 0, {}};
    for (size_t i = 0; i < remembered.entries.size(); ++i) {
        const RememberedState& seen = remembered.entries[i];
        if (seen.net == this && seen.lattice == lattice) {
            remembered.last = i;
            return static_cast<LatticeState*>(seen.state);
        }
    }
    LatticeState* found = nullptr;
    {
        std::shared_lock<std::shared_mutex> lock(statesMutex_);
        auto state = states_.find(KeyOf(lattice));
        if (state != states_.end()) found = state->second.get();
    }
    // A state, once made, stays where it is until it is dropped.
    if (found) {
        remembered.last = remembered.next++ % remembered.entries.size();
        remembered.entries[remembered.last] = {this, lattice, found};
    }
    return found;
}

void CRuleNet::ForgetRememberedStates() { g_stateGeneration.fetch_add(1, std::memory_order_acq_rel); }

CRuleNet::LatticeState& CRuleNet::Ensure(const CLattice* lattice) {
    if (LatticeState* state = Find(lattice)) return *state;
    std::unique_lock<std::shared_mutex> lock(statesMutex_);
    std::unique_ptr<LatticeState>& state = states_[KeyOf(lattice)];
    if (!state) state = std::make_unique<LatticeState>();
    return *state;
}

bool CRuleNet::SetRuleParam(CLattice* lattice, const char* text) {
    if (!text) return false;
    LatticeState& state = Ensure(lattice);
    // Cleared parameters have fresh controls (only SetRuleParam changes
    // them): a text made on them before, with the values it left still
    // there, gives the same controls again.
    const bool cleared = state.paramsCleared;
    if (cleared && state.valuesSerial != 0) {
        const std::string_view whole = text;
        for (const LatticeState::MadeControls& made : state.madeControls) {
            if (made.valuesSerial != state.valuesSerial || made.text != whole || made.defaults != defaults) continue;
            state.configured = true;
            state.controls = made.controls;
            state.paramsCleared = false;
            return true;
        }
    }
    state.configured = true;  // fresh controls on first use
    const PreparedParams& prepared = Prepared(serial, defaults, text);
    for (const ParamItem& item : prepared.items) ApplyControl(state.controls, lattice, item);
    if (cleared) {
        state.paramsCleared = false;
        // A run mostly sets again what the last one cleared: then the kept
        // map is already right.
        if (state.valuesSerial != prepared.serial) {
            if (SameValues(state.params, prepared.values)) {
                state.valuesSerial = prepared.serial;
            } else {
                while (!state.params.empty())
                    state.spareParams.push_back(state.params.extract(std::prev(state.params.end())));
                SetValues(state.params, state.spareParams, prepared.values);
                state.valuesSerial = state.params.size() == prepared.values.size() ? prepared.serial : 0;
            }
        }
        // Kept for the next time, unless the controls read the lattice.
        if (state.valuesSerial != 0 && !prepared.readsLattice) {
            const size_t slot = state.nextMadeControls++ % state.madeControls.size();
            LatticeState::MadeControls& made = state.madeControls[slot];
            made.text = text;
            made.defaults = defaults;
            made.controls = state.controls;
            made.valuesSerial = state.valuesSerial;
        }
        return true;
    }
    SetValues(state.params, state.spareParams, prepared.values);
    // Every key of values is set: with no other key the map holds them alone.
    state.valuesSerial = state.params.size() == prepared.values.size() ? prepared.serial : 0;
    return true;
}

void CRuleNet::ClearParam(CLattice* lattice) {
    LatticeState* state = Find(lattice);
    if (!state) return;
    if (state->configured) state->controls.IntConfig();
    state->paramsCleared = true;
}

bool CRuleNet::GetParam(CLattice* lattice, const char* name, std::string& out) const {
    out.clear();
    const LatticeState* state = Find(lattice);
    if (!state || state->paramsCleared || !name) return false;
    auto value = state->params.find(name);
    if (value == state->params.end()) return false;
    out = value->second;
    return true;
}

std::map<std::string, std::string> CRuleNet::GetParams(const CLattice* lattice) const { return ParamsOf(lattice); }

const std::map<std::string, std::string>& CRuleNet::ParamsOf(const CLattice* lattice) const {
    const LatticeState* state = Find(lattice);
    return state && !state->paramsCleared ? state->params : NoParams();
}

CRuleNet::AttemptParams CRuleNet::ParamsForAttempt(const CLattice* lattice) const {
    LatticeState* state = Find(lattice);
    if (!state || state->paramsCleared) return {NoParams(), ParamsReachConditions(NoParams())};
    // Values without a number may be changed in place: asked afresh.
    if (state->valuesSerial == 0) return {state->params, ParamsReachConditions(state->params)};
    if (state->reachSerial != state->valuesSerial || state->reachCompiled != compiledSerial_) {
        state->reachConditions = ParamsReachConditions(state->params);
        state->reachSerial = state->valuesSerial;
        state->reachCompiled = compiledSerial_;
    }
    return {state->params, state->reachConditions};
}

uint64_t CRuleNet::ParamsSerial(const CLattice* lattice) const {
    const LatticeState* state = Find(lattice);
    return state && !state->paramsCleared ? state->valuesSerial : 0;
}

const CRSConfig* CRuleNet::Controls(const CLattice* lattice) const {
    const LatticeState* state = Find(lattice);
    return state && state->configured ? &state->controls : nullptr;
}

CRuleNet::RunLimits CRuleNet::GetRunLimits(const CLattice* lattice, int last) const {
    RunLimits limits;
    limits.to = last;
    const CRSConfig* controls = Controls(lattice);
    if (!controls) return limits;
    if (controls->From > 0) limits.from = controls->From;
    if (controls->To >= 0 && controls->To <= last) limits.to = controls->To;
    limits.dist = controls->Dist;
    limits.candidate = controls->candidate;
    return limits;
}

void CRuleNet::GetMatch_From(CLattice* lattice, int& out) const { out = GetRunLimits(lattice, 0).from; }

void CRuleNet::GetMatch_To(CLattice* lattice, int last, int& out) const { out = GetRunLimits(lattice, last).to; }

void CRuleNet::GetLen_LiHe(CLattice* lattice, int& out) const { out = GetRunLimits(lattice, 0).dist; }

bool CRuleNet::IsMatchLihe(CLattice* lattice) const {
    const CRSConfig* controls = Controls(lattice);
    return controls && controls->gap;
}

bool CRuleNet::IsArgMatch(CLattice* lattice) const {
    const CRSConfig* controls = Controls(lattice);
    return controls && controls->scope;
}

bool CRuleNet::IsArgCandidate(CLattice* lattice) const { return GetRunLimits(lattice, 0).candidate; }

bool CRuleNet::IsMatchOrder(CLattice* lattice) const {
    const CRSConfig* controls = Controls(lattice);
    return controls && controls->Order;
}

int CRuleNet::GetBoundType(CLattice* lattice) const {
    const CRSConfig* controls = Controls(lattice);
    return controls ? controls->Bound : kBoundSent;
}

void CRuleNet::ForgetLattice(const CLattice* lattice) {
    std::unique_lock<std::shared_mutex> lock(statesMutex_);
    if (states_.erase(KeyOf(lattice))) ForgetRememberedStates();
}

}  // namespace zel
