// Segmentation and tagging for a host program: UTF-8 at the interface, GBK
// inside.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/text/encoding.h"
#include "common/text/gbk_char.h"
#include "include/zellib.h"
#include "zel/lattice/lattice.h"
#include "zel/models/crf_seg.h"
#include "zel/models/pos_tagger.h"
#include "zel/models/seg_globals.h"
#include "zel/service/live_handles.h"
#include "zel/service/live_lattices.h"
#include "zel/service/table_seg.h"

namespace {

// The segmentation and tagging handles the host holds: ending one twice, or
// using one after its end, finds nothing instead of freed memory.
zel::LiveHandles<zel::CRFPOS>& SegHandles() {
    static auto* handles = new zel::LiveHandles<zel::CRFPOS>;  // used by hosts until the process ends
    return *handles;
}

// Longest GBK text a segmentation takes, terminator included.
constexpr size_t kMaxSegTextBytes = 65536;

std::string ToGbk(const char* utf8, size_t capacity) {
    // The converter writes whole characters only while they fit the room it is
    // given; one byte is kept back for the terminator.
    // A GBK text is never longer than its UTF-8 form.
    size_t room = std::min(std::strlen(utf8), capacity - 1);
    std::vector<char> gbk(room + 1, '\0');
    int n = utf8_to_gbk(utf8, gbk.data(), static_cast<int>(room));
    if (n < 0) return std::string();
    size_t length = static_cast<size_t>(n) < room ? n : strnlen(gbk.data(), room);
    return std::string(gbk.data(), length);
}

// Copies the answer as UTF-8 into out (at most ZEL_SEG_ANSWER_BYTES bytes with
// the terminator) and returns its length.
int WriteAnswer(const std::string& gbk, char* out) {
    int n = gbk_to_utf8(gbk.c_str(), out, ZEL_SEG_ANSWER_BYTES);
    if (n < 0 || n >= ZEL_SEG_ANSWER_BYTES) {
        out[0] = '\0';
        return 0;
    }
    return n;
}

// Room of a lattice's word list in GBK, terminator included.
constexpr size_t kGridAnswerBytes = 51200;

constexpr char kWordUnits[] = "Type=Word";

// The word of a unit as the sentence handed to the build writes it, which
// is how the dictionary holds words; the unit's own word where its columns
// are not the sentence's.
std::string SourceWord(const zel::CUnit& unit, const std::vector<std::string>& characters) {
    if (unit.From < 0 || unit.To < unit.From || static_cast<size_t>(unit.To) >= characters.size()) return unit.Word;
    std::string word;
    for (int c = unit.From; c <= unit.To; ++c) word += characters[static_cast<size_t>(c)];
    return word;
}

// Gives the word units the answer writes the part of speech they lack, as
// attribute "POS" and as their part of speech: a word table's "POS"
// attribute, else, with a part-of-speech dictionary loaded, the tag the
// tagger picks for the word among the answer's words. A word keeps the part
// of speech it has (a two-letter model's tag).
void TagGridWords(zel::CLattice& lattice) {
    lattice.GetLatticeInfo(kWordUnits, 0, lattice.columnCount - 1);  // chooses the units written
    const std::vector<std::string> characters = lattice.SourceCharacters();
    std::vector<zel::CUnit*> units;
    std::vector<std::string> words;
    for (int k = lattice.chosenCount - 1; k >= 0; --k) {
        zel::CUnit* unit = lattice.GetUnit(lattice.chosenUnits[static_cast<size_t>(k)]);
        if (!unit) continue;
        units.push_back(unit);
        words.push_back(SourceWord(*unit, characters));
    }
    std::vector<std::string> tags;
    if (zel::g_pPOSModel) {
        zel::CRFPOS tagger;
        tags = zel::TagWords(tagger, zel::g_pPOSModel.get(), words);
    }
    std::vector<std::string> given;
    for (size_t i = 0; i < units.size(); ++i) {
        zel::CUnit& unit = *units[i];
        if (!unit.POS.empty()) continue;
        int count = 0;
        unit.GetKVs("POS", given, count);
        if (count > 0 && !given.front().empty()) {
            unit.SetPOS(given.front().c_str());
        } else if (i < tags.size() && !tags[i].empty()) {
            unit.Insert2UnitKV("POS", tags[i].c_str());
            unit.SetPOS(tags[i].c_str());
        }
    }
}

// Segments the lattice by CRF over the units the first step added, tags its
// words and writes them over all columns; a longer list is cut after its
// last whole character that fits.
int WriteGridWords(zel::CLattice& lattice, bool userTable, char* out) {
    lattice.CRFSeg(zel::g_pCRFModel.get(), userTable);
    TagGridWords(lattice);
    std::string answer = lattice.GetLatticeInfo(kWordUnits, 0, lattice.columnCount - 1);
    answer.resize(qz::GbkPrefixLength(answer, kGridAnswerBytes - 1));
    return WriteAnswer(answer, out);
}

}  // namespace

int ZEL_CRFInit(const char* modelPath) {
    if (zel::g_pCRFModel) return 1;
    if (modelPath == nullptr) return 0;
    auto model = std::make_unique<zel::CCRFModel>();
    if (!model->ModelInitEx(modelPath)) return 0;
    zel::g_pCRFModel = std::move(model);
    return 1;
}

int ZEL_CRFExit() {
    zel::g_pCRFModel.reset();
    return 1;
}

int ZEL_POSInit(const char* dictPath) {
    if (zel::g_pPOSModel || dictPath == nullptr) return 0;
    auto dict = std::make_unique<zel::CDictSearch>();
    if (!dict->DictSearchInit(dictPath)) return 0;
    zel::g_pPOSModel = std::move(dict);
    return 1;
}

int ZEL_POSExit() {
    zel::g_pPOSModel.reset();
    return 1;
}

void* ZEL_CRFPOSInit() { return SegHandles().Add(std::make_unique<zel::CRFPOS>()); }

void ZEL_CRFPOSExit(void* handle) { SegHandles().Take(handle); }

int ZEL_Seg(void* handle, const char* text, char* out) {
    if (out == nullptr) return 0;
    out[0] = '\0';
    zel::CRFPOS* live = SegHandles().Find(handle);
    if (live == nullptr || text == nullptr) return 0;
    std::string answer;
    zel::CRFSeg(zel::g_pCRFModel.get(), *live, ToGbk(text, kMaxSegTextBytes), answer);
    return WriteAnswer(answer, out);
}

int ZEL_POS(void* handle, const char* words, char* out) {
    if (out == nullptr) return 0;
    out[0] = '\0';
    zel::CRFPOS* live = SegHandles().Find(handle);
    if (live == nullptr || words == nullptr) return 0;
    std::string answer;
    zel::POSTagger(*live, zel::g_pPOSModel.get(), ToGbk(words, kMaxSegTextBytes), answer);
    return WriteAnswer(answer, out);
}

int ZEL_GridSeg(void* lattice, char* out) {
    zel::CLattice* live = zel::LiveLattice(lattice);
    if (live == nullptr || out == nullptr) return 0;
    auto& grid = *live;
    grid.LookupDictForSeg();
    return WriteGridWords(grid, false, out);
}

int ZEL_GridSegUser(void* lattice, const char* table, char* out) {
    zel::CLattice* live = zel::LiveLattice(lattice);
    if (live == nullptr || out == nullptr) return 0;
    auto& grid = *live;
    zel::LookupDict_Table(grid, table, 0, grid.columnCount - 1);
    return WriteGridWords(grid, true, out);
}
