#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zel/lattice/attribute_text.h"
#include "zel/lattice/char_class.h"
#include "zel/lattice/collocation_tables.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/reused_text.h"
#include "zel/models/seg_globals.h"

namespace zel {

namespace {

// Gives a word or phrase its "Type" as Insert2UnitKV would: the name is not
// built in and the value is one plain word, so it goes straight into the
// unit's table and, under "Type=<value>", into the index. Every word of a
// sentence is given one. A unit given shared reads that table, which holds
// its type already.
void GiveType(CUnit& unit, int kind, CKVTable* shared) {
    CLattice* lattice = unit.column ? unit.column->lattice : nullptr;
    if (!lattice) {
        unit.Insert2UnitKV("Type", WordTypeName(kind));
        return;
    }
    if (shared)
        unit.ShareAttributes(*shared);
    else
        unit.OwnAttributes()->ValueSet("Type").insert(WordTypeName(kind));
    if (unit.Unit.empty() || !lattice->keyValues) {
        lattice->NoteKeyBesideIndex("Type");
        return;
    }
    lattice->FileUnitType(unit, kind);
}

}  // namespace

void CLattice::InheritGroups(CUnit& unit) {
    CUnit* chunk = GetLatticeUnit(unit.UChunk.c_str());
    if (!chunk || chunk == &unit) return;
    int n = 0;
    chunk->GetKVs("GroupID", workList, n);
    // Adding the values reads nothing from the work list.
    for (int i = 0; i < n; ++i) unit.Insert2UnitKV("GroupID", workList[static_cast<size_t>(i)].c_str());
}

SharedWordTables::Tag* CLattice::SharedTagFor(const CUnit& unit, int kind, const char* attributes,
                                              const CKVTable* start) {
    if ((kind != kUnitWord && kind != kUnitPhrase) || !keyValues || unit.Unit.empty() || !unit.column ||
        unit.column->lattice != this)
        return nullptr;
    // Tables are made from the empty table and the class tables only, which
    // no unit writes.
    if (start && std::find_if(classTables_.begin(), classTables_.end(),
                              [&](const auto& table) { return table.get() == start; }) == classTables_.end())
        return nullptr;
    return sharedWordTables_.FindPlain(attributes);
}

void CLattice::FilePos(CUnit& unit, const SharedWordTables::Tag& tag) {
    FileUnit(unit, IndexSet(tag.indexKeyId, tag.indexKey, tag.indexHash));
}

void CLattice::ReuseUnit(CUnit& unit, CCandidate& col, int kind, int node, const char* attributes) {
    unit.nodeNo = node;
    // A character reused as a word of one plain tag reads a table shared
    // with every such word of its class and tag.
    const CKVTable* start = nullptr;
    SharedWordTables::Tag* shared =
        unit.HoldsNoOwnAttributes(start) ? SharedTagFor(unit, kind, attributes, start) : nullptr;
    if (shared)
        FilePos(unit, *shared);
    else
        unit.Insert2UnitKV(attributes);
    switch (kind) {
        case kUnitWord:
        case kUnitPhrase:
            // Most words are given the chunk they already name.
            if (unit.UChunk != col.chunkUnitId) AssignCut(unit.UChunk, col.chunkUnitId.c_str(), kUnitIdSize);
            unit.ChunkID = col.chunkNo;
            unit.ClauseID = col.clauseNo;
            GiveType(unit, kind, shared ? &shared->TableFrom(start, kind) : nullptr);
            if (kind == kUnitWord) InheritGroups(unit);
            break;
        case kUnitChunk:
            col.chunkNo = chunkCounter++;
            col.chunkUnitId = unit.Unit;
            unit.UChunk = unit.Unit;
            unit.ChunkID = col.chunkNo;
            unit.ClauseID = col.clauseNo;
            unit.Insert2UnitKV("Type", "Chunk");
            break;
        default:
            break;
    }
}

bool CLattice::AddNewUnit(int c, const char* word, int kind, std::string& outId, int node, bool reuse,
                          const char* attributes) {
    if (c < 0 || c >= columnCount) {
        // Callers read an empty identifier as "no unit".
        outId.clear();
        return false;
    }
    if (!word) word = "";
    if (!attributes) attributes = "";
    CCandidate& col = columns[static_cast<size_t>(c)];
    if (reuse) {
        // Measured once: most units of the column differ from it in length.
        const std::string_view wordText(word);
        for (int i = col.unitCount - 1; i >= reservedUnits; --i) {
            CUnit& unit = col.units[static_cast<size_t>(i)];
            if (unit.Word != wordText) continue;
            SetReusedText(outId, unit.Unit);
            if (unit.UnitType == kind && !*attributes) return true;
            ReuseUnit(unit, col, kind, node, attributes);
            return true;
        }
    }
    // Told by its first byte first: most attributes are "" or "POS=...".
    if (attributes[0] == 'N' && std::strcmp(attributes, "NONE") == 0) return true;

    const int stored = kind == kUnitReChunk ? kUnitWord : kind;
    const int n = col.unitCount;
    if (col.units.size() > static_cast<size_t>(n)) {
        // A spare mostly held this very identifier text (the same place of
        // the same column): it is rewritten in place, not emptied first.
        CUnit& spare = col.units[static_cast<size_t>(n)];
        spare.ClearUnitButIdTexts();
        spare.ULeftChar.clear();
        spare.URightChar.clear();
    } else {
        col.units.emplace_back();
    }
    CUnit& unit = col.units[static_cast<size_t>(n)];
    unit.UnitType = stored;
    unit.id = {c, n};
    unit.column = &col;
    AssignUnitIdText(unit.Unit, unit.id);
    SetReusedText(outId, unit.Unit);
    // A word of one plain tag reads a table shared with every such word of
    // its tag, given with its type (nothing reads the table before).
    const CKVTable* start = nullptr;
    SharedWordTables::Tag* shared = *word && lexiconTable.empty() && unit.HoldsNoOwnAttributes(start) && !start
                                        ? SharedTagFor(unit, stored, attributes, nullptr)
                                        : nullptr;
    if (shared)
        FilePos(unit, *shared);
    else
        unit.Insert2UnitKV(attributes);
    if (!*word) {
        unit.Insert2UnitKV("Type", "NONE");
        ++col.unitCount;
        return true;
    }

    // As Insert2UnitKV("Word", word), without looking the built-in name up.
    AssignCut(unit.Word, word, kUnitTextSize);
    if (keyValues) {
        // Held back unless the word was cut to its field (the filing names
        // the unit by its word).
        if (heldBackFilings_.Holding() && word[unit.Word.size()] == '\0')
            heldBackFilings_.HoldWord(unit.id);
        else
            FileUnit(unit, "Word", word);
    }
    // The word is in place: a head word not given with it is the word.
    if (unit.HeadWord.empty()) unit.HeadWord = unit.Word;
    // A word takes the columns its characters take in the normalised
    // sentence, ASCII ones included (a host may hand "AB" for the columns of
    // its full-width form). A word longer than the text up to its end column
    // starts at column 0: no span reaches before the sentence; a word of
    // blanks alone still holds its own column.
    unit.From = std::max(0, c - std::max(1, NormalizedColumns(word)) + 1);
    unit.To = c;
    unit.nodeNo = node;
    AddLexiconAttributes(unit);

    CCandidate& colF = columns[static_cast<size_t>(unit.From)];
    if (stored == kUnitChunk) {
        for (int k = unit.From; k <= c; ++k) {
            columns[static_cast<size_t>(k)].chunkNo = chunkCounter;
            columns[static_cast<size_t>(k)].chunkUnitId = outId;
        }
        unit.ChunkID = chunkCounter++;
        unit.ClauseID = col.clauseNo;
        unit.UChunk = outId;
        unit.Insert2UnitKV("Type", "Chunk");
    } else {
        unit.UChunk = colF.chunkUnitId == col.chunkUnitId ? col.chunkUnitId : "(-1,-1)";
        unit.ChunkID = col.chunkNo;
        unit.ClauseID = col.clauseNo;
        GiveType(unit, stored, shared ? &shared->TableFrom(nullptr, stored) : nullptr);
        if (stored == kUnitWord) InheritGroups(unit);
    }
    if (reservedUnits > 0) {
        SetReusedText(unit.ULeftChar, colF.characterId);
        SetReusedText(unit.URightChar, col.characterId);
    }
    const int p = unit.From - 1;
    if (c > 0 && p >= 0 && p < columnCount) {
        CCandidate& before = columns[static_cast<size_t>(p)];
        if (before.next.size() == static_cast<size_t>(before.nextCount)) before.next.emplace_back();
        before.next[static_cast<size_t>(before.nextCount++)] = unit.id;
    }
    ++col.unitCount;
    return true;
}

void CLattice::AddLexiconAttributes(CUnit& unit) {
    // Every new word asks; most lattices name no lexicon table.
    if (lexiconTable.empty()) return;
    CollocationTables* tables = GetCollocationTables();
    std::string text;
    if (!tables || !tables->IsUnitEqual(unit, lexiconTable.c_str(), text)) return;
    std::vector<std::string> items;
    int n = 0;
    SplitAVEx(text.c_str(), items, n);
    for (int k = 0; k < n && k < static_cast<int>(items.size()); ++k) unit.Insert2UnitKV(items[static_cast<size_t>(k)].c_str());
}

bool CLattice::IsSegment(int from, int to, CUnit*& covering) {
    if (from < 0) from = to + from + 1;
    CUnit* a = GetUnit(from);
    CUnit* b = GetUnit(to);
    if (a && b && a != b && (a->From != from || b->To != to)) return false;
    if (a && a == b && (a->From < from || a->To > to)) covering = a;
    return true;
}

bool CLattice::Reduce(int from, int to, std::string& outId) {
    const int n = std::min(pathLength, static_cast<int>(matchPath.size()));
    if (from < 0 || to < 0 || from >= n || to >= n) {
        from = 0;
        to = n - 1;
    }
    chosenCount = 0;
    for (int p = from; p <= to; ++p) {
        const CMatchNodeEx& node = matchPath[static_cast<size_t>(n - 1 - p)];
        if (chosenUnits.size() == static_cast<size_t>(chosenCount)) chosenUnits.emplace_back();
        chosenUnits[static_cast<size_t>(chosenCount++)] = {node.column, node.index};
    }
    if (chosenCount == 0) return false;
    UnitId first = chosenUnits[0];
    const int end = chosenUnits[static_cast<size_t>(chosenCount - 1)].first;
    // A path handed in by the host may name any column, and a span (c,-n)
    // reaching before the sentence.
    if (first.first < 0 || first.first >= columnCount || end < 0 || end >= columnCount) return false;
    if (first.second < -(first.first + 1)) return false;
    int start = first.first + first.second + 1;
    if (first.second >= 0) {
        CUnit* unit = GetUnit(first);
        if (!unit) return false;
        start = unit->From;
    }
    return AddNewUnit(end, GetStr(start, end).c_str(), kUnitWord, outId, -1, true, "");
}

bool CLattice::LookupDictForSeg() {
    // The dictionary holds words as they are written, so they are looked up
    // in the sentence as it was handed in, not in the columns' full-width,
    // upper-cased form (T恤, not Ｔ恤).
    const std::vector<std::string> written = SourceCharacters();
    std::string sentenceWritten;
    std::vector<size_t> starts;  // of each column's character in sentenceWritten, and its end
    for (const std::string& character : written) {
        starts.push_back(sentenceWritten.size());
        sentenceWritten += character;
    }
    starts.push_back(sentenceWritten.size());
    auto asciiAlnum = [&](int c) {
        const std::string& character = written[static_cast<size_t>(c)];
        return character.size() == 1 && std::isalnum(static_cast<unsigned char>(character[0]));
    };

    std::string word, outId;
    for (int c = 0; c < columnCount;) {
        // No word starts inside a run of ASCII letters or digits.
        const bool insideRun = c > 0 && asciiAlnum(c - 1) && asciiAlnum(c);
        const std::string_view rest = std::string_view(sentenceWritten).substr(starts[static_cast<size_t>(c)]);
        int last = -1;  // the word's last column
        if (!insideRun && DictMaxSeg(g_pPOSModel.get(), rest, word)) {
            const auto end = std::find(starts.begin() + c + 1, starts.end(), starts[static_cast<size_t>(c)] + word.size());
            if (end != starts.end()) last = static_cast<int>(end - starts.begin()) - 1;
        }
        if (last < c) {
            ++c;
            continue;
        }
        AddNewUnit(last, GetStr(c, last).c_str(), kUnitWord, outId, -1, true, "");
        c = last + 1;
    }
    return true;
}

void GetFromTo(const char* text, int& from, int& to) {
    from = to = std::atoi(text);
    if (const char* comma = std::strchr(text, ',')) to = std::atoi(comma + 1);
}

}  // namespace zel
