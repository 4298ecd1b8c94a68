/*
 * Answers a request to show the text around one corpus word of the structured engine. The id is
 * decoded to a data file and a position, and the document's bounds and source name are looked up.
 * Up to width words on each side are then gathered without crossing those bounds. The reply is
 * JSON with the source name, the text and the offset of the word inside it. Text is gathered and
 * cut as GBK, then converted to UTF-8 for the reply.
 */
#include "qav/service/http/show_source.h"

#include <cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "qav/index/base/config.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/search/rows/source_id.h"
#include "qav/service/query/text_convert.h"

namespace qav {

namespace {

// A width string longer than this falls back to the default width.
constexpr size_t kMaxWidthChars = 15;
constexpr size_t kMaxIdChars = 31;
constexpr size_t kMaxSourceBytes = 2047;
constexpr size_t kMaxTagBytes = 1023;
// The text stops growing before a word that would take it past these.
constexpr size_t kMaxTextBeforeBytes = 101375;
constexpr size_t kMaxTextAfterBytes = 101887;

struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
struct TextDeleter {
    void operator()(char* text) const { cJSON_free(text); }
};

// The words of one data file and how they are written out.
struct WordSource {
    const uint32_t* words;
    uint32_t count;
    const CWordList& list;
    bool english;

    // Appends the word at position unless it would pass limit; false when the
    // word's identifier is not in the list or the text is full.
    bool Append(uint64_t position, std::string& text, size_t limit) const {
        // An identifier absent from the word list ends the text here, as a full text does: callers
        // stop at the first false.
        const std::optional<std::string_view> word = list.Text(words[position]);
        if (!word) return false;
        // English words each carry a trailing space, counted against the limit; other languages
        // are joined directly.
        const size_t size = word->size() + (english ? 1 : 0);
        if (text.size() + size > limit) return false;
        text += *word;
        if (english) text += ' ';
        return true;
    }
};

// A bound of 0 means none; otherwise its high 32 bits name the data file, the same layout as the
// key built in ShowSource.
bool SameFile(uint64_t key, uint32_t file) { return key > 0 && (key >> 32) == file; }

std::string SourceName(const CQAVEngine& engine, uint64_t key, const std::string& name) {
    if (name.empty()) return {};
    uint32_t docIndex = 0;
    uint32_t tagId = 0;
    std::string tag;
    // The tag is read only when the sentence is known and its tag id is below TagCount; otherwise
    // the name stands alone.
    if (engine.m_sentInfo.GetSentInfo(key, docIndex, tagId) &&
        static_cast<int64_t>(tagId) < engine.m_sentInfo.TagCount())
        engine.m_sentInfo.GetSentPosInfo(static_cast<int32_t>(tagId), tag);
    // Both cuts keep whole GBK characters, so the UTF-8 conversion never gets half a character.
    tag.resize(QavGbkPrefixLength(tag, kMaxTagBytes));
    std::string source = tag.empty() ? name : name + "_" + tag;
    source.resize(QavGbkPrefixLength(source, kMaxSourceBytes));
    return source;
}

SourceReply Error(const char* message) { return {false, std::string("{\"error\":\"") + message + "\"}\n"}; }

}  // namespace

int SourceWidth(const char* width) {
    if (!width || !*width || std::strlen(width) > kMaxWidthChars) return kSourceDefaultWidth;
    const int value = std::atoi(width);
    // Widths below the minimum, and text that atoi reads as 0, give kSourceMinWidth; larger ones
    // are held to kSourceMaxWidth.
    if (value < kSourceMinWidth + 1) return kSourceMinWidth;
    return value > kSourceMaxWidth ? kSourceMaxWidth : value;
}

SourceReply ShowSource(const char* id, const char* width) {
    const int w = SourceWidth(width);
    uint8_t file = 0;
    uint32_t position = 0;
    if (!id || std::strlen(id) > kMaxIdChars || !DecodeSourceId(id, file, position)) return Error("invalid id");
    const CQAVEngine* engine = g_nEngineType == kEngineStructured ? g_pCQAVEngine : nullptr;
    if (!engine || file >= engine->DataFileCount() || position >= engine->m_corpusLength[file] ||
        !engine->m_pWordList)
        return Error("out of range");

    const uint64_t key = (uint64_t{file} << 32) | position;
    std::string name;
    uint64_t first = 0;
    uint64_t last = 0;
    engine->m_orgInfo.GetLimit(key, name, first, last);

    const WordSource words{engine->m_corpus[file].get(), engine->m_corpusLength[file], *engine->m_pWordList,
                           engine->m_config.m_Language == 1};
    // For example, width 5 at position 10 in a document that starts at position 7 of this file: 10
    // - 5 = 5 lies before 7, so no words before are shown.
    const uint64_t span = static_cast<uint64_t>(w);
    std::string text;
    // The words before come all or not at all: none when they would reach
    // back before the start of the document.
    if (position >= span && !(SameFile(first, file) && position - span < (first & 0xFFFFFFFFu))) {
        for (uint64_t p = position - span; p < position; ++p)
            if (!words.Append(p, text, kMaxTextBeforeBytes)) break;
    }
    // Offset counts the bytes of the words before the shown word, taken before the text is
    // converted to UTF-8.
    const size_t offset = text.size();
    // The shown word has no size limit, so it is kept even when the words before used up their
    // budget.
    words.Append(position, text, SIZE_MAX);
    // Words after stop at the document's end bound when it lies in this file, otherwise at the end
    // of the file.
    const uint64_t end = SameFile(last, file) ? (last & 0xFFFFFFFFu) : words.count;
    for (uint64_t p = uint64_t{position} + 1; p <= position + span && p < end && p < words.count; ++p)
        if (!words.Append(p, text, kMaxTextAfterBytes)) break;

    const std::unique_ptr<cJSON, JsonDeleter> json(cJSON_CreateObject());
    const std::string source = QavGbkToUtf8(SourceName(*engine, key, name), SIZE_MAX);
    const std::string utf8Text = QavGbkToUtf8(text, SIZE_MAX);
    // A failed cJSON allocation is thrown as bad_alloc rather than answered with an error reply.
    if (!json || !cJSON_AddStringToObject(json.get(), "Source", source.c_str()) ||
        !cJSON_AddStringToObject(json.get(), "Text", utf8Text.c_str()) ||
        !cJSON_AddNumberToObject(json.get(), "Offset", static_cast<double>(offset)))
        throw std::bad_alloc();
    const std::unique_ptr<char, TextDeleter> printed(cJSON_PrintUnformatted(json.get()));
    if (!printed) throw std::bad_alloc();
    return {true, printed.get()};
}

}  // namespace qav
