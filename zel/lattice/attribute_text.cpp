#include "zel/lattice/attribute_text.h"

#include <algorithm>
#include <cstring>

#include "zel/lattice/gbk_step.h"
#include "zel/lattice/kv_table.h"

namespace zel {

namespace {

bool IsItemSeparator(char c) { return c == ' ' || c == '\t' || c == ';'; }
bool IsValueSeparator(char c) { return IsItemSeparator(c) || c == '[' || c == ']'; }
// Any byte that may end or join items, trail bytes included.
bool IsItemMark(char c) { return IsValueSeparator(c) || c == '"'; }

// Appends while the text stays within the item limit; further bytes drop.
void AppendCut(std::string& text, const char* bytes, size_t count) {
    if (text.size() + count <= kItemSize - 1) text.append(bytes, count);
}

void Flush(std::string& current, std::vector<std::string>& out) {
    if (!current.empty()) out.push_back(current);
    current.clear();
}

// Pieces of a value text; with honourQuotes, quotes are removed and stop
// the splitting from the first one on.
std::vector<std::string> SplitPieces(const char* value, bool honourQuotes) {
    std::vector<std::string> pieces;
    std::string current;
    bool quoted = false;
    for (const char* p = value; p && *p;) {
        size_t bytes = GbkCharBytes(p);
        if (bytes == 0) break;
        if (bytes == 1 && honourQuotes && *p == '"') {
            quoted = true;
        } else if (bytes == 1 && !quoted && IsValueSeparator(*p)) {
            Flush(current, pieces);
        } else {
            AppendCut(current, p, bytes);
        }
        p += bytes;
    }
    Flush(current, pieces);
    return pieces;
}

// Hands each piece of SplitPieces to take(std::string_view); value is the
// whole of a NUL-terminated text. A value that no quote changes and no piece
// of which can reach the item limit is cut where it stands, without copies:
// most values are a single plain word.
template <class Take>
void ForEachPiece(std::string_view value, bool honourQuotes, Take take) {
    const size_t length = value.size();
    if (length >= kItemSize - 1 || (honourQuotes && value.find('"') != std::string_view::npos)) {
        for (const std::string& piece : SplitPieces(value.data(), honourQuotes)) take(std::string_view(piece));
        return;
    }
    const char* start = value.data();
    const char* p = start;
    while (*p) {
        const size_t bytes = GbkCharBytes(p);
        if (bytes == 0) break;
        if (bytes == 1 && IsValueSeparator(*p)) {
            if (p > start) take(std::string_view(start, static_cast<size_t>(p - start)));
            start = p + 1;
        }
        p += bytes;
    }
    if (p > start) take(std::string_view(start, static_cast<size_t>(p - start)));
}

}  // namespace

bool IsPlainItem(const char* text, size_t length) {
    return length > 0 && length < kItemSize && std::none_of(text, text + length, IsItemMark) &&
           static_cast<unsigned char>(text[length - 1]) < 0x80;
}

void SplitAVEx(const char* text, std::vector<std::string>& items, int& n) {
    // One plain item ("POS=n"), the most frequent text, is the text itself.
    const size_t length = text ? std::strlen(text) : 0;
    if (IsPlainItem(text, length)) {
        if (items.empty()) items.emplace_back();
        items[0].assign(text, length);
        n = 1;
        return;
    }
    // The items are gathered aside, as text may be one of them; the spares
    // of this thread's list keep their room.
    thread_local std::vector<std::string> found;
    thread_local std::string current;
    found.clear();
    current.clear();
    bool protectedStretch = false;
    for (const char* p = text; p && *p;) {
        size_t bytes = GbkCharBytes(p);
        if (bytes == 0) break;
        char c = *p;
        if (bytes == 2) {
            AppendCut(current, p, 2);
        } else if (!protectedStretch && IsItemSeparator(c)) {
            Flush(current, found);
        } else if (c == ']' || (c == '"' && protectedStretch)) {
            // A closing mark belongs to the item and ends it at once.
            AppendCut(current, p, 1);
            Flush(current, found);
            protectedStretch = false;
        } else {
            if (c == '[' || c == '"') protectedStretch = true;
            AppendCut(current, p, 1);
        }
        p += bytes;
    }
    Flush(current, found);
    n = static_cast<int>(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        if (i == items.size()) items.emplace_back();
        items[i] = found[i];
    }
}

void SplitItem(const std::string& item, std::string& key, std::string& value) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) {
        key = "Tag";
        value = item;
    } else {
        key = item.substr(0, eq);
        value = item.substr(eq + 1);
    }
}

std::vector<std::string> SplitValues(const char* value) { return SplitPieces(value, true); }

void TransferKV(std::string& text) {
    std::string out;
    bool dropBlanks = true;  // at the start and right after a bracket
    bool inRun = false;
    for (size_t i = 0; i < text.size();) {
        size_t bytes = GbkCharBytes(text.c_str() + i);
        if (bytes == 0) break;
        char c = text[i];
        if (bytes == 1 && (c == '[' || c == ']')) {
            dropBlanks = true;
        } else if (bytes == 1 && (c == ' ' || c == '\t')) {
            if (!dropBlanks && !inRun) out += '|';
            inRun = !dropBlanks;
        } else {
            out.append(text, i, bytes);
            dropBlanks = inRun = false;
        }
        i += bytes;
    }
    text = std::move(out);
}

// ---- CKVTable operations on attribute text ----

void CKVTable::Insert2KV(const char* text) {
    if (!text || !*text) return;
    thread_local std::vector<std::string> items;
    int n = 0;
    SplitAVEx(text, items, n);
    std::string key, value;
    for (int i = 0; i < n; ++i) {
        SplitItem(items[static_cast<size_t>(i)], key, value);
        Insert2KV(key.c_str(), value.c_str());
    }
}

void CKVTable::Insert2KV(const char* key, const char* value) {
    if (key && value) Insert2KV(std::string_view(key), std::string_view(value));
}

void CKVTable::Insert2KV(std::string_view key, std::string_view value) {
    ForEachPiece(value, true, [&](std::string_view piece) {
        bool made = false;
        ValueSet(key).IntRecord(piece, made);
    });
}

void CKVTable::InsertKV2Unit(const char* key, const char* value, const char* unitId) {
    if (key && value && unitId) InsertKV2Unit(std::string_view(key), std::string_view(value), std::string_view(unitId));
}

void ForEachIndexKey(std::string_view name, std::string_view value, void (*take)(std::string_view, void*),
                     void* context) {
    // Index keys are written into room on the stack; only a long one takes
    // a string.
    char room[256];
    std::string longKey;
    auto add = [&](std::string_view piece) {
        const size_t length = name.size() + 1 + piece.size();
        char* at = room;
        if (length > sizeof room) {
            longKey.resize(length);
            at = longKey.data();
        }
        std::memcpy(at, name.data(), name.size());
        at[name.size()] = '=';
        std::memcpy(at + name.size() + 1, piece.data(), piece.size());
        take(std::string_view(at, length), context);
    };
    ForEachPiece(value, false, add);
    if (!name.empty() && (name[0] == 'U' || name[0] == 'R')) add("*");
}

void CKVTable::InsertKV2Unit(std::string_view name, std::string_view value, std::string_view unitId) {
    ForEachIndexKey(name, value, [&](std::string_view key) {
        bool made = false;
        ValueSet(key).IntRecord(unitId, made);
    });
}

bool CKVTable::IsKV2Unit(const char* key, const char* value, const char* unitId) const {
    if (!key || !value) return false;
    std::string indexKey = std::string(key) + "=" + value;
    return find(indexKey.c_str(), unitId);
}

bool CKVTable::CheckExp(const char* condition) const {
    if (!condition) return true;
    std::string key, value;
    const char* start = condition;
    while (true) {
        const char* end = std::strchr(start, '&');
        size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        if (length > 0) {
            SplitItem(std::string(start, length < kItemSize ? length : kItemSize - 1), key, value);
            if (!find(key.c_str(), value.c_str())) return false;
        }
        if (!end) return true;
        start = end + 1;
    }
}

}  // namespace zel
