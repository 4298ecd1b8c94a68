// The frequency map: how often each key occurred, and in which documents.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qav {

struct CFreqEntry {
    uint32_t count = 0;
    std::map<std::string, uint32_t> sources;  // document name -> occurrences
    bool sourcesLeftOut = false;               // a document past kMaxFreqSources was not named
};

using CFreqMap = std::unordered_map<std::string, CFreqEntry>;

// One text with its count.
class CFreq {
public:
    // Empty text, count 0.
    void FreqInit() {
        m_text.clear();
        m_nCount = 0;
    }
    // Replaces the text by a copy of text and sets the count.
    void AddRect(const std::string& text, int32_t count) {
        m_text = text;
        m_nCount = count;
    }
    // Frees the text.
    void FreqExit() { std::string().swap(m_text); }

    std::string m_text;
    int32_t m_nCount = 0;
};

constexpr size_t kMaxFreqSources = 200;

// Counts one occurrence of key in the document named source (empty: none).
// A key new to a map that holds maxKeys keys is not counted (false); a new
// source beyond kMaxFreqSources of its key is not named.
bool CountFreqKey(CFreqMap& map, const std::string& key, const std::string& source, size_t maxKeys);
// Counts one occurrence of the entry's key in the document named source, as
// CountFreqKey does once the key is in the map.
void CountFreqSource(CFreqEntry& entry, const std::string& source);

// Frequency rows whose list of documents does not name every document of
// their key: documents past kMaxFreqSources were not named, or the list
// reached its byte cap.
struct SourceListCuts {
    int64_t byDocuments = 0;
    int64_t byBytes = 0;

    bool Any() const { return byDocuments > 0 || byBytes > 0; }
    void Add(const SourceListCuts& other) {
        byDocuments += other.byDocuments;
        byBytes += other.byBytes;
    }
};

// The byte cap of a row's list of documents: items are appended while the
// list is at most this long.
constexpr size_t kSourceListBytes = 1024;

// Row text of one map entry: the key alone when it has fewer than two
// sources, else the key, "#@#" and "name:count" items in name order,
// separated by blanks. A list cut short is added to cuts, when given.
std::string FreqRowText(const std::string& key, const CFreqEntry& entry, SourceListCuts* cuts = nullptr);
// The same from the key's documents as (name, occurrences) in name order;
// documentsLeftOut says that some of them were not named.
std::string FreqRowText(const std::string& key, const std::vector<std::pair<const std::string*, uint32_t>>& sources,
                        bool documentsLeftOut, SourceListCuts* cuts = nullptr);

}  // namespace qav
