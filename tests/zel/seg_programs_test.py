#!/usr/bin/env python3
"""The segmentation programs zel_crf_compile and zel_seg on a hand-made model.

The model (the one of tests/zel/models/crf/crf_fixture.h) makes 我 and 中
begin a word, 们 and 人 end one, 华 continue one and 好 stand alone; the
dictionary, written by tools/zel/make_pos_dict.py from a two-line corpus and
a three-word jieba dictionary, gives 我们 the tag r, 好 the tag a and 中华人
the tag n.

    seg_programs_test.py PROGRAM_FOLDER REPOSITORY
"""
import json
import os
import subprocess
import sys
import tempfile

FEATURES = [("我", "B"), ("们", "E"), ("好", "S"), ("中", "B"), ("华", "M"), ("人", "E")]
TAGS = ["B", "E", "M", "S"]


def model_text():
    n = len(TAGS)
    lines = ["version: 100", "cost-factor: 1", "maxid: 40", "xsize: 1", ""] + TAGS + ["", "U00:%x[0,0]", "B", "",
                                                                                       "0 B"]
    lines += ["%d U00:%s" % (n * n + n * k, ch) for k, (ch, _) in enumerate(FEATURES)] + [""]
    lines += ["0"] * (n * n) + ["1" if tag == want else "0" for _, want in FEATURES for tag in TAGS]
    return "\n".join(lines) + "\n"


def run(args, text=""):
    done = subprocess.run(args, input=text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def main(programs, repository):
    compile_ = os.path.join(programs, "zel_crf_compile")
    segment = os.path.join(programs, "zel_seg")
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (what, got, want))

    with tempfile.TemporaryDirectory() as work:
        path = lambda name: os.path.join(work, name)  # noqa: E731
        with open(path("m.txt"), "w", encoding="utf-8") as f:
            f.write(model_text())
        status, _, _ = run([compile_, path("m.txt"), path("m.bin")])
        expect("compiling the model", (status, os.path.exists(path("m.bin"))), (0, True))
        status, _, error = run([compile_, path("none.txt"), path("none.bin")])
        expect("compiling a missing model", (status, "cannot compile" in error, os.path.exists(path("none.bin"))),
               (1, True, False))
        expect("compiler usage", run([compile_])[0], 2)

        os.makedirs(path("corpus"))
        with open(path("corpus/files.list"), "w", encoding="utf-8") as f:
            f.write("d.txt\n")
        with open(path("corpus/d.txt"), "w", encoding="utf-8") as f:
            f.write("我们/r 好/a 中华人/n\n我们/r 好/a\n")
        with open(path("held.txt"), "w", encoding="utf-8") as f:
            f.write("# none\n")
        with open(path("dict.txt"), "w", encoding="utf-8") as f:
            f.write("我们 10 r\n好 10 a\n中华人 10 n\n")
        # Debian's python3, which has numpy, like the tools that write models.
        subprocess.run(["/usr/bin/python3", os.path.join(repository, "tools/zel/make_pos_dict.py"), path("corpus"),
                        path("held.txt"), path("d.bin"), path("dict.txt")], check=True, stderr=subprocess.DEVNULL)

        cases = [  # (options, input lines, expected output)
            ([], "我们好中华人\n", "我们/r 好/a 中华人/n\n"),
            ([], "我们好\n\n中华人好\n", "我们/r 好/a\n\n中华人/n 好/a\n"),
            (["-json"], "我们好\n", '{"Units":["我们","好"],"POS":["r","a"]}\n'),
        ]
        for options, text, want in cases:
            status, out, error = run([segment] + options + [path("m.bin"), path("d.bin")], text)
            expect("zel_seg %s on %r" % (options, text), (status, out), (0, want))

        # Quotes, backslashes and slashes of the text stay intact in the JSON form, and so do the
        # characters after the euro sign, a character of one byte in GBK.
        for line in ['我们说"好\\中华人/好', "5€，约合", "€好人"]:
            status, out, _ = run([segment, "-json", path("m.bin"), path("d.bin")], line + "\n")
            sentence = json.loads(out)
            expect("JSON units of %r" % line, "".join(sentence["Units"]), line)
            expect("one tag per unit", len(sentence["POS"]), len(sentence["Units"]))

        expect("usage", run([segment, path("m.bin")])[0], 2)
        status, _, error = run([segment, path("none.bin"), path("d.bin")])
        expect("a missing model", (status, "cannot load the segmentation model" in error), (1, True))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
