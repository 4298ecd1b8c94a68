// Building a word table from item lines: splitting the lines, sorting the
// items, the length tables, the key filter and character sets, and the
// key-value index.
#include <algorithm>
#include <cstring>

#include "zel/lattice/char_class.h"
#include "zel/rules/format/run_switches.h"
#include "zel/rules/tables/length_planes.h"
#include "zel/rules/tables/table.h"

namespace zel {
namespace {

// Lengths of 15 and more are stored as 15 in a nibble.
constexpr int kNibbleCap = 15;
// Pair texts longer than this are left out of the key-value index.
constexpr size_t kPairTextLimit = 4096;

void Progress(const char* line) {
    if (g_showMsg) std::printf("%s\n", line);
}

bool IsWide(unsigned char byte) { return byte >= 0x80; }

int CharLength(const std::string& key) { return static_cast<int>(key.size() / 2); }

// Only the low nibble is raised, to the length capped at 15: byte 0x23 with length 7 becomes 0x27,
// with length 20 becomes 0x2F, and with length 2 stays 0x23.
void RaiseLow(std::string& lengths, int ordinal, int length) {
    auto& byte = reinterpret_cast<unsigned char&>(lengths[static_cast<size_t>(ordinal)]);
    int low = std::max(byte & 0x0F, std::min(length, kNibbleCap));
    byte = static_cast<unsigned char>((byte & 0xF0) | low);
}

void RaiseHigh(std::string& lengths, int ordinal, int length) {
    auto& byte = reinterpret_cast<unsigned char&>(lengths[static_cast<size_t>(ordinal)]);
    int high = std::max(byte >> 4, std::min(length, kNibbleCap));
    byte = static_cast<unsigned char>((high << 4) | (byte & 0x0F));
}

// Negative ordinals, or ordinals beyond the set, set nothing.
void SetBit(std::string& set, int ordinal) {
    size_t byte = static_cast<size_t>(ordinal) / 8;
    if (ordinal < 0 || byte >= set.size()) return;
    set[byte] = static_cast<char>(set[byte] | (1 << (ordinal % 8)));
}

// Every pair text k=v of an item value, through a reused attribute table.
template <class Visit>
void ForEachPair(CKVTable& scratch, const std::string& value, Visit visit) {
    // The table is cleared so the previous item's pairs are not visited again; one table is reused
    // for all items.
    scratch.Clear();
    scratch.Insert2KV(value.c_str());
    std::map<std::string, std::vector<std::string>> pairs;
    scratch.CollectKVInfoEx(pairs);
    for (const auto& [key, values] : pairs) {
        // visit gets the attribute name and the pair text: name a with value b gives "a=b".
        for (const std::string& v : values) visit(key, key + "=" + v);
    }
}

}  // namespace

bool CTable::SetTableEx(const char* name, const std::vector<std::string>& lines, bool withIndex, bool& hasColl) {
    FreeTable();
    hasColl = false;
    name_ = name ? name : "";
    // There is one item per line, and a blank line gives an item with an empty key.
    items_.resize(lines.size());
    firstChars_.assign(kCharSetBytes, '\0');
    secondChars_.assign(kCharSetBytes, '\0');
    Progress("To GetInfo");
    for (size_t i = 0; i < lines.size(); ++i) GetInfo(lines[i], items_[i]);
    Progress("To Sort");
    // The sort is stable, so items with equal keys keep their line order, and the index, which
    // keeps the first of equal keys, finds the first line's item.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const CTableItem& a, const CTableItem& b) { return Compare_Item(a, b) < 0; });
    // The index is built after sorting because it stores positions in the sorted items;
    // SetKVInfo's postings store those positions too.
    IndexKeys();
    Progress("SetTagEx");
    SetTagEx();
    Progress("SetBIT");
    SetBIT();
    if (withIndex) {
        Progress("SetKVInfo");
        SetKVInfo(hasColl);
    }
    return true;
}

bool CTable::GetInfo(const std::string& line, CTableItem& item) {
    // A "$@$" separator wins over blanks: "ab$@$ x y" gives key "ab" and value "x y", with the
    // value's leading blanks dropped.
    size_t keyEnd = line.find("$@$");
    size_t valueStart = keyEnd + 3;
    if (keyEnd == std::string::npos) {
        keyEnd = line.find_first_of(" \t");
        // With neither separator, the whole line is the key and the value stays empty.
        valueStart = keyEnd == std::string::npos ? keyEnd : keyEnd + 1;
    }
    std::string key = line.substr(0, keyEnd);
    std::string value;
    // A separator at the line's end gives valueStart equal to the size, and so an empty value.
    if (valueStart != std::string::npos && valueStart <= line.size()) {
        size_t first = line.find_first_not_of(" \t", valueStart);
        if (first != std::string::npos) value = line.substr(first);
    }
    bool isCondition = key.find('=') != std::string::npos;
    // Keys holding "=" or beginning with "#" are kept as written. Others are made full-width, as
    // Lookup does with searched keys, so both compare alike.
    if (isCondition || (!key.empty() && key[0] == '#')) {
        item.key = key;
    } else {
        size_t size = 2 * key.size() + 3;
        item.key.assign(size, '\0');
        Banjiao2Quanjiao(key.c_str(), item.key.data(), static_cast<int>(size));
        // The buffer was zero-filled, so cutting at the first zero drops its unused tail.
        item.key.resize(std::strlen(item.key.c_str()));
    }
    item.value = value;
    if (isCondition) {
        hasItemKV_ = true;
        itemKVs_.emplace_back();
        itemKVs_.back().SetItemKV(key.c_str(), value.c_str());
    }
    return true;
}

void CTable::GetInfoEx(const std::string& line, const char* attribute, std::vector<std::string>& out) {
    const size_t keyEnd = line.find_first_of(" \t");
    out.push_back(line.substr(0, keyEnd));
    if (keyEnd == std::string::npos || !attribute) return;
    const std::string rest = line.substr(keyEnd + 1);
    CKVTable attributes;
    attributes.Insert2KV(rest.c_str());
    std::vector<std::string> values;
    int n = 0;
    attributes.GetKVs(attribute, values, n);
    // One line is made per value of the attribute, each followed by the whole rest of the line.
    for (int i = 0; i < n; ++i) out.push_back(values[i] + " " + rest);
}

char* half2FullEx(const char* source, char* target, int n) {
    if (!target || n <= 0) return target;
    // At most n - 1 bytes are copied so the terminator fits: n = 4 and "abcdef" give "abc", and a
    // null source gives an empty text.
    const size_t size = source ? std::min(std::strlen(source), static_cast<size_t>(n - 1)) : 0;
    if (size) std::memmove(target, source, size);
    target[size] = '\0';
    return target;
}

void CTable::SetTagEx() {
    // Tables above kMinCollNum items get per-character nibble tables; smaller ones get a single
    // entry.
    if (items_.size() > kMinCollNum) {
        SetTag();
        return;
    }
    int longest = 0;
    for (const CTableItem& item : items_) {
        if (!item.key.empty() && IsWide(static_cast<unsigned char>(item.key[0])))
            longest = std::max(longest, CharLength(item.key));
    }
    // With charCount_ at 1, GetMaxLen_R and GetMaxLen_L answer longest_ without reading these
    // tables.
    charCount_ = 1;
    endLengths_.assign(1, static_cast<char>(std::min(longest, 255)));
    beginLengths_ = endLengths_;
}

void CTable::SetTag() {
    charCount_ = kHZNumTotal;
    beginLengths_.assign(static_cast<size_t>(charCount_), '\0');
    endLengths_.assign(static_cast<size_t>(charCount_), '\0');
    for (const CTableItem& item : items_) {
        SetHZInfoEx_CHAR(item.key, beginLengths_, false);
        SetHZInfoEx_CHAR(item.key, endLengths_, true);
    }
}

void CTable::SetHZInfoEx_CHAR(const std::string& key, std::string& lengths, bool fromEnd) {
    auto recorded = [this](int ordinal) { return ordinal >= 0 && ordinal < charCount_; };
    size_t size = key.size();
    // A one-character key (2 bytes, or 3 with a trailing byte) raises only the low nibble at that
    // character, to 1.
    if (size == 2 || size == 3) {
        int only = GetHZNoEx(key.c_str());
        if (recorded(only)) RaiseLow(lengths, only, 1);
        return;
    }
    if (size < 4) return;
    int first = GetHZNoEx(fromEnd ? key.c_str() + size - 2 : key.c_str());
    int second = GetHZNoEx(fromEnd ? key.c_str() + size - 4 : key.c_str() + 2);
    // A key with a character that has no ordinal is not recorded; lookups at such characters fall
    // back to longest_.
    if (!recorded(first) || !recorded(second)) return;
    RaiseLow(lengths, first, CharLength(key));
    // The first (or last) character's low nibble and the second (or second-to-last) character's
    // high nibble get the key's length, the pair GetMaxLen_R and GetMaxLen_L read through Bound.
    RaiseHigh(lengths, second, CharLength(key));
}

void CTable::SetHZInfoEx_SHORT(const CTableItem& item, std::vector<uint16_t>& table, bool fromEnd) {
    SetHZInfo(item, table, fromEnd);
}

void CTable::SetBIT() {
    longest_ = 0;
    for (const CTableItem& item : items_) {
        if (!item.key.empty() && IsWide(static_cast<unsigned char>(item.key[0])))
            longest_ = std::max(longest_, CharLength(item.key));
    }
    // The filter takes about ten slots per item: NextPrimeAtLeast of 1,001 for 100 items. An empty
    // table gets one slot.
    uint32_t size = items_.empty() ? 1 : NextPrimeAtLeast(10 * static_cast<uint32_t>(items_.size()) + 1);
    filter_.assign(size, '\0');
    for (const CTableItem& item : items_) {
        uint32_t i = GetHash(item.key) % size;
        // Slot i sets bit i % 8 of byte i, the same bit CheckBIT tests.
        filter_[i] = static_cast<char>(filter_[i] | (1 << (i % 8)));
        SetBitHZ(item.key);
    }
}

void CTable::SetBitHZ(const std::string& key) {
    SetBit(firstChars_, GetHZNoEx(key.c_str()));
    if (key.size() >= 3) SetBit(secondChars_, GetHZNoEx(key.c_str() + 2));
}

void CTable::SetKVInfo(bool& hasColl) {
    hasColl = false;
    hasKVIndex_ = true;
    pairCounts_.clear();
    CKVTable scratch;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (g_showMsg && i % 10000 == 0) std::printf("Processing %zu\r", i);
        if (items_[i].value.empty()) continue;
        ForEachPair(scratch, items_[i].value, [&](const std::string& key, const std::string& pair) {
            if (key == "Coll") hasColl = true;
            // Pair texts over 4,096 bytes get no list; the second pass does not find them and
            // skips them.
            if (pair.size() <= kPairTextLimit) ++pairCounts_[pair].first;
        });
    }
    uint32_t start = 0;
    for (auto& [pair, countStart] : pairCounts_) {
        countStart.second = start;
        // Each list takes its count plus one slot: counts 2 and 1 give starts 0 and 3, and 5 slots
        // in all.
        start += countStart.first + 1;
    }
    postings_.assign(start, 0);
    // Each list's count is written at its start and then serves as the
    // number of items placed so far, until the second pass has placed all.
    if (g_showMsg) std::printf("\n");
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].value.empty()) continue;
        ForEachPair(scratch, items_[i].value, [&](const std::string&, const std::string& pair) {
            auto found = pairCounts_.find(pair);
            if (found == pairCounts_.end()) return;
            // Items go after the list's first slot in the order of the sorted items, so each list
            // is ascending.
            uint32_t& placed = postings_[found->second.second];
            postings_[found->second.second + 1 + placed] = static_cast<uint32_t>(i);
            ++placed;
        });
    }
}

}  // namespace zel
