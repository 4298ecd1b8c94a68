#include "zel/service/answer_rules.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zel/lattice/kv_table.h"
#include "zel/lattice/text_wrappers.h"
#include "zel/service/json_string.h"

namespace zel {

std::string ToGbk(const char* utf8) {
    if (!utf8 || !*utf8) return {};
    // Names and parameters ("NP", "Lang=Lua") are mostly ASCII, the same in
    // both; every run converts them, so they skip the converter.
    const size_t length = std::strlen(utf8);
    if (length < static_cast<size_t>(kConvertSize) &&
        std::all_of(utf8, utf8 + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(utf8, length);
    // The converter fills at most kConvertSize bytes: the thread's room is
    // kept instead of clearing that much for each text.
    thread_local std::vector<char> gbk(kConvertSize);
    if (UTF8_2_GBK(utf8, gbk.data()) < 0) return {};
    return gbk.data();
}

std::string ToUtf8(const std::string& gbk) {
    if (gbk.empty()) return {};
    // A character takes at most one and a half times its GBK bytes in UTF-8,
    // so a short text (a unit number, a word: lists hold them by the
    // thousand) needs a buffer of its own size, not a cleared 64 KB one.
    if (gbk.size() * 2 < static_cast<size_t>(kConvertSize)) return Utf8Of(gbk.c_str());
    std::vector<char> utf8(kConvertSize);
    if (GBK2UTF8(gbk.c_str(), utf8.data()) < 0) return {};
    return utf8.data();
}

int AnswerText(const std::string& answer, char* out, int size) {
    if (out && size > 0 && answer.size() < static_cast<size_t>(size)) std::memcpy(out, answer.c_str(), answer.size() + 1);
    return static_cast<int>(answer.size());
}

int AnswerJson(const std::string& answer, char* out, int size) {
    if (!out || size <= 0) return 0;
    if (answer.size() < static_cast<size_t>(size)) {
        std::memcpy(out, answer.c_str(), answer.size() + 1);
        return static_cast<int>(answer.size());
    }
    // The earlier content is only trusted up to the caller's size.
    return static_cast<int>(strnlen(out, static_cast<size_t>(size)));
}

int AnswerEmpty(char* out, int size) {
    if (out && size > 0) *out = '\0';
    return 0;
}

namespace {

// A GBK text in UTF-8, as ToUtf8 gives it: text of printable ASCII reads the
// same in both and skips the converter (keys and values are mostly such).
void AppendGbkAsJsonString(std::string& out, const std::string& gbk) {
    const bool ascii = gbk.size() * 2 < static_cast<size_t>(kConvertSize) &&
                       std::all_of(gbk.begin(), gbk.end(), [](char c) {
                           const auto byte = static_cast<unsigned char>(c);
                           return byte != 0 && byte < 0x80;
                       });
    AppendJsonString(out, ascii ? std::string_view(gbk) : std::string_view(ToUtf8(gbk)));
}

template <class Values, class Append>
void AppendJsonArray(std::string& out, const Values& values, size_t count, Append append) {
    out += '[';
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        append(out, values[i]);
    }
    out += ']';
}

void AppendUtf8List(std::string& out, const std::vector<std::string>& values) {
    AppendJsonArray(out, values, values.size(), [](std::string& o, const std::string& v) { AppendJsonString(o, v); });
}

}  // namespace

std::string JsonList(const std::vector<std::string>& utf8Values) {
    std::string out;
    AppendUtf8List(out, utf8Values);
    return out;
}

std::string JsonListMap(const std::map<std::string, std::vector<std::string>>& utf8Map) {
    std::string out = "{";
    for (const auto& [key, values] : utf8Map) {
        if (out.size() > 1) out += ',';
        AppendJsonString(out, key);
        out += ':';
        AppendUtf8List(out, values);
    }
    return out += '}';
}

std::string JsonLists(const std::vector<std::vector<std::string>>& utf8Lists) {
    std::string out;
    AppendJsonArray(out, utf8Lists, utf8Lists.size(), AppendUtf8List);
    return out;
}

std::string JsonListGbk(const std::vector<std::string>& gbkValues, int count) {
    std::string out;
    AppendJsonArray(out, gbkValues, static_cast<size_t>(std::clamp(count, 0, static_cast<int>(gbkValues.size()))),
                    AppendGbkAsJsonString);
    return out;
}

std::string JsonListGbk(const CKVTable* gbkValues) {
    std::string out = "[";
    const int count = gbkValues ? gbkValues->size() : 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        AppendGbkAsJsonString(out, gbkValues->IntKeyAt(i));
    }
    return out += ']';
}

std::string JsonListMapGbk(const std::map<std::string, std::vector<std::string>>& gbkMap) {
    // Keys in the order of their UTF-8 texts; GBK keys that read the same
    // there share one list.
    std::map<std::string, std::vector<const std::string*>> map;
    for (const auto& [key, values] : gbkMap) {
        std::vector<const std::string*>& converted = map[ToUtf8(key)];
        for (const std::string& value : values) converted.push_back(&value);
    }
    std::string out = "{";
    for (const auto& [key, values] : map) {
        if (out.size() > 1) out += ',';
        AppendJsonString(out, key);
        out += ':';
        AppendJsonArray(out, values, values.size(),
                        [](std::string& o, const std::string* v) { AppendGbkAsJsonString(o, *v); });
    }
    return out += '}';
}

}  // namespace zel
