/* A host program in C that drives the grammar library through
 * include/zellib.h only: start, one lattice, a JSON sentence, queries,
 * relations, a buffer too small, a rule network compiled, loaded and run
 * in both modes, the end. Exits 0 when every answer holds. */
#define _DEFAULT_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zellib.h"

/* Each check counts its mismatch here instead of stopping, so every later check still runs, and
   main's exit status is 0 only when this is still zero. */
static int failures = 0;

/* Compares with strcmp, so the buffer must hold a NUL-terminated answer; the mismatch is printed
   with both texts. */
static void expect_text(const char* what, const char* got, const char* expected) {
    if (strcmp(got, expected) != 0) {
        fprintf(stderr, "%s: got '%s', expected '%s'\n", what, got, expected);
        ++failures;
    }
}

static void expect_int(const char* what, int got, int expected) {
    if (got != expected) {
        fprintf(stderr, "%s: got %d, expected %d\n", what, got, expected);
        ++failures;
    }
}

/* A file that cannot be opened or written counts as a failure; the stream is closed only if it was
   opened. */
static void write_file(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    if (!f || fputs(text, f) < 0) ++failures;
    if (f) fclose(f);
}

/* Compiles a one-network list into a folder of its own, starts from a
 * configuration naming that folder, and runs the network over the sentence
 * with its action run as Lua, then handed back encoded. */
static void run_rules(void* h) {
    /* mkdtemp rewrites the XXXXXX in place, so folder must be a writable array; the 20-byte folder
       name plus "/np.txt" or "/zel.cfg" fits in the 64-byte buffers. */
    char folder[] = "/tmp/zel_host_XXXXXX";
    char source[64], config[64], entry[128], out[4096] = "";
    int32_t records = 0;
    int written;
    if (!mkdtemp(folder)) {
        ++failures;
        return;
    }
    snprintf(source, sizeof source, "%s/np.txt", folder);
    snprintf(config, sizeof config, "%s/zel.cfg", folder);
    /* The configuration is a single FSA line whose JSON Path names the folder that the compiled
       network is written to, so ReLoad finds it there. */
    snprintf(entry, sizeof entry, "FSA:{\"Path\":\"%s\"}\n", folder);
    /* The action joins the words of units 0 and 1 with "+" under the grid key NP; for the sentence
       below that gives "红+苹果". */
    write_file(source,
               "FSA NP\nPOS=a Entry: [POS=n]\n{\n"
               "  AddGridKV(\"NP\", GetWord(GetUnit(0)) .. \"+\" .. GetWord(GetUnit(1)))\n}\n");
    write_file(config, entry);
    expect_int("DataInit folder", ZEL_DataInit(NULL, folder), 1);
    expect_int("MakeRule", ZEL_MakeRule(source), 1);
    expect_int("ReLoad", ZEL_ReLoad(config), 1);
    /* The same two-unit sentence as main's is set again after the reload, before the network runs
       over it. */
    expect_int("SetText again", ZEL_SetText(h, "{\"Units\":[\"红\",\"苹果\"],\"POS\":[\"a\",\"n\"]}"), 1);

    /* With Lang=Lua, no buffer and size 0, the result is read from the grid rather than from an
       output buffer. */
    expect_int("RunFSA Lua", ZEL_RunFSA(h, "np", "Lang=Lua", NULL, 0), 1);
    ZEL_GetGridKVs(h, "NP", out, sizeof out);
    expect_text("RunFSA Lua action", out, "[\"红+苹果\"]");
    /* Without Lang=Lua the network writes an encoded answer into out and returns its byte count;
       more than 4 bytes are needed because the first four hold the record count. */
    written = ZEL_RunFSA(h, "np", NULL, out, sizeof out);
    if (written <= 4) {
        fprintf(stderr, "RunFSA encode: %d bytes\n", written);
        ++failures;
    }
    /* memcpy reads the int32 count from a char buffer without relying on its alignment. */
    memcpy(&records, out, sizeof records);
    expect_int("RunFSA encode records", records, 1);
    /* A network name that was never compiled answers -1. */
    expect_int("RunFSA unknown", ZEL_RunFSA(h, "vp", NULL, out, sizeof out), -1);

    /* Every file in the folder is removed first, since rmdir only removes an empty folder. */
    remove(source);
    remove(config);
    {
        char path[96];
        const char* made[] = {"npfsa.idx", "npfsa.dat", "npfsa.sub"};
        for (size_t i = 0; i < sizeof made / sizeof made[0]; ++i) {
            snprintf(path, sizeof path, "%s/%s", folder, made[i]);
            remove(path);
        }
    }
    rmdir(folder);
}

int main(int argc, char** argv) {
    char out[4096] = "";
    /* GetRelations takes no buffer size, so its buffer has the size ZEL_LIST_ANSWER_BYTES. */
    static char relations[ZEL_LIST_ANSWER_BYTES];
    void* h;
    /* Without an argument the configuration is the empty string. */
    const char* config = argc > 1 ? argv[1] : "";

    expect_int("DataInit", ZEL_DataInit(config, NULL), 1);
    h = ZEL_LatticeInit();
    /* Every later call needs the lattice, so its absence ends the run at once. */
    if (!h) {
        fprintf(stderr, "no lattice\n");
        return 1;
    }
    expect_int("SetText", ZEL_SetText(h, "{\"Units\":[\"红\",\"苹果\"],\"POS\":[\"a\",\"n\"]}"), 1);

    ZEL_GetText(h, out, sizeof out);
    expect_text("GetText", out, "红苹果");
    /* An empty key name asks for all keys of unit (2,2) as one object; the key Word below asks for
       that key's values only. */
    ZEL_GetUnitKVs(h, "(2,2)", "", out, sizeof out);
    expect_text("GetUnitKVs", out,
                "{\"ClauseID\":[\"0\"],\"From\":[\"1\"],\"HeadWord\":[\"苹果\"],\"POS\":[\"n\"],\"To\":[\"2\"],"
                "\"Type\":[\"Word\"],\"UnitNo\":[\"(2,2)\"],\"Word\":[\"苹果\"]}");
    ZEL_GetGrid(h, out, sizeof out);
    expect_text("GetGrid", out, "[[\"(0,1)\"],[\"(1,1)\"],[\"(2,1)\",\"(2,2)\"]]");
    ZEL_GetUnits(h, out, sizeof out);
    expect_text("GetUnits", out, "[\"(0,1)\",\"(1,1)\",\"(2,1)\",\"(2,2)\"]");
    ZEL_GetUnitKVs(h, "(2,2)", "Word", out, sizeof out);
    expect_text("GetUnitKVs Word", out, "[\"苹果\"]");
    /* The range 1 to 2 matches the From and To of unit (2,2), so it gives that unit's word. */
    ZEL_GetTextByRange(h, 1, 2, out, sizeof out);
    expect_text("GetTextByRange", out, "苹果");

    expect_int("AddRelation", ZEL_AddRelation(h, "(0,1)", "(2,2)", "MOD"), 1);
    expect_int("AddRelationKV", ZEL_AddRelationKV(h, "(0,1)", "(2,2)", "MOD", "Tag", "x"), 1);
    /* After AddRelationKV on the same triple there is still one relation; 25 is the byte length of
       the answer, 2 + 7 + 1 + 7 + 1 + 5 + 2. */
    expect_int("GetRelations", ZEL_GetRelations(h, "", relations), 25);
    expect_text("GetRelations", relations, "[[\"(0,1)\",\"(2,2)\",\"MOD\"]]");
    ZEL_GetRelations(h, "Tag=x", relations);
    expect_text("GetRelations Tag=x", relations, "[[\"(0,1)\",\"(2,2)\",\"MOD\"]]");
    ZEL_GetRelationKVs(h, "(0,1)", "(2,2)", "MOD", "", out, sizeof out);
    expect_text("GetRelationKVs", out, "{\"Tag\":[\"x\"]}");

    /* An answer that does not fit leaves the buffer as it was. */
    {
        char small[8] = "old";
        /* The grid answer is far longer than 8 bytes. */
        expect_int("small GetGrid", ZEL_GetGrid(h, small, sizeof small), 3);
        expect_text("small GetGrid", small, "old");
    }
    expect_int("null handle", ZEL_GetGrid(NULL, out, sizeof out), 0);

    /* run_rules reuses this lattice, so ZEL_Term comes only after it. */
    run_rules(h);

    ZEL_Term(h);
    if (failures == 0) printf("host program: all answers hold\n");
    return failures == 0 ? 0 : 1;
}
