#include <string>
#include <string_view>

#include "zel/lattice/char_class.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/reused_text.h"

namespace zel {

namespace {

void ResetColumn(CCandidate& column, CLattice* lattice, const char* character) {
    column.ClearColumn({character, 2});
    column.rest = character;
    column.lattice = lattice;
}

}  // namespace

bool CLattice::LatticeBuild(const char* text) {
    if (!text || !*text) return false;
    // Kept aside: setting the lattice up may normalise other texts.
    const std::string normalized = NormalizedSentence(text);
    // A lattice never set up is set up even for an unchanged (empty) text,
    // so that it always has its Lua state after a build.
    if (L && keyValues && normSentence == normalized) return true;
    LatticeInit(true);
    reservedUnits = 1;
    BuildInitLattice(text, normalized);
    return true;
}

bool CLattice::BuildInitLattice(const char* text) {
    if (!text) return false;
    return BuildInitLattice(text, NormalizedSentence(text));
}

bool CLattice::BuildInitLattice(const char* text, std::string_view normalized) {
    if (!text) return false;
    // Filings held back name this epoch's units as they stand.
    FileHeldBack();
    normSentence = normalized;
    AssignCut(sentence, text, kSentenceSize);
    columnCount = 0;
    chunkCounter = 0;

    const char* base = normSentence.c_str();
    // Every character of a normalised text is two bytes. Columns are kept
    // for the next sentence; a new one is given its character's identifier
    // text once. Made before the walk, so that it walks the columns in
    // place (an index into a deque costs a division).
    const int characters = static_cast<int>(normSentence.size() / 2);
    for (int c = static_cast<int>(columns.size()); c < characters; ++c)
        AssignUnitIdText(columns.emplace_back().characterId, {c, 1});
    // Every character unit holds "Char" (its character class) and
    // "Type=Char", read from its class's shared table until the unit is
    // given more, and the index files it under "Type=Char" (held back when
    // it may be). "Char" is given before the unit has an identifier text,
    // so the index does not name its holders.
    const bool holdCharacters = heldBackFilings_.Holding();
    CKVTable* typeChar =
        keyValues && characters > 0 && !holdCharacters ? &keyValues->ValueSet("Type=Char") : nullptr;
    int clauses = 0;
    bool afterPunc = false;
    CCandidate* before = nullptr;
    auto place = columns.begin();
    for (int c = 0; c < characters; ++c, ++place) {
        const char* at = base + 2 * static_cast<size_t>(c);
        CCandidate& column = *place;
        ResetColumn(column, this, at);

        const CharClass charClass = CharClassOf(at);
        const bool punc = charClass == kClassPunc;
        if (punc) {
            column.posCode = kPosPunc;
            if (before && before->posCode == kPosInside) before->posCode = kPosBeforePunc;
        } else if (c == 0 || afterPunc) {
            column.posCode = kPosClauseFirst;
            ++clauses;
        } else {
            column.posCode = kPosInside;
        }
        // A mark belongs to the clause it ends.
        column.clauseNo = clauses - 1;
        afterPunc = punc;

        // A column is given its placeholder and character units together.
        if (column.units.empty()) column.units.resize(2);
        auto unitPlace = column.units.begin();
        CUnit& placeholder = *unitPlace;
        placeholder.UnitType = kUnitPlaceholder;
        placeholder.id = {c, 0};
        placeholder.From = placeholder.To = c;
        placeholder.column = &column;

        CUnit& character = *++unitPlace;
        character.ClearUnitButIdTexts({at, 2});
        character.UnitType = kUnitChar;
        character.id = {c, 1};
        character.From = character.To = c;
        character.column = &column;
        CKVTable* classTable = classTables_[static_cast<size_t>(charClass)].get();
        character.ShareAttributes(classTable ? *classTable : CharacterClassTable(charClass));
        const std::string& id = column.characterId;
        SetReusedText(character.Unit, id);
        // The column's chunk (chunkUnitId) is none yet, as the unit's.
        SetReusedText(character.ULeftChar, id);
        SetReusedText(character.URightChar, id);
        character.ChunkID = column.chunkNo;
        character.ClauseID = column.clauseNo;
        if (typeChar) FileUnit(character, *typeChar);
        column.unitCount = 2;
        before = &column;
    }
    columnCount = characters;
    if (keyValues && holdCharacters) heldBackFilings_.HoldCharacters(characters);
    if (columnCount == 0) return true;
    NoteKeyBesideIndex("Char");

    columns[0].posCode = kPosSentenceFirst;
    columns[static_cast<size_t>(columnCount - 1)].posCode = kPosSentenceLast;
    for (int c = 0; c + 1 < columnCount; ++c) {
        CCandidate& column = columns[static_cast<size_t>(c)];
        if (column.next.empty()) column.next.emplace_back();
        column.next[0] = {c + 1, 1};
        column.nextCount = 1;
    }
    return true;
}

}  // namespace zel
