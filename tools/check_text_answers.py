#!/usr/bin/env python3
"""Checks the retrieval engine's answers to text queries on an indexed corpus against counts made here
from the corpus input alone.

1. Random sentences of the corpus, each queried by its whole text: each must be found.
2. For each of a set of words X, the counts of "..X", "X.." and "X." against a count by bytes: a dot is
   two bytes (one Chinese character or two ASCII bytes), the hit begins and ends at word boundaries,
   and its dots never run past the end of a sentence (a line, cut after each sentence separator),
   nor over the word "|".

usage: check_text_answers.py QAV INDEX_DIR INPUT_DIR [--sentences N] [--words W,W,...] [--pick N] [--seed S]
INPUT_DIR holds the GBK corpus input the index was built from (files named by corpus.list, "Doc NAME"
lines before each document, one sentence of word/tag tokens a line) and its config.txt.
"""
import argparse, codecs, collections, json, os, random, re, subprocess, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_cp936_tables import build_decoding, build_encoding  # noqa: E402

# Python's "gbk" codec lacks what code page 936 holds beyond it: the euro sign 0x80, the byte 0xFF and
# the user-defined positions (0xAAA1 and on), which the engines map to the private use area. The
# corpus is read and queries are written through the engines' own table instead.
_decoding = build_decoding()
_encoding = build_encoding(_decoding)


def _cp936_fallback(error):
    if isinstance(error, UnicodeDecodeError):
        raw, at = error.object, error.start
        lead = raw[at]
        if 0x81 <= lead <= 0xFE and at + 1 < len(raw) and _decoding[lead * 256 + raw[at + 1]]:
            return chr(_decoding[lead * 256 + raw[at + 1]]), at + 2
        return chr(_decoding[lead * 256] or 0xFFFD), at + 1
    if isinstance(error, UnicodeEncodeError):
        code = _encoding[ord(error.object[error.start])] if ord(error.object[error.start]) < 0x10000 else 0
        if not code:
            raise error
        return (bytes([code >> 8, code & 0xFF]) if code > 0xFF else bytes([code])), error.start + 1
    raise error


codecs.register_error("cp936", _cp936_fallback)


def from_gbk(raw):
    return raw.decode("gbk", errors="cp936")


def to_gbk(text):
    return text.encode("gbk", errors="cp936")


ap = argparse.ArgumentParser()
ap.add_argument("qav"); ap.add_argument("index"); ap.add_argument("input")
ap.add_argument("--sentences", type=int, default=1000)
ap.add_argument("--words", default="")
ap.add_argument("--pick", type=int, default=20)
ap.add_argument("--seed", type=int, default=1)
a = ap.parse_args()

config = json.loads(from_gbk(open(os.path.join(a.input, "config.txt"), "rb").read()))
sentence_ends = set(config.get("Sentence Seperator", []))
lines = []
for path in open(os.path.join(a.input, "corpus.list")).read().split():
    for raw in from_gbk(open(path, "rb").read()).split("\n"):
        if not raw.strip() or raw.startswith("Doc "):
            continue
        # Tokens are separated by blanks and tabs and cut at their last "/"; as the index builder does, a
        # token whose word is empty (a blank word written "/x" after the separating blank) is no word.
        words = (t.rsplit("/", 1)[0] for t in re.split("[ \t]", raw))
        lines.append([w for w in words if w])


def run_queries(queries):
    """The answers of qav query to each query, in order."""
    answers = []
    for at in range(0, len(queries), 200):
        out = subprocess.run([a.qav, "query", a.index] + queries[at:at + 200], capture_output=True,
                             check=False).stdout.decode("utf-8")
        decoder, i = json.JSONDecoder(), 0
        while True:
            i = out.find("{", i)
            if i < 0:
                break
            value, i = decoder.raw_decode(out, i)
            answers.append(value)
    if len(answers) != len(queries):
        sys.exit(f"{len(queries)} queries gave {len(answers)} answers")
    return answers


def count_of(answer):
    freq = answer.get("Freq")
    return freq[0] if isinstance(freq, list) and freq else None


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def gbk_len(text):
    return len(to_gbk(text))


# 1. Whole sentences, one word long or more. A "." in a text is a wildcard; a query text holds at most
# 1,023 bytes.
rng = random.Random(a.seed)
candidates = [ws for ws in lines if ws and "." not in "".join(ws) and gbk_len("".join(ws)) <= 1000]
sample = rng.sample(candidates, min(a.sentences, len(candidates)))
answers = run_queries([quoted("".join(ws)) + " => count" for ws in sample])
missed = [("".join(ws), count_of(ans)) for ws, ans in zip(sample, answers) if not count_of(ans)]
print(f"whole sentences: {len(sample) - len(missed)} of {len(sample)} found")
for text, got in missed[:10]:
    print(f"  not found: {text} ({got})")


# 2. Dots by bytes.
def sentences_of(words):
    """A line cut after each sentence separator."""
    part = []
    for w in words:
        part.append(w)
        if w in sentence_ends:
            yield part
            part = []
    if part:
        yield part


def byte_count(x, lead, trail):
    xb, dots = to_gbk(x), 2 * (lead + trail)
    total = 0
    for line in lines:
        for sent in sentences_of(line):
            b = [to_gbk(w) for w in sent]
            for i in range(len(b)):
                size, j = 0, i
                while j < len(b) and size < len(xb) + dots:
                    size += len(b[j]); j += 1
                if size != len(xb) + dots:
                    continue
                text = b"".join(b[i:j])
                if (lead and not text.endswith(xb)) or (trail and not text.startswith(xb)):
                    continue
                # The words that hold dot bytes are never "|".
                at, ok = 0, True
                for w in b[i:j]:
                    holds_dots = at < dots if lead else at + len(w) > len(xb)
                    if holds_dots and w == b"|":
                        ok = False
                    at += len(w)
                total += ok
    return total


if a.words:
    words = a.words.split(",")
else:
    freq = collections.Counter(w for ws in lines for w in ws
                               if len(w) >= 2 and all("\u4e00" <= c <= "\u9fff" for c in w))
    common = [w for w, n in freq.most_common(400) if n >= 20]
    words = rng.sample(common, min(a.pick, len(common)))
forms = [(x, lead, trail) for x in words for lead, trail in ((2, 0), (0, 2), (0, 1))]
answers = run_queries([("." * lead) + x + ("." * trail) + " => count" for x, lead, trail in forms])
equal = 0
for (x, lead, trail), ans in zip(forms, answers):
    want, got = byte_count(x, lead, trail), count_of(ans)
    equal += want == got
    query = ("." * lead) + x + ("." * trail)
    print(f"  {query}: engine {got}, by bytes {want}{'' if want == got else '  DIFFERS'}")
print(f"dot counts: {equal} of {len(forms)} equal")
sys.exit(0 if not missed and equal == len(forms) else 1)
