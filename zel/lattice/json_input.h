// A sentence given as JSON: its units in order (words, or chunks written as
// word/tag sequences), their tags and dependency groups. When the sentence
// occurs in the lattice's current text its units are added in place,
// otherwise the lattice is rebuilt for it.
#pragma once

#include <string>
#include <vector>

struct cJSON;

namespace zel {

class CLattice;

// A new sentence, whatever the lattice held: JSON input when the text is a
// JSON object with units, else a plain build of the text (cut at 51,200
// bytes). false, with the lattice empty and a message in the message log,
// for a JSON sentence that cannot be built (too long, a tree line that does
// not read).
bool InputData(CLattice* lattice, const char* text, int& from, int& to);
// InputData of the GBK form of a UTF-8 text when that is a JSON sentence
// in valid UTF-8 (built = InputData's answer): the text is parsed as it
// stands and only its texts are converted, each as the whole text would
// have been. false, with the lattice untouched, for any other text.
bool InputJsonUtf8(CLattice* lattice, const char* utf8, int& from, int& to, bool& built);
// false when the GBK text holds no '{', is no valid JSON or has no units;
// from..to = the columns of the described sentence.
bool InputJson(CLattice* lattice, const char* text, const char* tag, int& from, int& to);
bool InputJson_Group(CLattice* lattice, const cJSON* json, const char* tag, int& from, int& to);
// The object form: {"Att": {"Source": tag, "Type": "Word"|"Chunk"|"Sent"},
// "Units": [{"Unit": text, "R": name, "U1": head place, "U2": place,
// "Att": attribute text}, ...]}. The units up to the first element without
// "Unit" are added as InputJson_Group adds its units (no tags, no word
// units inside chunks); each element's relation, up to the first element
// without one, is recorded between the units at its places with its
// attribute text. false, the lattice untouched, without "Units", for a
// tree line that does not read or a sentence that is too long.
bool InputJson_GroupEx(CLattice* lattice, const cJSON* json, const char* tag, int& from, int& to);
// Words and tags of a word/tag sequence; out = the joined words, cut before
// the first word that would make it reach capacity bytes.
void SplitInput(const char* text, std::vector<std::string>& words, std::vector<std::string>& tags,
                std::string& out, size_t capacity);
// The words of a unit string joined without separators: tokens split at
// blanks and tabs ("/(" protects a stretch up to the next ')'), each token's
// text before its first '/' ("/" for a token that begins with one, the whole
// token without one). A word that would make out reach capacity bytes is
// left out.
void GetWordStr(const char* text, std::string& out, size_t capacity);
// Every JSON sentence passes this check: true.
bool CheckJSon(const cJSON* json);
// Reads no attribute from the JSON: the units' attributes come with their
// groups.
void GetAttJSON(const cJSON* json, const char* attributes);

}  // namespace zel
