// The full-text index builder: G input threads read the file groups into
// per-group term tables and temporaries; their counts and terms merge into
// one table that numbers the terms; G threads write the two shards of each
// group; then the term table, the word list with idf and the document-name
// transducer are written and the temporaries removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qav/fulltext/format/term_table.h"
#include "qav/index/base/config.h"

namespace qav::bm {

// Logs the ctime text of now; true.
bool getCurrentTime();

// A line of a group document file: "number name key=value;key=value...".
struct DocLine {
    int64_t number = 0;
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
};

class CBMIdx {
public:
    // Builds indexDir from the configuration file (whose name must be
    // "config.txt") and the file list, in indexDir + ".building", which takes
    // the place of indexDir when every stage has succeeded. 1 on success, 0
    // when any stage or thread failed; indexDir is then as it was.
    int BMIdx(const std::string& configFile, const std::string& fileList, const std::string& indexDir);

    // Reads the file list (lines that are empty or begin with a blank, "#",
    // "-" or "\" name no file) into min(paths, "ThreadNum_Count") groups of
    // consecutive paths, the first groups one path larger. A thread count of
    // 0 counts as 1. False with "Error open %s\n" when the list cannot be read.
    bool ReadInFiles(const std::string& path);
    const std::vector<std::vector<std::string>>& fileGroups() const { return m_FileGroups; }

    // Writes the "OrgDat" file from the group document files of groups
    // 0 .. groups - 1, one record (WriteLineInfo) per line that GetLineInfo
    // reads. False, with "open %s error\n", when a file cannot be opened.
    bool WriteDocInfo(size_t groups);
    // A line split at ";", tabs and blanks: the number is the first piece,
    // the name the text after the line's first blank, and every piece from
    // the third on that holds "=" a pair. False (logged "%zu : %s\n") when
    // the line has no piece.
    static bool GetLineInfo(const std::string& line, DocLine* doc);
    // i64 number; u32 length and name; u32 pair count; per pair u32 length
    // and key, u32 length and value.
    static void WriteLineInfo(const DocLine& doc, std::string* out);

    // What BMIdx does before its stages: the folders and "Engine.txt", the
    // configuration (and the files it names) copied in and read, the file
    // list grouped, the term tables made. False, with its message, when a step fails.
    bool Prepare(const std::string& configFile, const std::string& fileList, const std::string& indexDir);
    // The stages that make the shards, in the order BMIdx runs them: the
    // input threads, the merge of their counts, the term-to-document
    // threads, the merge of their chunk lists, the document-to-term threads.
    bool ProcessSub();
    void MergeDocNum();
    // After MergeDocNum: logs the files that gave no document (warnings), or,
    // when no file gave one, the build's error; false then.
    bool FoundDocuments() const;
    bool Term2Doc();
    void MergeTerm2DocEx();
    bool WriteDoc2TermEx();
    // Term2Doc and MergeTerm2DocEx on the calling thread, group after group,
    // each chunk recorded straight in the merged table: the same shards and
    // chunk lists.
    bool MergeTerm2Doc();
    // WriteDoc2TermEx on the calling thread, group after group.
    bool WriteDoc2Term();
    CHashTableBM* merged() { return m_Merged.get(); }

    CConfig m_Config;

private:
    bool IndexDocInfo();
    // The term frequency file, from the shards and the merged term table.
    bool WriteTermFreqs();
    void DelTmpFile();

    std::unique_ptr<CHashTableBM> m_Merged;
    std::vector<std::unique_ptr<CHashTableBM>> m_Groups;
    std::vector<std::vector<std::string>> m_FileGroups;
    std::vector<std::string> m_FilesWithoutDocuments;  // "FILE gave no document: why"
};

}  // namespace qav::bm
