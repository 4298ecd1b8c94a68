/* A host program in C that reaches the retrieval library through
 * include/qavlib.h only: it starts the engine on a full-text index of the
 * bundled sample from a folder of its own and asks one plain query, whose
 * ranked page begins with the document BM25 ranks first. Arguments: the
 * index folder and utils/Parser.lua. Exits 0 when every answer holds. */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "qavlib.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    char folder[] = "/tmp/qav_host_XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) return 2;
    int failures = 0;
    if (QAV_Init(argv[1]) != 1) {
        fprintf(stderr, "QAV_Init did not start the engine on %s\n", argv[1]);
        ++failures;
    }
    char* answer = malloc(QAV_MAX_ANSWER_BYTES);
    if (!answer) return 2;
    QAV_RunQAV(argv[2], argv[1], "天 人", answer);
    const char* expected = "{\"type\":\"Org\",\"total\":7,\"res\":[{\"id\":\"r000003\",";
    if (strncmp(answer, expected, strlen(expected)) != 0) {
        fprintf(stderr, "QAV_RunQAV answered '%.200s', expected it to begin '%s'\n", answer, expected);
        ++failures;
    }
    free(answer);
    QAV_Exit();
    if (chdir("/") != 0 || rmdir(folder) != 0) ++failures;
    return failures == 0 ? 0 : 1;
}
