// Compiling a rule-base list into its index, data and library files.
#include <gtest/gtest.h>

#include "block_reader.h"
#include "compiler_fixture.h"
#include "zel/compiler/rule_base_compiler.h"
#include "zel/rules/format/operator_library.h"

using Texts = std::vector<std::string>;

// The fixture compiles rule-base lists into the work folder and reads back what zel::RuleIdx
// wrote. Compile stores the list as demo.txt, compiles it to demofsa.idx and demofsa.dat, and
// decodes the index entries. Block decodes one network's body from the data file at an entry's
// offset, and Library turns demofsa.sub into a map from name to snippet. Block and Library only
// read files, so each test calls Compile before either of them. The tests cover library sections,
// pattern, code and alias networks, entry markers, parameters, failing networks, log dumps, folder
// output and the guide's examples.
class RuleBase : public InWorkFolder {
protected:
    // The entries of the list's index; the compile fails exactly when a
    // network fails (compiles: whether every network does).
    std::vector<zel::FsaIndexEntry> Compile(const std::string& utf8List, bool compiles = true) {
        // The list is written with WriteGbk rather than WriteFile, because the compiler reads
        // lists as GBK text.
        WriteGbk("demo.txt", utf8List);
        EXPECT_EQ(compiles, zel::RuleIdx("demo.txt", "demofsa.idx", "demofsa.dat"));
        std::vector<zel::FsaIndexEntry> entries;
        // The index is decoded even when the compile fails: a failing network loses only its own
        // entry, and the others are still written.
        EXPECT_TRUE(DecodeIndex(qztest::ReadFile("demofsa.idx"), entries));
        return entries;
    }
    zel::FsaBlock Block(const zel::FsaIndexEntry& entry) {
        zel::FsaBlock block;
        // The block is found by the entry's byte offset, so an alias entry, which shares its
        // target's offset, decodes to the target's block.
        EXPECT_TRUE(DecodeBody(BlockAt(qztest::ReadFile("demofsa.dat"), entry.offset), block));
        return block;
    }
    // Snippets of the library file, by name.
    static std::map<std::string, std::string> Library(const std::string& path) {
        std::vector<zel::OperatorSnippet> snippets;
        EXPECT_TRUE(zel::DecodeOperatorLibrary(qztest::ReadFile(path), snippets));
        std::map<std::string, std::string> byName;
        // If two snippets share a name, the later body replaces the earlier one in the map.
        for (const zel::OperatorSnippet& snippet : snippets) byName[snippet.name] = snippet.body;
        return byName;
    }
};

// The list has one of each section: a library, a pattern network with a name parameter, a #param
// line, an entry condition and an action, a code network whose name line carries a comment, and
// the alias "==np".
const char kDemoList[] =
    "-- a rule base\n"
    "FuncLib demolib\n"
    "    function Tagged(id, t) AddUnitKV(id, \"Tag\", t) end\n"
    "FSA np(Dist=10)\n"
    "#param Order=No\n"
    "POS=a Entry: [POS=n]\n"
    "{\n"
    "  local w = GetWord(GetUnit(0)) .. \"+\" .. GetWord(GetUnit(1))\n"
    "  AddGridKV(\"NP\", w)\n"
    "}\n"
    "@HELLO  -- a code network\n"
    "{\n"
    "  WebPrint(\"hello\")\n"
    "}\n"
    "@COPY\n"
    "==np\n";

TEST_F(RuleBase, ListWithLibraryPatternNetworkCodeNetworkAndAlias) {
    const std::vector<zel::FsaIndexEntry> entries = Compile(kDemoList);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("NP", entries[0].name);
    // The name keeps everything before "--", trailing blanks included, so "@HELLO  -- a code
    // network" gives "HELLO  ".
    EXPECT_EQ("HELLO  ", entries[1].name);  // blanks before a comment stay
    EXPECT_EQ("COPY", entries[2].name);
    // COPY aliases np and gets no block of its own, so its offset equals np's offset, which is 0
    // because np is written first.
    EXPECT_EQ(0, entries[0].offset);
    EXPECT_LT(entries[0].offset, entries[1].offset);
    EXPECT_EQ(entries[0].offset, entries[2].offset);
    for (const zel::FsaIndexEntry& entry : entries) EXPECT_EQ((Texts{"demolib"}), entry.libraries);
    // Defaults come from the name's brackets first and then from #param lines, which gives Dist=10
    // and then Order=No.
    EXPECT_EQ((Texts{"Dist=10", "Order=No"}), entries[0].defaults);
    EXPECT_EQ((Texts{"Entry0=[POS=n]"}), entries[0].conditions);
    EXPECT_TRUE(entries[2].defaults.empty() && entries[2].conditions.empty());

    const zel::FsaBlock np = Block(entries[0]);
    EXPECT_EQ("np", np.name);
    EXPECT_EQ((Texts{"POS=a", "Entry0"}), Texts(np.atoms.begin(), np.atoms.begin() + 2));
    EXPECT_EQ((std::vector<int32_t>{2}), Sets(np).at("POS=a"));
    // A network whose only rule is its action: start, end and the action.
    const zel::FsaBlock hello = Block(entries[1]);
    EXPECT_EQ(3u, hello.forward.size());
    EXPECT_EQ(1u, hello.atoms.size());

    EXPECT_EQ((std::map<std::string, std::string>{
                  {"demolib", "    function Tagged(id, t) AddUnitKV(id, \"Tag\", t) end\n"}}),
              Library("demofsa.sub"));
    EXPECT_EQ((std::set<std::string>{"demo.txt", "demofsa.idx", "demofsa.dat", "demofsa.sub"}), Files());
}

TEST_F(RuleBase, EveryLibrarySectionIsKept) {
    // Lines under NameSpace, FuncLib, a ".c" line and "FSA subject" all become library snippets,
    // while FSA N is compiled as a network.
    Compile("NameSpace a\n  x = 1\nFSA N\n( a )\n{\nf()\n}\nFuncLib b\n  y = 2\n.c\n  z = 3\nFSA subject\n  w = 4\n");
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "  x = 1\n"}, {"b", "  y = 2\n"}, {"c", "  z = 3\n"},
                                                  {"subject", "  w = 4\n"}}),
              Library("demofsa.sub"));
}

TEST_F(RuleBase, BareFuncLibOpensTheDefaultLibrary) {
    const std::vector<zel::FsaIndexEntry> entries = Compile("FSA N\n( a )\n{\nf()\n}\nFuncLib\n  y = 2\n");
    ASSERT_EQ(1u, entries.size());
    // A bare FuncLib takes its name from the list file's base name, so demo.txt gives "demo".
    EXPECT_EQ((Texts{"demo"}), entries[0].libraries);
    EXPECT_EQ((std::map<std::string, std::string>{{"demo", "  y = 2\n"}}), Library("demofsa.sub"));
}

// A list compiled anew without a library section leaves no library behind:
// a start would load the old one's snippets as the new rule base's.
TEST_F(RuleBase, AListWithoutLibrariesReplacesTheOldLibraryWithNone) {
    Compile(kDemoList);
    // The first compile leaves a library, so the second compile, whose list has none, has to
    // delete demofsa.sub.
    ASSERT_EQ(1u, Library("demofsa.sub").size());
    const std::vector<zel::FsaIndexEntry> entries = Compile("FSA N\n( a )\n{\nf()\n}\n");
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ((std::set<std::string>{"demo.txt", "demofsa.idx", "demofsa.dat"}), Files());
}

TEST_F(RuleBase, FailingNetworkGetsNoEntryAndTheListGoesOn) {
    // Only BAD's action uses an unbound variable ($nobody), so only BAD fails; C after it still
    // compiles and records Lib2 from its #include.
    const std::vector<zel::FsaIndexEntry> entries =
        Compile("FSA A\n( a )\n{\nf()\n}\nFSA BAD\n( a )\n{\nf($nobody)\n}\n@C\n#include Lib2\n( c )\n{\ng()\n}\n",
                false);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("A", entries[0].name);
    EXPECT_EQ("C", entries[1].name);
    EXPECT_EQ((Texts{"Lib2"}), entries[1].libraries);
    const std::set<std::string> files = Files();
    EXPECT_FALSE(files.count("BAD.reg") || files.count("BAD.net_"));
    EXPECT_NE(std::string::npos, zel::CompilerMessageLog().find("Error Idx Rule Named BAD\n"));
    EXPECT_NE(std::string::npos, zel::CompilerMessageLog().find("Error: demo.txt: 1 network failed to compile: BAD\n"))
        << zel::CompilerMessageLog();
}

TEST_F(RuleBase, LogSwitchKeepsTheDumps) {
    // g_bIsLogOn is global state, so it is turned off right after the compile to keep it from
    // leaking into other tests.
    zel::g_bIsLogOn = true;
    Compile("FSA A\n( a )\n{\nf()\n}\n");
    zel::g_bIsLogOn = false;
    EXPECT_TRUE(Files().count("A.log"));
    EXPECT_FALSE(Files().count("A.reg"));
}

TEST_F(RuleBase, EntryMarkers) {
    struct Case {
        const char* line;
        const char* rest;
        const char* condition;
    } cases[] = {
        {"VP Entry: NP", "VP Entry0 ", "Entry0=[NP]"},
        {"a Entry: [Tag=NP] b", "a Entry0  b", "Entry0=[Tag=NP]"},
        {"a Entry:[x", "a Entry0 ", "Entry0=[x"},
    };
    for (const Case& c : cases) {
        std::string rest, condition;
        // counter is the next entry number, and known holds the numbers already given to entry
        // tokens.
        int counter = 0;
        std::map<std::string, int> known;
        // The first sighting returns false, replaces the marker with Entry0, hands back its
        // condition and moves counter from 0 to 1; an unclosed "[x" is kept as it stands.
        EXPECT_FALSE(zel::ProcessEntry(c.line, rest, counter, known, condition));
        EXPECT_EQ(c.rest, rest);
        EXPECT_EQ(c.condition, condition);
        EXPECT_EQ(1, counter);
        // The same token again is rewritten with the same number.
        EXPECT_TRUE(zel::ProcessEntry(c.line, rest, counter, known, condition));
        EXPECT_EQ(c.rest, rest);
        EXPECT_EQ("", condition);
    }
    const std::vector<zel::FsaIndexEntry> entries = Compile("FSA N\nEntry: [Tag=NP] a\nb Entry: [Tag=NP]\n{\nf()\n}\n");
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ((Texts{"Entry0=[Tag=NP]"}), entries[0].conditions);
}

TEST_F(RuleBase, NamesParametersAndDefaultLibrary) {
    // The empty parameter between ",," is dropped, and the earlier content of defaults is
    // replaced.
    std::string name = "NP(Dist=10,,Order=No)";
    std::vector<std::string> defaults{"old"};
    zel::CheckParam(name, defaults);
    EXPECT_EQ("NP", name);
    EXPECT_EQ((Texts{"Dist=10", "Order=No"}), defaults);

    WriteGbk("rules.txt", "FSA A\n( a )\n");
    EXPECT_EQ("rules", zel::GetFuncLibInfo(dir_.path() + "/rules.txt"));
    WriteGbk("rules", "FSA A\n");
    // A list name without an extension gives no default library name.
    EXPECT_EQ("", zel::GetFuncLibInfo("./rules"));
    WriteGbk("lib.txt", "FuncLib one\nFuncLib two -- comments are not cut here\nFuncLib\n");
    // Comments are not cut on these lines, so the result is "here", the comment's last word, and
    // not "two".
    EXPECT_EQ("here", zel::GetFuncLibInfo("lib.txt"));
}

TEST_F(RuleBase, FolderCompile) {
    WriteGbk("np.txt", "FSA NP\n( a )\n{\nf()\n}\n");
    // The folder out is created, and the outputs there are named after the list: npfsa.idx and
    // npfsa.dat.
    ASSERT_TRUE(zel::RuleIdx2("np.txt", "out"));
    const std::set<std::string> files = Files();
    EXPECT_TRUE(files.count("out"));
    EXPECT_FALSE(qztest::ReadFile("out/npfsa.idx").empty());
    EXPECT_FALSE(qztest::ReadFile("out/npfsa.dat").empty());

    EXPECT_FALSE(zel::RuleIdx("none.txt", "x.idx", "x.dat"));
    EXPECT_NE(std::string::npos, zel::CompilerMessageLog().find("Error Idx Rule none.txt\n"));
}

// Every example list of the rule-language guide compiles without a message.
TEST_F(RuleBase, GuideExamplesCompile) {
    const std::string guide = qztest::ReadFile(qztest::DataDir() + "/../../docs/rule-language.md");
    ASSERT_FALSE(guide.empty());
    int examples = 0;
    for (size_t at = guide.find("```rules\n"); at != std::string::npos; at = guide.find("```rules\n", at)) {
        // 9 is the length of "```rules\n", so at moves to the first line of the example.
        at += 9;
        const size_t end = guide.find("```", at);
        // The log is cleared for each example, so each example's check sees only its own messages.
        zel::ClearCompilerMessageLog();
        const std::vector<zel::FsaIndexEntry> entries = Compile(guide.substr(at, end - at));
        EXPECT_FALSE(entries.empty()) << guide.substr(at, end - at);
        EXPECT_EQ("", zel::CompilerMessageLog());
        // The search starts again from the closing fence, so that fence is never read as the next
        // opening.
        at = end;
        ++examples;
    }
    // The fixed count of 12 means that removing an example from the guide, or mistyping its fence,
    // makes this test fail.
    EXPECT_EQ(12, examples);
}
