// Conversion of a rule text into the XML grammar.
#include <gtest/gtest.h>

#include "compiler_fixture.h"
#include "zel/compiler/zel2xml.h"

class XmlGrammar : public InWorkFolder {
protected:
    // The XML for a rule text given in UTF-8, back in UTF-8; "" on failure.
    std::string Convert(const std::string& utf8) {
        // The text is written in GBK, converted, and the XML is read back as UTF-8.
        WriteGbk("r.reg", utf8);
        if (!zel::Regular2XML("r.reg", "r.xml")) return "";
        return qztest::Utf8(qztest::ReadFile("r.xml"));
    }
    // The elements inside the Rule element of one aligned rule line, without
    // the tabs; "(failed)" when the conversion fails.
    static std::string RuleBody(const std::string& line) {
        zel::CZEL2XML converter;
        std::string xml;
        if (!converter.convertZELRule2WCL(line, xml)) return "(failed)";
        // The body is taken from after the first '>' plus line end, the end of the Rule's opening
        // tag, up to the last "</Rule>".
        const size_t start = xml.find(">\n") + 2;
        const size_t end = xml.rfind("</Rule>");
        std::string body;
        for (char c : xml.substr(start, end - start)) {
            if (c != '\t') body += c;
        }
        return body;
    }
};

TEST_F(XmlGrammar, SubRuleWithAlternativesAndRuleWithOptionalReference) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
        "<WCL>\n"
        "\t<GrammarLib>\n"
        "\t\t<SubRule Name=\"ADJ\">\n"
        "\t\t\t<Oneof>\n"
        "\t\t\t\t<Phrase Name=\"红\" />\n"
        "\t\t\t\t<Phrase Name=\"大\" />\n"
        "\t\t\t</Oneof>\n"
        "\t\t</SubRule>\n"
        "\t</GrammarLib>\n"
        "\t<Grammar>\n"
        "\t\t<Rule Name=\"R\">\n"
        "\t\t\t<Opt>\n"
        "\t\t\t\t<RuleRef Name=\"ADJ\" />\n"
        "\t\t\t</Opt>\n"
        "\t\t\t<Phrase Name=\"苹果\" />\n"
        "\t\t\t<Phrase Name=\"Entry0\" />\n"
        "\t\t\t<Return>\n"
        "\t\t\t\t<SubReturn Value=\" Return(GetWord(0))\\@ \"/>\n"
        "\t\t\t</Return>\n"
        "\t\t</Rule>\n"
        "\t</Grammar>\n"
        "</WCL>\n";
    // ADJ is a sub-rule, so "?ADJ" becomes an Opt around a RuleRef, while "Entry0" stays a Phrase.
    // The action is stored with a space on each side and its "\@".
    EXPECT_EQ(expected, Convert("sub ADJ\n(\n[ 红 大 ]\n)\n?ADJ 苹果 Entry0\n{\nReturn(GetWord(0))\n}\n"));
    // Only the XML itself is left in the working folder.
    EXPECT_EQ((std::set<std::string>{"r.reg", "r.xml"}), Files());
}

TEST_F(XmlGrammar, BodyShapes) {
    struct Case {
        const char* pattern;
        const char* body;
    } cases[] = {
        {".R ( a b ) ", "<Phrase Name=\"a\" />\n<Phrase Name=\"b\" />\n"},
        {".R ( a ( b c ) ) ", "<Phrase Name=\"a\" />\n<Seq>\n<Phrase Name=\"b\" />\n<Phrase Name=\"c\" />\n</Seq>\n"},
        {".R ( ?[ a b ] ) ", "<Opt>\n<Oneof>\n<Phrase Name=\"a\" />\n<Phrase Name=\"b\" />\n</Oneof>\n</Opt>\n"},
        {".R ( *a b ) ", "<Opt><Loop>\n<Phrase Name=\"a\" />\n</Loop></Opt>\n<Phrase Name=\"b\" />\n"},
        {".R ( +( a b ) ) ", "<Loop>\n<Seq>\n<Phrase Name=\"a\" />\n<Phrase Name=\"b\" />\n</Seq>\n</Loop>\n"},
        {".R ( a:$x~2 ) ", "<Phrase Name=\"a\" Weight=\"2\" Var=\"$x\" />\n"},
        {".R ( _W_abc ) ", "<Word Name=\"abc\" />\n"},
        {".R ( a<b&\\\" ) ", "<Phrase Name=\"a&lt;b&amp;&quot;\" />\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.body, RuleBody(c.pattern)) << c.pattern;
}

TEST_F(XmlGrammar, ReturnBlocks) {
    // An empty brace pair writes no Return element.
    EXPECT_EQ("<Phrase Name=\"a\" />\n", RuleBody(".R ( a {} ) "));
    // The single quotes become "&apos;" and the double quote does not appear.
    EXPECT_EQ("<Phrase Name=\"a\" />\n<Return>\n<SubReturn Value=\"f(&apos;x&apos;)\"/>\n</Return>\n",
              RuleBody(".R ( a {f('x\"')} ) "));
    // A body naming its own rule, R, fails.
    EXPECT_EQ("(failed)", RuleBody(".R ( a R ) "));
}

// Closers without openers, and quantifiers or groups left open, fail the
// rule instead of ending the rule's own elements. (Parentheses that write no
// element, the body's outermost group, may stay unbalanced.)
TEST_F(XmlGrammar, UnbalancedBodiesFail) {
    for (const char* line : {".R ( a ] ) ", ".R ( [ a ) ", ".R ( a ? ) ", ".R ( ( a ( b ) "})
        EXPECT_EQ("(failed)", RuleBody(line)) << line;
}

// Two-byte characters whose trail bytes are '[', '~', ':' or '{' stay whole
// phrases.
TEST_F(XmlGrammar, TrailBytesAreNotSyntax) {
    const std::string word = "\x81\x5B\x81\x7E\x81\x7B";
    // The three two-byte characters stay one Phrase.
    EXPECT_EQ("<Phrase Name=\"" + word + "\" />\n", RuleBody(".R ( " + word + " ) "));
}

TEST_F(XmlGrammar, Refusals) {
    // Two sub-rules named NP are refused, and no r.xml is left behind.
    EXPECT_EQ("", Convert("sub NP\n(\na\n)\nsub NP\n(\nb\n)\nNP\n{\n}\n"));
    EXPECT_EQ("Error: SubRule Name conflict with another Rule/SubRule: NP\n", zel::CompilerMessageLog());
    EXPECT_FALSE(Files().count("r.xml"));

    zel::ClearCompilerMessageLog();
    // A rule without a name becomes .R, so a body naming R is a direct recursion.
    EXPECT_EQ("", Convert("( a R )\n{\n}\n"));
    EXPECT_EQ("Error: Cannot support a direct recursion in Rule/SubRule:R\n", zel::CompilerMessageLog());

    zel::ClearCompilerMessageLog();
    // The format check runs first and gives the same message as checkZELGrammarFile.
    EXPECT_EQ("", Convert("a ( b\n"));
    EXPECT_EQ("File Format Error:r.reg is not a valid ZEL Grammar file\n", zel::CompilerMessageLog());
}

TEST_F(XmlGrammar, ConverterHelpers) {
    const struct {
        const char* text;
        bool word;
        std::string after;
    } words[] = {{"_W_abc", true, "abc"}, {"_W_", true, ""}, {"W_abc", false, "W_abc"}, {"a_W_", false, "a_W_"}};
    for (const auto& c : words) {
        std::string text = c.text;
        EXPECT_EQ(zel::CZEL2XML::isWord(text), c.word) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
    std::string longWord = "_W_" + std::string(300, 'x');
    ASSERT_TRUE(zel::CZEL2XML::isWord(longWord));
    // The 303-character text is cut to 199 characters.
    EXPECT_EQ(longWord.size(), 199u);

    EXPECT_TRUE(zel::CZEL2XML::isRecursion("NP", "NP"));
    // Two empty names do not count as recursion.
    EXPECT_FALSE(zel::CZEL2XML::isRecursion("", ""));
    EXPECT_FALSE(zel::CZEL2XML::isRecursion("NP", "VP"));
    // getZELRuleBody drops ".R" and keeps the space that followed it.
    EXPECT_EQ(zel::CZEL2XML::getZELRuleBody(".R a b"), " a b");
    EXPECT_EQ(zel::CZEL2XML::getZELRuleBody(".R"), "");
    std::string tabs = "x";
    zel::CZEL2XML::printTab(tabs, 3);
    EXPECT_EQ(tabs, "x\t\t\t");

    zel::CZEL2XML converter;
    EXPECT_TRUE(converter.addToSubRuleLib("NP"));
    // A name already in the set is refused.
    EXPECT_FALSE(converter.addToSubRuleLib("NP"));
    EXPECT_TRUE(converter.inSubRuleLib("NP"));
    EXPECT_FALSE(converter.inSubRuleLib("VP"));
    converter.pushTagStatusStack(true);
    converter.pushTagStatusStack(false);
    // The tag stack pops last-in first; an empty stack pops false.
    EXPECT_FALSE(converter.popTagStatusStack());
    EXPECT_TRUE(converter.popTagStatusStack());
    EXPECT_FALSE(converter.popTagStatusStack());  // empty

    // A word rule text refers to a sub-rule whose name the set holds.
    std::string xml;
    // NP becomes a RuleRef because it was added to the set above; the "_W_" text becomes a Word.
    ASSERT_TRUE(converter.convertZELRule2WCL(".R NP _W_x", xml));
    EXPECT_NE(xml.find("<RuleRef Name=\"NP\" />"), std::string::npos);
    EXPECT_NE(xml.find("<Word Name=\"x\" />"), std::string::npos);
}

TEST_F(XmlGrammar, DocumentHeaderFollowsItsSettings) {
    zel::CZEL2XML converter;
    EXPECT_EQ(converter.getXMLVer(), "1.0");
    EXPECT_EQ(converter.getXMLEncoding(), "GB2312");
    EXPECT_EQ(converter.getWCLName(), "WCL");
    EXPECT_EQ(converter.getLanguage(), "English");
    // Each setter returns the value now held.
    EXPECT_EQ(converter.setXMLEncoding("GBK"), "GBK");
    EXPECT_EQ(converter.setXMLVer(nullptr), "1.0");  // a null text changes nothing
    // A 300-character language is cut to 255.
    EXPECT_EQ(converter.setLanguage(std::string(300, 'c').c_str()).size(), 255u);
    WriteGbk("r.reg", "a b\n{\n}\n");
    ASSERT_TRUE(converter.ZEL2XML("r.reg", "r.xml"));
    const std::string xml = qztest::ReadFile("r.xml");
    // The header takes the encoding set above.
    EXPECT_EQ(xml.substr(0, xml.find('\n')), "<?xml version=\"1.0\" encoding=\"GBK\"?>");
    EXPECT_EQ(xml.find(std::string(255, 'c')), std::string::npos);  // the language is written nowhere
}
