#include "qav/search/atom/make_ret_info.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qav/index/format/data_file.h"
#include "qav/index/format/offset_record_fields.h"

namespace qav {

namespace {

// No identifier of a word: the place lies outside its data file.
constexpr uint32_t kNoIdentifier = 0xFFFFFFFFu;

// The word every data file holds after a sentence's words.
constexpr std::string_view kSentenceBar = "|";

// Whether the n bytes at a and at b are the same. The texts compared here are
// a word or two long: a call to memcmp would cost more than the loop.
bool SameBytes(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Whether word, met by a walk in direction step after `done` bytes of text,
// holds its part of the text the walk must spell (none once done reaches its
// end). The records of a left context are found by a comparison of its words
// reversed two bytes at a time, which loses the odd byte of a word (a
// one-byte word entirely), so a record it gives may hold other text; so may
// any record of a unit whose records are not in the comparisons' order.
bool SpellsItsPart(std::string_view word, int step, std::string_view spelled, int64_t done) {
    const size_t from = static_cast<size_t>(done);
    if (from >= spelled.size()) return true;
    const size_t part = std::min(word.size(), spelled.size() - from);
    const char* wordPart = word.data() + (step > 0 ? 0 : word.size() - part);
    const char* textPart = spelled.data() + (step > 0 ? from : spelled.size() - from - part);
    return SameBytes(wordPart, textPart, part);
}

// The word identifiers of one data file around a sentence, read with bounds.
class SentenceWords {
public:
    SentenceWords(const RecordCompareContext& corpus, uint8_t fileNo, uint32_t position)
        : m_corpus(corpus), m_fileNo(fileNo), m_position(position) {
        if (fileNo < corpus.files.size()) m_file = &corpus.files[fileNo];
    }

    // Identifier of word i; none outside the file.
    uint32_t IdAt(int64_t i) const {
        const int64_t at = int64_t{m_position} + i;
        if (!m_file || at < 0 || at >= int64_t{m_file->count}) return kNoIdentifier;
        return m_file->words[at];
    }

    // Whether word i is one of the clause separators.
    bool IsClauseEndAt(int64_t i) const {
        const uint32_t id = IdAt(i);
        for (uint32_t end : m_corpus.clauseEndIds)
            if (end == id) return true;
        return false;
    }

    // Text of word i; none outside the file or for no word.
    std::optional<std::string_view> TextAt(int64_t i) const {
        if (!m_file) return std::nullopt;
        const int64_t at = int64_t{m_position} + i;
        if (at < 0 || at >= int64_t{m_file->count}) return std::nullopt;
        return m_corpus.WordText(m_file->words[at]);
    }

    // Walks from word `from` one word at a time in direction step (+1 or -1)
    // until the byte lengths (plus 1 per word in English) reach patternBytes.
    // The first textBytes of them (in the direction of the walk) are the
    // pattern's text, the rest its dots. The words walked lie in one
    // sentence, and so does the anchor (word from - step) when the hit holds
    // it (withAnchor); none is the end mark "|" after a sentence's words. A
    // dot stands for text of the text's own sentence between its
    // separators: a word holding dot bytes never follows a word that ends a
    // sentence within its line ("Sentence Seperator"); walking left, it is
    // never such a word itself.
    // The words walked must also spell `spelled` byte for byte from their
    // first byte walked on: walking right it begins at word `from`, walking
    // left it ends there (a word that runs past it is compared only in its
    // part on the text's side). False when a word taken is no word or breaks
    // one of these rules; otherwise words and bytes taken.
    [[gnu::always_inline]] bool Cover(int64_t from, int step, int64_t textBytes, int64_t patternBytes, std::string_view spelled,
               bool withAnchor, int64_t& words, int64_t& bytes) const {
        words = 0;
        bytes = 0;
        const bool dotted = textBytes < patternBytes;
        bool afterSentenceEnd = false;
        // The word before the one taken next, in the walk's direction.
        std::optional<std::string_view> before;
        if (withAnchor) {
            // With nothing to cover (a tag without text), only whether the
            // anchor holds a word matters, which the file's places of no word
            // tell without a read of the word array: that read was a cache
            // miss for nearly every hit of a tag, and the misses grow dearer
            // as the corpus outgrows the caches.
            if (patternBytes <= 0) return IsWordAt(m_corpus, m_fileNo, int64_t{m_position} + from - step);
            before = TextAt(from - step);
            if (!before) return false;
        }
        while (bytes < patternBytes) {
            const int64_t at = from + step * words;
            const std::optional<std::string_view> text = TextAt(at);
            if (!text) return false;
            if (before && (step > 0 ? SentenceEndsAfter(at - 1, *before) : SentenceEndsAfter(at, *text)))
                return false;
            const int64_t wordBytes = static_cast<int64_t>(text->size());
            const int64_t walked = bytes + wordBytes + (m_corpus.language == kLanguageEnglish ? 1 : 0);
            const bool holdsDots = dotted && bytes + wordBytes > textBytes;
            // Where sentence starts are unknown, a word "|" of the corpus is
            // not told from the mark: only dots pass it by.
            if (*text == kSentenceBar && (holdsDots || StartsKnown()) && IsEndMark(at, *text)) return false;
            if (dotted) {
                if (holdsDots && (afterSentenceEnd || (step < 0 && EndsSentence(*text)))) return false;
                // Asked only of a word that another follows: the last one ends the walk.
                afterSentenceEnd = step > 0 && walked < patternBytes && EndsSentence(*text);
            }
            if (!SpellsItsPart(*text, step, spelled, bytes)) return false;
            bytes = walked;
            ++words;
            before = text;
        }
        return true;
    }

    // Whether word i is the "|" written after the sentence before the
    // record's own: a text at the end of that sentence is found through the
    // record of the next sentence's first word, across that mark.
    bool IsBarOfSentenceBefore(int64_t i) const {
        if (i >= 0) return false;
        const std::optional<std::string_view> text = TextAt(i);
        return text && IsEndMark(i, *text);
    }

    // Whether word i, whose text is given, is the end mark "|" written after
    // a sentence's words, not a word "|" of the corpus: the next sentence,
    // or no word, follows the mark. Where sentence starts are unknown, every
    // "|" is taken for the mark.
    bool IsEndMark(int64_t i, std::string_view text) const {
        if (text != kSentenceBar) return false;
        if (!StartsKnown()) return true;
        return !TextAt(i + 1) || m_corpus.sentenceStarts->StartsAt(m_fileNo, int64_t{m_position} + i + 1);
    }

    // Whether the bytes covered overshoot the pattern under the language's rule.
    bool Overshoots(int64_t bytes, int64_t patternBytes) const {
        if (m_corpus.language == kLanguageChinese) return bytes > patternBytes;
        if (m_corpus.language == kLanguageEnglish) return bytes > patternBytes + 1;
        return false;
    }

private:
    // Whether a sentence ends after word i, whose text is given: the
    // record's own sentence begins at word 0, and a sentence ends with the
    // end mark "|" after its words or, where its line closes with a clause
    // separator, with that separator. The start of the next sentence tells
    // the latter from a separator inside the line, where those starts are
    // known.
    bool SentenceEndsAfter(int64_t i, std::string_view text) const {
        if (i == -1 || IsEndMark(i, text)) return true;
        if (!m_corpus.sentenceStarts || !IsClauseEndAt(i)) return false;
        return m_corpus.sentenceStarts->StartsAt(m_fileNo, int64_t{m_position} + i + 1);
    }

    // Asked only where the text alone leaves the question open: the first
    // question reads the starts.
    bool StartsKnown() const { return m_corpus.sentenceStarts && m_corpus.sentenceStarts->Known(); }

    static bool InList(const std::vector<std::string>& list, std::string_view text) {
        for (const std::string& word : list)
            if (word.size() == text.size() && SameBytes(word.data(), text.data(), text.size())) return true;
        return false;
    }

    bool EndsSentence(std::string_view text) const { return InList(m_corpus.sentenceEnds, text); }

    const RecordCompareContext& m_corpus;
    const CorpusFile* m_file = nullptr;
    uint8_t m_fileNo;
    uint32_t m_position;
};

// The clause of word `first` of the record's sentence, the first word of its
// hit. The record's clause byte counts the clause separators before the word
// it was written at, its anchor.
uint8_t ClauseOfFirstWord(const RecordCompareContext& corpus, const SentenceWords& words, UnitType type,
                          const OffsetRecordInfo& record, int64_t first) {
    const int64_t anchor = record.wordIndex;
    switch (type) {
    case UNIT_POS_L:
    case UNIT_HZ_L:
        // The anchor is the tagged word that ends text<TAG>, or the word
        // after a text with leading dots.
        return ClauseFrom(corpus, record.fileNo, record.position, anchor, record.clause, std::max<int64_t>(first, 0));
    case UNIT_POS_R:
    case UNIT_HZ_R:
        // The anchor is the tagged word of <TAG>text, or the word before a
        // text; its record holds the clause of the word after it in a
        // segmented line and its own in a tree line. The two differ only
        // where the anchor is a separator: there the clause is counted from
        // the sentence's start. A record written at the word before its
        // sentence holds the clause of the sentence's first word, 0.
        if (anchor >= 0 && words.IsClauseEndAt(anchor))
            return ClausesBefore(corpus, record.fileNo, record.position, first);
        return record.clause;
    default:
        // A constituent lies in one clause (the build pairs no others).
        return record.clause;
    }
}

// Whether a wave may take the place: a word or the end mark "|". The
// header and tail blocks of a data file hold none; a place between them
// holds one, which spares the look-up for nearly every hit.
bool HoldsAUnit(const RecordCompareContext& corpus, uint8_t fileNo, int64_t place) {
    const int64_t count = fileNo < corpus.files.size() ? int64_t{corpus.files[fileNo].count} : 0;
    if (place >= int64_t{kFirstWordPosition} && place + kFirstWordPosition < count) return true;
    return IsWordAt(corpus, fileNo, place);
}

}  // namespace

uint32_t WaveCount(const CAtomSearchQuery& query, size_t i) {
    return i < query.waves.size() ? query.waves[i].value : 0;
}

bool MakeRetInfo(const RecordCompareContext& corpus, const CAtomSearchQuery& query, const OffsetRecordInfo& record,
                 CRetInfo& hit, HitUse use) {
    hit.Clear();
    // Only whether the sentence position holds a word matters here, which its
    // identifier tells without reading the word's text.
    if (!IsWordAt(corpus, record.fileNo, record.position)) return false;
    const SentenceWords words(corpus, record.fileNo, record.position);
    int64_t bytes = 0;
    hit.file_no = record.fileNo;
    hit.position = record.position;

    const int64_t p = record.wordIndex;
    const int64_t d = record.span;
    const int64_t n = query.idCount();
    const int64_t pattern = query.queryLength;
    const int64_t text = static_cast<int64_t>(query.pattern.size());
    const int64_t w1 = WaveCount(query, 0), w2 = WaveCount(query, 1), w3 = WaveCount(query, 2),
                  w4 = WaveCount(query, 3);
    int64_t m = 0;
    int64_t start = 0;
    int64_t length = 0;
    // The text the covered words must hold. English contexts keep every
    // byte in their comparison, so their records need no such test.
    const std::string_view spelled =
        corpus.language == kLanguageChinese ? std::string_view(query.pattern) : std::string_view();
    switch (query.type) {
    case UNIT_POS_L:
        if (!words.Cover(p - 1, -1, text, pattern, spelled, true, m, bytes) || words.Overshoots(bytes, pattern))
            return false;
        start = p - m;
        length = m + 1;
        break;
    case UNIT_POS_R:
        if (!words.Cover(p + 1, +1, text, pattern, spelled, true, m, bytes) || words.Overshoots(bytes, pattern))
            return false;
        start = p;
        length = m + 1;
        break;
    case UNIT_ML:
        // A span of 255 says the constituent's end was not found.
        if (d == kUnknownSpan || d + 1 < n + w3 + w4) return false;
        if (!words.Cover(p + d, -1, pattern, pattern, spelled, false, m, bytes)) return false;
        if (corpus.language == kLanguageChinese ? n > 0 && bytes > pattern : words.Overshoots(bytes, pattern))
            return false;
        start = p;
        length = d + 1;
        break;
    case UNIT_MR:
        if (d == kUnknownSpan) return false;
        if (!words.Cover(p + d, -1, pattern, pattern, spelled, false, m, bytes) || words.Overshoots(bytes, pattern))
            return false;
        start = p + d - m + 1;
        length = m;
        break;
    case UNIT_HZ_L: {
        const int64_t last = n > 0 && words.IsBarOfSentenceBefore(p - 1) ? p - 2 : p - 1;
        if (n > 0 &&
            (!words.Cover(last, -1, text, pattern, spelled, false, m, bytes) || words.Overshoots(bytes, pattern)))
            return false;
        start = n == 0 ? last : last + 1 - m;
        length = n == 0 ? 1 : m;
        break;
    }
    case UNIT_HZ_R:
        if (n > 0 &&
            (!words.Cover(p + 1, +1, text, pattern, spelled, false, m, bytes) || words.Overshoots(bytes, pattern)))
            return false;
        start = p + 1;
        length = n == 0 ? 1 : m;
        break;
    default:
        break;
    }
    // The joins by clause compare the clauses of the hits' first words.
    // A hit in the sentence before the record's is placed in its own.
    const uint32_t sentence = HitSentenceOf(corpus, query, record);
    if (sentence != record.position) {
        start += int64_t{record.position} - sentence;
        hit.position = sentence;
        hit.clause = ClausesBefore(corpus, record.fileNo, sentence, start);
    } else {
        hit.clause = use == HitUse::kKept ? ClauseOfFirstWord(corpus, words, query.type, record, start) : record.clause;
    }
    // Waves take units of the corpus: before its first word and after its
    // last unit lie the data file's header and tail, which hold none.
    const int64_t first = int64_t{hit.position} + start;
    if ((w1 > 0 && !HoldsAUnit(corpus, record.fileNo, first - w1)) ||
        (w2 > 0 && !HoldsAUnit(corpus, record.fileNo, first + length - 1 + w2)))
        return false;
    start -= w1;
    length += w1 + w2;
    if (start < std::numeric_limits<int16_t>::min() || start > std::numeric_limits<int16_t>::max()) return false;
    hit.start = static_cast<int16_t>(start);
    hit.length = static_cast<uint8_t>(std::clamp<int64_t>(length, 0, 255));
    if (query.type == UNIT_ML)
        SetBracketInfo(query, hit.length, static_cast<int>(w1), static_cast<int>(hit.length - (n + w4 + w2)), hit);
    else
        SetBracketInfo(query, hit.length, 0, hit.length, hit);
    return true;
}

uint8_t ClausesBefore(const RecordCompareContext& corpus, uint8_t fileNo, uint32_t position, int64_t words) {
    const SentenceWords sentence(corpus, fileNo, position);
    int64_t clauses = 0;
    for (int64_t i = 0; i < words; ++i)
        if (sentence.IsClauseEndAt(i)) ++clauses;
    return static_cast<uint8_t>(clauses % 256);
}

uint8_t ClauseFrom(const RecordCompareContext& corpus, uint8_t fileNo, uint32_t position, int64_t known,
                   uint8_t knownClause, int64_t word) {
    const SentenceWords sentence(corpus, fileNo, position);
    uint8_t clause = knownClause;
    for (int64_t i = word; i < known; ++i)
        if (sentence.IsClauseEndAt(i)) --clause;
    for (int64_t i = known; i < word; ++i)
        if (sentence.IsClauseEndAt(i)) ++clause;
    return clause;
}

bool RecordHitShape(const CAtomSearchQuery& query, const OffsetRecordInfo& record, int16_t& start, uint8_t& length) {
    // With nothing to cover, both tag kinds make the anchor word the hit.
    if ((query.type != UNIT_POS_L && query.type != UNIT_POS_R) || query.queryLength != 0) return false;
    const int64_t w1 = WaveCount(query, 0), w2 = WaveCount(query, 1);
    const int64_t first = int64_t{record.wordIndex} - w1;
    if (first < std::numeric_limits<int16_t>::min() || first > std::numeric_limits<int16_t>::max()) return false;
    start = static_cast<int16_t>(first);
    length = static_cast<uint8_t>(std::clamp<int64_t>(1 + w1 + w2, 0, 255));
    return true;
}

bool RecordHitStart(const CAtomSearchQuery& query, const OffsetRecordInfo& record, int16_t& start) {
    // As MakeRetInfo places them: the text of <TEXT begins after its anchor,
    // <TAG>text and a constituent begin at it; how far they reach is read
    // from the words.
    int64_t first = int64_t{record.wordIndex};
    switch (query.type) {
    case UNIT_HZ_R: first += 1; break;
    case UNIT_POS_R:
    case UNIT_ML: break;
    default: return false;
    }
    first -= WaveCount(query, 0);
    if (first < std::numeric_limits<int16_t>::min() || first > std::numeric_limits<int16_t>::max()) return false;
    start = static_cast<int16_t>(first);
    return true;
}

void SetBracketInfo(const CAtomSearchQuery& query, uint8_t length, int a, int b, CRetInfo& hit) {
    if (query.brackets.empty() || query.brackets.size() > static_cast<size_t>(kBracketCount)) return;
    for (size_t i = 0; i < query.brackets.size(); ++i) {
        const CBracketInfo& mark = query.brackets[i];
        uint32_t value = mark.value;
        switch (mark.kind) {
        case 0: break;
        case 1: value = length - value; break;
        case 2: value = static_cast<uint32_t>(a) + value; break;
        default: value = static_cast<uint32_t>(b) + value; break;
        }
        hit.bracket[i] = static_cast<uint8_t>(value & 0xFF);
    }
}

}  // namespace qav
