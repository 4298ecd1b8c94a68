#include "qav/fulltext/build/input_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string_view>

#include "common/platform/byte_codec.h"
#include "common/platform/file_handle.h"
#include "common/text/gbk_char.h"
#include "common/text/gbk_check.h"
#include "common/text/gbk_utf8.h"
#include "common/text/line_reader.h"
#include "qav/fulltext/build/split_line.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace bm {
namespace {

constexpr size_t kLineBuffer = 102400;
constexpr uint64_t kMaxOffset = UINT32_MAX;

bool StartsWith(const std::string& line, std::string_view prefix) { return line.compare(0, prefix.size(), prefix) == 0; }

// The head of a line for a message: GBK characters and printable ASCII as
// they are, any other byte as \xNN, so that no control byte of a binary
// file reaches the terminal.
std::string ShownLine(std::string_view line) {
    constexpr size_t kShownBytes = 80;
    std::string shown;
    const std::string_view head = line.substr(0, qz::GbkPrefixLength(line, kShownBytes));
    for (size_t at = 0; at < head.size();) {
        const size_t step = qz::GbkCharLen(head.data() + at, head.size() - at);
        const unsigned char c = static_cast<unsigned char>(head[at]);
        if (step == 2 || (c >= 0x20 && c < 0x7F)) {
            shown.append(head, at, step);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
        at += step;
    }
    return head.size() < line.size() ? shown + "..." : shown;
}

// Line formats of the input files.
enum class Format {
    kTab,       // "#Global ", "#Group ", "Item:", "Table"
    kAngle,     // "<#>", "<p>NAME", "</p>", "</#>"; an unknown field keeps the field selected before
    kAngleXml,  // the same; an unknown field selects none
};

// State of one input thread across the files of its group.
class GroupReader {
public:
    GroupReader(CThreadInfoBM& thread, Format format)
        : thread_(thread), config_(*thread.config), table_(*thread.table), format_(format) {}

    bool Run();

private:
    bool OpenOutputs();
    bool ReadFile(const std::string& path);
    bool ReadLine(const std::string& line);
    bool ReadAngleLine(const std::string& line);
    void NoteStrayLine(const std::string& line);
    void WarnOfStrayLines() const;
    // A document's information items; false, logged, when there are none.
    bool ReadInfo(std::string_view items, const std::string& line);
    // Field number of a configured field name; -1 otherwise.
    int FieldNumber(const std::string& name) const;
    bool FlushField(int field);
    // Write2DocInfo, or with the thread's wordTexts Write2DocInfo_bak: the
    // document's ".orx" record, field texts and ".pid" line.
    bool WriteDocument();
    // The document's information values in the order of "DocInfo", cut
    // (with a warning naming the document) so that its record stays within
    // what the engine reads of one.
    std::vector<std::string> InformationValues() const;

    CThreadInfoBM& thread_;
    const CConfig& config_;
    CHashTableBM& table_;
    const Format format_;
    qz::FileHandle fieldRecords_, groupDocs_, postingText_, fieldTexts_, docInfos_, pids_;

    uint64_t fieldRecordPos_ = 0;  // offset of the next record in the document-to-term shard
    uint64_t docOffset_ = 0;       // ".orx" offset of the current document
    int64_t fieldTextPos_ = 0;     // ".ori" offset of the next field text
    uint64_t lineCount_ = 0;
    std::map<std::string, std::string> info_;  // kept from one "#Global " line to the next
    std::string docName_;
    std::map<int, std::vector<std::vector<std::string>>> flushed_;  // field -> line lists

    // Per file.
    std::string path_;
    uint64_t fileLine_ = 0;
    // Lines of no form the reader knows: their count, and the first one with
    // its number, said once at the end of the file.
    uint64_t strayLines_ = 0;
    uint64_t firstStrayLine_ = 0;
    std::string firstStray_;
    uint64_t angleLines_ = 0;  // stray lines that open a document of the angle-bracket form
    bool sawGlobal_ = false;
    std::string currentField_;
    std::string nextField_;
    int selected_ = -1;  // the angle formats' selected field
    std::vector<std::string> pending_;
    // FlushField's work lists: the words of each pending line, and views of
    // them all.
    std::vector<std::vector<std::string>> lineWords_;
    std::vector<std::string_view> fieldWords_;
};

int GroupReader::FieldNumber(const std::string& name) const {
    for (size_t f = 0; f < config_.m_Field.size(); ++f)
        if (config_.m_Field[f] == name) return static_cast<int>(f);
    return -1;
}

bool GroupReader::OpenOutputs() {
    const CFileInfo& paths = config_.m_FileInfo;
    const int i = thread_.number;
    fieldRecords_ = qz::OpenFile(FieldRecordPath(paths.Data, i), "wb");
    groupDocs_ = qz::OpenFile(GroupDocPath(paths.OrgDat, i), "wb");
    postingText_ = qz::OpenFile(PostingTextPath(paths.Unit, i), "wb");
    fieldTexts_ = qz::OpenFile(FieldTextPath(paths.Data, i), "wb");
    docInfos_ = qz::OpenFile(DocInfoPath(paths.Data, i), "wb");
    pids_ = qz::OpenFile(ShardPidPath(paths.Data, i), "wb");
    return fieldRecords_ && groupDocs_ && postingText_ && fieldTexts_ && docInfos_ && pids_;
}

bool GroupReader::FlushField(int field) {
    lineWords_.clear();
    fieldWords_.clear();
    for (const std::string& line : pending_) {
        lineWords_.push_back(SplitLine(line, config_.m_StopWord, config_.m_StopPOS, config_.m_DelNumber));
        for (const std::string& word : lineWords_.back()) {
            table_.AddWord(word, static_cast<uint32_t>(fieldRecordPos_), static_cast<uint32_t>(docOffset_),
                           static_cast<uint8_t>(field), postingText_.get());
            fieldWords_.push_back(word);
        }
    }
    const auto tokens = static_cast<uint32_t>(fieldWords_.size());
    // The record lists each distinct word once with its count, in ascending
    // bytewise order.
    std::sort(fieldWords_.begin(), fieldWords_.end());
    std::string record;
    qz::bytes::Append<uint32_t>(record, tokens);
    qz::bytes::Append<uint32_t>(record, 0);  // the distinct words, counted below
    uint32_t distinct = 0;
    for (size_t i = 0; i < fieldWords_.size();) {
        size_t next = i + 1;
        while (next < fieldWords_.size() && fieldWords_[next] == fieldWords_[i]) ++next;
        qz::bytes::Append<uint32_t>(record, static_cast<uint32_t>(fieldWords_[i].size()));
        record += fieldWords_[i];
        qz::bytes::Append<uint32_t>(record, static_cast<uint32_t>(next - i));
        ++distinct;
        i = next;
    }
    qz::bytes::Store<uint32_t>(reinterpret_cast<unsigned char*>(&record[4]), distinct);
    fwrite(record.data(), 1, record.size(), fieldRecords_.get());

    flushed_[field].push_back(std::move(pending_));
    pending_.clear();
    ++table_.m_FieldDocs[field];
    table_.m_FieldTokens[field] += tokens;
    fieldRecordPos_ += 8 + kDocTermEntryBytes * distinct;
    if (fieldRecordPos_ > kMaxOffset) {
        QavLog("Error: document-to-term shard %d passes 4 GiB\n", thread_.number);
        return false;
    }
    return true;
}

std::vector<std::string> GroupReader::InformationValues() const {
    std::vector<std::string> values;
    size_t total = 0;
    for (const std::string& key : config_.m_DocInfo) {
        const auto it = info_.find(key);
        values.push_back(it == info_.end() ? std::string() : it->second);
        total += values.back().size();
    }
    const size_t fixed = 4 * values.size() + 12 * config_.m_Field.size();
    const size_t room = kDocInfoRecordBytes > fixed ? kDocInfoRecordBytes - fixed : 0;
    if (total <= room) return values;
    QavLog("Warning: the information of document \"%s\" in %s is %zu bytes, more than the %zu a document "
           "record holds; its values are cut\n",
           qz::Utf8OfGbk(docName_).c_str(), path_.c_str(), total, room);
    size_t left = room;
    for (std::string& value : values) {
        value.resize(qz::GbkPrefixLength(value, left));
        left -= value.size();
    }
    return values;
}

bool GroupReader::WriteDocument() {
    std::string record;
    for (const std::string& value : InformationValues()) {
        qz::bytes::Append<uint32_t>(record, static_cast<uint32_t>(value.size()));
        record += value;
    }
    // Every configured field is written, an absent one with length 0, so
    // that each record has the layout its reader expects.
    for (size_t f = 0; f < config_.m_Field.size(); ++f) {
        const auto it = flushed_.find(static_cast<int>(f));
        const std::string text = it == flushed_.end()  ? std::string()
                                 : thread_.wordTexts ? FieldWordsText(it->second)
                                                     : FieldText(it->second);
        fwrite(text.data(), 1, text.size(), fieldTexts_.get());
        qz::bytes::Append<int64_t>(record, fieldTextPos_);
        qz::bytes::Append<uint32_t>(record, static_cast<uint32_t>(text.size()));
        fieldTextPos_ += static_cast<int64_t>(text.size());
    }
    fwrite(record.data(), 1, record.size(), docInfos_.get());
    fprintf(pids_.get(), "%s %lld\n", docName_.c_str(),
            static_cast<long long>(DocKey(thread_.number, static_cast<uint32_t>(docOffset_))));
    docOffset_ += record.size();
    flushed_.clear();
    ++table_.m_nDocsRead;
    if (docOffset_ > kMaxOffset) {
        QavLog("Error: document file %s passes 4 GiB\n", DocInfoPath(config_.m_FileInfo.Data, thread_.number).c_str());
        return false;
    }
    return true;
}

bool GroupReader::ReadInfo(std::string_view items, const std::string& line) {
    if (!GetLineInfo(items, info_)) {
        QavLog("%zu : %s\n", static_cast<size_t>(0), qz::Utf8OfGbk(line).c_str());
        QavLog("Error data format \n");
        return false;
    }
    const auto name = info_.find(config_.m_DocIDName);
    docName_ = name == info_.end() ? std::string() : name->second;
    return true;
}

bool GroupReader::ReadAngleLine(const std::string& line) {
    if (StartsWith(line, "<#>")) return ReadInfo(std::string_view(line).substr(3), line);
    if (StartsWith(line, "<p>")) {
        const int field = FieldNumber(line.substr(3));
        if (field >= 0 || format_ == Format::kAngleXml) selected_ = field;
        return true;
    }
    if (line == "</p>") {
        if (selected_ < 0) {
            pending_.clear();
            return true;
        }
        return pending_.empty() || FlushField(selected_);
    }
    if (line == "</#>") {
        // Text after the last "</p>" belongs to no field of the document.
        pending_.clear();
        return flushed_.empty() || WriteDocument();
    }
    pending_.push_back(line);
    return true;
}

bool GroupReader::ReadLine(const std::string& line) {
    if (format_ != Format::kTab) return ReadAngleLine(line);
    if (StartsWith(line, "#Global ")) {
        sawGlobal_ = true;
        return ReadInfo(std::string_view(line).substr(8), line);
    }
    // A stray line like any other; a file of no "#Global" line is refused
    // for them at its end.
    if (StartsWith(line, "<#>")) ++angleLines_;
    if (StartsWith(line, "#Group ")) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            NoteStrayLine(line);
        } else {
            nextField_ = line.substr(equals + 1);
        }
        const int field = FieldNumber(currentField_);
        currentField_ = nextField_;
        if (field < 0) {
            pending_.clear();
            return true;
        }
        return pending_.empty() || FlushField(field);
    }
    if (StartsWith(line, "Table")) {
        const int field = FieldNumber(currentField_);
        if (field >= 0) {
            currentField_ = nextField_;
            if (!pending_.empty() && !FlushField(field)) return false;
        }
        return flushed_.empty() || WriteDocument();
    }
    if (StartsWith(line, "Item:")) {
        pending_.push_back(line.substr(5));
        return true;
    }
    NoteStrayLine(line);
    return true;
}

void GroupReader::NoteStrayLine(const std::string& line) {
    if (strayLines_++ == 0) {
        firstStrayLine_ = fileLine_;
        firstStray_ = ShownLine(line);
    }
}

void GroupReader::WarnOfStrayLines() const {
    if (strayLines_ == 0) return;
    QavLog("Warning: %s: %llu line(s) of no \"#Global\", \"#Group name=\", \"Item:\" or \"Table\" form were "
           "skipped, the first line %llu: \"%s\"\n",
           path_.c_str(), static_cast<unsigned long long>(strayLines_),
           static_cast<unsigned long long>(firstStrayLine_), qz::Utf8OfGbk(firstStray_).c_str());
}

bool GroupReader::ReadFile(const std::string& path) {
    path_ = path;
    fileLine_ = 0;
    strayLines_ = 0;
    angleLines_ = 0;
    sawGlobal_ = false;
    currentField_ = " ";
    nextField_ = " ";
    selected_ = -1;
    pending_.clear();
    qz::LineReader lines(path, kLineBuffer, qz::LongLines::kSplitGbk);
    if (!lines.ok()) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    const uint64_t documentsBefore = table_.m_nDocsRead;
    // The words are matched against GBK queries: a file in another encoding
    // would build an index that finds none of its Chinese.
    qz::GbkLineCheck encoding;
    std::string line;
    while (lines.Next(line) != qz::LineReader::kEnd) {
        if (++lineCount_ % 10000 == 0)
            QavLogOnly("Thread %d Line %llu\n", thread_.number, static_cast<unsigned long long>(lineCount_));
        ++fileLine_;
        encoding.Line(line);
        if (!ReadLine(line)) return false;
    }
    // A file that is not GBK is refused for that alone: its stray lines are
    // the same fault.
    if (encoding.Result().line != 0) {
        QavLog("Error: %s\n", qz::NotGbkMessage(path, encoding.Result()).c_str());
        return false;
    }
    // A whole file in the other form would be skipped line by line and
    // build an index without it.
    if (angleLines_ > 0 && !sawGlobal_) {
        QavLog("Error: %s is in the angle-bracket form (\"<#>\", \"<p>\", \"</p>\", \"</#>\"); the full-text "
               "build reads documents in the \"#Global\" form (\"#Global\", \"#Group name=\", \"Item:\", "
               "\"Table\")\n",
               path.c_str());
        return false;
    }
    WarnOfStrayLines();
    // The file ends the document as "Table" would, pending lines included.
    const int field = format_ == Format::kTab ? FieldNumber(currentField_) : selected_;
    if (field >= 0 && !pending_.empty() && !FlushField(field)) return false;
    if (!flushed_.empty() && !WriteDocument()) return false;
    if (table_.m_nDocsRead == documentsBefore)
        thread_.filesWithoutDocuments.push_back(
            path + " gave no document: " +
            (format_ == Format::kTab && !sawGlobal_ ? "it has no \"#Global\" line"
                                                    : "it holds no text of a configured field (\"Field\")"));
    return true;
}

bool GroupReader::Run() {
    if (!OpenOutputs()) {
        QavLog("Error open the output files of group %d\n", thread_.number);
        return false;
    }
    for (const std::string& path : thread_.files)
        if (!ReadFile(path)) return false;
    table_.Set2DocNum();
    // Terms below "LowFreq" keep only the postings their full buffers wrote.
    table_.Write2DocIDInfo(postingText_.get(), config_.m_LowFreq);
    bool ok = true;
    for (qz::FileHandle* file : {&fieldRecords_, &groupDocs_, &postingText_, &fieldTexts_, &docInfos_, &pids_})
        ok = qz::CloseFile(*file) && ok;
    if (!ok) QavLog("Error writing the files of group %d\n", thread_.number);
    return ok;
}

}  // namespace

void Add2Doc(const std::vector<std::string>& words, std::map<std::string, uint32_t>& tf) {
    for (const std::string& word : words) ++tf[word];
}

void ProcessSubThreadTAB(CThreadInfoBM& thread) { thread.ok = GroupReader(thread, Format::kTab).Run(); }
void ProcessSubThread(CThreadInfoBM& thread) { thread.ok = GroupReader(thread, Format::kAngle).Run(); }
void ProcessSubThreadXML(CThreadInfoBM& thread) { thread.ok = GroupReader(thread, Format::kAngleXml).Run(); }

}  // namespace bm

}  // namespace qav
