/*
 * Defers the filing of lattice units into the key-value index until a reader needs them. Hold
 * registers this object with the index on the first held filing, and HoldsBack names the keys it
 * covers. FileHeldBack detaches from the index and files everything in order: character units
 * first, then each recorded word or type filing. Restart detaches and empties the queue for a new
 * epoch.
 */
#include "zel/lattice/held_back_filings.h"

#include "zel/lattice/lattice.h"

namespace zel {

namespace {

constexpr std::string_view kWordKeys = "Word=", kCharacterKey = "Type=Char", kWordTypeKey = "Type=Word",
                           kPhraseTypeKey = "Type=Phrase";

}  // namespace

// Any kind other than kUnitWord maps to the phrase key.
std::string_view TypeIndexKey(int kind) { return kind == kUnitWord ? kWordTypeKey : kPhraseTypeKey; }

HeldBackFilings::HeldBackFilings(CLattice& lattice) : HeldBackValues("WT"), lattice_(lattice) {}

void HeldBackFilings::Restart() {
    if (lattice_.keyValues) lattice_.keyValues->HoldBack(nullptr);
    holding_ = true;
    characterColumns_ = 0;
    units_.clear();
}

void HeldBackFilings::Hold() {
    // The index asks first only while something is held back.
    if (!HoldsAny()) lattice_.keyValues->HoldBack(this);
}

void HeldBackFilings::HoldCharacters(int columns) {
    if (columns <= 0) return;
    Hold();
    // This replaces the earlier count rather than adding to it: HoldCharacters(5) then
    // HoldCharacters(3) files three columns.
    characterColumns_ = columns;
}

void HeldBackFilings::HoldWord(UnitId id) {
    Hold();
    units_.push_back({id, 0});
}

void HeldBackFilings::HoldType(UnitId id, int kind) {
    Hold();
    units_.push_back({id, kind});
}

bool HeldBackFilings::HoldsBack(std::string_view key) const {
    // Any key beginning with "Word=" matches, e.g. "Word=abc".
    return key.substr(0, kWordKeys.size()) == kWordKeys || key == kCharacterKey || key == kWordTypeKey ||
           key == kPhraseTypeKey;
}

void HeldBackFilings::FileHeldBack() {
    holding_ = false;
    CKVTable* index = lattice_.keyValues.get();
    if (!index) return;
    // Detaching first means the index's look-ups below no longer ask this object first.
    index->HoldBack(nullptr);
    // The characters came first: a build files them before any word.
    if (characterColumns_ > 0) {
        CKVTable& typeChar = index->ValueSet(kCharacterKey);
        for (int c = 0; c < characterColumns_; ++c)
            lattice_.FileUnit(lattice_.columns[static_cast<size_t>(c)].units[1], typeChar);
    }
    for (const UnitFiling& filing : units_) {
        CUnit& unit =
            lattice_.columns[static_cast<size_t>(filing.id.first)].units[static_cast<size_t>(filing.id.second)];
        if (filing.kind == 0)
            lattice_.FileUnit(unit, "Word", unit.Word);
        else
            lattice_.FileUnit(unit, index->ValueSet(TypeIndexKey(filing.kind)));
    }
    // Emptied so that a second call files nothing twice.
    characterColumns_ = 0;
    units_.clear();
}

}  // namespace zel
