// What the compiler says about a rule list it cannot compile as written: the
// file, the line and the mistake, and networks past the size bounds refused
// before they take the machine's memory.
#include <gtest/gtest.h>

#include <thread>

#include "block_reader.h"
#include "compiler_fixture.h"
#include "zel/compiler/compiler_limits.h"
#include "zel/compiler/rule_base_compiler.h"

class RuleMistakes : public InWorkFolder {
protected:
    void TearDown() override {
        zel::SetNetworkLimits(zel::NetworkLimits());
        InWorkFolder::TearDown();
    }
    // Compiles the list and answers the names of its index entries. The
    // compile fails, naming them, exactly when networks fail (failed: their
    // names as the message lists them).
    static std::vector<std::string> Compile(const std::string& list, const std::string& failed = "") {
        EXPECT_EQ(failed.empty(), zel::RuleIdx(list, "demofsa.idx", "demofsa.dat"));
        if (!failed.empty()) {
            EXPECT_NE(std::string::npos, zel::CompilerMessageLog().find("failed to compile: " + failed + "\n"))
                << zel::CompilerMessageLog();
        }
        std::vector<zel::FsaIndexEntry> entries;
        EXPECT_TRUE(DecodeIndex(qztest::ReadFile("demofsa.idx"), entries));
        std::vector<std::string> names;
        for (const zel::FsaIndexEntry& entry : entries) names.push_back(entry.name);
        return names;
    }
    // Only the list and what the compile is asked to write are left.
    static void ExpectOnlyOutputs() {
        EXPECT_EQ((std::set<std::string>{"demo.txt", "demofsa.idx", "demofsa.dat"}), Files());
    }
};

// Sub-rules that use the next one twice double at each level; 24 levels make
// 2^24 copies. Refused with the network's name; the good network after it
// still compiles. (A sub-rule is defined before its first use.)
std::string DoublingList(int levels) {
    std::string list = "FSA DEEP\nsub S" + std::to_string(levels) + "\n(\n[ 红 大 ]\n)\n";
    for (int i = levels - 1; i >= 0; --i) {
        list += "sub S" + std::to_string(i) + "\n(\n[ S" + std::to_string(i + 1) + " S" + std::to_string(i + 1) +
                " ]\n)\n";
    }
    return list + "S0 Entry: 苹果\n{\nf()\n}\nFSA GOOD\n( 红 )\n{\nf()\n}\n";
}

TEST_F(RuleMistakes, DoublingSubRulesAreRefusedWithTheNetworksName) {
    WriteGbk("demo.txt", DoublingList(24));
    EXPECT_EQ((std::vector<std::string>{"GOOD"}), Compile("demo.txt", "DEEP"));
    EXPECT_NE(std::string::npos,
              zel::CompilerMessageLog().find("Error: network DEEP is too large: more than 200000 states "
                                             "(ZEL_MAX_NET_STATES); a sub-rule is copied at each use\n"))
        << zel::CompilerMessageLog();
    EXPECT_NE(std::string::npos, zel::CompilerMessageLog().find("Error Idx Rule Named DEEP\n"));
    ExpectOnlyOutputs();
}

// Each bound can be set; a network within the bounds compiles.
TEST_F(RuleMistakes, BoundsAreConfigurable) {
    WriteGbk("demo.txt", DoublingList(6));
    EXPECT_EQ((std::vector<std::string>{"DEEP", "GOOD"}), Compile("demo.txt"));
    struct Case {
        zel::NetworkLimits limits;
        const char* message;
    } cases[] = {
        {{50, 2000000, 64u << 20, 200}, "more than 50 states (ZEL_MAX_NET_STATES)"},
        {{200000, 100, 64u << 20, 200}, "more than 100 edges (ZEL_MAX_NET_EDGES)"},
        {{200000, 2000000, 1000, 200}, "more than 1000 bytes (ZEL_MAX_NET_BYTES)"},
    };
    for (const Case& c : cases) {
        zel::ClearCompilerMessageLog();
        zel::SetNetworkLimits(c.limits);
        EXPECT_EQ((std::vector<std::string>{"GOOD"}), Compile("demo.txt", "DEEP")) << c.message;
        EXPECT_NE(std::string::npos, zel::CompilerMessageLog().find("network DEEP is too large: " +
                                                                   std::string(c.message)))
            << zel::CompilerMessageLog();
    }
}

// 40,000 brackets deep: refused at the line where the bound is passed, before
// any intermediate file grows.
TEST_F(RuleMistakes, DeepNestingIsRefusedEarlyWithTheLine) {
    std::string list = "FSA DEEP\n";
    list += std::string(40000, '(') + " 红 " + std::string(40000, ')') + "\n{\nf()\n}\n";
    list += "FSA DEEPER\n" + std::string(150, '[') + "\n" + std::string(150, '(') + " 红 " +
            std::string(150, ')') + std::string(150, ']') + "\n{\nf()\n}\n";
    WriteGbk("demo.txt", list);
    EXPECT_TRUE(Compile("demo.txt", "DEEP and DEEPER").empty());
    const std::string log = zel::CompilerMessageLog();
    EXPECT_NE(std::string::npos,
              log.find("Error: demo.txt line 2: network DEEP: brackets nested deeper than 200 levels (ZEL_MAX_NESTING)\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("Error: demo.txt line 8: network DEEPER: brackets nested deeper than 200 levels")) << log;
    ExpectOnlyOutputs();
}

// Each mistake a rule writer makes is named with the file and line; none
// compiles silently, and a missing ']' is not taken for a recursion.
TEST_F(RuleMistakes, MistakesAreNamedWithFileAndLine) {
    struct Case {
        const char* rules;  // the lines after "FSA NP", from line 2
        const char* message;
    } cases[] = {
        {"POS=a\nEntry [POS=n]\n{\nf()\n}\n", "line 3: network NP: `Entry` without its `:` (write `Entry: ITEM`)"},
        {"红 $adj Entry: 苹果\n{\nf()\n}\n",
         "line 2: network NP: `$adj` without the `:` that binds it to an item (write `ITEM:$adj`)"},
        {"sub ADJ\n(\n[ 红 大 ]\n)\n?ADJS Entry: 苹果\n{\nf()\n}\n", "line 6: network NP: unknown sub-rule ADJS"},
        // Sub-rules are built in list order: one can use only those above it.
        {"sub BIG\n(\nSMALL 大\n)\nsub SMALL\n(\n小\n)\n?BIG Entry: 苹果\n{\nf()\n}\n",
         "line 4: network NP: sub-rule SMALL is used in sub-rule BIG before its definition at line 6 (define it "
         "above)"},
        {"sub ADJ\n(\n[ 红 ADJ ]\n)\n?ADJ Entry: 苹果\n{\nf()\n}\n", "line 4: network NP: sub-rule ADJ uses itself"},
        {"红:$adj Entry: 苹果\n{\nAddRelation(GetUnit($noun), GetUnit($adj), \"ATT\")\n}\n",
         "line 4: network NP: unknown variable $noun (bind it in the rule as `ITEM:$noun`; write a run-time "
         "parameter as \\`NAME and a literal `$` as \\`)"},
        {"[ 红 大 Entry: 苹果\n{\nf()\n}\n", "line 2: network NP: `[` is not closed"},
        {"sub ADJ\n(\n[ 红 大\n)\n?ADJ Entry: 苹果\n{\nf()\n}\n", "line 5: network NP: `)` closes the `[` of line 4"},
        {"( 红 ] Entry: 苹果\n{\nf()\n}\n", "line 2: network NP: `]` closes the `(` of line 2"},
        {"红 ) Entry: 苹果\n{\nf()\n}\n", "line 2: network NP: `)` closes nothing"},
        {"红 Entry: 苹果\nf()\n}\n", "line 4: network NP: `}` closes no action block (is the line `{` missing?)"},
        {"红 Entry: 苹果\n{\nf()\n", "line 3: network NP: the action block is not closed (no line `}`)"},
        {"sub ADJ\n(\n[ 红 大 ]\n", "line 2: network NP: sub-rule ADJ is not closed (no line `)`)"},
        {"红 } Entry: 苹果\n{\nf()\n}\n", "line 2: network NP: `}` closes no action block"},
        {"红 Entry: 苹果:$n\n{\nf(\"$n\")\n}\n",
         "line 2: network NP: the entry item 苹果:$n cannot bind a variable (write the item in the rule and its "
         "condition with #entry)"},
    };
    for (const Case& c : cases) {
        zel::ClearCompilerMessageLog();
        WriteGbk("demo.txt", std::string("FSA NP\n") + c.rules);
        EXPECT_TRUE(Compile("demo.txt", "NP").empty()) << c.rules;
        const std::string log = zel::CompilerMessageLog();
        // The list's own texts are named in UTF-8, as the file's name is.
        EXPECT_EQ(0u, log.find(std::string("Error: demo.txt ") + c.message + "\n")) << c.rules << log;
        EXPECT_EQ(std::string::npos, log.find("recursion")) << c.rules;
        ExpectOnlyOutputs();
    }
}

// What the checks must let through: sub-rules, variables, entry tokens,
// ASCII words in a network without sub-rules, escapes and inline actions.
TEST_F(RuleMistakes, SoundRulesPass) {
    WriteGbk("demo.txt",
             "FSA NP\nsub ADJ\n(\n[ 红 大 ]\n)\n?ADJ:$a Entry:[POS=n] 苹果:$n~2\n{\nf(\"$a\", \"$n\", \"[\")\n}\n"
             "FSA W\n( a b XB Tab=colors \\( )\n{\nf()\n}\n"
             "FSA E\n#entry Entry0=[POS=v]\nPOS=v Entry0 POS=n\n{\nf()\n}\n");
    EXPECT_EQ((std::vector<std::string>{"NP", "W", "E"}), Compile("demo.txt"));
    EXPECT_EQ("", zel::CompilerMessageLog());
}

// An action whose Lua does not load (as the engine will run it: behind its
// libraries, with its escapes, variables and parameters) is refused at
// compile time with the list's own line; a comment mark that cuts a text
// of an action is warned of on its line.
TEST_F(RuleMistakes, ActionLuaMistakesAreNamedWithTheListLine) {
    const std::string entry = "FSA NP\nPOS=a:$a Entry: [POS=n]\n{\n";
    struct Case {
        std::string list;
        std::string messages;  // the compile's messages, up to the failure's
    } cases[] = {
        {entry + "  local w = 1\n  AddGridKV(\"VO\", \"x\"\n}\n",
         "Error: demo.txt line 5: network NP: action: ')' expected (to close '(' at line 5) near <eof>\n"},
        {entry + "  AddGridKV(\"VO\", \"x\"\n\n  Return(1)\n}\n",
         "Error: demo.txt line 6: network NP: action: ')' expected (to close '(' at line 4) near 'Return'\n"},
        // A variable is the text of its unit's position: written bare it is
        // no Lua.
        {entry + "  f($a)\n}\n", "Error: demo.txt line 4: network NP: action: unexpected symbol near '$' (write a variable inside a "
         "text, as GetUnit(\"$x\"))\n"},
        {entry + "  if w:find(\"^%d+$\") then end\n}\n",
         "Error: demo.txt line 4: network NP: a `$` that starts no variable (write a literal `$`, as in a Lua "
         "pattern, as \\`)\n"},
        {entry + "  x = \"a--b\"\n}\n",
         "Warning: demo.txt line 4: network NP: the line is cut at `--`, which stands inside a text (`--` starts a "
         "comment here; write it in the text as \\45\\45)\n"
         "Error: demo.txt line 4: network NP: action: unfinished string near '\"a'\n"},
        {entry + "  x = 'http://a' y = 1\n}\n",
         "Warning: demo.txt line 4: network NP: the line is cut at `//`, which stands inside a text (`//` starts a "
         "comment here; write it in the text as \\47\\47)\n"
         "Error: demo.txt line 4: network NP: action: unfinished string near ''http:'\n"},
        // The library's code goes in front of the action.
        {"FuncLib lib\n  function Twice(x) return 2 * x end\n  local = 1\n" + entry + "  Twice(1)\n}\n",
         "Error: demo.txt line 6: network NP: library lib line 2: <name> expected near '='\n"},
        {"FuncLib lib\n  function Twice(x) return 2 * x\n" + entry + "  Twice(1)\n}\n",
         "Error: demo.txt line 6: network NP: action: 'end' expected (to close 'function' at line 1 of library "
         "lib) near 'Twice'\n"},
    };
    for (const Case& c : cases) {
        zel::ClearCompilerMessageLog();
        WriteGbk("demo.txt", c.list);
        EXPECT_TRUE(Compile("demo.txt", "NP").empty()) << c.list;
        const std::string log = zel::CompilerMessageLog();
        EXPECT_EQ(0u, log.find(c.messages)) << c.list << log;
        std::set<std::string> files = Files();
        files.erase("demofsa.sub");  // the library, where the list has one
        EXPECT_EQ((std::set<std::string>{"demo.txt", "demofsa.idx", "demofsa.dat"}), files);
    }
}

// Actions that load pass, warnings aside: a literal `$`, a parameter used
// as a value, a variable in a text, a comment mark outside a text, library
// code below the network, escapes the engine decodes.
TEST_F(RuleMistakes, ActionsThatLoadPass) {
    WriteGbk("demo.txt",
             "FSA NP\nPOS=a:$a Entry: [POS=n]\n{\n"
             "  if GetWord(GetUnit(\"$a\")):find(\"^%d+\\`\") then Limit(\\`Max) end -- a comment\n"
             "  local s = \"-\" .. \"-\" // a comment\n  Twice(\\&ok\\&)\n}\n"
             "FuncLib shared\n  function Twice(x) return 2 * x end\n");
    EXPECT_EQ((std::vector<std::string>{"NP"}), Compile("demo.txt"));
    EXPECT_EQ("", zel::CompilerMessageLog());
}

// A list saved as UTF-8 is refused as a whole with the line that shows it,
// even where its bytes pair up as GBK characters.
TEST_F(RuleMistakes, UnicodeListsAreRefused) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"FSA NP\n( 红苹果 )\n{\nf()\n}\n",
         "Error: demo.txt line 2 is not GBK text, it reads as UTF-8; convert the file to GBK\n"},
        {"FSA NP\n( 苹果 )\n{\nf()\n}\n",
         "Error: demo.txt line 2 is not GBK text, it reads as UTF-8; convert the file to GBK\n"},
        {"FSA NP\n( \x81 )\n{\nf()\n}\n", "Error: demo.txt line 2 is not GBK text (byte 3); convert the file to GBK\n"},
    };
    for (const Case& c : cases) {
        zel::ClearCompilerMessageLog();
        qztest::WriteFile("demo.txt", c.text);
        EXPECT_FALSE(zel::RuleIdx("demo.txt", "demofsa.idx", "demofsa.dat"));
        EXPECT_EQ(0u, zel::CompilerMessageLog().find(c.message)) << zel::CompilerMessageLog();
    }
}

// A condition key or a "#param" key one slip from a known key compiles, with
// a warning that names the list's line; a key the engine does not know but
// near none, or one the network's actions name, is the list's own.
TEST_F(RuleMistakes, MisspeltKeysAreWarnedOfWithTheirLine) {
    const struct {
        std::string list;
        std::string messages;
    } cases[] = {
        {"FSA NP\nPSO=a Entry: [POS=n]\n{\nf()\n}\n",
         "Warning: demo.txt line 2: network NP: `PSO=a`: PSO is no key the engine gives units; is POS meant?\n"},
        {"FSA NP\n#param Nearbye=Yes\nPOS=a Entry: [POS=n]\n{\nf()\n}\n",
         "Warning: demo.txt line 2: network NP: `#param Nearbye=Yes`: Nearbye is no parameter of a run; is Nearby "
         "meant?\n"},
        {"FSA NP\n#param MaxLen=Yes\n#param Order=No\nPOS=a&Dom=x 苹果 Entry: [POS!=n]\n{\nf()\n}\n", ""},
        {"FSA NP\nPSO=a Entry: [POS=n]\n{\nAddUnitKV(GetUnit(0), \"PSO\", \"a\")\n}\n", ""},
        {"FSA NP\n#param Nearbye=Yes\nPOS=a Entry: [POS=n]\n{\nf(GetParam(\"Nearbye\"))\n}\n", ""},
    };
    for (const auto& c : cases) {
        zel::ClearCompilerMessageLog();
        WriteGbk("demo.txt", c.list);
        EXPECT_EQ((std::vector<std::string>{"NP"}), Compile("demo.txt")) << c.list;
        EXPECT_EQ(c.messages, zel::CompilerMessageLog()) << c.list;
    }
}

// A GBK list whose bytes also read as UTF-8 (系统 in GBK reads as two Greek
// letters) is GBK and compiles.
TEST_F(RuleMistakes, GbkListsThatAlsoReadAsUtf8Compile) {
    qztest::WriteFile("demo.txt", "FSA NP\n( \xCF\xB5\xCD\xB3 )\n{\nf()\n}\n");
    EXPECT_EQ((std::vector<std::string>{"NP"}), Compile("demo.txt"));
    EXPECT_EQ("", zel::CompilerMessageLog());
}

// Intermediate files live in a private folder beside the output and go with
// it, also for a failing network; two compiles in one folder do not meet.
TEST_F(RuleMistakes, IntermediatesStayPrivate) {
    WriteGbk("demo.txt", "FSA NP\n( 红 苹果 )\n{\nf()\n}\nFSA BAD\n( 红 )\n{\nf($x)\n}\n");
    EXPECT_EQ((std::vector<std::string>{"NP"}), Compile("demo.txt", "BAD"));
    ExpectOnlyOutputs();

    WriteGbk("one.txt", "FSA NP\n( 红 苹果 )\n{\nf(1)\n}\n");
    WriteGbk("two.txt", "FSA NP\n( 大 苹果 )\n{\nf(2)\n}\n");
    const std::string one = qztest::Gbk("红");
    const std::string two = qztest::Gbk("大");
    for (int round = 0; round < 5; ++round) {
        std::thread first([] { zel::RuleIdx("one.txt", "onefsa.idx", "onefsa.dat"); });
        std::thread second([] { zel::RuleIdx("two.txt", "twofsa.idx", "twofsa.dat"); });
        first.join();
        second.join();
        const std::string a = qztest::ReadFile("onefsa.dat");
        const std::string b = qztest::ReadFile("twofsa.dat");
        EXPECT_TRUE(a.find(one) != std::string::npos && a.find(two) == std::string::npos);
        EXPECT_TRUE(b.find(two) != std::string::npos && b.find(one) == std::string::npos);
    }
    EXPECT_EQ((std::set<std::string>{"demo.txt", "demofsa.idx", "demofsa.dat", "one.txt", "onefsa.idx", "onefsa.dat",
                                     "two.txt", "twofsa.idx", "twofsa.dat"}),
              Files());
}
