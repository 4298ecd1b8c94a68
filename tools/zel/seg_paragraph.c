/* zel_seg [-json] MODEL DICT: segments and tags each line of standard input
 * with the library's segmentation model and part-of-speech dictionary, and
 * prints it as words with their tags ("word/tag word/tag"), or with -json as
 * the sentence form the zel program and its server read
 * ({"Units":[words],"POS":[tags]}). Text is UTF-8 in and out. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zellib.h"

/* A segmentation reads at most 65,535 bytes of GBK; longer lines are cut. */
enum { kLineBytes = 65536 };
/* The tagger takes at most 10,233 bytes of GBK words at once, and a word of
 * UTF-8 is never shorter in GBK: the words go to it in pieces of this many
 * bytes. */
enum { kTagBytes = 10000 };

static void PrintJsonString(const char* text, size_t length) {
    putchar('"');
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c == '"' || c == '\\') printf("\\%c", c);
        else if (c < 0x20) printf("\\u%04x", c);
        else putchar(c);
    }
    putchar('"');
}

/* Prints tagged words ("word/tag " each) as text or as the JSON lists. */
static void PrintTagged(const char* tagged, int json) {
    if (!json) {
        size_t length = strlen(tagged);
        while (length > 0 && tagged[length - 1] == ' ') --length;
        printf("%.*s\n", (int)length, tagged);
        return;
    }
    for (int pass = 0; pass < 2; ++pass) {
        fputs(pass == 0 ? "{\"Units\":[" : "],\"POS\":[", stdout);
        int first = 1;
        for (const char* at = tagged; *at;) {
            const char* end = strchr(at, ' ');
            if (!end) end = at + strlen(at);
            if (end > at) {
                const char* slash = end;
                while (slash > at && slash[-1] != '/') --slash;
                const char* word_end = slash > at ? slash - 1 : end;
                if (!first) putchar(',');
                first = 0;
                if (pass == 0) PrintJsonString(at, (size_t)(word_end - at));
                else PrintJsonString(slash > at ? slash : end, (size_t)(end - (slash > at ? slash : end)));
            }
            at = *end ? end + 1 : end;
        }
    }
    puts("]}");
}

int main(int argc, char** argv) {
    const int json = argc == 4 && strcmp(argv[1], "-json") == 0;
    if (argc != 3 + json) {
        fprintf(stderr, "usage: %s [-json] MODEL DICT < TEXT\n", argv[0]);
        return 2;
    }
    if (!ZEL_CRFInit(argv[1 + json])) {
        fprintf(stderr, "%s: cannot load the segmentation model %s\n", argv[0], argv[1 + json]);
        return 1;
    }
    if (!ZEL_POSInit(argv[2 + json])) {
        fprintf(stderr, "%s: cannot load the part-of-speech dictionary %s\n", argv[0], argv[2 + json]);
        return 1;
    }
    void* handle = ZEL_CRFPOSInit();
    char* line = malloc(kLineBytes);
    char* words = malloc(ZEL_SEG_ANSWER_BYTES);
    char* piece = malloc(kTagBytes + 1);
    char* tags = malloc(ZEL_SEG_ANSWER_BYTES);
    char* tagged = malloc(ZEL_SEG_ANSWER_BYTES);
    while (fgets(line, kLineBytes, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        ZEL_Seg(handle, line, words);
        /* Tags the words a piece at a time, each piece ending between words. */
        tagged[0] = '\0';
        size_t filled = 0;
        for (const char* at = words; *at;) {
            size_t length = strlen(at);
            if (length > kTagBytes) {
                length = kTagBytes;
                while (length > 0 && at[length] != ' ') --length;
                /* A word longer than a piece is cut between two characters. */
                if (length == 0)
                    for (length = kTagBytes; ((unsigned char)at[length] & 0xC0) == 0x80;) --length;
            }
            memcpy(piece, at, length);
            piece[length] = '\0';
            const int answer = ZEL_POS(handle, piece, tags);
            if (filled + (size_t)answer < ZEL_SEG_ANSWER_BYTES) {
                memcpy(tagged + filled, tags, (size_t)answer + 1);
                filled += (size_t)answer;
            }
            at += length;
            while (*at == ' ') ++at;
        }
        PrintTagged(tagged, json);
    }
    free(tagged);
    free(tags);
    free(piece);
    free(words);
    free(line);
    ZEL_CRFPOSExit(handle);
    ZEL_POSExit();
    ZEL_CRFExit();
    return 0;
}
