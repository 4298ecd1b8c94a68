"""Runs the host program `qav` (docs/host-program.md): builds an index, and answers many queries with
one process per batch, since `qav query DIR QUERY...` prints one answer a query."""
import json
import subprocess

# The library refuses an answer longer than its answer buffer (include/qavlib.h) with this text, not JSON.
TOO_LONG = "error: the answer of the query is longer than "
BATCH = 400  # queries per process: far below the system's limit on the size of a command line


def build_index(qav, config, corpus_list, folder):
    done = subprocess.run([qav, "index", config, corpus_list, folder], capture_output=True)
    if done.returncode != 0 or b"index built in" not in done.stdout:
        raise RuntimeError("qav index failed for %s:\n%s" % (corpus_list, done.stderr.decode("utf-8", "replace")[-3000:]))


def answers(qav, index, queries):
    """The JSON answers of the queries, in order (a query with a translation error gets its error object)."""
    out = []
    for at in range(0, len(queries), BATCH):
        batch = queries[at:at + BATCH]
        done = subprocess.run([qav, "query", index] + batch, capture_output=True)
        text = done.stdout.decode("utf-8")
        decoder, i, got = json.JSONDecoder(), 0, []
        while True:
            while i < len(text) and text[i].isspace():
                i += 1
            if i >= len(text):
                break
            if text.startswith(TOO_LONG, i):
                end = text.find("\n", i)
                end = len(text) if end < 0 else end
                got.append({"error": text[i:end]})
                i = end
                continue
            value, i = decoder.raw_decode(text, i)
            got.append(value)
        if len(got) != len(batch):
            raise RuntimeError("%d queries gave %d answers; standard error:\n%s"
                               % (len(batch), len(got), done.stderr.decode("utf-8", "replace")[-3000:]))
        out.extend(got)
    return out
