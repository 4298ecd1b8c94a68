"""Small corpora in the input format of `qav index` (GBK files, a corpus list, a configuration) that mix
the shapes real text has: lines that end with a separator and lines that do not, one-word lines, ASCII
words, digits, full-width forms, the one-byte character "€", the corpus tokens "[", "]" and "|", and
several documents, named and unnamed, with headings ("Item:" lines), spread over several files."""
import json
import os

from corpus import encode

CHINESE = [("文件", "n"), ("打开", "v"), ("删除", "v"), ("配置", "vn"), ("我", "r"), ("你", "r"), ("大", "a"),
           ("好", "a"), ("很", "d"), ("不", "d"), ("可能", "v"), ("设备", "n"), ("号", "m"), ("的", "uj"),
           ("了", "ul"), ("数据", "n"), ("库", "n"), ("目录", "n"), ("路径", "n"), ("返回", "v"), ("当前", "t"),
           ("一", "m"), ("个", "q"), ("人", "n"), ("中国", "ns"), ("北京", "ns"), ("是", "v"), ("在", "p"),
           ("符号", "n"), ("约合", "v"), ("文件夹", "n"), ("件", "q"), ("用户", "n"), ("名", "n")]
ASCII = [("git", "eng"), ("a", "x"), ("ab", "x"), ("cd好", "eng"), ("bcdgit", "eng"), ("conf", "x"),
         ("GB", "x"), ("-", "x"), ("xdigit", "eng"), (":xdigit", "eng"), ("iconv", "eng")]
DIGITS = [("5", "m"), ("12", "m"), ("2024", "m"), ("3.5", "m")]
FULL_WIDTH = [("ＡＢ", "x"), ("１２", "m"), ("ｘ", "x"), ("（", "x"), ("）", "x")]
EURO = [("€", "x"), ("5€", "m"), ("€符号", "n")]
TOKENS = [("[", "x"), ("]", "x"), ("|", "x")]
CLAUSE = ["，", "。", "？", "！", "；"]
OTHER_PUNCT = [("、", "x"), ("：", "x")]

# The two kinds of separator configuration: every end separator a clause separator (as the sample's), or
# sentence separators apart from the clause separators (as the real corpus's).
CONFIGS = {
    "clauses": {"Clause Seperator": CLAUSE},
    "sentences": {"Sentence Seperator": ["。", "！", "？"], "Clause Seperator": ["，", "；"]},
}
FILE_INFO = {"Data": "Data", "Offset": "Offset", "WordList": "WordList.dat", "Unit": "Unit.dat",
             "OrgDat": "Org.dat", "SentInfo": "SentInfo.dat", "DocInfo": "DocInfo.txt"}
AUTHORS = ["李白", "王维", "佚名"]


def random_word(rng):
    kind = rng.random()
    if kind < 0.58:
        return rng.choice(CHINESE)
    if kind < 0.70:
        return rng.choice(ASCII)
    if kind < 0.76:
        return rng.choice(DIGITS)
    if kind < 0.82:
        return rng.choice(FULL_WIDTH)
    if kind < 0.86:
        return rng.choice(EURO)
    if kind < 0.91:
        return rng.choice(TOKENS)
    if kind < 0.95:
        return rng.choice(OTHER_PUNCT)
    return (rng.choice(["，", "，", "；", "。"]), "x")


def random_line(rng):
    if rng.random() < 0.15:
        return [random_word(rng)]  # a heading, an author's name: a sentence of one word
    words = [random_word(rng) for _ in range(rng.randint(2, 9))]
    ending = rng.random()
    if ending < 0.55:
        words.append((rng.choice(CLAUSE), "x"))
    elif ending < 0.6:
        words.append(("、", "x"))
    return words


def write_corpus(rng, folder):
    """Writes a corpus, its list and its configuration into folder; returns the paths of both."""
    os.makedirs(folder, exist_ok=True)
    config = dict(CONFIGS[rng.choice(sorted(CONFIGS))])
    config["FileInfo"] = FILE_INFO
    config["SizeInfo"] = {"HashSize_IdxUnit": 4099, "HashSize_WordList": 4099}
    config_path = os.path.join(folder, "config.txt")
    open(config_path, "wb").write(encode(json.dumps(config, ensure_ascii=False)))
    files = []
    doc_number = 0
    for f in range(rng.randint(1, 3)):
        out = []
        if rng.random() < 0.3:
            out.append("#Global author=%s" % rng.choice(AUTHORS))  # a document before any "Doc" line
            out.extend(format_line(rng, random_line(rng)) for _ in range(rng.randint(1, 4)))
        for _ in range(rng.randint(1, 3)):
            doc_number += 1
            name = ("Doc Doc记%d" if rng.random() < 0.3 else "Doc 文%d") % doc_number
            out.append(name)
            out.append("#Global author=%s;num_page=%d" % (rng.choice(AUTHORS), doc_number))
            if rng.random() < 0.4:  # a heading: a sentence of its own under a place name
                out.extend(["POS=title", "Item:" + format_line(rng, [rng.choice(CHINESE)]), "POS=text"])
            out.extend(format_line(rng, random_line(rng)) for _ in range(rng.randint(3, 14)))
        path = os.path.join(folder, "part%d.txt" % f)
        open(path, "wb").write(encode("\n".join(out) + "\n"))
        files.append(path)
    list_path = os.path.join(folder, "corpus.lst")
    open(list_path, "w").write("\n".join(files) + "\n")
    return config_path, list_path


def format_line(rng, words):
    return " ".join("%s/%s" % (w, t) if t else w for w, t in words)
