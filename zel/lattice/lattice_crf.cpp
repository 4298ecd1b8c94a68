// CRF segmentation of the lattice's sentence: word units already in the
// lattice restrict the tags of their columns, and the words found are added
// as word units.
#include <string>

#include "zel/lattice/lattice.h"
#include "zel/models/crf_model.h"
#include "zel/models/crf_seg.h"

namespace zel {

namespace {

// The latest word unit of a column, its first two units not examined.
CUnit* LastWordUnit(CCandidate& column) {
    for (int i = column.unitCount - 1; i >= 2; --i) {
        CUnit& unit = column.units[static_cast<size_t>(i)];
        if (unit.UnitType == kUnitWord) return &unit;
    }
    return nullptr;
}

}  // namespace

bool CLattice::CRFSeg(const CCRFModel* model, bool userTable) {
    if (!model) return false;
    InitSeg(*model, userTable);
    BuildSegColumns(*model, crfColumns, crfLeftPads, columnCount);
    SearchSegColumns(*model, crfColumns, crfLeftPads, columnCount);
    GetSegTags(crfColumns, crfLeftPads, columnCount);
    AddSegUnit(*model);
    return true;
}

std::vector<std::string> CLattice::SourceCharacters() const {
    const std::vector<std::string_view> given = ColumnCharacters(sentence);
    const bool aligned = given.size() == static_cast<size_t>(columnCount);
    std::vector<std::string> characters;
    characters.reserve(static_cast<size_t>(columnCount));
    for (int c = 0; c < columnCount; ++c) {
        const std::string& held = columns[static_cast<size_t>(c)].text;
        const std::string character = aligned ? std::string(given[static_cast<size_t>(c)]) : held;
        characters.push_back(NormalizedSentence(character.c_str()) == held ? character : held);
    }
    return characters;
}

void CLattice::InitSeg(const CCRFModel& model, bool userTable) {
    crfLeftPads = InitSegColumns(model, SourceCharacters(), crfColumns);
    crfColumnCount = static_cast<int>(crfColumns.size());
    auto allow = [&](int c, const char* tag) { crfColumns[static_cast<size_t>(crfLeftPads + c)].AddTag(tag); };

    for (int c = columnCount - 1; c >= 0;) {
        const CUnit* word = LastWordUnit(columns[static_cast<size_t>(c)]);
        if (!word || word->From < 0 || word->From > c) {
            --c;
            continue;
        }
        const int f = word->From;
        if (model.IsTwoLetter()) {
            allow(f, "B");
            if (f != c)
                for (int k = f; k <= c; ++k) allow(k, "E");
        } else if (f == c) {
            allow(f, "S");
        } else {
            allow(f, "B");
            allow(c, "E");
            for (int k = userTable ? f + 1 : f; k <= (userTable ? c - 1 : c); ++k) allow(k, "M");
        }
        c = f - 1;
        // Before a word of the user's table a word ends.
        if (userTable && c >= 0) {
            allow(c, "E");
            allow(c, "S");
            --c;
        }
    }
}

void CLattice::AddSegUnit(const CCRFModel& model) {
    std::string id;
    auto add = [&](int from, int to) -> CUnit* {
        if (!AddNewUnit(to, GetStr(from, to).c_str(), kUnitWord, id, -1, true, "") || id.empty()) return nullptr;
        return GetLatticeUnit(id.c_str());
    };
    auto tagOf = [&](int c) -> const std::string& { return crfColumns[static_cast<size_t>(crfLeftPads + c)].tag(); };

    if (!model.IsTwoLetter()) {
        // Every column lies in one word: a word still open when a B, an S or
        // the end of the sentence comes is closed there, and an E or M
        // without a B starts its own word.
        int start = -1;
        for (int c = 0; c < columnCount; ++c) {
            const char letter = tagOf(c).empty() ? 'S' : tagOf(c)[0];
            if ((letter == 'B' || letter == 'S') && start >= 0) add(start, c - 1);
            if (letter == 'B' || letter == 'S' || start < 0) start = c;
            if (letter == 'E' || letter == 'S') {
                add(start, c);
                start = -1;
            }
        }
        if (start >= 0) add(start, columnCount - 1);
        return;
    }
    // Two-letter models: B starts a word, anything else continues it; the
    // word takes the tag suffix of its last column as its part of speech.
    auto close = [&](int from, int to) {
        if (from < 0 || to < from) return;
        CUnit* unit = add(from, to);
        const std::string& tag = tagOf(to);
        const std::string suffix = tag.size() > 1 ? tag.substr(1) : "";
        if (!unit || suffix.empty()) return;
        unit->Insert2UnitKV("POS", suffix.c_str());
        unit->SetPOS(suffix.c_str());
    };
    int start = -1;
    for (int c = 0; c < columnCount; ++c) {
        if (!tagOf(c).empty() && tagOf(c)[0] == 'B') {
            close(start, c - 1);
            start = c;
        } else if (start < 0) {
            start = c;
        }
    }
    close(start, columnCount - 1);
}

}  // namespace zel
