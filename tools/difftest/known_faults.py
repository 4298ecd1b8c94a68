"""Open faults of the engine that the tester found, each with its description and the rule by which
a difference is taken for it. A difference on a query that a rule covers is reported as "known", not
failed. Remove an entry when its fault is mended; none is open now.
"""

FAULTS = {}


def match(context, query):
    for name, (_, applies) in FAULTS.items():
        if applies(context, query):
            return name
    return None


def describe(name):
    return FAULTS[name][0]
