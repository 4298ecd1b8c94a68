"""Whether an engine answer is the reference answer (reference.answer): None when it is, else what
differs, in one line."""


# An answer shows at most 20,000 rows (docs/query-language.md): a frequency list without a number of rows
# lists that many, and a context page of more lines shows its first 20,000 while "Count" counts them all.
OUTPUT_ROWS = 20000


def _cut_lists(ref):
    """Whether a "Source" list of the reference passes what one holds: 200 documents in about 1 KB."""
    return any(len(s) > 200 or len(" ".join("%s:%d" % kv for kv in s.items()).encode("gbk", "replace")) > 1000
               for s in ref["Source"].values())


def _freq_rows(engine, ref, rows, nosort):
    got, want = engine.get("Freq"), ref["Freq"]
    if not isinstance(got, dict):
        return "no frequency list"
    if engine.get("Count") != len(want):
        return "Count %s, reference %d distinct texts" % (engine.get("Count"), len(want))
    expected_rows = min(OUTPUT_ROWS if rows is None else rows, len(want))
    if len(got) != expected_rows:
        return "%d rows, reference %d" % (len(got), expected_rows)
    for text, n in got.items():
        if want.get(text) != n:
            return "%s: %s, reference %s" % (text, n, want.get(text))
    # Unsorted, a list cut to its rows may keep any of the texts.
    if got and not nosort:
        lowest = min(got.values())
        left_out = [n for t, n in want.items() if t not in got]
        if left_out and max(left_out) > lowest:
            return "a row of count %d left out for one of %d" % (max(left_out), lowest)
        counts = list(got.values())
        if counts != sorted(counts, reverse=True):
            return "rows not most frequent first"
    sources = engine.get("Source", {})
    for text in got:
        said = sources.get(text)
        wanted = ref["Source"].get(text)
        parsed = None
        if said is not None:
            parsed = {}
            for item in said.split(" "):
                name, _, n = item.rpartition(":")
                parsed[name] = int(n) if n.isdigit() else n
        cut = engine.get("Approximate") and parsed and wanted and all(wanted.get(k) == n for k, n in parsed.items())
        if parsed != wanted and not cut:
            return "Source of %s: %s, reference %s" % (text, said, wanted)
    return None


def _context(engine, ref):
    lines, page, size = ref["Lines"], ref["Page"], ref["Size"]
    total = len(lines)
    if engine.get("Total") != total:
        return "Total %s, reference %d" % (engine.get("Total"), total)
    rows = engine.get("Context", [])
    if isinstance(rows, dict) and not rows:
        rows = []
    expected = max(0, min(size, total - page * size))
    if engine.get("Count") != expected or len(rows) != min(expected, OUTPUT_ROWS):
        return "Count %s (%d rows), reference %d" % (engine.get("Count"), len(rows), expected)
    # Each row must be a line of a distinct sentence with hits (which hit of a sentence is shown is
    # not fixed by the manual); the lines are made only for the hits of the row's marked text.
    by_text = {}
    if rows:
        for k, hits in enumerate(lines):
            for h in hits:
                by_text.setdefault(ref["Text"](h), []).append((k, h))
    rendered, candidates = {}, []
    for row in rows:
        text = (row["Source"], row.get("SourceID"), row["Context"]) if isinstance(row, dict) else row
        body = text[2] if isinstance(text, tuple) else text
        marked = body[body.find("<Q>") + 3:body.find("</Q>")]
        if marked not in rendered:
            # Lines are kept by their hash: a wide context of a frequent text renders to gigabytes.
            lines_of = rendered[marked] = {}
            for k, h in by_text.get(marked, []):
                lines_of.setdefault(hash(ref["Render"](h)), set()).add(k)
        # Rows of one text share one list: a narrow context of a frequent text repeats it thousands of times.
        lines = rendered[marked].get(hash(text))
        if not lines:
            return "row %s is no reference line" % (text,)
        if not isinstance(lines, list):
            lines = rendered[marked][hash(text)] = sorted(lines)
        candidates.append(lines)
    if not _assigned(candidates):
        return "two rows for one sentence (no sentence for each row)"
    return None


def _assigned(candidates):
    """Whether every row can be given a sentence of its own among its candidates (augmenting paths)."""
    shared = {}  # rows by their list of candidates
    for lines in candidates:
        shared.setdefault(id(lines), [lines, 0])[1] += 1
    lists = [lines for lines, _ in shared.values()]
    if sum(len(lines) for lines in lists) == len(set().union(*lists)):
        # Lists that share no sentence: each needs as many sentences as it has rows.
        return all(rows <= len(lines) for lines, rows in shared.values())
    owner = {}  # sentence -> row
    for r in range(len(candidates)):
        parent, queue, seen, end = {r: None}, [r], set(), None
        while queue and end is None:
            row = queue.pop(0)
            for k in candidates[row]:
                if k in seen:
                    continue
                seen.add(k)
                if k not in owner:
                    end = (row, k)
                    break
                parent[owner[k]] = (row, k)
                queue.append(owner[k])
        if end is None:
            return False
        row, k = end
        while True:
            owner[k] = row
            step = parent[row]
            if step is None:
                break
            row, k = step
    return True


def differs(engine, ref, query):
    if "error" in engine:
        return "error: %s" % engine["error"]
    if engine.get("Approximate") and not (ref["Type"] == "Freq" and _cut_lists(ref)):
        return "approximate"
    if engine.get("Type") != ref["Type"]:
        return "type %s" % engine.get("Type")
    if ref["Type"] == "Count":
        return None if engine.get("Freq") == ref["Freq"] else "count %s, reference %s" % (engine.get("Freq"), ref["Freq"])
    if ref["Type"] == "Freq":
        return _freq_rows(engine, ref, query.output[2], query.nosort())
    return _context(engine, ref)
