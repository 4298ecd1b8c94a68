/* A host in C that runs the grammar library on four threads, each with a
 * lattice of its own, as include/zellib.h allows: sentences, rule runs in
 * both modes, queries and the two text conversions, whose answers are
 * checked on every thread. Under the thread sanitizer it shows that these
 * calls share nothing unguarded. Exits 0 when every answer holds. */
#define _DEFAULT_SOURCE
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zellib.h"

enum { kThreads = 4, kRounds = 300 };

static const char* const kWords[kThreads] = {"红", "苹果", "删除文件", "目录"};
static const char* const kSentences[kThreads] = {
    "{\"Units\":[\"红\",\"苹果\"],\"POS\":[\"a\",\"n\"]}", "{\"Units\":[\"大\",\"书\"],\"POS\":[\"a\",\"n\"]}",
    "{\"Units\":[\"新\",\"文件\"],\"POS\":[\"a\",\"n\"]}", "{\"Units\":[\"旧\",\"目录\"],\"POS\":[\"a\",\"n\"]}"};
static const char* const kPairs[kThreads] = {"[\"红+苹果\"]", "[\"大+书\"]", "[\"新+文件\"]", "[\"旧+目录\"]"};

static int failures[kThreads];

static void check(int thread, const char* what, const char* got, const char* expected) {
    if (strcmp(got, expected) != 0) {
        if (failures[thread] < 5) fprintf(stderr, "thread %d %s: got '%s', expected '%s'\n", thread, what, got, expected);
        ++failures[thread];
    }
}

static void* lattices[kThreads];

static void* work(void* arg) {
    const int t = (int)(intptr_t)arg;
    void* h = lattices[t];
    char out[4096];
    for (int round = 0; round < kRounds; ++round) {
        /* The conversions answer in buffers of the calling thread. */
        char gbk[64], back[64];
        snprintf(gbk, sizeof gbk, "%s", ZEL_Utf8ToGbk(kWords[t]));
        snprintf(back, sizeof back, "%s", ZEL_GbkToUtf8(gbk));
        check(t, "conversion", back, kWords[t]);

        if (ZEL_SetText(h, kSentences[t]) != 1) ++failures[t];
        ZEL_RunFSA(h, "np", "Lang=Lua", NULL, 0);
        ZEL_GetGridKVs(h, "NP", out, sizeof out);
        check(t, "Lua run", out, kPairs[t]);
        if (ZEL_RunFSA(h, "np", NULL, out, sizeof out) <= 4) ++failures[t];
        ZEL_GetWord(h, "(1,1)", out, sizeof out);
        if (!*out) ++failures[t];
    }
    return NULL;
}

static void write_file(const char* path, const char* text) {
    FILE* f = fopen(path, "wb");
    if (f) {
        fputs(text, f);
        fclose(f);
    }
}

int main(void) {
    char folder[] = "/tmp/zel_threads_XXXXXX";
    char source[64], config[64], entry[128], path[96];
    pthread_t threads[kThreads];
    int total = 0;
    if (!mkdtemp(folder)) return 1;
    snprintf(source, sizeof source, "%s/np.txt", folder);
    snprintf(config, sizeof config, "%s/zel.cfg", folder);
    snprintf(entry, sizeof entry, "FSA:{\"Path\":\"%s\"}\n", folder);
    write_file(source, ZEL_Utf8ToGbk("FSA NP\nPOS=a Entry: [POS=n]\n{\n"
                                     "  AddGridKV(\"NP\", GetWord(GetUnit(0)) .. \"+\" .. GetWord(GetUnit(-1)))\n}\n"));
    write_file(config, entry);
    /* Start and rule compiles happen before the threads, on one thread. */
    ZEL_DataInit(NULL, folder);
    ZEL_MakeRule(source);
    ZEL_ReLoad(config);

    for (int t = 0; t < kThreads; ++t) lattices[t] = ZEL_LatticeInit();
    for (int t = 0; t < kThreads; ++t) pthread_create(&threads[t], NULL, work, (void*)(intptr_t)t);
    for (int t = 0; t < kThreads; ++t) {
        pthread_join(threads[t], NULL);
        total += failures[t];
    }
    /* ZEL_Term ends the start as well: only once no other call runs. */
    for (int t = 0; t < kThreads; ++t) ZEL_Term(lattices[t]);

    remove(source);
    remove(config);
    {
        const char* made[] = {"npfsa.idx", "npfsa.dat", "npfsa.sub"};
        for (size_t i = 0; i < sizeof made / sizeof made[0]; ++i) {
            snprintf(path, sizeof path, "%s/%s", folder, made[i]);
            remove(path);
        }
    }
    rmdir(folder);
    if (total == 0) printf("threads: all answers hold\n");
    return total == 0 ? 0 : 1;
}
