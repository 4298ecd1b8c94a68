#include "zel/lattice/held_back_filings.h"

#include "zel/lattice/lattice.h"

namespace zel {

void HeldBackFilings::Restart() {
    if (lattice_.keyValues) lattice_.keyValues->HoldBack(nullptr);
    holding_ = true;
    characterColumns_ = 0;
    words_.clear();
}

void HeldBackFilings::Hold() {
    // The index asks first only while something is held back.
    if (characterColumns_ == 0 && words_.empty()) lattice_.keyValues->HoldBack(this);
}

void HeldBackFilings::HoldCharacters(int columns) {
    if (columns <= 0) return;
    Hold();
    characterColumns_ = columns;
}

void HeldBackFilings::HoldWord(UnitId id) {
    Hold();
    words_.push_back(id);
}

bool HeldBackFilings::HoldsBack(std::string_view key) const {
    constexpr std::string_view word = "Word=", character = "Type=Char";
    return key.substr(0, word.size()) == word || key == character;
}

void HeldBackFilings::FileHeldBack() {
    holding_ = false;
    CKVTable* index = lattice_.keyValues.get();
    if (!index) return;
    index->HoldBack(nullptr);
    // The characters came first: a build files them before any word.
    if (characterColumns_ > 0) {
        CKVTable& typeChar = index->ValueSet("Type=Char");
        for (int c = 0; c < characterColumns_; ++c)
            lattice_.FileUnit(lattice_.columns[static_cast<size_t>(c)].units[1], typeChar);
    }
    for (const UnitId& id : words_) {
        CUnit& unit = lattice_.columns[static_cast<size_t>(id.first)].units[static_cast<size_t>(id.second)];
        lattice_.FileUnit(unit, "Word", unit.Word);
    }
    characterColumns_ = 0;
    words_.clear();
}

}  // namespace zel
