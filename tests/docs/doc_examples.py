#!/usr/bin/env python3
"""Runs the Lua examples of a guide and compares what they print.

A ```lua block is run with "zel -lua" in a lattice of the library started
from a configuration; each of its lines that ends in "--> TEXT" stands for one
printed line TEXT, in order (a "-->" with nothing after it for an empty line).
The configuration loads the word tables of tests/data/grammar and the rule
list of the ```rules block right before the Lua block, or, where the block
before it is no rules block, tests/data/grammar/grammar.txt. Every ```rules block must compile
without a message. Texts are UTF-8 here and GBK for the library.

    doc_examples.py GUIDE ZEL_PROGRAM REPOSITORY
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def blocks(text):
    """The guide's rules and lua blocks, in order, with their line numbers."""
    for match in re.finditer(r"```(rules|lua)\n(.*?)```", text, re.S):
        yield match.group(1), match.group(2), text.count("\n", 0, match.start()) + 1


def zel(program, args, cwd):
    run = subprocess.run([program] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return run.returncode, run.stdout.decode("gbk", "replace")


def compile_rules(program, source, folder, tables):
    """Compiles a rule list and the word tables into folder; the messages."""
    os.makedirs(folder)
    with open(os.path.join(folder, "rules.txt"), "wb") as f:
        f.write(source.encode("gbk"))
    _, messages = zel(program, ["-fsa", "rules.txt", "data"], folder)
    for table in tables:
        zel(program, ["-table", table, "data"], folder)
    with open(os.path.join(folder, "zel.cfg"), "w") as f:
        f.write('FSA:{"Path":"data"}\nTable:{"Path":"data"}\n')
    return messages.strip()


def main(guide, program, repository):
    program = os.path.abspath(program)
    text = open(guide, encoding="utf-8").read()
    grammar = os.path.join(repository, "tests", "data", "grammar")
    tables = [os.path.join(grammar, name) for name in ("lexicon.tab", "timeunit.tab")]
    work = tempfile.mkdtemp()
    failures = examples = 0
    try:
        base = os.path.join(work, "grammar")
        compile_rules(program, open(os.path.join(grammar, "grammar.txt"), encoding="gbk").read(), base, tables)
        folder = base
        for n, (kind, body, line) in enumerate(blocks(text)):
            if kind == "rules":
                folder = os.path.join(work, "rules%d" % n)
                messages = compile_rules(program, body, folder, tables)
                if messages:
                    failures += 1
                    print("FAILED: the rules at line %d do not compile cleanly:\n%s" % (line, messages))
                continue
            examples += 1
            expect = [m.group(1).strip() for m in re.finditer(r"-->(.*)$", body, re.M)]
            with open(os.path.join(folder, "example.lua"), "wb") as f:
                f.write(body.encode("gbk"))
            status, out = zel(program, ["-lua", "example.lua", "zel.cfg"], folder)
            folder = base
            got = [l.rstrip() for l in out.splitlines()]
            if status != 0 or got != expect:
                failures += 1
                print("FAILED: the example at line %d" % line)
                print("  expected:\n" + "".join("    %s\n" % l for l in expect), end="")
                print("  got (exit %d):\n" % status + "".join("    %s\n" % l for l in got), end="")
        print("%d of %d examples of %s as documented" % (examples - failures, examples, guide))
    finally:
        shutil.rmtree(work)
    return 1 if failures or not examples else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
