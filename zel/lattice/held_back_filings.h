// The unit index filings a lattice holds back until a reader needs them:
// every character unit under "Type=Char", every word under "Word=<word>"
// and every word or phrase under "Type=Word" or "Type=Phrase". Most rule
// bases ask none of these keys, and each filing cost a set look-up (a new
// word's also a key of its own). They are made, in the order they came,
// before the first reader of a key they may add to, before a unit they name
// changes its word or identifier text and before any enumeration of the
// index's values; from then on the epoch files at once, so that no set a
// reader has met can be short of a filing.
#pragma once

#include <string_view>
#include <vector>

#include "zel/lattice/kv_table.h"
#include "zel/lattice/unit.h"

namespace zel {

class CLattice;

class HeldBackFilings final : public HeldBackValues {
public:
    explicit HeldBackFilings(CLattice& lattice);
    HeldBackFilings(const HeldBackFilings&) = delete;
    HeldBackFilings& operator=(const HeldBackFilings&) = delete;

    // A new epoch of the unit index: nothing held back, filings held back
    // again.
    void Restart();
    // Whether filings are held back now; otherwise they are made at once.
    bool Holding() const { return holding_; }
    bool HoldsAny() const { return characterColumns_ > 0 || !units_.empty(); }
    // The character units of columns 0..columns-1 under "Type=Char".
    void HoldCharacters(int columns);
    // The word unit under "Word=" and each piece of its word.
    void HoldWord(UnitId id);
    // The unit under the index key of its type name, kind being kUnitWord
    // ("Type=Word") or kUnitPhrase ("Type=Phrase").
    void HoldType(UnitId id, int kind);

    bool HoldsBack(std::string_view key) const override;
    // Makes every filing held back and files at once for the rest of the
    // epoch.
    void FileHeldBack() override;

private:
    void Hold();

    // A unit's filing: under its word, or under the index key of a type.
    struct UnitFiling {
        UnitId id;
        int kind;  // 0: "Word=<word>"; else kUnitWord or kUnitPhrase
    };

    CLattice& lattice_;
    bool holding_ = false;
    int characterColumns_ = 0;
    std::vector<UnitFiling> units_;  // in the order they came
};

// The index key a word or phrase is filed under for its type name.
std::string_view TypeIndexKey(int kind);

}  // namespace zel
