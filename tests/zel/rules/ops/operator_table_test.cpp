/*
 * Checks the operator table, which reads source files of named code snippets and turns them into
 * sorted binary libraries or listings. A source line starting with '.' names a snippet, the
 * following lines form its body, and the read mode decides how bodies are kept. A library is a
 * 32-bit count followed by that many name and body texts, each a 32-bit length and then its bytes.
 * ReadOneLib puts libraries into a name map kept apart from the snippet array, and it refuses
 * damaged libraries without touching that map. The helpers below build the expected bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/test_support.h"
#include "zel/rules/ops/operator_table.h"

namespace zel {
namespace {

using qztest::ReadFile;
using qztest::TempDir;
using qztest::WriteFile;

std::string Int(int32_t value) {
    // The four bytes are copied straight from the int, so the layout follows the machine's byte
    // order.
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}

std::string Text(const std::string& text) { return Int(static_cast<int32_t>(text.size())) + text; }

// The binary library of name/body pairs in the order given.
std::string Library(std::initializer_list<std::pair<std::string, std::string>> snippets) {
    // Example: Library({{"A", "x"}}) is Int(1), Int(1), "A", Int(1), "x", which makes 14 bytes.
    std::string bytes = Int(static_cast<int32_t>(snippets.size()));
    for (const auto& [name, body] : snippets) bytes += Text(name) + Text(body);
    return bytes;
}

TEST(OperatorTable, CompilesASourceAndFindsSnippetsByName) {
    TempDir dir;
    WriteFile(dir.file("ops.txt"), ".B\nx\n.A\ny\n.B\nz\n");
    COperatorTable table;
    // OperatorIdx reads the source and writes the library in one call, and loading that library
    // back gives the same count.
    ASSERT_TRUE(table.OperatorIdx(dir.file("ops.txt").c_str(), dir.file("ops.sub").c_str(), "sub"));
    COperatorTable loaded;
    ASSERT_TRUE(loaded.OperatorInit(dir.file("ops.sub").c_str()));
    EXPECT_EQ(loaded.count(), table.count());
    // The first snippet of the name counts.
    ASSERT_NE(table.GetOperator("B"), nullptr);
    // The source has B twice, with bodies x and z; the first, x, is the one returned.
    EXPECT_EQ(table.GetOperator("B")->body, "x\n");
    EXPECT_EQ(table.GetOperator("C"), nullptr);
    EXPECT_EQ(table.GetOperator(nullptr), nullptr);
    EXPECT_FALSE(table.OperatorIdx(dir.file("none.txt").c_str(), dir.file("none.sub").c_str(), "sub"));
    // A table that has read nothing finds nothing.
    EXPECT_EQ(COperatorTable().GetOperator("B"), nullptr);
}

TEST(OperatorTable, SourceCompilesToSortedLibraryAndListing) {
    TempDir dir;
    WriteFile(dir.file("ops.txt"), ".B\nx\n.A\ny\n");
    COperatorTable table;
    ASSERT_TRUE(table.ReadInFile(dir.file("ops.txt").c_str(), "sub"));
    ASSERT_TRUE(table.WriteToFile(dir.file("ops.sub").c_str(), "SUB"));
    // The library is sorted by name, A before B, and each body keeps its final newline.
    EXPECT_EQ(ReadFile(dir.file("ops.sub")), Library({{"A", "y\n"}, {"B", "x\n"}}));

    COperatorTable listing;
    ASSERT_TRUE(listing.ReadInFile(dir.file("ops.txt").c_str(), "table"));
    ASSERT_TRUE(listing.WriteToFile(dir.file("ops.lst").c_str(), "Table"));
    // In table mode each body word becomes ^word followed by a space, and the listing keeps source
    // order, B then A. The modes are accepted here in either case.
    EXPECT_EQ(ReadFile(dir.file("ops.lst")), ".R([^x ]{B})\n.R([^y ]{A})\n");

    // Other modes keep no body and write nothing.
    ASSERT_TRUE(listing.ReadInFile(dir.file("ops.txt").c_str(), "lua"));
    ASSERT_EQ(listing.count(), 2);
    EXPECT_EQ(listing.snippets()[0].body, "");
    EXPECT_TRUE(listing.WriteToFile(dir.file("none").c_str(), "lua"));
    EXPECT_EQ(ReadFile(dir.file("none")), "");
}

TEST(OperatorTable, SourceLinesSkippedTrimmedAndKept) {
    TempDir dir;
    WriteFile(dir.file("ops.txt"),
              "orphan\n"
              ".F  \r\n"
              "{\n"
              "a = 1 \t\r\n"
              "}\n"
              "(comment\n"
              ")\n"
              "/ note\n"
              "\n"
              " .not a header\n"
              "\treturn  a\n"
              ".G\n"
              "b c  d");
    // Text before the first header (orphan) is dropped, and the header loses its trailing spaces
    // and \r. The lines starting with {, }, (, ) or / and the empty line are left out. Body lines
    // lose trailing blanks only, so the leading space of .not a header and the tab before return
    // stay, and that line is no header because its dot is not first. A last line without a newline
    // gains one.
    COperatorTable table;
    ASSERT_TRUE(table.ReadInFile(dir.file("ops.txt").c_str(), "sub"));
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.snippets()[0].name, "F");
    EXPECT_EQ(table.snippets()[0].body, "a = 1\n .not a header\n\treturn  a\n");
    EXPECT_EQ(table.snippets()[1].body, "b c  d\n");
    ASSERT_TRUE(table.ReadInFile(dir.file("ops.txt").c_str(), "table"));
    // Table mode splits on runs of spaces, so b c  d becomes ^b ^c ^d with a space after each
    // word.
    EXPECT_EQ(table.snippets()[1].body, "^b ^c ^d ");

    EXPECT_FALSE(table.ReadInFile(dir.file("missing.txt").c_str(), "sub"));
    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(table.WriteToFile(dir.file("no/such/dir.sub").c_str(), "sub"));
}

TEST(OperatorTable, LaterLibraryWinsInTheMap) {
    TempDir dir;
    WriteFile(dir.file("one.sub"), Library({{"A", "first"}, {"B", "only"}}));
    WriteFile(dir.file("two.sub"), Library({{"A", "second"}}));
    COperatorTable table;
    ASSERT_TRUE(table.ReadOneLib(dir.file("one.sub").c_str()));
    ASSERT_TRUE(table.ReadOneLib(dir.file("two.sub").c_str()));
    ASSERT_NE(table.LibraryBody("A"), nullptr);
    // The second library read replaces A, while B, which only the first library has, stays.
    EXPECT_EQ(*table.LibraryBody("A"), "second");
    EXPECT_EQ(*table.LibraryBody("B"), "only");
    EXPECT_EQ(table.LibraryBody("C"), nullptr);
    EXPECT_EQ(table.count(), 0);  // the map only; the array is untouched

    // Two snippets of one name in one source: both are kept, in source
    // order, so the later body is the one the map ends with.
    WriteFile(dir.file("twice.txt"), ".A\nfirst\n.A\nlater\n");
    COperatorTable source;
    ASSERT_TRUE(source.ReadInFile(dir.file("twice.txt").c_str(), "sub"));
    ASSERT_TRUE(source.WriteToFile(dir.file("twice.sub").c_str(), "sub"));
    ASSERT_TRUE(table.ReadOneLib(dir.file("twice.sub").c_str()));
    EXPECT_EQ(*table.LibraryBody("A"), "later\n");
}

TEST(OperatorTable, DamagedLibrariesAreRefusedWhole) {
    TempDir dir;
    const std::string good = Library({{"A", "x"}, {"B", "y"}});
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"count past the data", Int(3) + Text("A") + Text("x")},
        {"negative count", Int(-1)},
        {"negative length", Int(1) + Int(-5) + Text("x")},
        {"length past the end", Int(1) + Text("A") + Int(100) + "x"},
        {"bytes left over", good + "z"},
        {"cut short", good.substr(0, good.size() - 1)},
    };
    // One table serves every case, so each failure must leave its snippet array empty and the map
    // from good.sub in place.
    COperatorTable table;
    ASSERT_TRUE(table.ReadOneLib(dir.file("missing").c_str()) == false);
    WriteFile(dir.file("good.sub"), good);
    ASSERT_TRUE(table.ReadOneLib(dir.file("good.sub").c_str()));
    for (const Case& c : cases) {
        WriteFile(dir.file("bad.sub"), c.bytes);
        EXPECT_FALSE(table.ReadOneLib(dir.file("bad.sub").c_str())) << c.what;
        EXPECT_FALSE(table.OperatorInit(dir.file("bad.sub").c_str())) << c.what;
        EXPECT_EQ(table.count(), 0) << c.what;
        // The map still holds A from good.sub, so a refused library adds nothing, not even the
        // pairs that come before the damage.
        EXPECT_EQ(*table.LibraryBody("A"), "x") << c.what;
    }
    WriteFile(dir.file("none.sub"), Int(0));
    // A count of zero with nothing after it is a valid, empty library.
    EXPECT_TRUE(table.OperatorInit(dir.file("none.sub").c_str()));
}

TEST(OperatorTable, MergesKeepTheFirstBodyOfAName) {
    TempDir dir;
    WriteFile(dir.file("src.txt"), ".A\nnew\n");
    WriteFile(dir.file("lib.sub"), Library({{"A", "old\n"}, {"C", "c\n"}}));
    COperatorTable merged;
    ASSERT_TRUE(merged.Merge2Table(dir.file("src.txt").c_str(), dir.file("lib.sub").c_str()));
    // The source's A replaces the library's old one, C is kept, and the library is rewritten
    // sorted.
    EXPECT_EQ(ReadFile(dir.file("lib.sub")), Library({{"A", "new\n"}, {"C", "c\n"}}));

    COperatorTable a, b, result;
    WriteFile(dir.file("a.txt"), ".Z\nz\n.A\na1\n.A\na2\n");
    WriteFile(dir.file("b.txt"), ".A\nb\n.B\nb\n");
    ASSERT_TRUE(a.ReadInFile(dir.file("a.txt").c_str(), "sub"));
    ASSERT_TRUE(b.ReadInFile(dir.file("b.txt").c_str(), "sub"));
    // The first body of a name wins across both tables, so A is a1: the first of a's two bodies,
    // and ahead of b's.
    ASSERT_TRUE(result.MergeTwoTable(a, b, dir.file("ab.sub").c_str()));
    EXPECT_EQ(ReadFile(dir.file("ab.sub")), Library({{"A", "a1\n"}, {"B", "b\n"}, {"Z", "z\n"}}));

    // A source merged over a library that cannot be decoded leaves it alone.
    WriteFile(dir.file("bad.sub"), Int(9));
    EXPECT_FALSE(merged.Merge2Table(dir.file("src.txt").c_str(), dir.file("bad.sub").c_str()));
    // The bytes of the undecodable library are left as they were.
    EXPECT_EQ(ReadFile(dir.file("bad.sub")), Int(9));
    // A missing library is made.
    ASSERT_TRUE(merged.Merge2Table(dir.file("src.txt").c_str(), dir.file("fresh.sub").c_str()));
    EXPECT_EQ(ReadFile(dir.file("fresh.sub")), Library({{"A", "new\n"}}));
}

TEST(OperatorTable, FunctionLibraryLoadsIntoTheProcessTable) {
    TempDir dir;
    WriteFile(dir.file("func.sub"), Library({{"F", "f"}}));
    // FuncInit fills the snippet array of the process-wide g_OperatorTable, and FuncExit empties
    // it again.
    ASSERT_TRUE(FuncInit(dir.file("func.sub").c_str()));
    ASSERT_EQ(g_OperatorTable.count(), 1);
    EXPECT_EQ(g_OperatorTable.snippets()[0].body, "f");
    FuncExit();
    EXPECT_EQ(g_OperatorTable.count(), 0);
}

TEST(OperatorSnippets, NamesOrderTrimAndRelease) {
    OperatorSnippet a, b;
    a.SetOperator("Ab", "x = 1");
    b.SetOperator("B", "y = 2");
    EXPECT_LT(Comp_Name(a, b), 0);  // byte order: 'A' before 'B'
    EXPECT_GT(Comp_Name(b, a), 0);
    EXPECT_EQ(Comp_Name(a, a), 0);
    a.FreeOperator();
    EXPECT_TRUE(a.name.empty() && a.body.empty());

    const struct {
        const char* text;
        const char* both;
        const char* end;
    } cases[] = {{" \tab c \t", "ab c", " \tab c"}, {"ab", "ab", "ab"}, {" \t ", "", ""}};
    for (const auto& c : cases) {
        // TrimLine trims spaces and tabs at both ends and TrimLineEx trims them at the end only; a
        // line of blanks becomes empty with either.
        std::string both = c.text, end = c.text;
        COperatorTable::TrimLine(both);
        COperatorTable::TrimLineEx(end);
        EXPECT_EQ(both, c.both);
        EXPECT_EQ(end, c.end);
    }
}

}  // namespace
}  // namespace zel
