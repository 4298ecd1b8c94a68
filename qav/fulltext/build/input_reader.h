// Input thread of the full-text builder: reads the documents of one file
// group and writes the group's temporaries (posting text, field records with
// term texts, the empty group document file) and its kept shard files (".orx",
// ".ori", ".pid"), counting documents, terms and field lengths in the group's
// term table.
//
// Input lines: "#Global key=value;..." starts a document's information,
// "#Group name=F" starts field F, "Item:text" is one line of the current
// field, "Table" ends the document. A document also ends with its file.
// The angle-bracket format: "<#>key=value;..." starts a document's
// information, "<p>F" selects field F, "</p>" ends the selected field's
// text, "</#>" ends the document, any other line is a line of text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qav/fulltext/format/term_table.h"
#include "qav/index/base/config.h"

namespace qav::bm {

// Longest field text kept in ".ori"; a longer text is cut there.
constexpr size_t kMaxFieldTextBytes = 102400;

struct CThreadInfoBM {
    CHashTableBM* table = nullptr;
    std::vector<std::string> files;
    int number = 0;  // group, input thread and shard number
    const CConfig* config = nullptr;
    // False when the thread could not do all of its work; the build then fails.
    bool ok = false;
    // Documents are written by Write2DocInfo_bak: field texts are the
    // lines' words back to back (FieldWordsText).
    bool wordTexts = false;
    // The files that gave no document, each with the reason: "FILE gave no document: why".
    std::vector<std::string> filesWithoutDocuments;
};

// Thread bodies: process the group's files in order. ProcessSubThreadTAB
// reads the "#Global" format; ProcessSubThread and ProcessSubThreadXML the
// angle-bracket one, where "<p>" naming a field that is not configured
// keeps the field selected before (ProcessSubThread) or selects none, so
// that the text up to "</p>" is dropped (ProcessSubThreadXML).
void ProcessSubThreadTAB(CThreadInfoBM& thread);
void ProcessSubThread(CThreadInfoBM& thread);
void ProcessSubThreadXML(CThreadInfoBM& thread);

// Counts each of words in tf (a new word 1, a known one 1 more).
void Add2Doc(const std::vector<std::string>& words, std::map<std::string, uint32_t>& tf);

// The ".ori" text of one field: its line lists back to back, the lines of one
// list joined by "<br/>"; a single blank is dropped, a run of n blanks keeps
// n - 1, a tab becomes four blanks. Cut to at most kMaxFieldTextBytes bytes
// without splitting a character or a "<br/>".
std::string FieldText(const std::vector<std::vector<std::string>>& lineLists);
// The ".ori" text of one field as Write2DocInfo_bak forms it: the words of
// its lines (SplitLine without stop lists or number dropping) back to back,
// up to the word that would bring it past kMaxFieldTextBytes.
std::string FieldWordsText(const std::vector<std::vector<std::string>>& lineLists);

}  // namespace qav::bm
