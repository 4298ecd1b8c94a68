#!/usr/bin/python3
"""The helpers of three_roads.sh: its input, its "/zel" client and its comparison.

  three_roads.py input TAGGED COUNT OUT_DIR
      From TAGGED (one sentence a line of "word/POS" tokens, UTF-8) writes every
      sentence that GBK can hold as a JSON description ({"Units":[...],"POS":[...]})
      into OUT_DIR/all.json (UTF-8); COUNT of them, taken evenly across the file,
      into OUT_DIR/sentences.json (UTF-8) and OUT_DIR/sentences.gbk (GBK, for
      "zel -file"). Prints the counts.
  three_roads.py post PORT NETWORK SENTENCES OUT
      Posts each sentence as {"Text": SENTENCE, "FSA": NETWORK} (UTF-8) to
      http://127.0.0.1:PORT/zel and writes the answers, one line each.
  three_roads.py file_answers OUT_OF_ZEL_FILE OUT
      The answers of a "zel -file" output (GBK): the line after each "#" line.
  three_roads.py compare SENTENCES C FILE HTTP
      Compares the three roads' answers line by line; prints the totals and the
      first differences, exits 1 when any line differs.
"""
import json
import sys
import time
import urllib.request


def tokens(line):
    pairs = [t.rsplit('/', 1) for t in line.split()]
    return [(w, p) for w, p in (t for t in pairs if len(t) == 2) if w]


def make_input(tagged, count, out):
    kept = []
    with open(tagged, encoding='utf-8') as f:
        for line in f:
            pairs = tokens(line)
            try:
                ''.join(w for w, _ in pairs).encode('gbk')
            except UnicodeEncodeError:
                continue
            if pairs:
                kept.append(json.dumps({'Units': [w for w, _ in pairs], 'POS': [p for _, p in pairs]},
                                       ensure_ascii=False))
    step = max(len(kept) // count, 1)
    chosen = kept[::step][:count]
    with open(out + '/all.json', 'w', encoding='utf-8') as f:
        f.write('\n'.join(kept) + '\n')
    with open(out + '/sentences.json', 'w', encoding='utf-8') as f:
        f.write('\n'.join(chosen) + '\n')
    with open(out + '/sentences.gbk', 'wb') as f:
        f.write(('\n'.join(chosen) + '\n').encode('gbk'))
    print(len(chosen), len(kept))


def post(port, network, sentences, out):
    url = 'http://127.0.0.1:%s/zel' % port
    for _ in range(100):  # the server may still be starting
        try:
            urllib.request.urlopen('http://127.0.0.1:%s/isactive' % port, timeout=2).read()
            break
        except OSError:
            time.sleep(0.1)
    with open(sentences, encoding='utf-8') as f, open(out, 'w', encoding='utf-8') as answers:
        for line in f:
            body = json.dumps({'Text': line.rstrip('\n'), 'FSA': network}, ensure_ascii=False).encode('utf-8')
            request = urllib.request.Request(url, data=body, headers={'Content-Type': 'application/json'})
            with urllib.request.urlopen(request, timeout=30) as reply:
                text = reply.read().decode('utf-8')
            answers.write(text.replace('\r\n', '\n').rstrip('\n').strip() + '\n')


def file_answers(path, out):
    lines = open(path, 'rb').read().decode('gbk').split('\n')
    with open(out, 'w', encoding='utf-8') as answers:
        for k, line in enumerate(lines):
            if line.startswith('#'):
                answers.write((lines[k + 1] if k + 1 < len(lines) else '').strip() + '\n')


def compare(sentences, *roads):
    names = ('C API', 'zel -file', '/zel')
    texts = open(sentences, encoding='utf-8').read().splitlines()
    answers = [open(r, encoding='utf-8').read().splitlines() for r in roads]
    ok = True
    for name, lines in zip(names, answers):
        items = [i for line in lines for i in line.split()]
        chunks = sum(1 for i in items if i.startswith('NP:'))
        relations = sum(1 for i in items if i.startswith('VOB:'))
        with_relations = sum(1 for line in lines if 'VOB:' in line)
        print('  %-10s %5d answers, %6d chunks, %6d relations in %5d sentences' % (
            name, len(lines), chunks, relations, with_relations))
        if len(lines) != len(texts):
            ok = False
    differ = [k for k in range(len(texts))
              if len({a[k] if k < len(a) else None for a in answers}) != 1]
    print('  sentences whose answers differ between the roads: %d of %d' % (len(differ), len(texts)))
    for k in differ[:5]:
        print('    line %d: %s' % (k + 1, texts[k][:200]))
        for name, lines in zip(names, answers):
            print('      %-10s %s' % (name, lines[k] if k < len(lines) else '(none)'))
    return 0 if ok and not differ else 1


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'input':
        make_input(args[0], int(args[1]), args[2])
    elif command == 'post':
        post(*args)
    elif command == 'file_answers':
        file_answers(*args)
    elif command == 'compare':
        sys.exit(compare(*args))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
