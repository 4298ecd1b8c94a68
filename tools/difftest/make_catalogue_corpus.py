#!/usr/bin/env python3
"""Makes a corpus of another source than the bundled ones for the differential tester: the Chinese
message catalogues of the installed programs (/usr/share/locale/zh_CN/LC_MESSAGES/*.mo), one document
a catalogue, one sentence a line of a translated message, segmented and tagged by python3-jieba.

usage: make_catalogue_corpus.py OUT_DIR [--locale DIR] [--max-files N]
Writes OUT_DIR/part.txt (GBK; characters GBK lacks are left out), OUT_DIR/corpus.lst and
OUT_DIR/config.txt (every end separator a clause separator, one build thread); then
    difftest.py QAV --corpus OUT_DIR/config.txt OUT_DIR/corpus.lst --queries 20000
"""
import argparse
import gettext
import glob
import json
import os
import sys

import jieba
import jieba.posseg

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from corpus import encode  # noqa: E402

CONFIG = {"FileInfo": {"Data": "Data", "Offset": "Offset", "WordList": "WordList.dat", "Unit": "Unit.dat",
                       "OrgDat": "Org.dat", "SentInfo": "SentInfo.dat", "DocInfo": "DocInfo.txt"},
          "SizeInfo": {"ThreadNum_Count": 1, "MaxAtomSearchRetSize": 4000000, "RetInfoMaxSize": 4000000,
                       "RetBuffSize": 4000000},
          "Clause Seperator": ["，", "。", "？", "！", "；"]}


def gbk_only(text):
    return "".join(ch for ch in text if _encodable(ch))


def _encodable(ch):
    try:
        encode(ch)
        return ch not in "\r\n\t\x00"
    except UnicodeEncodeError:
        return False


def tagged_line(text):
    tokens = []
    for pair in jieba.posseg.cut(text):
        word = gbk_only(pair.word).strip()
        if word and " " not in word:
            tokens.append("%s/%s" % (word, pair.flag or "x"))
    return " ".join(tokens)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out")
    ap.add_argument("--locale", default="/usr/share/locale/zh_CN/LC_MESSAGES")
    ap.add_argument("--max-files", type=int, default=200)
    a = ap.parse_args()
    jieba.setLogLevel(60)
    os.makedirs(a.out, exist_ok=True)
    out, documents, sentences = [], 0, 0
    for path in sorted(glob.glob(os.path.join(a.locale, "*.mo")))[:a.max_files]:
        try:
            catalogue = gettext.GNUTranslations(open(path, "rb"))._catalog
        except (OSError, UnicodeDecodeError):
            continue
        lines = []
        for key in sorted(catalogue, key=str):
            if not key:
                continue  # the catalogue's header
            for text in str(catalogue[key]).split("\n"):
                line = tagged_line(text.strip())
                if line:
                    lines.append(line)
        if lines:
            documents += 1
            sentences += len(lines)
            out.append("Doc " + gbk_only(os.path.basename(path)[:-3]))
            out.extend(lines)
    part = os.path.join(a.out, "part.txt")
    open(part, "wb").write(encode("\n".join(out) + "\n"))
    open(os.path.join(a.out, "corpus.lst"), "w").write(os.path.abspath(part) + "\n")
    open(os.path.join(a.out, "config.txt"), "wb").write(encode(json.dumps(CONFIG, ensure_ascii=False)))
    print("%d documents, %d sentences in %s" % (documents, sentences, part))


if __name__ == "__main__":
    main()
