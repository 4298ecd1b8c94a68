// The pre-pass, the aligner and the reorderer of a rule text.
#include <gtest/gtest.h>

#include "compiler_fixture.h"
#include "zel/compiler/conv_pub.h"
#include "zel/compiler/rule_prepass.h"

using zel::PrepassRuleText;

// The pre-pass wraps a plain rule as ".R", "(", the pattern line, the action on one brace line,
// and ")". Each action line ends in "\@" in place of its line end.
TEST(RulePrepass, RuleWithActionBecomesOneGroupWithItsOperatorLine) {
    EXPECT_EQ(".R\n(\nV NP\n{print(1)\\@}\n)\n", PrepassRuleText("V NP\n{\nprint(1)\n}\n"));
    // Any opener closes with any closer; two action lines are joined.
    EXPECT_EQ(".R\n(\na\n{x\\@y\\@}\n)\n", PrepassRuleText("a\n<\nx\ny\n}}\n"));
}

TEST(RulePrepass, ActionCharactersAreEscaped) {
    // Traced: the quote, '#', '+', '?', '[', ']', '{', '}' and '~' in the action come out as \&,
    // \!, \-, \_, \<, \>, \*, \|, \/, and the closing quote as \& again.
    EXPECT_EQ(".R\n(\na\n{s=\\&\\!\\-\\_\\<\\>\\*\\|\\/\\&\\@}\n)\n",
              PrepassRuleText("a\n{\ns=\"#+?[]{}~\"\n}\n"));
}

TEST(RulePrepass, CommentsCutsAndDroppedLines) {
    const std::string text =
        "// a comment line\n"
        "a b -- comment\n"
        "(\n"
        ".old name\n"
        "c \\\\ cut\n"
        "{\n"
        "f() // cut in the action\n"
        "}\n"
        "lost after the last block\n";
    // Traced: the "//" line and ".old name" vanish. "--" cuts "a b" and "\\" cuts "c". The
    // action's "//" leaves "f() " with its space. The bare "(" adds no second group, and the line
    // after the last block is dropped.
    EXPECT_EQ(".R\n(\na b\nc\n{f() \\@}\n)\n", PrepassRuleText(text));
}

TEST(RulePrepass, ContextMarksExpand) {
    // Each row pairs one pattern line with the exact text the pre-pass makes of it. A caret turns
    // a term into a bracket holding "( +Type=HZ term)" and the term itself.
    struct Case {
        const char* line;
        const char* expanded;
    } cases[] = {
        {"^ab c", "[ ( +Type=HZ ab) ab] c"},
        {"^  ab", "[ ( +Type=HZ ab) ab]"},
        {"x ^(ab c d)", "x (  c d)"},
        {"^(Pos=n c)", "([ ( +Type=HZ Pos=n) Pos=n]  c)"},
        {"^[a_b cd ^x=1]", "[[ ( +Type=HZ a_b) a_b]  [ ( +Type=HZ x=1) x=1] ]"},
    };
    for (const Case& c : cases) {
        // Every case gets an empty action, which the pre-pass writes as "{}".
        EXPECT_EQ(std::string(".R\n(\n") + c.expanded + "\n{}\n)\n",
                  PrepassRuleText(std::string(c.line) + "\n{\n}\n"))
            << c.line;
    }
}

TEST(RulePrepass, SubRulesPassThroughWithoutTheirPrefix) {
    // A sub-rule keeps its name and its own group lines. Only the "sub " prefix goes, and no ".R"
    // wrapper is added.
    EXPECT_EQ("NP\n(\n[ a b ]\n)\n", PrepassRuleText("sub NP\n(\n[ a b ]\n)\n"));
}

// Two-byte characters whose trail byte is 0x5C ('\\'), 0x7B ('{'), 0x5E
// ('^') or 0x7E ('~') stay whole and are never taken for syntax.
TEST(RulePrepass, TrailBytesAreNotSyntax) {
    const std::string backslashTrail = "\x81\x5C";
    const std::string braceTrail = "\x81\x7B";
    const std::string caretTrail = "\x81\x5E";
    const std::string tildeTrail = "\x81\x7E";
    // Each two-byte string sits next to the syntax it could be taken for: a backslash, a caret,
    // and brace and tilde in the action, where a real '~' would become "\/".
    const std::string text = backslashTrail + "\\x " + caretTrail + "\n{\n" + braceTrail + tildeTrail + "\n}\n";
    EXPECT_EQ(".R\n(\n" + backslashTrail + "\\x " + caretTrail + "\n{" + braceTrail + tildeTrail + "\\@}\n)\n",
              PrepassRuleText(text));
}

TEST(RuleAlign, EveryRuleAndSubRuleOnOneLine) {
    // Each rule ends up on one line, from its name to its closing parenthesis. The doubled spaces
    // and the spaces inside the braces are part of the exact expected form.
    EXPECT_EQ(".R (  V NP  { print(1)\\@ } ) \n", zel::AlignRuleText(".R\n(\nV NP\n{print(1)\\@}\n)\n"));
    EXPECT_EQ("NP (  [ a b ] ) \n", zel::AlignRuleText("NP\n(\n[ a b ]\n)\n"));
    // A '/' in a pattern drops the rest of its line; a directive keeps its line end.
    EXPECT_EQ("#include \"x\"\n.R (  a ) \n", zel::AlignRuleText("#include \"x\"\n.R\n(\na /b c\n)\n"));
}

// The InWorkFolder fixture lets each test check, through Files(), which files a conversion leaves
// behind.
class Refine : public InWorkFolder {};

TEST_F(Refine, PipelineLeavesOnlyItsOutput) {
    qztest::WriteFile("r.reg", "a\n{\nf()\n}\nsub NP\n(\n[ a b ]\n)\n");
    zel::CConvPub conv;
    ASSERT_TRUE(conv.refineZEL("r.reg", "r.out"));
    // The sub-rule, written after the rule in r.reg, comes first in r.out. The rule's lines also
    // come out aligned and escaped, as the pre-pass and aligner tests produce them.
    EXPECT_EQ("NP (  [ a b ] ) \n.R (  a  { f()\\@ } ) \n", qztest::ReadFile("r.out"));
    // No intermediate file survives; only the input and the named output remain.
    EXPECT_EQ((std::set<std::string>{"r.reg", "r.out"}), Files());
}

TEST_F(Refine, ReordererInlinesIncludesOnceThenSubRulesThenRules) {
    qztest::WriteFile("lib.inc", "LIB ( x ) \n");
    qztest::WriteFile("r.format",
                      "#include \"lib.inc\"\n.R ( a ) \n{ f }\n#include <lib.inc>\nNP ( b ) \n;note\n");
    zel::CConvPub conv;
    ASSERT_TRUE(conv.reorderGramFile("r.format", "r.out"));
    // Traced: lib.inc is inlined at its first include, and its second include adds no second copy.
    // NP moves ahead of .R, the "{ f }" line joins ".R ( a ) ", and the ";note" line follows both.
    EXPECT_EQ("LIB ( x ) \n\nNP ( b ) \n;note\n.R ( a ) { f }\n;note\n", qztest::ReadFile("r.out"));

    qztest::WriteFile("bad.format", "#include \"none.inc\"\n.R ( a ) \n");
    // A missing include fails the whole reorder, and the log names the file as written in the
    // directive.
    EXPECT_FALSE(conv.reorderGramFile("bad.format", "bad.out"));
    EXPECT_NE(std::string::npos, zel::CompilerMessageLog().find("Cannot open include file \"none.inc\""));
}

TEST_F(Refine, FormatCheckWantsOneBalancedPair) {
    zel::CConvPub conv;
    qztest::WriteFile("bad.reg", "a ( b\n");
    // One '(' without a ')' fails the check, and the message names the file.
    EXPECT_FALSE(conv.checkZELGrammarFile("bad.reg"));
    EXPECT_EQ("File Format Error:bad.reg is not a valid ZEL Grammar file\n", zel::CompilerMessageLog());
    qztest::WriteFile("quotes.reg", "a \"b\" ( c\n");
    // A text holding a quoted string passes, even though its '(' is unmatched.
    EXPECT_TRUE(conv.checkZELGrammarFile("quotes.reg"));
    // An escaped parenthesis does not count.
    qztest::WriteFile("escaped.reg", "a ( b \\)\n");
    EXPECT_FALSE(conv.checkZELGrammarFile("escaped.reg"));
    // A network needs no bracket: a text without any of the marks passes,
    // one with a lone mark of a pair does not.
    qztest::WriteFile("plain.reg", "POS=a Entry0\n{\n  x = 1\n}\n");
    // Braces alone do not make the text fail.
    EXPECT_TRUE(conv.checkZELGrammarFile("plain.reg"));
    qztest::WriteFile("lone.reg", "POS=a Entry0 >\n{\n  x = 1\n}\n");
    // The lone '>' fails, so '>' counts as one mark of a pair.
    EXPECT_FALSE(conv.checkZELGrammarFile("lone.reg"));
}

TEST(ConvPub, LineKindsAndLineEnds) {
    const struct {
        const char* line;
        bool comment, returnLine;
    } cases[] = {{"; note", true, false}, {"{", false, true}, {"", false, false}, {"a ; {", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(zel::CConvPub::isComment(c.line), c.comment) << c.line;
        EXPECT_EQ(zel::CConvPub::isReturnLine(c.line), c.returnLine) << c.line;
    }
    const struct {
        const char* line;
        const char* chomped;
    } ends[] = {{"a\n", "a"}, {"a\n\n", "a\n"}, {"a\r\n", "a\r"}, {"a", "a"}, {"", ""}};
    for (const auto& c : ends) {
        std::string line = c.line;
        zel::CConvPub::chomp(line);
        EXPECT_EQ(line, c.chomped);
    }
}

TEST_F(Refine, OutputFileHandles) {
    zel::CConvPub converter;
    qz::FileHandle file = converter.openFileHandle("out.txt");
    ASSERT_TRUE(file);
    std::fputs("x\n", file.get());
    // Closing the handle flushes the written text, so the file can be read right after.
    EXPECT_TRUE(zel::CConvPub::closeFileHandle(file));
    EXPECT_EQ(qztest::ReadFile("out.txt"), "x\n");

    // The log is cleared so that the next check can compare the whole log text.
    zel::ClearCompilerMessageLog();
    EXPECT_FALSE(converter.openFileHandle("no/such/folder/out.txt"));
    EXPECT_EQ(zel::CompilerMessageLog(), "Error:openFileHandle():Cannot open output file no/such/folder/out.txt\n");
}
