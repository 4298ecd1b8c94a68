#include "zel/lattice/unit.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "zel/lattice/attribute_names.h"
#include "zel/lattice/attribute_text.h"
#include "zel/lattice/candidate.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/reused_text.h"

namespace zel {

void AssignCut(std::string& to, const char* text, size_t field) {
    size_t length = std::strlen(text);
    to.assign(text, length < field ? length : field - 1);
}

namespace {

// Whether the unit index, when it files the unit at all, files key=value for
// every value the unit's own table takes from the text: both split it alike
// unless it holds a quote, which only the table honours, or its key and value
// are long enough for the index key to be cut.
bool IndexFilesAsOwn(bool indexed, std::string_view key, std::string_view value) {
    return indexed && key.size() + 1 + value.size() < kKVKeySize - 1 && value.find('"') == std::string_view::npos;
}

// Writes the decimal digits of n ending just before end; the first digit.
char* DecimalBefore(char* end, int n) {
    unsigned magnitude = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (n < 0) *--end = '-';
    return end;
}

// Writes "(%d,%d)" ending just before end; its first byte.
char* IdTextBefore(char* end, UnitId id) {
    *--end = ')';
    end = DecimalBefore(end, id.second);
    *--end = ',';
    end = DecimalBefore(end, id.first);
    *--end = '(';
    return end;
}

}  // namespace

std::string UnitIdText(UnitId id) {
    // Built from the right: made for every unit, where formatting showed.
    char text[32];
    const char* first = IdTextBefore(text + sizeof text, id);
    return std::string(first, static_cast<size_t>(text + sizeof text - first));
}

void AssignUnitIdText(std::string& to, UnitId id) {
    char text[32];
    SetReusedText(to, UnitIdText(id, text));
}

std::string_view UnitIdText(UnitId id, char (&room)[32]) {
    const char* first = IdTextBefore(room + sizeof room, id);
    return std::string_view(first, static_cast<size_t>(room + sizeof room - first));
}

void CUnit::ClearUnit() {
    ClearUnitButIdTexts();
    for (std::string* text : {&Unit, &ULeftChar, &URightChar}) text->clear();
}

void CUnit::ClearUnitButIdTexts(std::string_view word) {
    column = nullptr;
    ruleCount = 0;
    links.head = {-1, -1};
    links.dependentCount = links.treeChildCount = links.treeParentCount = 0;
    From = To = ChunkID = ClauseID = -1;
    for (std::string* text : {&POS, &UChunk, &USegFrom}) text->clear();
    // A character unit mostly held a character before: its two bytes are
    // rewritten in place.
    for (std::string* text : {&Word, &HeadWord}) {
        if (word.empty())
            text->clear();
        else
            SetReusedText(*text, word);
    }
    attributes = ownAttributes_;
    if (attributes) attributes->Clear();
    if (features) features->Clear();
}

CKVTable* CUnit::OwnAttributes() {
    if (attributes && attributes == ownAttributes_) return attributes;
    if (!ownAttributes_) {
        CLattice* lattice = column ? column->lattice : nullptr;
        if (!lattice) return nullptr;
        ownAttributes_ = lattice->NewUnitTable();
    }
    // Until now the unit read only the shared table, if any.
    ownAttributes_->Clear();
    if (attributes) ownAttributes_->AppendValuesOf(*attributes);
    attributes = ownAttributes_;
    return attributes;
}

void CUnit::ShareAttributes(CKVTable& classTable) { attributes = &classTable; }

bool CUnit::HoldsNoOwnAttributes(const CKVTable*& start) const {
    start = nullptr;
    if (!attributes) return true;
    if (attributes != ownAttributes_) {
        start = attributes;
        return true;
    }
    return attributes->ValueKeyCount() == 0 && attributes->size() == 0 && attributes->RelationCount() == 0;
}

bool CUnit::SetWord(const char* word) {
    AssignCut(Word, word, kUnitTextSize);
    if (HeadWord.empty()) HeadWord = Word;
    return true;
}

bool CUnit::SetHeadWord(const char* word, int) {
    AssignCut(HeadWord, word, kUnitTextSize);
    return true;
}

bool CUnit::SetPOS(const char* pos) {
    if (!pos || !*pos) return false;
    AssignCut(POS, pos, kUnitTextSize);
    return true;
}

std::string CUnit::SpanText() const {
    std::string span;
    if (!column || !column->lattice || id.second >= 0) return span;
    const CLattice& lattice = *column->lattice;
    int c = id.first;
    for (int k = c + id.second + 1; k <= c; ++k)
        if (k >= 0 && k < lattice.columnCount) span += lattice.columns[static_cast<size_t>(k)].text;
    return span;
}

const std::string& CUnit::GetWord() {
    if (UnitType == kUnitPlaceholder && id.second <= 0) Word = SpanText();
    return Word;
}

const std::string& CUnit::GetHeadWord() {
    if (UnitType == kUnitPlaceholder && id.second <= 0) HeadWord = SpanText();
    return HeadWord;
}

void CUnit::Insert2UnitKV(const char* key, const char* value) {
    if (!key || !value) return;
    // Measured once for the unit's own table and the index.
    const std::string_view keyText(key), valueText(value);
    Switch_Type code = SW_Node;
    const bool builtIn = LookupKeyList(key, code);
    // A filing held back names the unit by its word and identifier text.
    if ((code == SW_Word || code == SW_Unit) && builtIn && column && column->lattice) column->lattice->FileHeldBack();
    switch (builtIn ? code : SW_Node) {
        case SW_Word:
            AssignCut(Word, value, kUnitTextSize);
            break;
        case SW_HeadWord:
            AssignCut(HeadWord, value, kUnitTextSize);
            break;
        case SW_ChunkID:
            ChunkID = std::atoi(value);
            break;
        case SW_ClauseID:
            ClauseID = std::atoi(value);
            break;
        case SW_From:
            From = std::atoi(value);
            break;
        case SW_To:
            To = std::atoi(value);
            break;
        case SW_Unit:
            AssignCut(Unit, value, kUnitIdSize);
            if (column && column->lattice) {
                column->lattice->NoteKeyBesideIndex("*");
                column->lattice->NoteUnitTextChosen();
            }
            break;
        case SW_UChunk:
            AssignCut(UChunk, value, kUnitIdSize);
            break;
        case SW_ULeftChar:
            AssignCut(ULeftChar, value, kUnitIdSize);
            break;
        case SW_URightChar:
            AssignCut(URightChar, value, kUnitIdSize);
            break;
        case SW_USegFrom:
            AssignCut(USegFrom, value, kUnitIdSize);
            break;
        default: {
            CLattice* lattice = column ? column->lattice : nullptr;
            if (CKVTable* own = lattice ? OwnAttributes() : attributes) own->Insert2KV(keyText, valueText);
            if (lattice && !IndexFilesAsOwn(!Unit.empty() && lattice->keyValues, keyText, valueText))
                lattice->NoteKeyBesideIndex(keyText);
        }
    }
    CLattice* lattice = column ? column->lattice : nullptr;
    if (!Unit.empty() && lattice && lattice->keyValues) lattice->FileUnit(*this, keyText, valueText);
}

void CUnit::Insert2UnitKV(const char* text) {
    if (!text || !*text) return;
    // One plain item goes in as its key and value, without the copies of a
    // split: every tagged unit is given one.
    const size_t length = std::strlen(text);
    if (IsPlainItem(text, length)) {
        const char* equals = static_cast<const char*>(std::memchr(text, '=', length));
        if (!equals) {
            Insert2UnitKV("Tag", text);
            return;
        }
        char key[64];
        const size_t keyLength = static_cast<size_t>(equals - text);
        if (keyLength < sizeof key) {
            std::memcpy(key, text, keyLength);
            key[keyLength] = '\0';
            Insert2UnitKV(key, equals + 1);
            return;
        }
    }
    CLattice* lattice = column ? column->lattice : nullptr;
    std::vector<std::string> ownItems;
    std::vector<std::string>& items = lattice ? lattice->workList : ownItems;
    int n = 0;
    SplitAVEx(text, items, n);
    std::string key, value;
    for (int i = 0; i < n; ++i) {
        const std::string& item = items[static_cast<size_t>(i)];
        if (item.size() >= kUnitTextSize) continue;
        SplitItem(item, key, value);
        Insert2UnitKV(key.c_str(), value.c_str());
    }
}

}  // namespace zel
