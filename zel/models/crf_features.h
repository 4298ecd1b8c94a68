// The feature tables of a segmentation model, keyed by column tokens rather
// than by text. A feature value is the texts of a template's columns joined
// by "/"; every text the segmenter gives a column is one token: a character
// (one byte below 0x80, or a byte of 0x80 or above and the byte after it) or
// a pad ("_B-1", "_B+2"). At load each value is read back into the ids of its
// tokens, so that a look-up takes each column's token id from an array
// indexed by its character and finds the feature by those ids: no text is
// joined or hashed per feature. A value that does not read as tokens is kept
// by its text, and a column text that is not one token (a lone lead byte at
// the end of a sentence) is looked up by its joined text, so that every
// value is found as a table of texts would find it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zel {

class CrfFeatureIndex {
public:
    // Forgets every feature; templates with these column counts follow.
    void Reset(const std::vector<size_t>& widths);
    // Files a feature value of a template under an id; a value filed again
    // takes the later id.
    void Add(size_t templateIndex, std::string_view value, int id);
    // Makes the tables that look-ups read; after the last Add.
    void Finish();

    // The token id of a column text: -1 when no feature holds it,
    // kNotToken when the text is not one token.
    int TokenOf(std::string_view text) const;
    static constexpr int kNotToken = -2;
    // Whether the template's features are found by token ids (Find);
    // otherwise by text alone (FindText).
    bool ByTokens(size_t templateIndex) const;
    // The feature id of a template that ByTokens finds, for the token ids of
    // its columns (as TokenOf gives them, none kNotToken); -1 when there is
    // none.
    int Find(size_t templateIndex, const int* tokens) const;
    // The feature id of a template for a value text; -1 when there is none.
    int FindText(size_t templateIndex, std::string_view value) const;
    size_t templates() const { return tables_.size(); }

private:
    // Open addressing over packed token ids: the keys of a table of two
    // columns or more, when their ids fit 64 bits.
    struct PackedTable {
        std::vector<uint64_t> keys;  // kEmpty where no key is
        std::vector<int32_t> ids;
        int shift = 64;
        int Find(uint64_t key) const;
        void Put(uint64_t key, int id);
    };
    struct Table {
        size_t width = 0;
        std::vector<std::pair<std::vector<int>, int>> added;  // until Finish
        std::vector<int32_t> single;                           // width 1: by token id
        PackedTable packed;                                    // width 2 and more, when packable
        bool packable = false;
        std::unordered_map<std::string, int> byText;  // values that are no tokens, or all when not packable
    };
    // The token id of one token's text, made when it is new.
    int Intern(std::string_view token);
    // The token id of one token's text as read from a value: -1 when unknown.
    int Known(std::string_view token) const;
    uint64_t Pack(const int* tokens, size_t width) const;

    std::vector<Table> tables_;
    std::vector<int32_t> charTokens_;                    // by character code, -1: none
    std::unordered_map<std::string, int> namedTokens_;   // pads
    std::vector<std::string> tokenTexts_;                // by id, until Finish
    int tokenCount_ = 0;
    int tokenBits_ = 1;
};

}  // namespace zel
