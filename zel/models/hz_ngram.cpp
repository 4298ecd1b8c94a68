/*
 * Loads character n-gram models into the slots of a CHZNGram and scores text with them. Each model
 * is a data file read whole plus an index file parsed into character and pair tables. The loader
 * checks every pair's group offset against the data before a slot takes the model. The scorers
 * read only the slots, and an empty slot makes them return false.
 */
#include "zel/models/hz_ngram.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "zel/models/bt_chars.h"

namespace zel {

CHZNGram* g_pHZNGram = nullptr;

namespace {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

bool LoadNgramModel(const std::string& indexPath, const std::string& dataPath, NgramKind kind, NgramModel& model,
                    std::string& error) {
    std::string data;
    // The data file is read before the index. On a later failure, model may already hold the kind
    // and the data.
    if (!ReadWholeFile(dataPath, data)) {
        error = "cannot read " + dataPath;
        return false;
    }
    std::string index;
    if (!ReadWholeFile(indexPath, index)) {
        error = "cannot read " + indexPath;
        return false;
    }
    model.kind = kind;
    model.data.assign(data.begin(), data.end());
    if (!ParseIndexFile(index, model.chars, model.pairs, error)) {
        error = indexPath + ": " + error;
        return false;
    }
    const GroupReader groups = model.Groups();
    // Every pair offset must name a group inside the data, so lookups can later follow offsets
    // without further checks.
    for (uint64_t offset : model.pairs.offsets) {
        if (!groups.CheckGroup(offset)) {
            error = dataPath + ": a group lies outside the data file";
            return false;
        }
    }
    return true;
}

bool CHZNGram::HZNGramInit(const char* indexPath, const char* dataPath, int loadType) {
    static const Slot kSlotOfType[] = {kLeft, kRight, kBackoff, kSlotCount, kPrefixLeft, kPrefixRight};
    if (loadType < 0) return false;
    if (loadType > 5 || loadType == 3) return true;
    const Slot slot = kSlotOfType[loadType];
    const bool optional = slot == kPrefixLeft || slot == kPrefixRight;
    // The data file of an optional prefix model is only tested for opening; when it is absent the
    // call succeeds with nothing loaded.
    if (optional && !std::ifstream(dataPath)) return true;

    auto model = std::make_unique<NgramModel>();
    std::string error;
    const NgramKind kind = slot == kBackoff ? NgramKind::Backoff : NgramKind::Plain;
    if (!LoadNgramModel(indexPath, dataPath, kind, *model, error)) {
        std::fprintf(stderr, "n-gram model not loaded: %s\n", error.c_str());
        return false;
    }
    // A slot is replaced only after a load succeeds; a failed load leaves its previous model in
    // place.
    slots_[slot] = std::move(model);
    return true;
}

void CHZNGram::HZNGramExit() {
    for (auto& slot : slots_) slot.reset();
}

bool CHZNGram::Plain(Slot slot, const char* text, float& score) const {
    if (!slots_[slot]) return false;
    return GetNgramProbEncodeEx(*slots_[slot], text, kNgramFloor, score);
}

bool CHZNGram::GetNgramProb_LM(const char* text, float& score) const {
    if (!slots_[kBackoff]) return false;
    float value = 0;
    int order = 0;
    GetNgramProbEncode_LM(*slots_[kBackoff], text, value, order);
    // Example: a value found at order 3 scores value + 2 × -0.4, that is value - 0.8.
    score = static_cast<float>(value + (5 - order) * -0.4);
    return true;
}

bool CHZNGram::GetNgramProb_LMB(const char* text, float& weight, int order) const {
    if (!slots_[kBackoff] || !text) return false;
    // Any other order means no limit (0).
    int found = order == 1 || order == 2 || order == 3 ? order : 0;
    GetNgramProbEncode_LM(*slots_[kBackoff], text, weight, found, true, found);
    return true;
}

bool CHZNGram::SplitSentence(const std::string& text, int p, std::string& left, std::string& right,
                             std::string& window) {
    const int characters = static_cast<int>(text.size() / 2);
    if (p < 1 || p > characters) return false;
    const size_t split = static_cast<size_t>(p) * 2;
    left = ReverseSent(text.substr(0, split));
    right = text.substr(split);
    // Example: with 5 characters and p = 2, k is 2, so the window is bytes 0 to 7, the two
    // characters on each side. With p = 5, k is 1 and nothing follows, so the window is just the
    // last character.
    const int k = std::max(1, std::min({3, p, characters - p}));
    const size_t after = std::min(static_cast<size_t>(k) * 2, text.size() - split);
    window = text.substr(split - static_cast<size_t>(k) * 2, static_cast<size_t>(k) * 2 + after);
    return true;
}

}  // namespace zel
