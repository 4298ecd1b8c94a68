#include "zel/lattice/json_input.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/text/encoding.h"
#include "common/text/gbk_char.h"
#include "common/text/utf8_check.h"
#include "zel/lattice/attribute_text.h"
#include "zel/lattice/char_class.h"
#include "zel/lattice/gbk_step.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/text_wrappers.h"
#include "zel/lattice/tree_line.h"
#include "zel/lattice/word_sentence.h"

namespace zel {

namespace {

constexpr size_t kTagSize = 508;
constexpr size_t kSourceTagSize = 1024;
constexpr const char* kTooLong = "a sentence longer than 51,199 GBK bytes";
constexpr const char* kNoCharacter = "a sentence without characters";

// Conversions sized from the input, so that no text is cut.
std::string ToGbk(const char* utf8) { return Utf8ToGbkWhole(utf8); }

std::string FullWidth(const std::string& gbk) {
    // At most two bytes a byte and the NUL: a buffer of that size cuts
    // nothing that the sentence-sized one would keep. The thread's buffer
    // keeps its room from word to word.
    thread_local std::vector<char> out;
    const size_t size = std::min(2 * gbk.size() + 1, kSentenceSize);
    if (out.size() < size) out.resize(size);
    Banjiao2Quanjiao(gbk.c_str(), out.data(), static_cast<int>(size));
    return out.data();
}

// A unit's text as the sentence's columns hold it: in full width, without
// the blanks that the sentence's normalisation drops. A blank unit (a
// segmenter gives one for the blank between two words) spans no column.
std::string ColumnText(std::string_view gbk) {
    // Whole two-byte characters alone are already as the columns hold them.
    size_t at = 0;
    while (at + 1 < gbk.size() && IsGbkLead(static_cast<unsigned char>(gbk[at])) && gbk[at + 1] != '\0') at += 2;
    if (at == gbk.size()) return std::string(gbk);
    std::string kept(gbk);
    if (kept.find(' ') == std::string::npos) return FullWidth(kept);
    kept.erase(std::remove(kept.begin(), kept.end(), ' '), kept.end());
    return FullWidth(kept);
}

const cJSON* Item(const cJSON* object, const char* key, const char* otherKey = nullptr) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return item || !otherKey ? item : cJSON_GetObjectItemCaseSensitive(object, otherKey);
}

int KindOf(const char* type) {
    if (std::strcmp(type, "Chunk") == 0) return kUnitChunk;
    if (std::strcmp(type, "ReChunk") == 0) return kUnitReChunk;
    if (std::strcmp(type, "Tree") == 0) return kUnitTree;
    if (std::strcmp(type, "Sent") == 0) return kUnitSent;
    return kUnitWord;
}

// One unit string as both passes read it: the word itself for word input,
// a tree line's words, otherwise the words and tags of its sequence. Both
// passes take the same word text, so the units line up with the sentence.
struct UnitText {
    bool present = false;
    std::string text;  // GBK, before width conversion
    std::vector<std::string> words, tags;
    std::string treeLine;  // GBK; empty when the unit is no tree line
    int bracketKind = 0;
};

void ReadWord(const char* utf8, UnitText& unit) {
    // A unit always spans characters: an empty word makes none.
    unit.text = ToGbk(utf8);
    unit.present = !unit.text.empty();
}

// False only for a tree line that cannot be read.
bool ReadUnit(const cJSON* element, int kind, CQAVTree& tree, UnitText& unit) {
    if (!cJSON_IsString(element)) return true;
    if (kind == kUnitWord) {
        ReadWord(element->valuestring, unit);
        return true;
    }
    unit.present = true;
    std::string gbk = ToGbk(element->valuestring);
    if (IsTreeLine(gbk.c_str(), unit.bracketKind)) {
        if (!tree.ReadTree(gbk.c_str(), unit.bracketKind)) return false;
        tree.SetWordNodeInfo();
        unit.text = tree.RawText();
        unit.treeLine = std::move(gbk);
    } else {
        std::string joined;
        SplitInput(element->valuestring, unit.words, unit.tags, joined, kSentenceSize);
        unit.text = ToGbk(joined.c_str());
    }
    return true;
}

void AddRoot(CLattice& lattice, const std::string& key, const std::string& value) {
    if (lattice.keyValues) lattice.keyValues->Insert2KV(key.c_str(), value.c_str());
}

// The attribute text "POS=" and the tag in GBK, cut to its field. Tags are
// mostly ASCII, the same in both encodings: those are copied into room as
// they stand, checked as they are copied (every tagged word passes here, and
// the string's own appends cost several times the copy); any other is
// converted into converted.
const char* TagAttributes(const char* utf8Tag, char (&room)[4 + kTagSize], std::string& converted) {
    auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::memcpy(room, "POS=", 4);
    size_t kept = 0;
    for (; kept < kTagSize - 1 && utf8Tag[kept] != '\0' && isAscii(utf8Tag[kept]); ++kept) room[4 + kept] = utf8Tag[kept];
    const char* rest = utf8Tag + kept;
    if (*rest == '\0' || (kept == kTagSize - 1 && std::all_of(rest, rest + std::strlen(rest), isAscii))) {
        room[4 + kept] = '\0';
        return room;
    }
    const std::string tag = ToGbk(utf8Tag);
    converted.assign("POS=");
    converted.append(tag, 0, std::min(tag.size(), kTagSize - 1));
    return converted.c_str();
}

// Adds a unit of text (GBK, as ColumnText gives it, not empty) as the
// next after running columns from start, with "POS=" tag when tag is not
// null; running passes it, id receives its identifier.
void AddColumnUnit(CLattice& lattice, const std::string& text, const char* tag, int kind, int start, int& running,
                   std::string& converted, std::string& id) {
    char room[4 + kTagSize];
    const char* attributes = tag ? TagAttributes(tag, room, converted) : "";
    running += static_cast<int>(text.size() / 2);
    lattice.AddNewUnit(start - 1 + running, text.c_str(), kind, id, -1, true, attributes);
}

std::string UnitAt(const std::vector<std::string>& ids, const cJSON* place) {
    if (!cJSON_IsNumber(place)) return "";
    int i = place->valueint;
    return i >= 0 && static_cast<size_t>(i) < ids.size() ? ids[static_cast<size_t>(i)] : "";
}

// Group numbers, relations between each head and its members, and the
// root entries of the key-value table.
void ReadGroups(CLattice& lattice, const cJSON* groups, const std::string& source, const std::vector<std::string>& ids) {
    const cJSON* group = nullptr;
    cJSON_ArrayForEach(group, groups) {
        const std::string headId = UnitAt(ids, Item(group, "HeadID", "Head"));
        CUnit* head = headId.empty() ? nullptr : lattice.GetLatticeUnit(headId.c_str());
        if (!head) continue;
        const std::string groupId = std::to_string(++lattice.groupCounter);
        head->Insert2UnitKV("GroupID", groupId.c_str());
        const cJSON* members = Item(group, "Group", "Dep");
        if (!members) continue;
        bool related = false;
        const cJSON* member = nullptr;
        cJSON_ArrayForEach(member, members) {
            const std::string dependentId = UnitAt(ids, Item(member, "SubID", "Value"));
            CUnit* dependent = dependentId.empty() ? nullptr : lattice.GetLatticeUnit(dependentId.c_str());
            if (dependent) {
                dependent->Insert2UnitKV("GroupID", groupId.c_str());
                const cJSON* role = Item(member, "Role", "Key");
                if (cJSON_IsString(role)) {
                    const std::string roles = ToGbk(role->valuestring);
                    int n = 0;
                    SplitAVEx(roles.c_str(), lattice.workList, n);
                    const std::vector<std::string> names(lattice.workList.begin(), lattice.workList.begin() + n);
                    for (const std::string& r : names) {
                        AddRoot(lattice, "RRoot", r);
                        AddRoot(lattice, "RRoot" + source, r);
                        head->InsertRelationInfo(dependentId.c_str(), source.c_str(), "", r.c_str(), true);
                        dependent->InsertRelationInfo(headId.c_str(), source.c_str(), "", r.c_str(), false);
                        related = true;
                    }
                    lattice.AddRelation(headId.c_str(), dependentId.c_str(), roles.c_str());
                }
            }
            if (related) {
                AddRoot(lattice, "URoot", headId);
                AddRoot(lattice, "URoot" + source, headId);
            }
        }
    }
}

// A unit inside one chunk takes the chunk number of its column.
void NumberChunks(CLattice& lattice) {
    for (int c = 0; c < lattice.columnCount; ++c) {
        CCandidate& column = lattice.columns[static_cast<size_t>(c)];
        for (int i = 1; i < column.unitCount; ++i) {
            CUnit& unit = column.units[static_cast<size_t>(i)];
            if (unit.From <= 0 || unit.To <= 0 || unit.To >= lattice.columnCount) continue;
            if (lattice.columns[static_cast<size_t>(unit.From)].chunkNo ==
                lattice.columns[static_cast<size_t>(unit.To)].chunkNo)
                unit.ChunkID = column.chunkNo;
        }
    }
}

// The first even byte position of needle in haystack: only whole
// characters match.
size_t FindAligned(const std::string& haystack, const std::string& needle) {
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        if (at % 2 == 0) return at;
    return std::string::npos;
}

}  // namespace

void SplitInput(const char* text, std::vector<std::string>& words, std::vector<std::string>& tags,
                std::string& out, size_t capacity) {
    words.clear();
    tags.clear();
    out.clear();
    std::vector<std::string> tokens;
    std::string token;
    bool protectedStretch = false;
    for (const char* p = text; p && *p; ++p) {
        if (protectedStretch) {
            if (*p == ')' || *p == '"') protectedStretch = false;
            token += *p;
        } else if (*p == ' ' || *p == '\t') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            if (*p == '(' && p[1] != '/') protectedStretch = true;
            token += *p;
        }
    }
    if (!token.empty()) tokens.push_back(token);

    for (size_t k = 0; k < tokens.size(); ++k) {
        const std::string& t = tokens[k];
        const bool last = k + 1 == tokens.size();
        size_t cut = std::string::npos;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '/' || static_cast<unsigned char>(t[i + 1]) >= 0x80) continue;
            cut = i;
            if (!last) break;
        }
        std::string word = t, tag;
        if (cut == 0) {
            word = "/";
            tag = t.substr(1);
        } else if (cut != std::string::npos) {
            word = t.substr(0, cut);
            tag = t.substr(cut + 1);
        }
        if (tag.size() >= 2 && tag.front() == '(' && tag.back() == ')') tag = tag.substr(1, tag.size() - 2);
        if (out.size() + word.size() >= capacity) break;
        out += word;
        words.push_back(word);
        tags.push_back(tag);
    }
}

namespace {

// A new sentence: the lattice emptied and built for text.
void StartSentence(CLattice& lattice, const char* text) {
    lattice.LatticeInit(true);
    lattice.reservedUnits = 1;
    lattice.BuildInitLattice(text);
}

// The same for a text already normalised.
void StartSentence(CLattice& lattice, const char* text, const std::string& normalized) {
    lattice.LatticeInit(true);
    lattice.reservedUnits = 1;
    lattice.BuildInitLattice(text, normalized);
}

const cJSON* UnitsOf(const cJSON* json) {
    const cJSON* units = Item(json, "Units");
    if (!units) units = Item(json, "Chunk");
    if (!units) units = Item(json, "Word");
    return cJSON_IsArray(units) ? units : nullptr;
}

// The columns of the joined sentence: where the lattice's sentence holds it
// (when inPlace), else in the lattice rebuilt for it; nullptr, or why not.
const char* PlaceSentence(CLattice& lattice, const std::string& sentence, bool inPlace, int& start, int& from,
                          int& to) {
    bool any = false;
    const std::string norm = NormalizedSentence(sentence.c_str(), &any);
    if (!any) return kNoCharacter;
    size_t at = inPlace && lattice.keyValues ? FindAligned(lattice.normSentence, norm) : std::string::npos;
    start = 0;
    if (at != std::string::npos)
        start = static_cast<int>(at / 2);
    else
        StartSentence(lattice, sentence.c_str(), norm);
    from = start;
    to = start + static_cast<int>(norm.size() / 2) - 1;
    return nullptr;
}

// Adds the units read at column start on, each with "POS=" its tag when
// tags holds one (UTF-8, or nullptr) for every unit, chunks with their
// words or tree; ids receives each unit's identifier (empty for none).
// nullptr, or why not.
const char* AddUnits(CLattice& lattice, const std::vector<UnitText>& texts, const std::vector<const char*>& tags,
                     int kind, int start, const std::string& source, CQAVTree& tree, std::vector<std::string>& ids) {
    const bool withTags = tags.size() == texts.size();
    ids.reserve(texts.size());
    int running = 0, inner = 0;
    std::string id, converted;
    for (size_t i = 0; i < texts.size(); ++i) {
        const UnitText& unit = texts[i];
        const std::string text = unit.present ? ColumnText(unit.text) : "";
        if (text.empty()) {
            ids.emplace_back();
            continue;
        }
        AddColumnUnit(lattice, text, withTags ? tags[i] : nullptr, kind, start, running, converted, id);
        ids.push_back(id);
        if (kind == kUnitWord) continue;
        if (!unit.treeLine.empty()) {
            if (!tree.ReadTree(unit.treeLine.c_str(), unit.bracketKind)) return "a tree line that does not read";
            tree.SetWordNodeInfo();
            tree.SetLattice(&lattice);
            tree.Add2Lattice(false, false, start + inner, source.c_str(), id.c_str());
            if (!id.empty()) AddRoot(lattice, "URoot", id);
            inner += static_cast<int>(text.size() / 2);
            continue;
        }
        if (unit.tags.size() == 1 && unit.tags[0].empty()) {
            inner += static_cast<int>(text.size() / 2);
            continue;
        }
        for (size_t w = 0; w < unit.words.size(); ++w) {
            const std::string word = ColumnText(ToGbk(unit.words[w].c_str()));
            if (word.empty()) continue;
            inner += static_cast<int>(word.size() / 2);
            std::string wordId;
            if (!lattice.AddNewUnit(start - 1 + inner, word.c_str(), kUnitWord, wordId, -1, true, "")) continue;
            if (!unit.tags[w].empty())
                lattice.GetLatticeUnit(wordId.c_str())->Insert2UnitKV("POS", ToGbk(unit.tags[w].c_str()).c_str());
        }
    }
    return nullptr;
}

// Builds the described sentence (in place when inPlace and the current
// sentence holds it); nullptr, or why it could not.
const char* BuildJson(CLattice* lattice, const cJSON* json, const char* tag, bool inPlace, int& from, int& to) {
    if (!lattice || !cJSON_IsObject(json)) return "no JSON object";
    std::string source = tag ? tag : "";
    const cJSON* st = Item(json, "ST");
    if (source == "JSON" && cJSON_IsString(st)) source = ToGbk(st->valuestring);
    if (source.size() > kSourceTagSize - 1) source.resize(kSourceTagSize - 1);
    const cJSON* type = Item(json, "Type");
    int kind = cJSON_IsString(type) ? KindOf(ToGbk(type->valuestring).c_str()) : kUnitWord;
    const cJSON* units = Item(json, "Units");
    if (!units && (units = Item(json, "Chunk"))) kind = kUnitChunk;
    if (!units && (units = Item(json, "Word"))) kind = kUnitWord;
    if (!cJSON_IsArray(units)) return "no units";

    CQAVTree tree;
    std::vector<UnitText> texts;
    texts.reserve(static_cast<size_t>(cJSON_GetArraySize(units)));
    std::string sentence;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, units) {
        texts.emplace_back();
        if (!ReadUnit(element, kind, tree, texts.back())) return "a tree line that does not read";
        // A tree line's sentence text is its full-width words.
        sentence += texts.back().treeLine.empty() ? texts.back().text : tree.NormText();
        if (sentence.size() > kSentenceSize - 1) return kTooLong;
    }
    int start = 0;
    if (const char* failure = PlaceSentence(*lattice, sentence, inPlace, start, from, to)) return failure;
    if (kind == kUnitSent) return nullptr;

    const cJSON* posArray = Item(json, "POS", "Tag");
    std::vector<const char*> tags;
    if (cJSON_IsArray(posArray) && static_cast<size_t>(cJSON_GetArraySize(posArray)) == texts.size()) {
        const cJSON* tagItem = nullptr;
        cJSON_ArrayForEach(tagItem, posArray) tags.push_back(cJSON_IsString(tagItem) ? tagItem->valuestring : nullptr);
    }
    std::vector<std::string> ids;
    if (const char* failure = AddUnits(*lattice, texts, tags, kind, start, source, tree, ids)) return failure;

    const cJSON* groups = Item(json, "Groups");
    if (!groups && (groups = Item(json, "Deps"))) source = "Dep";
    if (!groups) return nullptr;
    ReadGroups(*lattice, groups, source, ids);
    NumberChunks(*lattice);
    return nullptr;
}

// What a thread reads its word sentences into, kept from sentence to
// sentence so that a sentence no longer than an earlier one allocates
// nothing.
struct WordRoom {
    WordSentence words;
    std::string sentence;      // GBK: the words one after another
    std::vector<size_t> ends;  // where each word ends in it
};

// Not inlined, so that the thread's room is looked up once a sentence and
// handed on: a thread's variable named in a loop of a library is looked up
// at each turn.
[[gnu::noinline]] WordRoom& ThreadWordRoom() {
    thread_local WordRoom room;
    return room;
}

// BuildJson of a new sentence in the common word form (room.words): its
// words converted one after another into one buffer, each word's unit made
// from where it lies there.
const char* BuildWords(CLattice& lattice, WordRoom& room, int& from, int& to) {
    const WordSentence& words = room.words;
    std::string& sentence = room.sentence;
    std::vector<size_t>& ends = room.ends;
    // The words' bytes in UTF-8 bound their bytes in GBK.
    sentence.resize(words.Text().size());
    ends.clear();
    size_t used = 0;
    for (size_t i = 0; i < words.UnitCount(); ++i) {
        const char* word = words.UnitAt(i);
        used += Utf8ToGbkInto(word, std::strlen(word), sentence.data() + used);
        ends.push_back(used);
        if (used > kSentenceSize - 1) return kTooLong;
    }
    sentence.resize(used);
    int start = 0;
    if (const char* failure = PlaceSentence(lattice, sentence, false, start, from, to)) return failure;
    const bool withTags = words.HasTags() && words.TagCount() == words.UnitCount();
    int running = 0;
    std::string text, id, converted;
    for (size_t i = 0, begin = 0; i < ends.size(); begin = ends[i++]) {
        text = ColumnText(std::string_view(sentence).substr(begin, ends[i] - begin));
        if (!text.empty())
            AddColumnUnit(lattice, text, withTags ? words.TagAt(i) : nullptr, kUnitWord, start, running, converted, id);
    }
    return nullptr;
}

// The "Unit" strings of the object variant, up to the first element
// without one, read as InputJson_Group reads its unit strings; sentence
// receives what they add to the sentence.
bool ReadUnitsEx(const cJSON* units, int kind, CQAVTree& tree, std::vector<UnitText>& out, std::string& sentence) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, units) {
        const cJSON* unit = Item(element, "Unit");
        if (!cJSON_IsString(unit)) break;
        out.emplace_back();
        if (!ReadUnit(unit, kind, tree, out.back())) return false;
        sentence += out.back().treeLine.empty() ? out.back().text : tree.NormText();
    }
    return true;
}

// The relations of the object variant: each element's "R" (else
// "Relation") between the units at the places "U1" (else "Head") and "U2"
// (else "Sub"), with the element's "Att" text as the relation's
// attributes; reading stops at the first element that lacks one of the
// three.
void ReadRelationsEx(CLattice& lattice, const cJSON* units, const std::string& source,
                     const std::vector<std::string>& ids) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, units) {
        const cJSON* name = Item(element, "R", "Relation");
        const cJSON* headPlace = Item(element, "U1", "Head");
        const cJSON* subPlace = Item(element, "U2", "Sub");
        if (!cJSON_IsString(name) || !headPlace || !subPlace) break;
        const std::string headId = UnitAt(ids, headPlace), subId = UnitAt(ids, subPlace);
        CUnit* head = headId.empty() ? nullptr : lattice.GetLatticeUnit(headId.c_str());
        CUnit* sub = subId.empty() ? nullptr : lattice.GetLatticeUnit(subId.c_str());
        if (!head || !sub) continue;
        const std::string relation = ToGbk(name->valuestring);
        head->InsertRelationInfo(subId.c_str(), source.c_str(), "", relation.c_str(), true);
        sub->InsertRelationInfo(headId.c_str(), source.c_str(), "", relation.c_str(), false);
        lattice.AddRelation(headId.c_str(), subId.c_str(), relation.c_str());
        const cJSON* att = Item(element, "Att");
        if (cJSON_IsString(att))
            lattice.AddRelationKV(headId.c_str(), subId.c_str(), relation.c_str(), ToGbk(att->valuestring).c_str(), "");
    }
}

const char* BuildJsonEx(CLattice* lattice, const cJSON* json, const char* tag, int& from, int& to) {
    if (!lattice || !cJSON_IsObject(json)) return "no JSON object";
    const cJSON* att = Item(json, "Att");
    const cJSON* sourceItem = Item(att, "Source");
    std::string source = cJSON_IsString(sourceItem) ? ToGbk(sourceItem->valuestring) : (tag ? tag : "");
    if (source.size() > kSourceTagSize - 1) source.resize(kSourceTagSize - 1);
    const cJSON* type = Item(att, "Type");
    const std::string typeText = cJSON_IsString(type) ? ToGbk(type->valuestring) : "";
    const int kind = typeText == "Chunk" ? kUnitChunk : typeText == "Sent" ? kUnitSent : kUnitWord;
    const cJSON* units = Item(json, "Units");
    if (!cJSON_IsArray(units)) return "no units";

    CQAVTree tree;
    std::vector<UnitText> texts;
    std::string sentence;
    if (!ReadUnitsEx(units, kind, tree, texts, sentence)) return "a tree line that does not read";
    if (sentence.size() > kSentenceSize - 1) return kTooLong;
    int start = 0;
    if (const char* failure = PlaceSentence(*lattice, sentence, true, start, from, to)) return failure;
    if (kind == kUnitSent) return nullptr;

    std::vector<std::string> ids;
    ids.reserve(texts.size());
    int running = 0, inner = 0;
    for (const UnitText& unit : texts) {
        const std::string text = unit.present ? ColumnText(unit.text) : "";
        if (text.empty()) {
            ids.emplace_back();
            continue;
        }
        running += static_cast<int>(text.size() / 2);
        std::string id;
        lattice->AddNewUnit(start - 1 + running, text.c_str(), kind, id, -1, true, "");
        ids.push_back(id);
        if (kind != kUnitChunk) continue;
        if (!unit.treeLine.empty()) {
            tree.ReadTree(unit.treeLine.c_str(), unit.bracketKind);
            tree.SetWordNodeInfo();
            tree.SetLattice(lattice);
            tree.Add2Lattice(false, false, start + inner, source.c_str(), id.c_str());
        }
        inner += static_cast<int>(text.size() / 2);
    }
    ReadRelationsEx(*lattice, units, source, ids);
    NumberChunks(*lattice);
    return nullptr;
}

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

JsonPtr ParseGbk(const char* text) {
    if (!text || !std::strchr(text, '{')) return JsonPtr(nullptr, cJSON_Delete);
    return JsonPtr(cJSON_Parse(Utf8Of(text).c_str()), cJSON_Delete);
}

bool IsSentence(const cJSON* json) { return json && cJSON_IsObject(json) && UnitsOf(json); }

// The answer to a new sentence's build; false, with the lattice left empty
// and the reason in the message log, when it failed.
bool Built(CLattice& lattice, const char* failure, int& from, int& to) {
    if (!failure) return true;
    // Never the JSON source as a sentence: the lattice is left empty.
    StartSentence(lattice, "");
    from = to = 0;
    _ErrorMsg("Error: JSON sentence refused: %s\n", failure);
    return false;
}

}  // namespace

bool InputJson_Group(CLattice* lattice, const cJSON* json, const char* tag, int& from, int& to) {
    return BuildJson(lattice, json, tag, true, from, to) == nullptr;
}

bool InputJson_GroupEx(CLattice* lattice, const cJSON* json, const char* tag, int& from, int& to) {
    return BuildJsonEx(lattice, json, tag, from, to) == nullptr;
}

bool InputJson(CLattice* lattice, const char* text, const char* tag, int& from, int& to) {
    JsonPtr json = ParseGbk(text);
    return json && InputJson_Group(lattice, json.get(), tag, from, to);
}

bool InputData(CLattice* lattice, const char* text, int& from, int& to) {
    if (!lattice || !text) return true;
    // A new sentence starts a new analysis, even where it repeats the
    // current sentence or a part of it (AddStructure annotates in place).
    JsonPtr json = ParseGbk(text);
    if (IsSentence(json.get())) return Built(*lattice, BuildJson(lattice, json.get(), "file", false, from, to), from, to);
    std::string plain = text;
    plain.resize(qz::GbkPrefixLength(plain, kSentenceSize));
    StartSentence(*lattice, plain.c_str());
    return true;
}

bool InputJsonUtf8(CLattice* lattice, const char* utf8, int& from, int& to, bool& built) {
    if (!lattice || !utf8 || !std::strchr(utf8, '{')) return false;
    WordRoom& room = ThreadWordRoom();
    // A word sentence is checked on its strings alone, which are less than
    // the whole text and read already.
    if (room.words.Read(utf8)) {
        if (!qz::IsValidUtf8(room.words.Text())) return false;
        built = Built(*lattice, BuildWords(*lattice, room, from, to), from, to);
        return true;
    }
    if (!qz::IsValidUtf8(utf8)) return false;
    JsonPtr json(cJSON_Parse(utf8), cJSON_Delete);
    if (!IsSentence(json.get())) return false;
    built = Built(*lattice, BuildJson(lattice, json.get(), "file", false, from, to), from, to);
    return true;
}

void GetWordStr(const char* text, std::string& out, size_t capacity) {
    out.clear();
    const std::string whole = text ? text : "";
    std::string token;
    auto finish = [&]() {
        if (token.empty()) return;
        std::string word = token;
        for (size_t i = 0; i < token.size();) {
            const size_t step = GbkCharBytes(token.c_str() + i);
            if (step == 0) break;
            if (token[i] == '/') {
                word = i == 0 ? "/" : token.substr(0, i);
                break;
            }
            i += step;
        }
        if (out.size() + word.size() < capacity) out += word;
        token.clear();
    };
    bool protectedStretch = false;
    for (size_t i = 0; i < whole.size();) {
        const size_t step = GbkCharBytes(whole.c_str() + i);
        if (step == 0) break;
        const char c = whole[i];
        if (step == 1 && !protectedStretch && (c == ' ' || c == '\t')) {
            finish();
        } else {
            if (step == 1 && c == '/' && i + 1 < whole.size() && whole[i + 1] == '(') protectedStretch = true;
            if (step == 1 && c == ')') protectedStretch = false;
            token.append(whole, i, step);
        }
        i += step;
    }
    finish();
}

bool CheckJSon(const cJSON*) { return true; }

void GetAttJSON(const cJSON*, const char*) {}

}  // namespace zel
