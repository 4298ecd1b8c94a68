#!/usr/bin/python3
"""The peer of the grammar server benchmark: Python's http.server with NLTK's RegexpParser.

Usage: grammar_http_nltk.py GRAMMAR LEXICON ADDR:PORT
Answers "POST /zel" with {"Text": SENTENCE, "FSA": NAME} as the grammar library's server does with
the code network of np_http_grammar.txt: the sentence is cut into the longest words of LEXICON
(grammar_http_input.py; a character that begins no word stands alone, tagged "x"), chunked with
the NLTK grammar GRAMMAR, and the noun phrases are answered as "first-last" column spans, one
column a character, joined by blanks, on one line. One request at a time, on connections kept
open (HTTP/1.1), as the grammar library's server serves them. Prints "listening port:PORT" once
it listens.
"""
import http.server
import json
import sys

import nltk


class Chunker:
    def __init__(self, grammar_path, lexicon_path):
        with open(grammar_path, encoding='utf-8') as f:
            # NLTK's grammars have no comments: lines beginning with '#' are ours.
            self.parser = nltk.RegexpParser(''.join(line for line in f if not line.startswith('#')))
        with open(lexicon_path, encoding='utf-8') as f:
            self.lexicon = json.load(f)
        self.longest = max(len(word) for word in self.lexicon)

    def words(self, text):
        """The longest words of the lexicon, left to right."""
        tokens, at = [], 0
        while at < len(text):
            for length in range(min(self.longest, len(text) - at), 0, -1):
                word = text[at:at + length]
                if word in self.lexicon:
                    tokens.append((word, self.lexicon[word]))
                    at += length
                    break
            else:
                tokens.append((text[at], 'x'))
                at += 1
        return tokens

    def spans(self, text):
        spans, column = [], 0
        for node in self.parser.parse(self.words(text)):
            if isinstance(node, nltk.Tree):
                width = sum(len(word) for word, _ in node.leaves())
                spans.append('%d-%d' % (column, column + width - 1))
                column += width
            else:
                column += len(node[0])
        return ' '.join(spans)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    # Head and body leave at once: a client holding its acknowledgement back would wait for it.
    disable_nagle_algorithm = True

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        try:
            request = json.loads(body)
            answer, status = (self.server.chunker.spans(request['Text']) + '\r\n').encode('utf-8'), 200
        except (ValueError, KeyError, TypeError):
            answer, status = b'{"error":"the body is not a sentence request"}\n', 400
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


def main():
    grammar, lexicon, listen = sys.argv[1:4]
    host, port = listen.rsplit(':', 1)
    server = http.server.HTTPServer((host, int(port)), Handler)
    server.chunker = Chunker(grammar, lexicon)
    print('listening port:%d' % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
