/*
 * Reads one corpus file line by line and sorts each line by its prefix: a new document, the
 * document's global items, a sentence with its "SentInfo.txt" line, a group separator with its
 * tag, a tag, or a plain sentence. Sentences go to the data text file at once, while documents are
 * kept until the next "Doc " line or the end of the file closes them. Count runs the same Read
 * with no data file. It skips the GBK check, the warnings, items and SentInfo lines, but numbers
 * sentences and documents the same way, so counted starts match what Process adds.
 */
#include "qav/index/build/corpus_file_prep.h"

#include <cstdarg>
#include <utility>

#include "common/text/gbk_check.h"
#include "common/text/line_reader.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/index_text_lines.h"
#include "common/text/text_utils.h"

namespace qav {

namespace {

// A progress message is given at every 10,000th "Doc " line, counted across the whole corpus, so
// docs_met_ of 20000 logs one.
constexpr int64_t kDocProgressStep = 10000;
constexpr std::string_view kGroupSeparator = "\xF7\xFE";

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsTagLine(std::string_view line) {
    // Only these three casings are tag lines; "pOS=" is read as a plain sentence.
    return StartsWith(line, "POS=") || StartsWith(line, "Pos=") || StartsWith(line, "pos=");
}

std::string Formatted(const char* format, va_list args) {
    va_list copy;
    // A va_list can be read only once, so the length is measured on a copy and args is kept for
    // the writing call.
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length, from a format error, gives an empty text.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

PrepNumbers& PrepNumbers::operator+=(const PrepNumbers& more) {
    sentences += more.sentences;
    docs_met += more.docs_met;
    documents += more.documents;
    return *this;
}

void PrepMessages::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    messages_.push_back({true, Formatted(format, args)});
    va_end(args);
}

void PrepMessages::LogOnly(const char* format, ...) {
    va_list args;
    va_start(args, format);
    messages_.push_back({false, Formatted(format, args)});
    va_end(args);
}

void PrepMessages::Replay() const {
    for (const Message& message : messages_) {
        if (message.console)
            QavLog("%s", message.text.c_str());
        else
            QavLogOnly("%s", message.text.c_str());
    }
}

FilePreparation::FilePreparation(std::string path, const PrepNumbers& start)
    : path_(std::move(path)),
      start_(start),
      line_(start.sentences),
      doc_start_(start.sentences),
      docs_met_(start.docs_met) {}

PrepNumbers FilePreparation::Count(FILE* corpus) {
    // A preparation starting from zero makes Added the file's own numbers.
    FilePreparation counter("", PrepNumbers{});
    counter.Read(corpus);
    return counter.Added();
}

bool FilePreparation::Process(FILE* corpus, FILE* data) {
    data_ = data;
    return Read(corpus);
}

PrepNumbers FilePreparation::Added() const {
    // With start.sentences 100 and line_ 150 the file added 50 sentences; documents counts only
    // those recorded.
    return {line_ - start_.sentences, docs_met_ - start_.docs_met, static_cast<int64_t>(documents_.size())};
}

bool FilePreparation::Read(FILE* corpus) {
    const bool counting = data_ == nullptr;
    qz::LineReader reader(corpus);
    std::string line;
    long long lineNo = 0;
    for (qz::LineReader::Result result; (result = reader.Next(line)) != qz::LineReader::kEnd;) {
        ++lineNo;
        ++counts_.lines;
        // Dropped lines: no later stage could read them.
        if (result == qz::LineReader::kTooLong) {
            ++counts_.tooLong;
            if (!counting)
                messages_.Log("Warning: %s line %lld dropped: longer than %zu bytes\n", path_.c_str(), lineNo,
                              qz::kMaxLineBytes);
            continue;
        }
        if (result == qz::LineReader::kHasNul) {
            ++counts_.withNul;
            if (!counting)
                messages_.Log("Warning: %s line %lld dropped: it holds a zero byte\n", path_.c_str(), lineNo);
            continue;
        }
        // The first line that is not GBK ends the processing; the lines after it are not read.
        if (!counting) {
            const size_t bad = qz::FirstNonGbkByte(line);
            if (bad != std::string::npos) {
                messages_.Log("Error: %s line %lld is not GBK text (byte %zu)%s; convert the file to GBK\n",
                              path_.c_str(), lineNo, bad + 1, qz::LooksLikeUtf8(line) ? ", it reads as UTF-8" : "");
                return false;
            }
        }
        ProcessLine(line);
    }
    // The reader stops at end of file and at a read error alike; ferror tells them apart.
    if (ferror(corpus)) {
        messages_.Log("Error read %s\n", path_.c_str());
        return false;
    }
    // When no "Doc " line named the last document, it is named from the "Doc " lines met, e.g.
    // "Doc_0" when none came before.
    if (name_.empty()) name_ = "Doc_" + std::to_string(docs_met_);
    FinishDocument();
    ++counts_.readFiles;
    return true;
}

void FilePreparation::ProcessLine(std::string_view text) {
    if (StartsWith(text, "Doc ")) {
        // The previous document is closed before the counter, name and first line change.
        FinishDocument();
        ++docs_met_;
        name_.assign(text.substr(4));
        if (data_ && docs_met_ % kDocProgressStep == 0)
            messages_.Log("%lld Doc Processed\n", static_cast<long long>(docs_met_));
        doc_start_ = line_;
    } else if (StartsWith(text, "#Global ")) {
        if (data_) qz::SplitString(std::string(text.substr(8)).c_str(), " ;", items_);
    } else if (StartsWith(text, "Item:")) {
        const int64_t document = start_.documents + static_cast<int64_t>(documents_.size());
        // line_ is not yet advanced here, so the SentInfo line carries this sentence's own number
        // and the index the current document gets if it is recorded.
        if (data_) AppendSentInfoTextLine(sent_info_, line_, document, tag_);
        AddSentence(text.substr(5));
    } else if (StartsWith(text, "#Group")) {
        // A "#Group" line takes a sentence number of its own.
        AddSentence(kGroupSeparator);
        const size_t equals = text.find('=');
        if (equals != std::string_view::npos) tag_.assign(text.substr(equals + 1));
    } else if (IsTagLine(text)) {
        tag_.assign(text.substr(4));
    } else {
        AddSentence(text);
    }
}

// Sentences go to the data text file at once; a document is recorded when it
// ends, so the file holds exactly the sentences of recorded documents.
void FilePreparation::AddSentence(std::string_view text) {
    if (data_) {
        data_line_.clear();
        AppendDataTextLine(data_line_, line_, text);
        fwrite(data_line_.data(), 1, data_line_.size(), data_);
    }
    ++line_;
    ++doc_sentences_;
}

void FilePreparation::FinishDocument() {
    // A document without sentences is not recorded, so its name and items carry over to the next
    // one.
    if (doc_sentences_ == 0 || doc_start_ >= line_) return;
    documents_.push_back(PreparedDocument{doc_start_, line_, name_, std::move(items_)});
    // A moved-from vector is in an unspecified state, so it is cleared before new items are added.
    items_.clear();
    doc_sentences_ = 0;
}

}  // namespace qav
