// Writes one group of the data file: the trigram records of a character pair
// and, under each, its sorted lists of longer n-grams.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "common/platform/zq_sort.h"
#include "zel/models/le_bytes.h"
#include "zel/models/ngram_build_tables.h"
#include "zel/models/ngram_keys.h"
#include "zel/models/ngram_quantise.h"

namespace zel {
namespace {

// A four-gram list has a 16-bit count, so one third character may have at most 65535 four-grams.
constexpr int kMaxFourGrams = 0xFFFF;

bool ParseGroupLine(const std::string& line, NGramItem& item) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    item.chars = line.substr(0, tab);
    char* end = nullptr;
    // Each number is parsed from where the last one ended: probability, then count, then back-off.
    // When no number is found, strtod gives 0 and leaves end in place.
    item.probability = static_cast<float>(std::strtod(line.c_str() + tab + 1, &end));
    std::strtol(end, &end, 10);  // the count is not stored
    item.backoff = static_cast<float>(std::strtod(end, nullptr));
    return true;
}

// Record of a five- to nine-gram list: pair keys for character pairs, a raw
// code for a lone last character, then the quantised value.
std::string LongRecord(const NGramItem& item, int order, NgramBuildMode mode, const CHZInfo& chars) {
    std::string record;
    const char* c = item.chars.data() + 2;  // fourth character of the n-gram
    // left counts the characters still to encode, from the fourth on. A six-gram has three: one
    // pair key for its fourth and fifth characters, then the raw code of its sixth. A five-gram
    // gives one pair key.
    for (int left = order - 3; left > 0;) {
        if (left == 1) {
            record.append(c, 2);
            break;
        }
        unsigned char key[kPairKeyBytes];
        Encode2HZ(chars, c, key);
        record.append(reinterpret_cast<const char*>(key), kPairKeyBytes);
        c += 4;
        left -= 2;
    }
    // Plain five-grams keep their back-off weight in the value, as the
    // shorter levels do; back-off five-grams and longer n-grams do not.
    const bool withBackoff = order == 5 && mode == NgramBuildMode::Plain;
    const float value = withBackoff ? item.probability + item.backoff : item.probability;
    qz::bytes::Append<uint16_t>(record, QuantiseLogProb(value));
    return record;
}

// Each pair of characters after the third takes one pair key, and an odd one left over takes two
// raw bytes. Order 4 gives 2 (the fourth character's code), order 6 gives kPairKeyBytes + 2, and
// order 7 gives two pair keys.
int KeyBytes(int order) { return (order - 3) / 2 * kPairKeyBytes + ((order - 3) % 2) * 2; }

// Only orders 5 to 9 reach here, so the default case serves order 9.
zq_compare_fn ComparatorOf(int order) {
    switch (order) {
        case 5: return CMP_3;
        case 6: return CMP_5;
        case 7: return CMP_6;
        case 8: return CMP_8;
        default: return CMP_9;
    }
}

// Count field and records of a five- to nine-gram list, sorted by key.
std::string LongList(const NGramItem* items, size_t count, int order, NgramBuildMode mode, const CHZInfo& chars) {
    // All records of one order have the same size, which lets zq_quicksort sort the concatenated
    // records in place as count fixed-size blocks.
    const size_t recordBytes = static_cast<size_t>(KeyBytes(order)) + 2;
    std::string records;
    records.reserve(count * recordBytes);
    for (size_t k = 0; k < count; ++k) records += LongRecord(items[k], order, mode, chars);
    zq_quicksort(records.data(), count, recordBytes, ComparatorOf(order));
    std::string list;
    qz::bytes::Append<int32_t>(list, static_cast<int32_t>(count));
    return list + records;
}

int ListBytes(NgramBuildMode mode, int order, size_t count) {
    // This size must match the bytes the writing loops produce, because offsets are assigned
    // before any list is written. A four-gram list is a 16-bit count plus, per item, a code and
    // one value (plain) or two values (back-off). A longer list is a 32-bit count plus records of
    // KeyBytes + 2 bytes.
    if (order == 4) return 2 + static_cast<int>(count) * (mode == NgramBuildMode::Plain ? 4 : 6);
    return 4 + static_cast<int>(count) * (KeyBytes(order) + 2);
}

}  // namespace

void CPosInfoVector::PosInfoVectorInit(int characters) {
    // A negative count is treated as zero, which leaves all tables empty.
    const size_t n = characters > 0 ? static_cast<size_t>(characters) : 0;
    probability.assign(n, kNgramFloor);
    backoff.assign(n, 0.0f);
    // Runs of orders 0 to 2 are never sized and never read.
    for (int order = 3; order <= kNgramMaxOrder; ++order) runs[order].assign(n, NGramRun());
    used.clear();
}

void CPosInfoVector::PosInfoVectorExit() {
    // Swapping with an empty vector releases the memory, which clear would keep.
    std::vector<float>().swap(probability);
    std::vector<float>().swap(backoff);
    for (std::vector<NGramRun>& orderRuns : runs) std::vector<NGramRun>().swap(orderRuns);
    std::vector<int>().swap(used);
}

bool CNGramVector::AddItem(const std::string& line) {
    NGramItem item;
    if (!ParseGroupLine(line, item) || item.chars.size() < 2 || item.chars.size() > 14) return false;
    // chars excludes the group's two prefix characters, so 2 bytes is order 3 and 14 bytes is
    // order 9; an odd length rounds down.
    const int order = static_cast<int>(item.chars.size()) / 2 + 2;
    if (order == 3)
        Add2Three(item.chars, item.probability, item.backoff);
    else
        items_[order].push_back(std::move(item));
    return true;
}

void CNGramVector::Add2Three(const std::string& text, float probability, float backoff) {
    items_[3].push_back({text, probability, backoff});
}

void CNGramVector::SetNGramInfo(const std::vector<NGramItem>& items, std::vector<NGramRun>& runs, int characters,
                                std::vector<int>& used) const {
    if (!chars_) return;
    int current = -1;
    for (size_t k = 0; k < items.size(); ++k) {
        const int index = chars_->HZ2No(items[k].chars.data());
        // An index outside both characters and runs is skipped, so runs can never be indexed out
        // of range.
        if (index < 0 || index >= characters || static_cast<size_t>(index) >= runs.size()) continue;
        NGramRun& run = runs[static_cast<size_t>(index)];
        // A new run starts when the third character changes. WriteGroup sorts the lines before
        // parsing, so the items of one character sit together, and first plus count covers all of
        // them.
        if (index != current) {
            run = {static_cast<int>(k), 0};
            // An index is pushed once per run in each order, so it may appear several times until
            // SetPosInfoVector removes the duplicates.
            used.push_back(index);
            current = index;
        }
        ++run.count;
    }
}

void CNGramVector::SetPosInfoVector(CPosInfoVector& tables, int characters) const {
    // Only the entries the previous group set are reset; the rest still hold their initial values.
    for (const int index : tables.used) {
        const size_t at = static_cast<size_t>(index);
        tables.probability[at] = kNgramFloor;
        tables.backoff[at] = 0.0f;
        for (int order = 3; order <= kNgramMaxOrder; ++order) tables.runs[order][at] = NGramRun();
    }
    tables.used.clear();
    if (!chars_) return;
    // A trigram item holds only the n-gram's third character, so its first code gives the index.
    for (const NGramItem& item : items_[3]) {
        const int index = chars_->HZ2No(item.chars.data());
        if (index < 0 || index >= characters || static_cast<size_t>(index) >= tables.probability.size()) continue;
        tables.probability[static_cast<size_t>(index)] = item.probability;
        tables.backoff[static_cast<size_t>(index)] = item.backoff;
    }
    for (int order = 3; order <= kNgramMaxOrder; ++order)
        SetNGramInfo(items_[order], tables.runs[order], characters, tables.used);
    // WriteGroup walks used to order the third characters, so used must be ascending and free of
    // the repeats that several orders pushed.
    std::sort(tables.used.begin(), tables.used.end());
    tables.used.erase(std::unique(tables.used.begin(), tables.used.end()), tables.used.end());
}

void CNGramVector::SetNGramInfo_Prob(const std::vector<NGramItem>& items, CPosInfoVector& tables) const {
    if (!chars_) return;
    for (const NGramItem& item : items) {
        if (item.chars.size() < 2) continue;
        const int index = chars_->HZ2No(item.chars.data());
        if (index < 0 || static_cast<size_t>(index) >= tables.probability.size()) continue;
        tables.probability[static_cast<size_t>(index)] = item.probability;
        tables.backoff[static_cast<size_t>(index)] = item.backoff;
    }
}

bool WriteGroup(CNGramVector& group, const BuildTables& tables, NgramBuildMode mode, CountingFile& data) {
    std::vector<std::string>& lines = group.lines();
    // Sorting before parsing puts the items of one third character next to each other, which the
    // runs of SetNGramInfo rely on.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) group.AddItem(line);
    group.SetHZInfo(&tables.chars);
    CPosInfoVector& perIndex = group.PerIndex();
    // The tables are sized on the first group of a build and kept afterwards, so each later group
    // pays only for the resets in SetPosInfoVector.
    if (perIndex.probability.size() != static_cast<size_t>(tables.Count())) perIndex.PosInfoVectorInit(tables.Count());
    group.SetPosInfoVector(perIndex, tables.Count());

    // Third characters in index order, which is the byte order of the characters.
    const int lastOrder = mode == NgramBuildMode::Plain ? kNgramMaxOrder : 5;
    const auto runOf = [&](int order, int index) { return perIndex.runs[order][static_cast<size_t>(index)]; };
    std::vector<int> thirds;
    for (const int index : perIndex.used) {
        bool used = false;
        // A third character is written when it has items in any order up to lastOrder. A back-off
        // group with only six-grams or longer for that character gets no record.
        for (int order = 3; order <= lastOrder; ++order) used = used || runOf(order, index).count > 0;
        if (used) thirds.push_back(index);
    }
    // A group too large for its count fields is dropped, not kept for the next one.
    const auto fail = [&group]() {
        group.Clear();
        return false;
    };
    // This check runs before any bytes are built, so a failing group leaves the data file
    // untouched.
    for (const int index : thirds)
        if (runOf(4, index).count > kMaxFourGrams) return fail();

    const bool plain = mode == NgramBuildMode::Plain;
    std::string bytes;
    qz::bytes::Append<uint16_t>(bytes, static_cast<uint16_t>(thirds.size()));
    // Offsets count from the group's start and begin past the header. The header holds a count,
    // then per third a code, one or two values and an offset for each order from 4 to lastOrder:
    // 2+2+6*4=28 bytes when plain, 2+4+2*4=14 for back-off. Two back-off thirds put the first list
    // at 2+2*14=30; three four-grams there take 2+3*6=20 bytes, so the next list starts at 50.
    int64_t offset = 2 + static_cast<int64_t>(thirds.size()) * (plain ? 28 : 14);
    for (const int index : thirds) {
        const float probability = perIndex.probability[static_cast<size_t>(index)];
        const float backoff = perIndex.backoff[static_cast<size_t>(index)];
        qz::bytes::Append<uint16_t>(bytes, tables.chars.codes[static_cast<size_t>(index)]);
        if (plain) {
            qz::bytes::Append<uint16_t>(bytes, QuantiseLogProb(probability + backoff));
        } else {
            qz::bytes::Append<uint16_t>(bytes, QuantiseLogProb(probability));
            qz::bytes::Append<uint16_t>(bytes, QuantiseLogProb(backoff));
        }
        for (int order = 4; order <= lastOrder; ++order) {
            const size_t count = static_cast<size_t>(runOf(order, index).count);
            if (count == 0) {
                // -1 marks an order that has no list under this third character.
                qz::bytes::Append<int32_t>(bytes, -1);
                continue;
            }
            // Offsets are stored as 32-bit values, so the group fails before one would overflow.
            if (offset > INT32_MAX) return fail();
            qz::bytes::Append<int32_t>(bytes, static_cast<int32_t>(offset));
            offset += ListBytes(mode, order, count);
        }
    }
    // The lists are written in the order their offsets were assigned above: per third, its
    // four-grams and then orders 5 to lastOrder.
    for (const int index : thirds) {
        const NGramRun fours = runOf(4, index);
        if (fours.count > 0) {
            qz::bytes::Append<uint16_t>(bytes, static_cast<uint16_t>(fours.count));
            for (int k = 0; k < fours.count; ++k) {
                const NGramItem& item = group.Items(4)[static_cast<size_t>(fours.first + k)];
                // Only the fourth character is stored (bytes 2 and 3 of chars), because the third
                // is already given by the record above.
                bytes.append(item.chars, 2, 2);
                if (plain) {
                    qz::bytes::Append<uint16_t>(bytes, QuantiseLogProb(item.probability + item.backoff));
                } else {
                    qz::bytes::Append<uint16_t>(bytes, QuantiseLogProb(item.probability));
                    qz::bytes::Append<uint16_t>(bytes, QuantiseLogProb(item.backoff));
                }
            }
        }
        for (int order = 5; order <= lastOrder; ++order) {
            const NGramRun run = runOf(order, index);
            if (run.count > 0)
                bytes += LongList(group.Items(order).data() + run.first, static_cast<size_t>(run.count), order, mode,
                                  tables.chars);
        }
    }
    // CountingFile only records a failed write until Close, so true here does not mean the bytes
    // reached the file.
    data.Write(bytes);
    // This clears the lines and items for the next group; the per-index tables are kept and reset
    // by the next SetPosInfoVector.
    group.Clear();
    return true;
}

}  // namespace zel
