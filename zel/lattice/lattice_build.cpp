#include <string>
#include <string_view>

#include "zel/lattice/char_class.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/reused_text.h"

namespace zel {

namespace {

// A character's two bytes, put in place without the library's general
// assignment, which costs more than the copy.
void SetCharacter(std::string& to, const char* character) {
    to.clear();
    to += character[0];
    to += character[1];
}

void ResetColumn(CCandidate& column, CLattice* lattice, const char* character) {
    column.ClearColumn();
    column.rest = character;
    column.lattice = lattice;
    SetCharacter(column.text, character);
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
    normSentence = normalized;
    AssignCut(sentence, text, kSentenceSize);
    columnCount = 0;
    chunkCounter = 0;

    const char* base = normSentence.c_str();
    int clauses = 0;
    bool afterPunc = false;
    // Every character unit holds "Char" (its character class) and
    // "Type=Char", read from its class's shared table until the unit is
    // given more, and the index files it under "Type=Char". "Char" is given
    // before the unit has an identifier text, so the index does not name
    // its holders.
    CKVTable* characters = nullptr;
    // Every character of a normalised text is two bytes.
    for (size_t at = 0; at + 2 <= normSentence.size(); at += 2) {
        const int c = columnCount;
        if (columns.size() == static_cast<size_t>(c)) AssignUnitIdText(columns.emplace_back().characterId, {c, 1});
        CCandidate& column = columns[static_cast<size_t>(c)];
        ResetColumn(column, this, base + at);

        const CharClass charClass = CharClassOf(base + at);
        const bool punc = charClass == kClassPunc;
        if (punc) {
            column.posCode = kPosPunc;
            if (c > 0 && columns[static_cast<size_t>(c - 1)].posCode == kPosInside)
                columns[static_cast<size_t>(c - 1)].posCode = kPosBeforePunc;
        } else if (c == 0 || afterPunc) {
            column.posCode = kPosClauseFirst;
            ++clauses;
        } else {
            column.posCode = kPosInside;
        }
        // A mark belongs to the clause it ends.
        column.clauseNo = clauses - 1;
        afterPunc = punc;

        if (column.units.empty()) column.units.emplace_back();
        CUnit& placeholder = column.units[0];
        placeholder.UnitType = kUnitPlaceholder;
        placeholder.id = {c, 0};
        placeholder.From = placeholder.To = c;
        placeholder.column = &column;

        if (column.units.size() == 1) column.units.emplace_back();
        CUnit& character = column.units[1];
        character.ClearUnitButIdTexts();
        SetCharacter(character.Word, base + at);
        SetCharacter(character.HeadWord, base + at);
        character.UnitType = kUnitChar;
        character.id = {c, 1};
        character.From = character.To = c;
        character.column = &column;
        character.ShareAttributes(CharacterClassTable(charClass));
        const std::string& id = column.characterId;
        SetReusedText(character.Unit, id);
        // The column's chunk (chunkUnitId) is none yet, as the unit's.
        SetReusedText(character.ULeftChar, id);
        SetReusedText(character.URightChar, id);
        character.ChunkID = column.chunkNo;
        character.ClauseID = column.clauseNo;
        if (keyValues) {
            if (!characters) characters = &keyValues->ValueSet("Type=Char");
            FileUnit(character, *characters);
        }
        column.unitCount = 2;
        ++columnCount;
    }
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
