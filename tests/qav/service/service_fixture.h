// Index directories and parser scripts for tests of the query road.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "support/test_support.h"

namespace qztest {

// A configuration with small tables.
std::string ServiceConfig();

// The words that end a clause in the committed sample corpus (tests/data/sample), in GBK.
std::vector<std::string> SampleClauseSeparators();
// The configuration for that corpus: ServiceConfig() with its clause separators.
std::string SampleConfig();

// Writes text to dir/name (folders made as needed) and returns the path.
std::string WriteAt(const TempDir& dir, const std::string& name, const std::string& text);

// Waits until a change of the file at path is sure to show in its identity
// (file_identity.h): a parser state loaded before that is loaded again at
// each call, one loaded after it is kept.
void WaitTillChangesShow(const std::string& path);

// Builds an index into dir/name with the library's build entry from the
// corpus files listed in listText (a path a line), under the configuration
// configText written to dir/config.json. The build's output is kept from the
// test's and shown where the build fails; returns the index directory, or ""
// where the build failed.
std::string BuildListedIndex(const TempDir& dir, const std::string& name, const std::string& listText,
                             const std::string& configText = ServiceConfig());

// The same over a corpus of word/tag lines given in UTF-8.
std::string BuildIndexOf(const TempDir& dir, const std::string& name, const std::string& corpusText,
                         const std::string& configText = ServiceConfig());

// The same over a one-line corpus ("我/r 爱/v 上海/ns").
std::string BuildOneLineIndex(const TempDir& dir, const std::string& name);

// Starts the engine on an index directory, its output kept from the test's.
bool StartEngine(const std::string& index);

// The answer of a UTF-8 query on an index directory, through the shipped
// parser script and the exported runner; what the engine logged meanwhile goes
// to *log where given, else nowhere.
std::string RunQuery(const std::string& index, const std::string& query, std::string* log = nullptr);

// The same answer parsed; an answer that is no JSON fails the test, naming the
// query, and gives a null Json.
using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;
Json QueryJson(const std::string& index, const std::string& query, std::string* log = nullptr);

// The context rows of a query's answer, in their order.
std::vector<std::string> ContextRows(const std::string& index, const std::string& query);

// The first number of a count answer; -1 without one.
int CountOf(const std::string& index, const std::string& query);

// An index of a corpus of word/tag lines (UTF-8) built in a folder of its own,
// the engine started on it for the object's life and ended with it.
class CorpusEngine {
public:
    explicit CorpusEngine(const std::string& corpusText, const std::string& configText = SampleConfig());
    ~CorpusEngine();
    CorpusEngine(const CorpusEngine&) = delete;
    CorpusEngine& operator=(const CorpusEngine&) = delete;

    // False where the build or the start failed (the reason is shown).
    bool started() const { return started_; }
    const std::string& index() const { return index_; }

private:
    TempDir dir_;
    std::string index_;
    bool started_ = false;
};

// Adds keys (JSON members such as "\"QueryTimeLimitMs\":2000") to the
// "SizeInfo" section of the configuration of an index directory.
void AddSizeInfo(const std::string& indexDir, const std::string& members);

// Ends the build log a failed build left open, so that tests stay apart.
void CloseOpenBuildLog();

}  // namespace qztest
