#!/usr/bin/env python3
"""The differential tester fails on an engine that answers wrongly: it runs against a stand-in for qav that
builds with the real one and answers every query as the real one does, but for one kind of answer that it
spoils. Each spoiled kind must be reported as a fault, and the unspoiled run must pass.

usage: catches_faults_test.py QAV REPOSITORY
"""
import os
import subprocess
import sys
import tempfile

qav, repository = sys.argv[1], sys.argv[2]
tester = os.path.join(repository, "tools", "difftest", "difftest.py")

STAND_IN = r'''#!/usr/bin/env python3
import json, subprocess, sys
real, spoil = %r, %r
done = subprocess.run([real] + sys.argv[1:], capture_output=True)
if sys.argv[1] != "query" or not spoil:
    sys.stdout.buffer.write(done.stdout); sys.exit(done.returncode)
text, decoder, at = done.stdout.decode("utf-8"), json.JSONDecoder(), 0
while True:
    while at < len(text) and text[at].isspace():
        at += 1
    if at >= len(text):
        break
    answer, at = decoder.raw_decode(text, at)
    if spoil == "count" and answer.get("Type") == "Count":
        answer["Freq"] = [n + 1 for n in answer["Freq"]]
    if spoil == "freq" and answer.get("Type") == "Freq" and answer["Freq"]:
        first = next(iter(answer["Freq"]))
        answer["Freq"][first] += 1
    if spoil == "context" and answer.get("Type") == "Context" and answer.get("Context"):
        row = answer["Context"][0]
        if isinstance(row, dict):
            row["Context"] = "x" + row["Context"]
        else:
            answer["Context"][0] = "x" + row
    print(json.dumps(answer, ensure_ascii=False))
'''

failures = []
with tempfile.TemporaryDirectory() as work:
    for spoil in ["", "count", "freq", "context"]:
        stand_in = os.path.join(work, "qav_%s" % (spoil or "real"))
        with open(stand_in, "w") as f:
            f.write(STAND_IN % (qav, spoil))
        os.chmod(stand_in, 0o755)
        run = subprocess.run([sys.executable, tester, stand_in, "--generated", "3", "--queries", "120",
                              "--seed", "7", "--show", "0"], capture_output=True, text=True)
        summary = [line for line in run.stdout.splitlines() if " queries over " in line] or [run.stderr[-500:]]
        caught = run.returncode == 1 and " 0 fault" not in run.stdout
        if spoil and not caught:
            failures.append("spoiled %s answers were not caught: %s" % (spoil, summary[0]))
        if not spoil and run.returncode != 0:
            failures.append("the real answers failed: %s %s" % (summary[0], run.stderr[-500:]))
        print("%-8s exit %d: %s" % (spoil or "none", run.returncode, summary[0]))
if failures:
    sys.exit("\n".join(failures))
