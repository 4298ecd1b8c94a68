/* The C road of tools/zel/three_roads.sh: a host that reads JSON sentences
 * (UTF-8, one a line) and runs the code network MAIN on each in one
 * long-lived lattice, reading what it found back through the exported
 * functions: the chunks from the grid key "NP" (ZEL_GetGridKVs) and the
 * relations from the lattice's relation table (ZEL_GetRelations).
 *
 *   zel_three_roads_host answers CONFIG SENTENCES OUT
 *       writes one line a sentence, "NP:from-to ... VOB:head>dependent ...",
 *       as MAIN returns it;
 *   zel_three_roads_host memory CONFIG SENTENCES TOTAL
 *       runs the sentences over and over until TOTAL have run, MAIN and the
 *       chunker in encode mode on each, and prints the resident set size
 *       before the first and after every 10,000th sentence and the last.
 * Exits 1 when it cannot start or read its input. */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zellib.h"

static char answer[ZEL_LIST_ANSWER_BYTES];

/* The next quoted text of a JSON answer from *at on (its texts hold no
 * quote or escape: spans, unit identifiers and relation names). */
static int next_text(const char** at, char* out, size_t size) {
    const char* open = strchr(*at, '"');
    if (!open) return 0;
    const char* close = strchr(open + 1, '"');
    if (!close) return 0;
    size_t n = (size_t)(close - open - 1);
    if (n >= size) n = size - 1;
    memcpy(out, open + 1, n);
    out[n] = '\0';
    *at = close + 1;
    return 1;
}

/* Appends " " (except first) and the item to line. */
static void add_item(char* line, size_t size, const char* item) {
    size_t used = strlen(line);
    snprintf(line + used, size - used, "%s%s", used ? " " : "", item);
}

/* What MAIN found in the lattice, in the form it returns. */
static void found(void* h, char* line, size_t size) {
    char a[64], b[64], name[64], item[256];
    const char* at;
    line[0] = '\0';
    answer[0] = '\0';
    ZEL_GetGridKVs(h, "NP", answer, (int)sizeof answer);
    for (at = answer; next_text(&at, a, sizeof a);) {
        snprintf(item, sizeof item, "NP:%s", a);
        add_item(line, size, item);
    }
    answer[0] = '\0';
    ZEL_GetRelations(h, NULL, answer);
    for (at = answer; next_text(&at, a, sizeof a) && next_text(&at, b, sizeof b) && next_text(&at, name, sizeof name);) {
        snprintf(item, sizeof item, "%s:%s>%s", name, a, b);
        add_item(line, size, item);
    }
}

static long rss_kb(void) {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    fclose(f);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/* The lines of a file, each without its line end. */
static char** read_lines(const char* path, long* count) {
    FILE* f = fopen(path, "rb");
    char** lines = NULL;
    long n = 0, room = 0;
    char* line = NULL;
    size_t cap = 0;
    ssize_t got;
    if (!f) return NULL;
    while ((got = getline(&line, &cap, f)) > 0) {
        while (got > 0 && (line[got - 1] == '\n' || line[got - 1] == '\r')) line[--got] = '\0';
        if (got == 0) continue;
        if (n == room) {
            room = room ? 2 * room : 1024;
            lines = realloc(lines, (size_t)room * sizeof *lines);
        }
        lines[n++] = strdup(line);
    }
    free(line);
    fclose(f);
    *count = n;
    return lines;
}

int main(int argc, char** argv) {
    if (argc != 5 || (strcmp(argv[1], "answers") != 0 && strcmp(argv[1], "memory") != 0)) {
        fprintf(stderr, "usage: %s answers CONFIG SENTENCES OUT | memory CONFIG SENTENCES TOTAL\n", argv[0]);
        return 1;
    }
    long count = 0;
    char** sentences = read_lines(argv[3], &count);
    if (!sentences || count == 0) {
        fprintf(stderr, "no sentences in %s\n", argv[3]);
        return 1;
    }
    ZEL_DataInit(argv[2], NULL);
    void* h = ZEL_LatticeInit();
    static char line[1 << 20];
    static char encoded[1 << 20];
    if (strcmp(argv[1], "answers") == 0) {
        FILE* out = fopen(argv[4], "wb");
        if (!out) return 1;
        for (long k = 0; k < count; ++k) {
            line[0] = '\0';
            if (ZEL_SetText(h, sentences[k]) == 1 && ZEL_RunFSA(h, "MAIN", "Lang=Lua", NULL, 0) == 1)
                found(h, line, sizeof line);
            fprintf(out, "%s\n", line);
        }
        fclose(out);
    } else {
        const long total = atol(argv[4]);
        printf("%ld %ld\n", 0L, rss_kb());
        for (long k = 1; k <= total; ++k) {
            ZEL_SetText(h, sentences[(k - 1) % count]);
            ZEL_RunFSA(h, "MAIN", "Lang=Lua", NULL, 0);
            ZEL_RunFSA(h, "NP", NULL, encoded, (int)sizeof encoded);
            if (k % 10000 == 0 || k == total) printf("%ld %ld\n", k, rss_kb());
            fflush(stdout);
        }
    }
    ZEL_Term(h);
    for (long k = 0; k < count; ++k) free(sentences[k]);
    free(sentences);
    return 0;
}
