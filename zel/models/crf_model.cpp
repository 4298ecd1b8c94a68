/*
 * Loads a CRF tagging model from one file and scores tags at a column. ModelInitEx reads the
 * bytes, and Parse reads in order: per-template feature values with their ids, the weights, the
 * template bodies (giving each template's column offsets), then the tags. The values are filed in
 * CrfFeatureIndex only after the templates give their column counts. An optional tag-bit file
 * limits the tags each character may take. GetProb adds a transition weight at previous ×
 * tag_count_ + candidate to the state weights at feature id + candidate. It gets those ids from
 * FeatureIds, which reads the columns at each template's offsets around the position.
 */
#include "zel/models/crf_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "zel/models/byte_cursor.h"
#include "zel/models/crf_template.h"
#include "zel/models/idx_crf.h"

namespace zel {
namespace {

// A character's code in the tag-bit table: its two bytes as a little-endian
// 16-bit number (one byte for a one-byte character).
int CharCode(std::string_view text) {
    if (text.empty()) return -1;
    int code = static_cast<unsigned char>(text[0]);
    // Bytes 0xB0 0xA1 give 0xA1B0, low byte first. Only the first two bytes are read.
    if (text.size() > 1) code |= static_cast<unsigned char>(text[1]) << 8;
    return code;
}

}  // namespace

bool CCRFModel::ModelInitEx(const std::string& path) {
    // Clears any earlier model first: Parse appends to offsets_ and tag_map_, and would otherwise
    // add to old entries.
    ModelExit();
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    if (Parse(bytes)) return true;
    // A file that fails partway is cleared, so no half-loaded model stays.
    ModelExit();
    return false;
}

bool CCRFModel::Parse(std::string_view bytes) {
    ByteCursor in(bytes);
    int32_t templates;
    if (!in.Count(&templates, 4) || templates > kMaxCrfTemplates) return false;
    // The features come before the templates that say how many columns
    // their values join: they are filed once those are read.
    std::vector<std::vector<std::pair<std::string, int32_t>>> values(static_cast<size_t>(templates));
    for (auto& table : values) {
        int32_t n;
        if (!in.Count(&n, 5)) return false;
        table.reserve(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            std::string value;
            int32_t id;
            // Negative ids are rejected. An id is a base into weights_, and the tag index is added
            // to it.
            if (!in.ShortText(&value) || !in.I32(&id) || id < 0) return false;
            table.emplace_back(std::move(value), id);
        }
    }
    int32_t weights;
    if (!in.Count(&weights, 4)) return false;
    weights_.resize(weights);
    for (float& w : weights_) in.F32(&w);
    std::vector<size_t> widths;
    for (int32_t t = 0; t < templates; ++t) {
        std::string body;
        if (!in.ShortText(&body)) return false;
        offsets_.emplace_back();
        // Besides the offsets, this widens max_offset_ and min_offset_ over all templates.
        SetTemplateInfo(body, offsets_.back());
        // A template's width is its column count. Reset needs it before Add can split values into
        // tokens.
        widths.push_back(offsets_.back().size());
    }
    features_.Reset(widths);
    for (size_t t = 0; t < values.size(); ++t)
        for (const auto& [value, id] : values[t]) features_.Add(t, value, id);
    values.clear();
    features_.Finish();
    int32_t tags;
    if (!in.Count(&tags, 1)) return false;
    for (int32_t k = 0; k < tags; ++k) {
        std::string tag;
        if (!in.ShortText(&tag) || tag.empty()) return false;
        // A tag's index is its place in the file. emplace keeps the first index if a tag repeats.
        tag_map_.emplace(tag, k);
        SetPosPOSInfo(tag);
    }
    tag_count_ = tags;
    // The items cross each tag letter with each suffix: tags "B-n" and "S" give letters {B, S} and
    // suffix {-n}, so B-n and S-n. Without suffixes each letter stands alone.
    for (const std::string& letter : letters_) {
        if (suffixes_.empty()) sentence_items_.push_back(MakeItem(letter));
        for (const std::string& suffix : suffixes_) sentence_items_.push_back(MakeItem(letter + suffix));
    }
    // A file without tags fails, and ModelInitEx then clears it.
    return tags > 0;
}

void CCRFModel::ModelExit() { CRFModelExit(); }

void CCRFModel::CRFModelExit() {
    features_ = CrfFeatureIndex();
    offsets_.clear();
    weights_.clear();
    tag_map_.clear();
    tag_count_ = 0;
    letters_.clear();
    suffixes_.clear();
    sentence_items_.clear();
    // These are the starting bounds: the first offset between −10 and 10 replaces them.
    max_offset_ = -10;
    min_offset_ = 10;
    tag_bits_.clear();
}

void CCRFModel::SetPosPOSInfo(const std::string& tag) {
    letters_.insert(tag.substr(0, 1));
    if (tag.size() > 1) suffixes_.insert(tag.substr(1));
}

bool CCRFModel::SetTagBit(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Every mask starts at zero, so CheckBit rejects every known tag below bit 32 for a character
    // the file never lists.
    tag_bits_.assign(kTagBitChars, 0);
    int code = -1;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxCrfLineBytes) continue;
        if (!line.empty() && line[0] == '#') {
            // A "#" line names the character for the tag lines after it. Tag lines before any "#"
            // have code -1, which SetBit ignores.
            code = CharCode(std::string_view(line).substr(1));
            continue;
        }
        // The tag is the text before the first tab, or the whole line when there is none.
        auto it = tag_map_.find(line.substr(0, line.find('\t')));
        if (it != tag_map_.end()) SetBit(code, it->second);
    }
    return true;
}

void CCRFModel::SetBit(int code, int tagIndex) {
    // A mask has 32 bits; tags beyond them cannot be restricted.
    if (code < 0 || code >= kTagBitChars || tagIndex < 0 || tagIndex >= 32 || tag_bits_.empty()) return;
    tag_bits_[code] |= uint32_t{1} << tagIndex;
}

bool CCRFModel::CheckBit(const CColumn& column, const std::string& tag) const {
    if (tag_bits_.empty()) return true;
    auto it = tag_map_.find(tag);
    int code = CharCode(column.text());
    // Unknown tags, characters beyond the table and tags at bit 32 or above are all let through.
    if (it == tag_map_.end() || code < 0 || code >= kTagBitChars || it->second >= 32) return true;
    return (tag_bits_[code] >> it->second) & 1;
}

bool CCRFModel::GetFeature(std::string& value, int templateIndex, const std::vector<CColumn>& columns,
                           int pos) const {
    value.clear();
    const std::vector<int>& offs = offsets_[templateIndex];
    for (size_t k = 0; k < offs.size(); ++k) {
        // The sum is taken in 64 bits, so a large position plus an offset cannot overflow.
        int64_t at = int64_t{pos} + offs[k];
        if (at < 0 || at >= static_cast<int64_t>(columns.size())) return false;
        if (k > 0) value += '/';
        value += columns[at].text();
    }
    return true;
}

void CCRFModel::FeatureIds(const std::vector<CColumn>& columns, int pos, std::vector<int>& ids) const {
    ids.assign(features_.templates(), -1);
    // The buffer holds 8 column tokens. A wider template is looked up by its joined text.
    constexpr size_t kMostColumns = 8;
    int tokens[kMostColumns];
    std::string value;
    for (size_t t = 0; t < features_.templates(); ++t) {
        const std::vector<int>& offs = offsets_[t];
        bool inside = true, byTokens = features_.ByTokens(t) && offs.size() <= kMostColumns;
        for (size_t k = 0; k < offs.size() && inside && byTokens; ++k) {
            const int64_t at = int64_t{pos} + offs[k];
            inside = at >= 0 && at < static_cast<int64_t>(columns.size());
            if (inside) tokens[k] = features_.TokenOf(columns[static_cast<size_t>(at)].text());
            // A column text that is not one token switches this template to look-up by text.
            byTokens = !inside || tokens[k] != CrfFeatureIndex::kNotToken;
        }
        // Any column outside the sentence leaves this template's id at -1.
        if (!inside) continue;
        if (byTokens) {
            ids[t] = features_.Find(t, tokens);
        } else if (GetFeature(value, static_cast<int>(t), columns, pos)) {
            ids[t] = features_.FindText(t, value);
        }
    }
}

float CCRFModel::Weight(int64_t index) const {
    // Indexes outside the weights score 0.
    return index >= 0 && index < static_cast<int64_t>(weights_.size()) ? weights_[index] : 0.0f;
}

void CCRFModel::SetTemplateInfo(std::string_view body, std::vector<int>& offsets) {
    offsets = TemplateOffsets(body);
    for (int o : offsets) {
        max_offset_ = std::max(max_offset_, o);
        min_offset_ = std::min(min_offset_, o);
    }
}

void CCRFModel::SetTemplateInfoEx(std::string_view body, int& count, std::vector<int>& offsets) {
    SetTemplateInfo(body, offsets);
    count = static_cast<int>(offsets.size());
}

bool CCRFModel::ModelInit(const std::string& modelPath, const std::string& tagBitPath) {
    if (!CRFModelInit(modelPath)) return false;
    return tagBitPath.empty() || SetTagBit(tagBitPath);
}

float CCRFModel::GetStateProb(const std::string& value, int templateIndex, int tag) const {
    if (templateIndex < 0) return -0.0f;
    const int found = features_.FindText(static_cast<size_t>(templateIndex), value);
    if (found < 0) return -0.0f;
    // Each feature's weights for its tags are stored side by side, starting at its id.
    return Weight(int64_t{found} + tag);
}

int CCRFModel::GetTagID(const std::string& tag) {
    static const char kLetters[] = "BEMS";
    const char* letter = tag.empty() || tag[0] == '\0' ? nullptr : std::strchr(kLetters, tag[0]);
    // Index in "BEMS": B 0, E 1, M 2, S 3, any other letter -1. The empty and '\0' checks matter
    // because strchr would match the terminator.
    return letter ? static_cast<int>(letter - kLetters) : -1;
}

bool Main_CRFIdx() {
    CCRFModel model;
    // Loads the model at this fixed path, then releases it, returning only whether the load
    // succeeded.
    const bool loaded = model.CRFModelInit("data/crf/CRFPOS.dat");
    model.ModelExit();
    return loaded;
}

int CCRFModel::TagIndex(const std::string& tag) const {
    auto it = tag_map_.find(tag);
    return it == tag_map_.end() ? -1 : it->second;
}

float CCRFModel::StateScore(int c, const std::vector<int>& featureIds) const {
    if (c < 0) return 0.0f;
    float score = 0.0f;
    for (int id : featureIds)
        if (id >= 0) score += Weight(int64_t{id} + c);
    return score;
}

float CCRFModel::GetTransitionProb(int p, int c) const {
    if (p < 0 || c < 0) return 0.0f;
    // With tag_count_ 4, p 1 and c 2, the weight index is 6.
    return Weight(int64_t{p} * tag_count_ + c);
}

float CCRFModel::GetProb(const std::string& previous, const std::string& candidate,
                         const std::vector<CColumn>& columns, int pos) const {
    int p = TagIndex(previous);
    int c = TagIndex(candidate);
    // An unknown tag on either side scores 0 and skips the feature work.
    if (p < 0 || c < 0) return 0.0f;
    std::vector<int> ids;
    FeatureIds(columns, pos, ids);
    return GetTransitionProb(p, c) + StateScore(c, ids);
}

}  // namespace zel
