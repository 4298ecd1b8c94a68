/*
 * Builds the lookup tables of a CRF model's feature values, keyed by the token ids of their
 * columns instead of by text. Calls must come in order: Reset sets each template's column count,
 * Add reads each value into tokens through ReadTokens and Intern (or keeps its text), and Finish
 * fixes each table's form and frees the token texts. Finish gives a table one of three forms: an
 * array by token id for one column, an open-addressing table of packed ids when they fit 64 bits,
 * or a map of texts. Look-ups take TokenOf per column and then Find, or FindText for a whole
 * value.
 */
#include "zel/models/crf_features.h"

#include <algorithm>
#include <cctype>

#include "common/text/gbk_char.h"

namespace zel {

namespace {

// Finish packs only when width × tokenBits_ < 64, so every real key stays below 2^63 and can never
// equal this marker.
constexpr uint64_t kEmpty = ~uint64_t{0};
// One entry for every 16-bit code: one-byte characters use codes below 0x100, two-byte ones use
// the lead byte shifted up.
constexpr size_t kCharCodes = 1 << 16;

// The euro sign 0x80 stands alone: a feature value that holds it splits into
// the tokens of the columns it was made of.
bool IsLead(char c) { return qz::GbkLeadCharLen(c) == 2; }

// A character's place in the table of character tokens: one byte, or a lead
// byte and the next one (0x8000 and above).
size_t CharCode(std::string_view token) {
    const auto first = static_cast<unsigned char>(token[0]);
    // Bytes 0xB0 0xA1 give 0xB0A1 and "a" gives 0x61. A lead byte of 0x80 or above keeps two-byte
    // codes clear of one-byte ones.
    return token.size() == 1 ? first : (size_t{first} << 8) | static_cast<unsigned char>(token[1]);
}

// Length of the pad that starts the text ("_B-" or "_B+" and digits), 0 when
// none does.
size_t PadLength(std::string_view text) {
    // "_B-" alone, or followed by a non-digit, is no pad. "_B+12/x" gives 5.
    if (text.size() < 4 || text[0] != '_' || text[1] != 'B' || (text[2] != '-' && text[2] != '+')) return 0;
    size_t end = 3;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end > 3 ? end : 0;
}

// Hands each of the width tokens of a value to take, in order; false when the
// value is not width tokens joined by '/'.
template <class Take>
bool ReadTokens(std::string_view value, size_t width, Take take) {
    size_t at = 0;
    for (size_t k = 0; k < width; ++k) {
        if (k > 0) {
            if (at >= value.size() || value[at] != '/') return false;
            ++at;
        }
        if (at >= value.size()) return false;
        size_t length = PadLength(value.substr(at));
        // A lead byte at the very end of the value has no second byte, so it is read as a one-byte
        // token.
        if (length == 0) length = IsLead(value[at]) && at + 1 < value.size() ? 2 : 1;
        take(value.substr(at, length));
        at += length;
    }
    // Leftover text fails the read: "a/b/c" read with width 2 returns false.
    return at == value.size();
}

}  // namespace

int CrfFeatureIndex::PackedTable::Find(uint64_t key) const {
    if (keys.empty()) return -1;
    const size_t mask = keys.size() - 1;
    // The multiplier scatters the key, and its top bits pick a slot. With shift = 64 −
    // log2(slots), 64 slots take the top 6 bits. Probing is linear with wrap-around. The loop ends
    // because Finish keeps the table at most half full, so an empty slot is always reached.
    for (size_t slot = (key * 0x9E3779B97F4A7C15ull) >> shift;; slot = (slot + 1) & mask) {
        if (keys[slot] == key) return ids[slot];
        if (keys[slot] == kEmpty) return -1;
    }
}

void CrfFeatureIndex::PackedTable::Put(uint64_t key, int id) {
    const size_t mask = keys.size() - 1;
    for (size_t slot = (key * 0x9E3779B97F4A7C15ull) >> shift;; slot = (slot + 1) & mask) {
        // An equal key is overwritten, so a value filed twice keeps the later id.
        if (keys[slot] == kEmpty || keys[slot] == key) {
            keys[slot] = key;
            ids[slot] = id;
            return;
        }
    }
}

void CrfFeatureIndex::Reset(const std::vector<size_t>& widths) {
    tables_.assign(widths.size(), Table{});
    for (size_t t = 0; t < widths.size(); ++t) tables_[t].width = widths[t];
    charTokens_.assign(kCharCodes, -1);
    namedTokens_.clear();
    tokenTexts_.clear();
    tokenCount_ = 0;
}

int CrfFeatureIndex::Intern(std::string_view token) {
    // Pads (and any longer text) go to the map. A single character, one byte or a lead byte plus
    // one, goes to the code array.
    const bool named = token.size() > 2 || (token.size() == 2 && !IsLead(token[0]));
    // try_emplace stores -1 for a new text, so id < 0 marks a token seen for the first time, in
    // either store.
    int& id = named ? namedTokens_.try_emplace(std::string(token), -1).first->second : charTokens_[CharCode(token)];
    if (id < 0) {
        id = tokenCount_++;
        // Ids are handed out one by one, so a token's text sits at the index equal to its id.
        tokenTexts_.emplace_back(token);
    }
    return id;
}

int CrfFeatureIndex::Known(std::string_view token) const {
    if (token.size() > 2 || (token.size() == 2 && !IsLead(token[0]))) {
        const auto found = namedTokens_.find(std::string(token));
        return found == namedTokens_.end() ? -1 : found->second;
    }
    // Before any Reset the array is empty, and every character reads as unknown.
    return charTokens_.empty() ? -1 : charTokens_[CharCode(token)];
}

void CrfFeatureIndex::Add(size_t templateIndex, std::string_view value, int id) {
    Table& table = tables_[templateIndex];
    std::vector<int> tokens;
    // A template with no columns, or a value that does not read as width tokens, is filed by its
    // raw text.
    if (table.width > 0 && ReadTokens(value, table.width, [&](std::string_view token) { tokens.push_back(Intern(token)); }))
        table.added.emplace_back(std::move(tokens), id);
    else
        table.byText[std::string(value)] = id;
}

uint64_t CrfFeatureIndex::Pack(const int* tokens, size_t width) const {
    uint64_t key = 0;
    // With tokenBits_ 3, tokens {2, 5} pack to (2 << 3) | 5 = 21.
    for (size_t k = 0; k < width; ++k) key = (key << tokenBits_) | static_cast<uint64_t>(tokens[k]);
    return key;
}

void CrfFeatureIndex::Finish() {
    tokenBits_ = 1;
    while ((int64_t{1} << tokenBits_) <= tokenCount_) ++tokenBits_;
    for (Table& table : tables_) {
        if (table.width == 1) {
            table.single.assign(static_cast<size_t>(tokenCount_), -1);
            for (const auto& [tokens, id] : table.added) table.single[static_cast<size_t>(tokens[0])] = id;
        } else if (table.width * static_cast<size_t>(tokenBits_) < 64) {
            table.packable = true;
            // The slot count is a power of two, at least 16 and at least twice the entries: 20
            // values give 64 slots and shift 58.
            size_t slots = 16;
            while (slots < table.added.size() * 2) slots *= 2;
            table.packed.keys.assign(slots, kEmpty);
            table.packed.ids.assign(slots, -1);
            table.packed.shift = 64 - static_cast<int>(__builtin_ctzll(slots));
            for (const auto& [tokens, id] : table.added) table.packed.Put(Pack(tokens.data(), table.width), id);
        } else {
            // Too many columns to pack: the table keeps its values as texts.
            for (const auto& [tokens, id] : table.added) {
                std::string text;
                for (size_t k = 0; k < tokens.size(); ++k) {
                    if (k > 0) text += '/';
                    text += tokenTexts_[static_cast<size_t>(tokens[k])];
                }
                // The text is rebuilt as the tokens joined by '/', matching the value Add read, so
                // FindText finds it by text.
                table.byText[text] = id;
            }
        }
        table.added.clear();
        table.added.shrink_to_fit();
    }
    // Token texts are needed only to rebuild these texts, and are freed once every table is built.
    tokenTexts_.clear();
    tokenTexts_.shrink_to_fit();
}

int CrfFeatureIndex::TokenOf(std::string_view text) const {
    if (text.empty()) return kNotToken;
    // A lone lead byte is not a whole character, so it gets kNotToken.
    if (text.size() == 1) return IsLead(text[0]) ? kNotToken : charTokens_[CharCode(text)];
    if (text.size() == 2 && IsLead(text[0])) return charTokens_[CharCode(text)];
    // Longer text counts as a token only if all of it is one pad. A pad never filed gives -1.
    if (PadLength(text) != text.size()) return kNotToken;
    const auto found = namedTokens_.find(std::string(text));
    return found == namedTokens_.end() ? -1 : found->second;
}

bool CrfFeatureIndex::ByTokens(size_t templateIndex) const {
    const Table& table = tables_[templateIndex];
    return table.width == 1 || table.packable;
}

int CrfFeatureIndex::Find(size_t templateIndex, const int* tokens) const {
    const Table& table = tables_[templateIndex];
    for (size_t k = 0; k < table.width; ++k)
        if (tokens[k] < 0) return -1;
    return table.width == 1 ? table.single[static_cast<size_t>(tokens[0])] : table.packed.Find(Pack(tokens, table.width));
}

int CrfFeatureIndex::FindText(size_t templateIndex, std::string_view value) const {
    if (templateIndex >= tables_.size()) return -1;
    const Table& table = tables_[templateIndex];
    std::vector<int> tokens;
    // A value that does not read as tokens falls back to the text map, where Add filed such
    // values.
    if (ByTokens(templateIndex) &&
        ReadTokens(value, table.width, [&](std::string_view token) { tokens.push_back(Known(token)); }))
        return Find(templateIndex, tokens.data());
    const auto found = table.byText.find(std::string(value));
    return found == table.byText.end() ? -1 : found->second;
}

}  // namespace zel
