#include "qav/index/build/word_lists.h"

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>

#include "common/platform/parallel_for.h"
#include "qav/index/build/add_word.h"
#include "qav/index/build/row_look_up.h"
#include "qav/index/base/config.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/mapped_word_list.h"
#include "qav/index/format/word_places_file.h"

namespace qav {

bool WriteWordPlaces(const std::string& wordListPath) {
    ManifestEntry written;
    if (!DigestFile(wordListPath, written)) return false;
    MappedWordList list;
    ReadStop stop;
    return list.Open(wordListPath, stop) &&
           WriteWordPlacesFile(WordPlacesPath(wordListPath), list.places(),
                               WordListIdentity{static_cast<uint64_t>(written.size), written.digest});
}

namespace {

constexpr uint32_t kMinGroupWordBuckets = 102400;

uint32_t Buckets(int32_t configured) {
    return configured > 0 ? static_cast<uint32_t>(configured) : CHashTable::kDefaultBucketCount;
}

CWord EntryOf(const CHashNode& node) {
    CWord word;
    word.text = node.name();
    word.count = static_cast<int32_t>(node.count);
    word.id = node.id;
    word.offset = node.offset;
    word.type = node.type;
    word.file_no = node.file_no;
    return word;
}

std::vector<const CountTable*> Pointers(const std::vector<std::unique_ptr<CountTable>>& tables) {
    std::vector<const CountTable*> pointers;
    for (const auto& table : tables) pointers.push_back(table.get());
    return pointers;
}

}  // namespace

bool CmpWord_Word(const CWord& a, const CWord& b) { return a.text < b.text; }

bool CmpWord_Count(const CWord& a, const CWord& b) {
    return static_cast<uint32_t>(a.count) > static_cast<uint32_t>(b.count);
}

bool CmpWord_ID(const CWord& a, const CWord& b) { return a.id < b.id; }

void CountTables::InitHash(const CConfig& config, int groupCount) {
    // A merge still running ends first.
    word_merge_ = {};
    units_merged_ = false;
    const CSizeInfo& sizes = config.m_SizeInfo;
    units.Reset(Buckets(sizes.HashSize_IdxUnit));
    words.Reset(Buckets(sizes.HashSize_WordList));
    uint32_t group_word_buckets = Buckets(sizes.HashSize_WordList);
    if (groupCount >= 2)
        group_word_buckets =
            std::max(static_cast<uint32_t>(std::max(sizes.HashSize_WordList, 0) / groupCount), kMinGroupWordBuckets);
    group_units.clear();
    group_words.clear();
    group_unit_ids.clear();
    group_word_ids.clear();
    for (int g = 0; g < groupCount; ++g) {
        group_units.push_back(std::make_unique<CountTable>(Buckets(sizes.HashSize_IdxUnit)));
        group_words.push_back(std::make_unique<CountTable>(group_word_buckets));
    }
}

void CountTables::StartWordMerge(std::function<void(size_t)> waitFor) {
    word_merge_ = std::async(std::launch::async, [this, tables = Pointers(group_words), waitFor] {
        return MergeAsReady(words, tables, waitFor);
    });
}

void CountTables::MergeUnitsAsReady(const std::function<void(size_t)>& waitFor) {
    group_unit_ids = MergeAsReady(units, Pointers(group_units), waitFor);
    units_merged_ = true;
}

void CountTables::MergeHash() {
    if (units_merged_ || word_merge_.valid()) {
        if (!units_merged_) group_unit_ids = qav::MergeHash(units, Pointers(group_units));
        group_word_ids = word_merge_.valid() ? word_merge_.get() : qav::MergeHash(words, Pointers(group_words));
        units_merged_ = false;
        return;
    }
    // The two merges share nothing: the words are merged beside the units.
    std::thread wordMerge([this] { group_word_ids = qav::MergeHash(words, Pointers(group_words)); });
    group_unit_ids = qav::MergeHash(units, Pointers(group_units));
    wordMerge.join();
}

void CountTables::HashTables2WordList(CWordList& unitList, CWordList& wordList) const {
    // As in the merge, the two lists share nothing.
    std::thread wordSort([&] { ToWordList(words, wordList, 1); });
    ToWordList(units, unitList, 0);
    wordSort.join();
}

namespace {

// Adds counting tables to a merged table one after another. The merged table
// outgrows the caches: entries are added a batch at a time with their slots
// and nodes asked for ahead, in the order they come, so that each new entry
// still takes the next identifier.
class TableMerger {
public:
    // Every group meets most of the names: the merged table takes at least
    // as many as a group's table holds (names), and the room for them is
    // made at once instead of by doubling, each time placing every name again.
    TableMerger(CHashTable& table, size_t names) : table_(table) {
        table_.Reserve(names);
        batch_.reserve(kBatch);
    }

    // Adds every entry of counted in order; returns the merged identifier of
    // each entry, by its place.
    std::vector<int32_t> Add(const CountTable& counted, const std::vector<uint32_t>& order) {
        std::vector<int32_t> ids(counted.size(), -1);
        counted.ForEachIn(order, [&](uint32_t place, std::string_view text, int32_t type, uint32_t count) {
            batch_.push_back({text, type, count, &ids[place]});
            if (batch_.size() == kBatch) AddBatch();
        });
        // The identifiers are complete before the next table's are made.
        AddBatch();
        return ids;
    }

private:
    static constexpr size_t kBatch = 64;
    struct Entry {
        std::string_view text;
        int32_t type;
        uint32_t count;
        int32_t* id;  // where the entry's merged identifier goes
    };

    void AddBatch() {
        row_.Start(table_, batch_.size(), [&](size_t i) { return batch_[i].text; });
        row_.Walk([&](size_t i, uint64_t hash) {
            *batch_[i].id = AddWord(table_, batch_[i].text, batch_[i].count, batch_[i].type, hash)->id;
        });
        batch_.clear();
    }

    CHashTable& table_;
    std::vector<Entry> batch_;
    RowLookUp<> row_;
};

}  // namespace

std::vector<std::vector<int32_t>> MergeHash(CHashTable& table, const std::vector<const CountTable*>& tables) {
    // The walk orders depend on their own tables alone: they are made side
    // by side, one thread per table as while counting.
    std::vector<std::vector<uint32_t>> orders(tables.size());
    qz::ParallelFor(tables.size(), static_cast<int>(tables.size()),
                    [&](size_t t) { orders[t] = tables[t]->WalkOrder(); });
    size_t largest = 0;
    for (const CountTable* counted : tables) largest = std::max(largest, counted->size());
    TableMerger merger(table, largest);
    std::vector<std::vector<int32_t>> ids(tables.size());
    for (size_t t = 0; t < tables.size(); ++t) ids[t] = merger.Add(*tables[t], orders[t]);
    return ids;
}

std::vector<std::vector<int32_t>> MergeAsReady(CHashTable& table, const std::vector<const CountTable*>& tables,
                                               const std::function<void(size_t)>& waitFor) {
    std::vector<std::vector<int32_t>> ids(tables.size());
    if (tables.empty()) return ids;
    // Only a table whose group is done may be read.
    waitFor(0);
    TableMerger merger(table, tables[0]->size());
    for (size_t t = 0; t < tables.size(); ++t) {
        waitFor(t);
        ids[t] = merger.Add(*tables[t], tables[t]->WalkOrder());
    }
    return ids;
}

namespace {

// Entries of a list are large to move, and one field decides each step of
// their sorts: the sorts run on that field with the entry's place instead,
// and the entries are made once, in the order found. Sorted in the same
// steps, entries whose fields are equal (units of equal count) keep the
// places the sort of whole entries gave them, where the offset files lay
// out their regions. keyOf(nullptr) is the key of an empty entry.
template <typename Key, typename KeyOf>
void MakeInOrder(const std::vector<const CHashNode*>& nodes, CWordArray& into, KeyOf keyOf) {
    std::vector<std::pair<Key, uint32_t>> keys(nodes.size());  // key, place in table order
    for (size_t k = 0; k < nodes.size(); ++k) keys[k] = {keyOf(nodes[k]), static_cast<uint32_t>(k)};
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    into.assign(nodes.size(), CWord());
    for (size_t k = 0; k < keys.size(); ++k)
        if (const CHashNode* node = nodes[keys[k].second]) into[k] = EntryOf(*node);
}

}  // namespace

void ToWordList(const CHashTable& table, CWordList& list, int mode) {
    // The table's first next_id nodes in table order; an entry without a node is an empty one.
    std::vector<const CHashNode*> nodes(static_cast<size_t>(std::max(table.next_id, 0)), nullptr);
    size_t next = 0;
    table.ForEachNode([&](const CHashNode& node) {
        if (next < nodes.size()) nodes[next++] = &node;
    });
    list.words_by_id.clear();
    if (mode == 0) {
        // Descending unsigned count (CmpWord_Count), as ascending complement.
        MakeInOrder<uint32_t>(nodes, list.words, [](const CHashNode* node) { return ~(node ? node->count : 0); });
        return;
    }
    MakeInOrder<std::string_view>(nodes, list.words,
                                  [](const CHashNode* node) { return node ? node->name() : std::string_view(); });
    MakeInOrder<int32_t>(nodes, list.words_by_id, [](const CHashNode* node) { return node ? node->id : 0; });
}

bool PruneWordList(CWordList& unitList, const CWordList& wordList, int64_t limit) {
    QavLog("WordList size: U=%lld, W=%lld\n", static_cast<long long>(unitList.length()),
           static_cast<long long>(wordList.length()));
    const int64_t before = unitList.length();
    if (before <= limit) {
        QavLogOnly("  No pruning needed.\n");
        return true;
    }
    const uint32_t threshold = static_cast<uint32_t>(unitList.words[static_cast<size_t>(limit - 1)].count);
    unitList.words.resize(static_cast<size_t>(limit));
    QavLog("  WordList_U pruned: %lld -> %lld  (freq threshold >= %u, removed %lld entries)\n",
           static_cast<long long>(before), static_cast<long long>(limit), threshold,
           static_cast<long long>(before - limit));
    QavLog("  WordList pruning done. U=%lld, W=%lld\n", static_cast<long long>(unitList.length()),
           static_cast<long long>(wordList.length()));
    return true;
}

}  // namespace qav
