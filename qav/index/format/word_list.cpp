/*
 * Holds a word list either mapped from the index file through MappedWordList or read from the
 * older plain form into words. Both loaders start from WordListExit, and loaded_ picks which
 * storage Word2No, Text and the counts use. Write2FileEx writes the binary form and its text view,
 * while Write2File writes the plain form.
 */
#include "qav/index/format/word_list.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/platform/binary_file.h"
#include "common/platform/byte_cursor.h"
#include "common/platform/file_handle.h"
#include "qav/index/format/index_text_lines.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/read_stop.h"

namespace qav {

namespace {

bool StorableText(const CWord& word) { return word.text.size() <= kMaxWordTextBytes; }

bool ReadPlainListFile(qz::BinaryFileReader& in, CWordArray* words) {
    uint32_t n;
    // 12 bytes is the smallest plain entry: a 4-byte length, then count and id. This bounds n
    // before resize.
    if (!in.U32(&n) || n > in.remaining() / 12) return false;
    words->resize(n);
    for (CWord& word : *words) {
        if (!in.LengthText(kMaxWordTextBytes + 1, &word.text) || !in.I32(&word.count) || !in.I32(&word.id))
            return false;
    }
    // Trailing bytes after the last entry reject the file.
    return in.AtEnd();
}

}  // namespace

bool CWordList::WordListInitEx(const std::string& path, const std::string& placesPath,
                               const WordListIdentity& identity) {
    WordListExit();
    ReadStop stop;
    // loaded_ is set only on a successful open, so a failure falls back to the empty arrays.
    loaded_ = mapped_.Open(path, stop, placesPath, identity);
    if (!loaded_) {
        QavLog("Error open %s!\n", path.c_str());
        QavLog("%s\n", ReadStopReason(path, stop).c_str());
        return false;
    }
    return true;
}

bool CWordList::WordListInit(const std::string& path) {
    WordListExit();
    qz::BinaryFileReader in;
    if (!in.Open(path) || !ReadPlainListFile(in, &words)) {
        // Clears the entries filled before the damage.
        WordListExit();
        QavLog("Error open %s!\n", path.c_str());
        return false;
    }
    return true;
}

void CWordList::WordListExit() {
    CWordArray().swap(words);
    CWordArray().swap(words_by_id);
    mapped_.Close();
    loaded_ = false;
}

bool CWordList::Write2FileEx(const std::string& path, const std::string& textPrefix) const {
    // Both checks come before any file is created, so unstorable input writes nothing.
    if (words.size() != words_by_id.size() || words.size() > UINT32_MAX) return false;
    if (!std::all_of(words.begin(), words.end(), StorableText) ||
        !std::all_of(words_by_id.begin(), words_by_id.end(), StorableText))
        return false;

    const std::string textPath = textPrefix + "_txt";
    qz::FileHandle text(std::fopen(textPath.c_str(), "wb"));
    if (!text) return false;
    qz::BinaryFileWriter out;
    if (!out.Create(path)) return false;

    bool textOk = true;
    // Layout: count, then each word's text and id in text order (counts go only to the text view),
    // then every text in identifier order.
    out.U32(static_cast<uint32_t>(words.size()));
    for (const CWord& word : words) {
        out.LengthText(word.text);
        out.U32(static_cast<uint32_t>(word.id));
        const std::string line = CountLine(word.text, word.count);
        // After the first failed text write, later lines are skipped while the binary file keeps
        // being written.
        textOk = textOk && fwrite_unlocked(line.data(), 1, line.size(), text.get()) == line.size();
    }
    for (const CWord& word : words_by_id) out.LengthText(word.text);
    textOk = std::fclose(text.release()) == 0 && textOk;
    return out.Close() && textOk;
}

bool CWordList::Write2File(const std::string& path) const {
    QavLog("open invert %s\n", path.c_str());
    if (words.size() > UINT32_MAX || !std::all_of(words.begin(), words.end(), StorableText)) return false;
    qz::BinaryFileWriter out;
    if (!out.Create(path)) {
        QavLog("Error open %s!\n", path.c_str());
        return false;
    }
    out.U32(static_cast<uint32_t>(words.size()));
    for (const CWord& word : words) {
        out.LengthText(word.text);
        // Unlike Write2FileEx, the plain form keeps each count in the file.
        out.I32(word.count);
        out.I32(word.id);
    }
    return out.Close();
}

int32_t CWordList::Word2No(std::string_view text) const {
    if (loaded_) return mapped_.Word2No(text);
    // Binary search that relies on words being sorted by text.
    auto it = std::lower_bound(words.begin(), words.end(), text,
                               [](const CWord& word, std::string_view key) { return word.text < key; });
    return it != words.end() && it->text == text ? it->id : -1;
}

int64_t WordListFileCount(const std::string& path) {
    qz::FileHandle file(std::fopen(path.c_str(), "rb"));
    unsigned char bytes[4];
    // Only the first 4 bytes are read; a shorter file gives -1.
    if (!file || std::fread(bytes, 1, sizeof bytes, file.get()) != sizeof bytes) return -1;
    qz::ByteCursor in(bytes, sizeof bytes);
    uint32_t count = 0;
    return in.Fixed(&count) ? int64_t{count} : -1;
}

}  // namespace qav
