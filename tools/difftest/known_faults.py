"""Open faults of the engine that the tester has found and reported, each with the finding's description
and the rule by which a difference is taken for it. Remove an entry when its fault is mended."""

FAULTS = {}


def match(corpus, query):
    for name, (_, applies) in FAULTS.items():
        if applies(corpus, query):
            return name
    return None


def describe(name):
    return FAULTS[name][0]
