/*
 * Compiles a rule-base list into an index file, a data file of network blocks and a library file
 * of operator snippets. The list is cut into cleaned lines and their comments, then fed twice
 * through ListCompiler: a pass with no data file only gathers snippets, so actions can be checked
 * against libraries written below them; the second pass compiles each network through IdxRuleFile,
 * which checks the rules, rewrites Entry: markers, writes .reg and .net_ files and appends a
 * block. The index is written after the last network, and the three files replace the old ones
 * only when all are complete.
 */
#include "zel/compiler/rule_base_compiler.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/platform/replaced_files.h"
#include "common/text/gbk_path.h"
#include "common/text/gbk_utf8.h"
#include "zel/compiler/action_lua_check.h"
#include "zel/compiler/compiler_messages.h"
#include "zel/compiler/compiler_text.h"
#include "zel/compiler/misspelt_keys.h"
#include "zel/rules/format/trim_line.h"
#include "zel/compiler/net_encoder.h"
#include "zel/compiler/operator_source.h"
#include "zel/compiler/rule_check.h"
#include "zel/compiler/word_net.h"
#include "zel/compiler/work_folder.h"
#include "zel/rules/format/fsa_format.h"
#include "zel/rules/format/table_names.h"

namespace zel {

namespace {

// The line without its line end, trailing blanks and comment; cut gets the
// comment, from its "--" or its two backslashes on.
std::string CleanListLine(std::string line, std::string& cut) {
    // A CR of a CR LF line end is dropped before trimming.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TrimLine(line);
    cut.clear();
    // The marks are cut in turn, "--" first, then two backslashes in what is left; cut is built so
    // its pieces keep line order, running from whichever mark comes first to the line's end.
    for (const char* mark : {"--", "\\\\"}) {
        const size_t at = GbkFind(line, mark);
        if (at == std::string::npos) continue;
        cut = line.substr(at) + cut;
        line.resize(at);
    }
    return line;
}

// RuleSet, FSA and NameSpace need a following blank; FuncLib matches with or without a name after
// it.
bool IsSectionLine(const std::string& line) {
    return StartsWith(line, "RuleSet ") || StartsWith(line, "FSA ") || StartsWith(line, "NameSpace ") ||
           StartsWith(line, "FuncLib");
}

// Only bytes 'a' to 'z' are raised; every other byte is kept as it is.
std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The text after the first blank of a directive line; the network's name for
// a line without one.
std::string DirectiveValue(const std::string& line, const std::string& name) {
    // E.g. "#param From=1" gives "From=1", and a bare "#include" gives the network's name.
    const size_t blank = line.find(' ');
    return blank == std::string::npos ? name : line.substr(blank + 1);
}

// The directive lists a header line adds to, or null for an ordinary line.
std::vector<std::string>* DirectiveList(const std::string& line, NetLists& lists) {
    // A directive is found anywhere in the line, in either capital form, tried in the order
    // include, param, entry.
    const auto has = [&](const char* a, const char* b) {
        return GbkFind(line, a) != std::string::npos || GbkFind(line, b) != std::string::npos;
    };
    if (has("#include", "#Include")) return &lists.libraries;
    if (has("#param", "#Param")) return &lists.defaults;
    if (has("#entry", "#Entry")) return &lists.conditions;
    return nullptr;
}

// Keyword, name and pending lines of the section being read.
class ListCompiler {
public:
    // With no data file the list is read for its libraries alone.
    ListCompiler(FILE* data, std::string defaultLibrary, NetworkSource source)
        : data_(data), defaultLibrary_(std::move(defaultLibrary)), source_(std::move(source)) {}

    void Line(const std::string& line, int number, const std::string& cut) {
        // Empty lines and lines opening with '/' or a backslash never enter pending_, so they take
        // no line number in any network.
        if (line.empty() || line[0] == '/' || line[0] == '\\') return;
        // An '@' line names the next network but leaves keyword_ as it was, so after a NameSpace
        // or FuncLib section its lines still go to the snippets.
        if (line[0] == '@') {
            Flush();
            name_ = line.substr(1);
            named_ = true;
        } else if (IsSectionLine(line)) {
            Flush();
            TakeSection(line);
        } else if (StartsWith(line, "def ") && !defSeen_) {
            Flush();
            defSeen_ = true;
            keyword_ = "FuncLib";
            name_ = defaultLibrary_;
            named_ = true;
            Keep(line, number, cut);
        } else {
            Keep(line, number, cut);
        }
    }

    void Flush() {
        if (pending_.empty()) return;
        if (!named_) {
            // Lines before any section or network name have nothing to be
            // compiled as.
            if (data_) CompilerError("Error format %s\n", qz::Utf8OfGbk(pending_.front()));
        } else if (StartsWith(name_, "sub") || keyword_ == "NameSpace" || keyword_ == "FuncLib") {
            if (g_showMsg && data_) printf("Idxing sub %s\n", qz::Utf8OfGbk(name_).c_str());
            snippets_.AddSection(name_, pending_);
        } else if (data_) {
            CompileNetwork();
        }
        // Line numbers and cuts are cleared with the lines, keeping source_'s lists index-parallel
        // to pending_.
        pending_.clear();
        source_.lineNumbers.clear();
        source_.cuts.clear();
    }

    const std::string& index() const { return index_; }
    int32_t count() const { return count_; }
    const OperatorSnippets& snippets() const { return snippets_; }
    // The networks that failed to compile, in list order.
    const std::vector<std::string>& failed() const { return failed_; }
    // Whether a write failed that stopped the compile.
    bool stopped() const { return stopped_; }

private:
    void Keep(const std::string& line, int number, const std::string& cut) {
        pending_.push_back(line);
        source_.lineNumbers.push_back(number);
        source_.cuts.push_back(cut);
    }

    void TakeSection(const std::string& line) {
        // For a named section the keyword is the first word and the name the last, so "FSA big
        // Net" names the network Net.
        const size_t first = line.find(' ');
        if (first == std::string::npos) {
            // A bare "FuncLib" opens the default library, so that its code
            // is not taken for the network before it.
            keyword_ = "FuncLib";
            name_ = defaultLibrary_;
        } else {
            keyword_ = line.substr(0, first);
            name_ = line.substr(line.rfind(' ') + 1);
        }
        named_ = true;
    }

    void CompileNetwork() {
        // After a stop, later networks are skipped, though Flush still clears their lines.
        if (stopped_) return;
        if (g_showMsg) printf("Idxing FSA %s\n", qz::Utf8OfGbk(name_).c_str());
        // A copy, since IdxRuleFile strips a "(...)" parameter list from the name it is given; the
        // index uses the stripped name.
        std::string name = name_;
        NetLists lists;
        const bool compiled = IdxRuleFile(name, pending_, data_, offsets_, lists, source_);
        // Once the data file or the device takes no more, every network
        // after this one would fail alike, each with its own messages: the
        // compile stops, and its caller says why once.
        if (std::ferror(data_) || FirstDeviceWriteFailure().error != 0) {
            stopped_ = true;
            return;
        }
        if (!compiled) {
            CompilerError("Error Idx Rule Named %s\n", qz::Utf8OfGbk(name));
            failed_.push_back(name);
        }
        // An entry is made whenever offsets_ holds the name, so a failed compile adds one only if
        // its name already had an offset, e.g. from an earlier network of that name.
        const auto offset = offsets_.find(name);
        if (offset == offsets_.end()) return;
        // A network that includes no library runs behind the default one, when the list has one.
        if (!defaultLibrary_.empty() && lists.libraries.empty()) lists.libraries.push_back(defaultLibrary_);
        // Names are indexed in upper case.
        AppendFsaIndexEntry(index_, FsaIndexEntry{UpperCase(name), offset->second, lists.libraries, lists.defaults,
                                                  lists.conditions});
        ++count_;
    }

    // Null in the libraries-only pass; this class never closes it.
    FILE* data_;
    std::string defaultLibrary_;
    std::string keyword_;
    std::string name_;
    // False until a section, '@' or def line names what the kept lines belong to.
    bool named_ = false;
    bool defSeen_ = false;
    bool stopped_ = false;
    // Carries the list's settings plus the line numbers and cuts of pending_ alone.
    NetworkSource source_;
    std::vector<std::string> pending_;
    // Block offsets by network name, also read by "==" lines to reuse an earlier block.
    std::map<std::string, int32_t> offsets_;
    // The index entries, appended one per indexed network; count_ counts them.
    std::string index_;
    int32_t count_ = 0;
    OperatorSnippets snippets_;
    std::vector<std::string> failed_;
};

// The libraries a network's actions run behind, with the code the list
// holds for them; a library of another rule base is not known here.
std::vector<ActionLibrary> ActionLibraries(const NetLists& lists, const NetworkSource& source) {
    // The network's included libraries, or the default one when it includes none; a name the list
    // holds no code for is dropped.
    std::vector<std::string> names = lists.libraries;
    if (names.empty() && !source.defaultLibrary.empty()) names.push_back(source.defaultLibrary);
    std::vector<ActionLibrary> libraries;
    for (const std::string& name : names) {
        const std::string* code = source.libraries ? source.libraries->Body(name) : nullptr;
        if (code) libraries.emplace_back(name, *code);
    }
    return libraries;
}

// Tables named by the rules or the entry conditions that the rule base will
// not find: their conditions never hold.
void WarnOfUnknownTables(const std::string& file, const std::string& network, const NetLists& lists,
                         RuleLinesFound& found, const KnownTables& known) {
    std::set<std::string> named;
    for (const std::string& condition : lists.conditions) AddConditionTables(condition, named);
    for (const std::string& table : named) found.tables.emplace(table, 0);
    for (const auto& [table, line] : found.tables) {
        if (known.count(table)) continue;
        const std::string where = line > 0 ? file + " line " + std::to_string(line) + ": " : file + ": ";
        CompilerError("Warning: " + where + "network " + qz::Utf8OfGbk(network) + " uses table " +
                      qz::Utf8OfGbk(table) + ", which no Table entry loads\n");
    }
}

// A "#param" key one slip from a parameter of a run, unless the network's
// rules or actions read it (an action may read any parameter).
void WarnOfMisspeltParams(const std::string& file, const std::string& network,
                          const std::vector<NumberedLine>& params, const std::vector<NumberedLine>& rules) {
    for (const NumberedLine& param : params) {
        // The key is the text before '='; e.g. "Form=3" gives Form, which MisspeltParamKey matches
        // to From, while a known key such as From gives no warning.
        const std::string key = param.text.substr(0, param.text.find('='));
        const std::string meant = MisspeltParamKey(key);
        if (meant.empty()) continue;
        // Any rule line holding the key as a substring counts as reading it, so the warning leans
        // toward silence.
        const bool read = std::any_of(rules.begin(), rules.end(), [&](const NumberedLine& line) {
            return GbkFind(line.text, key) != std::string::npos;
        });
        if (read) continue;
        const std::string where = param.number > 0 ? file + " line " + std::to_string(param.number) + ": " : file + ": ";
        CompilerError("Warning: " + where + "network " + qz::Utf8OfGbk(network) + ": `#param " +
                      qz::Utf8OfGbk(param.text) + "`: " + qz::Utf8OfGbk(key) + " is no parameter of a run; is " +
                      meant + " meant?\n");
    }
}

// "A, B and C".
std::string NameList(const std::vector<std::string>& names) {
    // E.g. {a} gives "a", {a, b} "a and b", {a, b, c} "a, b and c".
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += qz::Utf8OfGbk(names[i]);
    }
    return text;
}

std::string LibraryPath(const std::string& datPath) {
    // The text after the last dot becomes sub, e.g. "base/x.dat" gives "base/x.sub"; without a dot
    // ".sub" is appended.
    const size_t dot = datPath.rfind('.');
    return (dot == std::string::npos ? datPath : datPath.substr(0, dot)) + ".sub";
}

}  // namespace

// E.g. "Net(a,,b)" leaves name "Net" and defaults {a, b}: the last character is dropped as the
// closing parenthesis and empty pieces are skipped. A name without '(' leaves defaults untouched.
void CheckParam(std::string& name, std::vector<std::string>& defaults) {
    const size_t open = name.find('(');
    if (open == std::string::npos) return;
    std::string inside = name.substr(open + 1);
    if (!inside.empty()) inside.pop_back();  // the closing parenthesis
    defaults.clear();
    size_t start = 0;
    while (start <= inside.size()) {
        size_t comma = inside.find(',', start);
        if (comma == std::string::npos) comma = inside.size();
        if (comma > start) defaults.push_back(inside.substr(start, comma - start));
        start = comma + 1;
    }
    name.resize(open);
}

// Rewrites the first "Entry:" and its token into "Entry<k> ", k being the number the token got
// when first seen, else counter. True when nothing is new (no marker, or a known token); false,
// with condition set, when a number was given. E.g. with counter 0, "a Entry: x b" becomes "a
// Entry0  b", condition "Entry0=[x]", counter 1.
bool ProcessEntry(const std::string& text, std::string& rest, int& counter, std::map<std::string, int>& entries,
                  std::string& condition) {
    condition.clear();
    const size_t marker = GbkFind(text, "Entry:");
    if (marker == std::string::npos) {
        rest = text;
        return true;
    }
    size_t start = marker + 6;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t end = start;
    // A bracketed token runs through its ']' (to the end if none) and enters the condition as it
    // stands; any other token ends at a blank, stepped by CharAt so a two-byte character is passed
    // whole.
    if (start < text.size() && text[start] == '[') {
        end = GbkFindChar(text, ']', start);
        end = end == std::string::npos ? text.size() : end + 1;
    } else {
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') end += CharAt(text, end);
    }
    const std::string token = text.substr(start, end - start);
    const auto known = entries.find(token);
    const int k = known != entries.end() ? known->second : counter;
    rest = text.substr(0, marker) + "Entry" + std::to_string(k) + " " + text.substr(end);
    if (known != entries.end()) return true;
    entries[token] = k;
    condition = "Entry" + std::to_string(k) + (token.find('[') == std::string::npos ? "=[" + token + "]" : "=" + token);
    ++counter;
    return false;
}

bool IdxRuleFile(std::string& name, const std::vector<std::string>& lines, FILE* data,
                 std::map<std::string, int32_t>& offsets, NetLists& lists, const NetworkSource& source) {
    lists = NetLists();
    // A network of the one line "==Other" reuses the block of Other, which must be compiled
    // earlier in the list; nothing is written for it.
    if (lines.size() == 1 && StartsWith(lines[0], "==")) {
        const auto target = offsets.find(lines[0].substr(2));
        if (target == offsets.end()) {
            CompilerError("Error format %s\n", qz::Utf8OfGbk(name));
            return false;
        }
        offsets[name] = target->second;
        return true;
    }
    CheckParam(name, lists.defaults);
    // A name is a file name here, whatever folder marks it holds.
    std::string fileName = name;
    // A name such as a/b uses the file name a_b.
    for (char& c : fileName) {
        if (c == '/' || c == '\\') c = '_';
    }
    const std::string regPath = source.workFolder + "/" + fileName + ".reg";
    const std::string netPath = source.workFolder + "/" + fileName + ".net_";
    // An empty log path is passed when logging is off.
    const std::string logPath = g_bIsLogOn ? source.logFolder + "/" + fileName + ".log" : "";
    std::vector<NumberedLine> ruleLines;
    std::vector<NumberedLine> paramLines;
    // Directive lines count only at the top: from the first other line on, everything, a later
    // "#param" included, is a rule line.
    bool header = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Lines with no recorded number get 0, which messages show without a line number.
        const int number = i < source.lineNumbers.size() ? source.lineNumbers[i] : 0;
        if (header) {
            if (std::vector<std::string>* list = DirectiveList(line, lists)) {
                list->push_back(DirectiveValue(line, name));
                if (list == &lists.defaults) paramLines.push_back(NumberedLine{number, list->back(), ""});
                continue;
            }
            header = false;
        }
        ruleLines.push_back(NumberedLine{number, line, i < source.cuts.size() ? source.cuts[i] : ""});
    }
    // Messages name the list file, or the network when no file is known.
    const std::string file = source.file.empty() ? qz::Utf8OfGbk(name) : source.file;
    WarnOfMisspeltParams(file, name, paramLines, ruleLines);
    RuleLinesFound found;
    std::string mistake = CheckRuleLines(file, name, ruleLines, &found);
    for (const std::string& warning : found.warnings) CompilerError("Warning: " + warning + "\n");
    if (source.tables) WarnOfUnknownTables(file, name, lists, found, *source.tables);
    // Actions are checked only when the rule lines pass, so one mistake at most is reported.
    if (mistake.empty()) mistake = CheckActionLua(file, name, found.actions, ActionLibraries(lists, source));
    if (!mistake.empty()) {
        CompilerError("Error: " + mistake + "\n");
        return false;
    }
    std::string text;
    int counter = 0;
    std::map<std::string, int> entries;
    // Entry markers are rewritten only after checking, so the checks see the lines as written;
    // counter and entries serve all lines of the network, so a token repeated on several lines
    // gets one number.
    for (const NumberedLine& numbered : ruleLines) {
        std::string rewritten = numbered.text;
        // Each round replaces one "Entry:" with "Entry<k> ", which holds no colon, so the loop
        // ends.
        while (GbkFind(rewritten, "Entry:") != std::string::npos) {
            std::string rest, condition;
            if (!ProcessEntry(rewritten, rest, counter, entries, condition)) lists.conditions.push_back(condition);
            rewritten = rest;
        }
        text += rewritten + "\n";
    }
    if (!WriteTextFile(regPath, text)) {
        CompilerError("Error open %s\n", name);
        return false;
    }
    if (!Reg2Net(regPath, netPath, logPath)) {
        CompilerError("Error Idx %s\n", qz::Utf8OfGbk(name) + ".reg");
        return false;
    }
    if (!compiled_net::DictIdx(name, netPath, data, offsets)) {
        CompilerError("Error Idx %s\n", qz::Utf8OfGbk(name) + ".net_");
        return false;
    }
    // Intermediate files are removed only on success, so a failed network leaves its .reg or .net_
    // in the work folder.
    RemoveIntermediate(regPath);
    RemoveIntermediate(netPath);
    return true;
}

std::string GetFuncLibInfo(const std::string& list) {
    std::string text;
    if (!ReadTextFile(list, text)) return "";
    std::string library;
    bool found = false;
    for (std::string line : SplitLines(text)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TrimLine(line);
        // The last "FuncLib name" line wins; a bare FuncLib names nothing here.
        if (StartsWith(line, "FuncLib") && line.find(' ') != std::string::npos) {
            library = line.substr(line.rfind(' ') + 1);
            found = true;
        }
    }
    if (found) return library;
    // Otherwise the list's file name without its extension; std::min turns a missing dot into the
    // whole path. An unreadable list gives "", so no default library.
    const std::string cut = list.substr(0, std::min(list.rfind('.'), list.size()));
    return qz::GbkPathFileName(cut);
}

bool RuleBaseIdxEx(const std::string& list, const std::string& idxPath, const std::string& datPath,
                   const KnownTables* tables) {
    // The list is read here for the library name and again below for compiling.
    const std::string defaultLibrary = GetFuncLibInfo(list);
    // Device write failures are reset, so only those of this compile can stop it.
    ClearDeviceWriteFailure();
    std::string text;
    if (!ReadTextFile(list, text)) {
        // errno is saved before CompilerError can change it.
        const int error = errno;
        CompilerError("Error open %s\n", list);
        CompilerError("Error: cannot read " + list + ": " + std::strerror(error) + "\n");
        return false;
    }
    if (!CheckGbkFile(list, text)) return false;
    WorkFolder work(idxPath);
    if (!work.made()) return false;
    // The old rule base keeps serving until the new one is written whole.
    qz::ReplacedFiles files({idxPath, datPath, LibraryPath(datPath)});
    // Both files are opened before anything is compiled, so a file that cannot be opened costs no
    // compile work.
    FILE* index = fopen(files.Part(0).c_str(), "wb");
    if (!index) {
        CompilerError("Error open %s\n", files.Part(0));
        return false;
    }
    FILE* data = fopen(files.Part(1).c_str(), "wb");
    if (!data) {
        fclose(index);
        CompilerError("Error open %s\n", files.Part(1));
        return false;
    }
    std::vector<std::string> lines, cuts;
    for (const std::string& line : SplitLines(text)) {
        cuts.emplace_back();
        lines.push_back(CleanListLine(line, cuts.back()));
    }
    NetworkSource source;
    source.file = list;
    source.workFolder = work.path();
    source.logFolder = FolderOf(idxPath);
    source.defaultLibrary = defaultLibrary;
    source.tables = tables;
    // Actions are checked behind their libraries, which the list may hold
    // below the networks that use them.
    ListCompiler libraries(nullptr, defaultLibrary, source);
    // Line numbers count from 1 over every line of the list, dropped lines included.
    for (size_t i = 0; i < lines.size(); ++i) libraries.Line(lines[i], static_cast<int>(i) + 1, cuts[i]);
    libraries.Flush();
    // The pointer stays valid while libraries lives, which is to the end of this function.
    source.libraries = &libraries.snippets();
    ListCompiler compiler(data, defaultLibrary, source);
    for (size_t i = 0; i < lines.size(); ++i) compiler.Line(lines[i], static_cast<int>(i) + 1, cuts[i]);
    compiler.Flush();
    // ferror is read before fclose, since the stream cannot be asked once closed.
    const bool dataFailed = std::ferror(data) != 0;
    const bool dataWritten = fclose(data) == 0 && !dataFailed;
    const int dataError = errno;
    std::string out;
    // The index holds the entry count first, then the entries, so it is built only after the last
    // network.
    AppendFsaIndexCount(out, compiler.count());
    out += compiler.index();
    const bool indexWritten = fwrite(out.data(), 1, out.size(), index) == out.size();
    const bool indexClosed = fclose(index) == 0;
    const DeviceWriteFailure& device = FirstDeviceWriteFailure();
    // A stop caused by the device is reported once, with the first failing path, and no file is
    // replaced.
    if (compiler.stopped() && dataWritten && device.error != 0) {
        CompilerError("Error: cannot write " + device.path + ": " + std::strerror(device.error) + "\n");
        return false;
    }
    if (!indexClosed || !indexWritten || !dataWritten) {
        // When the data file was written the index is named, else the data file.
        const std::string& part = dataWritten ? files.Part(0) : files.Part(1);
        CompilerError("Error open %s\n", part);
        // Why, where the disk is full or a size limit was met.
        CompilerError("Error: cannot write " + part + ": " + std::strerror(dataWritten ? errno : dataError) + "\n");
        return false;
    }
    // Every library section of the list goes into the one library file.
    if (!compiler.snippets().empty() && !WriteTextFile(files.Part(2), compiler.snippets().Encode())) {
        CompilerError("Error open %s\n", files.Part(2));
        return false;
    }
    // Only now do the new files take the old ones' place; any failure before leaves the old rule
    // base.
    if (!files.Replace()) {
        CompilerError("Error: " + files.failure() + "\n");
        return false;
    }
    // The others are written and usable, but the rule base lacks what its
    // list asks for: the compile has failed.
    if (!compiler.failed().empty()) {
        // E.g. two failures give "2 networks failed to compile: A and B".
        CompilerError("Error: " + list + ": " + std::to_string(compiler.failed().size()) +
                      (compiler.failed().size() == 1 ? " network" : " networks") + " failed to compile: " +
                      NameList(compiler.failed()) + "\n");
        return false;
    }
    return true;
}

bool RuleIdx(const std::string& list, const std::string& idxPath, const std::string& datPath,
             const KnownTables* tables) {
    if (RuleBaseIdxEx(list, idxPath, datPath, tables)) return true;
    // This line, naming the list, follows the more specific messages.
    CompilerError("Error Idx Rule %s\n", list);
    return false;
}

bool RuleIdx2(const std::string& source, const std::string& folder, const KnownTables* tables) {
    // E.g. source "rules/news.lst" and folder "out" give "out/newsfsa.idx" and "out/newsfsa.dat".
    std::string base = qz::GbkPathFileName(source);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    std::string dir = folder;
    if (!qz::GbkEndsWithPathSeparator(dir)) dir += '/';
    // The result is ignored; an existing folder is fine, and one that cannot be made shows up as a
    // failure further on.
    mkdir(dir.c_str(), 0775);
    return RuleIdx(source, dir + base + "fsa.idx", dir + base + "fsa.dat", tables);
}

}  // namespace zel
