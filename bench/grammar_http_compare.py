#!/usr/bin/python3
"""Times one sentence at a time through the grammar library's server and through the Python peer.

Usage: grammar_http_compare.py ZEL CONFIG PEER GRAMMAR LEXICON SENTENCES ROUNDS
ZEL is the program "zel", started as "zel -http 127.0.0.1:0 CONFIG" (the rule list of
np_grammar.txt with np_http_main.txt, and the lexicon's table); PEER the peer server
(grammar_http_nltk.py) started on GRAMMAR and LEXICON. Both servers run on one processor
(BENCH_CORE, default the last this process may run on), this client on the others. Each round
posts every sentence of SENTENCES to each server's "/zel" in turn, one request at a time on one
open connection, and takes the processor time the server's process spent on them (every thread's,
user and system, from /proc) and each request's latency. A first round warms up and checks that
both answer alike. Prints the medians over the rounds per sentence: processor time, latency p50
and p95, and the ratios of ours to the peer's, with the load average.
"""
import contextlib
import http.client
import json
import os
import statistics
import subprocess
import sys
import time

CLOCK_TICKS = os.sysconf('SC_CLK_TCK')


@contextlib.contextmanager
def pinned_to(core):
    """Children started within run on processor core alone; they inherit it from this process, so
    that no code of theirs runs elsewhere."""
    allowed = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {core})
    try:
        yield
    finally:
        os.sched_setaffinity(0, allowed)


class Server:
    """A server started pinned to core, that prints "listening port:PORT" once it listens."""

    def __init__(self, label, command, core):
        self.label = label
        with pinned_to(core):
            self.proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        deadline = time.monotonic() + 60
        port = None
        while port is None and time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            if 'listening port:' in line:
                port = int(line.split('listening port:')[1].split()[0])
        if port is None:
            self.close()
            raise SystemExit('%s did not start: %s' % (label, ' '.join(command)))
        # What it prints afterwards is of no use here and must not fill the pipe.
        self.proc.stdout.close()
        self.connection = http.client.HTTPConnection('127.0.0.1', port, timeout=60)

    def processor_seconds(self):
        """User and system time of the whole process, the threads that ended included."""
        with open('/proc/%d/stat' % self.proc.pid) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS

    def ask(self, sentence):
        body = json.dumps({'Text': sentence, 'FSA': 'NPHTTP'}, ensure_ascii=False).encode('utf-8')
        try:
            self.connection.request('POST', '/zel', body, {'Content-Type': 'application/json'})
            response = self.connection.getresponse()
        except (BrokenPipeError, ConnectionResetError, http.client.RemoteDisconnected):
            # A connection the server closed between two requests (its idle timeout): once more
            # on a new one.
            self.connection.close()
            self.connection.request('POST', '/zel', body, {'Content-Type': 'application/json'})
            response = self.connection.getresponse()
        answer = response.read().decode('utf-8', errors='replace')
        if response.status != 200:
            raise SystemExit('%s answered %d: %s' % (self.label, response.status, answer))
        return answer.strip()

    def round(self, sentences):
        """(processor s, [latency s]) of one pass over the sentences, and the answers."""
        latencies, answers = [], []
        cpu = self.processor_seconds()
        for sentence in sentences:
            start = time.perf_counter()
            answers.append(self.ask(sentence))
            latencies.append(time.perf_counter() - start)
        return self.processor_seconds() - cpu, latencies, answers

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    zel, config, peer, grammar, lexicon, sentences_path, rounds = sys.argv[1:8]
    with open(sentences_path, encoding='utf-8') as f:
        sentences = [line.strip() for line in f if line.strip()]
    core = int(os.environ.get('BENCH_CORE', max(os.sched_getaffinity(0))))
    servers = [Server('ours', [zel, '-http', '127.0.0.1:0', config], core),
               Server('peer', ['/usr/bin/python3', peer, grammar, lexicon, '127.0.0.1:0'], core)]
    try:
        answers = [server.round(sentences)[2] for server in servers]
        differ = [i for i, (a, b) in enumerate(zip(*answers)) if a != b]
        load_before = os.getloadavg()[0]
        figures = {server.label: {'cpu': [], 'p50': [], 'p95': []} for server in servers}
        for _ in range(int(rounds)):
            for server in servers:
                cpu, latencies, _ = server.round(sentences)
                figures[server.label]['cpu'].append(cpu / len(sentences))
                figures[server.label]['p50'].append(percentile(latencies, 0.5))
                figures[server.label]['p95'].append(percentile(latencies, 0.95))
        load_after = os.getloadavg()[0]
    finally:
        for server in servers:
            server.close()
    print()
    print('%d sentences, one request at a time, medians of %s interleaved rounds; both servers on processor %d; '
          'load average %.1f before, %.1f after' % (len(sentences), rounds, core, load_before, load_after))
    print('answers alike: %d of %d%s' % (len(sentences) - len(differ), len(sentences),
                                         (' (first differing: line %d)' % (differ[0] + 1)) if differ else ''))
    print()
    print('| server | processor ms a sentence | p50 ms | p95 ms |')
    print('|---|---:|---:|---:|')
    median = {label: {key: statistics.median(values) for key, values in f.items()} for label, f in figures.items()}
    names = {'ours': 'ours ("zel -http", "/zel")', 'peer': 'Python http.server + NLTK RegexpParser'}
    for label in ('ours', 'peer'):
        m = median[label]
        print('| %s | %.3f | %.3f | %.3f |' % (names[label], 1000 * m['cpu'], 1000 * m['p50'], 1000 * m['p95']))
    ours, peer = median['ours'], median['peer']
    print('| ours / peer | %.2f | %.2f | %.2f |' % (ours['cpu'] / peer['cpu'], ours['p50'] / peer['p50'],
                                                  ours['p95'] / peer['p95']))


if __name__ == '__main__':
    main()
