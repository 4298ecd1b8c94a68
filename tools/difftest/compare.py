"""Whether an engine answer is the reference answer (reference.answer): None when it is, else what
differs, in one line."""


def _freq_rows(engine, ref, rows):
    got, want = engine.get("Freq"), ref["Freq"]
    if not isinstance(got, dict):
        return "no frequency list"
    if engine.get("Count") != len(want):
        return "Count %s, reference %d distinct texts" % (engine.get("Count"), len(want))
    expected_rows = len(want) if rows is None else min(rows, len(want))
    if len(got) != expected_rows:
        return "%d rows, reference %d" % (len(got), expected_rows)
    for text, n in got.items():
        if want.get(text) != n:
            return "%s: %s, reference %s" % (text, n, want.get(text))
    if got:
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
        if parsed != wanted:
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
    if engine.get("Count") != expected or len(rows) != expected:
        return "Count %s (%d rows), reference %d" % (engine.get("Count"), len(rows), expected)
    # Each row must be a line of a distinct sentence with hits (which hit of a sentence is shown is
    # not fixed by the manual).
    used = set()
    for row in rows:
        text = (row["Source"], row.get("SourceID"), row["Context"]) if isinstance(row, dict) else row
        match = [k for k, cands in enumerate(lines) if k not in used and text in cands]
        if not match:
            return "row %s is no reference line" % (text,)
        used.add(match[0])
    return None


def differs(engine, ref, query):
    if "error" in engine:
        return "error: %s" % engine["error"]
    if engine.get("Approximate"):
        return "approximate"
    if engine.get("Type") != ref["Type"]:
        return "type %s" % engine.get("Type")
    if ref["Type"] == "Count":
        return None if engine.get("Freq") == ref["Freq"] else "count %s, reference %s" % (engine.get("Freq"), ref["Freq"])
    if ref["Type"] == "Freq":
        return _freq_rows(engine, ref, query.output[2])
    return _context(engine, ref)
