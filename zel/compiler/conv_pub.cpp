/*
 * Implements CConvPub's line classifiers, its format checks and the refinement road. The format
 * check counts bracket marks over the whole text, skipping escaped ones. refineZEL passes a rule
 * file through the pre-pass, the aligner and the reorderer, using intermediate files named after
 * the source. Each failure sets message_ and reports it through CompilerError.
 */
#include "zel/compiler/conv_pub.h"

#include "zel/compiler/compiler_messages.h"
#include "zel/compiler/compiler_text.h"
#include "zel/compiler/rule_prepass.h"

namespace zel {

namespace {

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Occurrences of mark, except those directly after a backslash that is not
// at the start of the line.
size_t CountMark(const std::string& line, char mark) {
    size_t count = 0;
    bool afterBackslash = false;
    for (size_t at = 0; at < line.size();) {
        const size_t step = CharAt(line, at);
        // A mark directly after any single-byte backslash is skipped, even when that backslash is
        // itself escaped: in "\\(" the "(" is not counted.
        if (step == 1 && line[at] == mark && !afterBackslash) ++count;
        afterBackslash = step == 1 && line[at] == '\\';
        at += step;
    }
    return count;
}

}  // namespace

bool CConvPub::isRule(const std::string& line) { return !line.empty() && line[0] == '.'; }

bool CConvPub::isSubRule(const std::string& line) {
    if (line.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(line[0]);
    // Rules start with '.'; a sub-rule line starts with an ASCII letter or digit, '-', '@' or '_'.
    return IsAsciiLetterOrDigit(c) || c == '-' || c == '@' || c == '_';
}

bool CConvPub::isInclude(const std::string& line) { return StartsWith(line, "#include"); }

void CConvPub::chomp(std::string& line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
}

qz::FileHandle CConvPub::openFileHandle(const std::string& path) {
    qz::FileHandle file = qz::OpenFile(path, "w");
    if (!file) {
        message_ = FormatMessage("Error:openFileHandle():Cannot open output file %s\n", path);
        CompilerError(message_);
    }
    return file;
}

bool CConvPub::getZELRuleName(const std::string& line, std::string& name) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    // The name is cut to at most 256 bytes: "NP (a b)" gives "NP".
    name = line.substr(0, std::min<size_t>(blank, 256));
    return true;
}

namespace {

// The marks of text that count (CountMark), over all its lines.
size_t CountMarks(const std::string& text, char mark) {
    size_t count = 0;
    for (const std::string& line : SplitLines(text)) count += CountMark(line, mark);
    return count;
}

}  // namespace

bool CConvPub::checkFileFormat(const std::string& text, char opening, char closing) {
    const size_t opened = CountMarks(text, opening);
    // With one mark for both sides the counts are equal by construction, so any non-zero number of
    // double quotes passes, odd ones included.
    const size_t closed = closing == opening ? opened : CountMarks(text, closing);
    // A text without the opening mark fails this pair; checkZELGrammarFile accepts the all-absent
    // case separately.
    return opened > 0 && opened == closed;
}

bool CConvPub::readCheckedFile(const std::string& path, std::string& text) {
    if (path.empty()) {
        message_ = "Error:checkFileFormat():NULL filename!\n";
        CompilerError(message_);
        return false;
    }
    if (!ReadTextFile(path, text)) {
        message_ = FormatMessage("Error:checkFileFormat():cannot open file %s!\n", path);
        CompilerError(message_);
        return false;
    }
    return true;
}

bool CConvPub::failFileFormat(const std::string& path, const char* kind) {
    message_ = "File Format Error:" + path + " is not a valid " + kind + " file\n";
    CompilerError(message_);
    return false;
}

bool CConvPub::checkZELGrammarFile(const std::string& path) {
    std::string text;
    if (!readCheckedFile(path, text)) return false;
    // One balanced pair is enough: balanced parentheses pass even when "<" and ">" do not match.
    if (checkFileFormat(text, '(', ')') || checkFileFormat(text, '<', '>') || checkFileFormat(text, '"', '"'))
        return true;
    // A network needs no bracket at all: one whose text holds none of the
    // marks has nothing out of balance.
    const auto absent = [&text](char mark) { return CountMarks(text, mark) == 0; };
    if (absent('(') && absent(')') && absent('<') && absent('>') && absent('"')) return true;
    return failFileFormat(path, "ZEL Grammar");
}

bool CConvPub::checkJSONFile(const std::string& path) {
    std::string text;
    if (!readCheckedFile(path, text)) return false;
    // Only angle brackets are counted; a text with none of them fails.
    return checkFileFormat(text, '<', '>') || failFileFormat(path, "JSON");
}

bool CConvPub::alignGramFile(const std::string& input, const std::string& output) {
    std::string text;
    // Reading and writing share one message, naming both files.
    if (!ReadTextFile(input, text) || !WriteTextFile(output, AlignRuleText(text))) {
        message_ = "Error:refineZEL():Cannot open file " + input + " or " + output + "\n";
        CompilerError(message_);
        return false;
    }
    return true;
}

bool CConvPub::refineZEL(const std::string& source, const std::string& output) {
    // An empty output rewrites the source in place.
    const std::string target = output.empty() ? source : output;
    const std::string prepassed = source + ".format2";
    const std::string aligned = source + ".format";
    ProcessRule(source, prepassed);  // a missing source shows in the aligner
    // The reorderer runs only when alignment succeeded, and both intermediate files are removed
    // whatever the outcome.
    bool ok = alignGramFile(prepassed, aligned) && reorderGramFile(aligned, target);
    RemoveIntermediate(prepassed);
    RemoveIntermediate(aligned);
    return ok;
}

}  // namespace zel
