#!/usr/bin/python3
"""A host program of the grammar library, for the demo: starts the library
from a configuration, analyses sentences with the network MAIN and prints the
noun-phrase chunks and verb-object relations the rules found.

Plain sentences are segmented and tagged first, by the library's own
segmentation model and part-of-speech dictionary when they are given; other
lines are JSON sentences as a segmenter writes them.

Usage: demo_grammar.py LIBZELLIB CONFIG SENTENCES [SEG_MODEL POS_DICT]
"""
import ctypes
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "zel"))
from seg_lib import SegLib  # noqa: E402

LIST_BYTES = 1048576  # ZEL_LIST_ANSWER_BYTES of include/zellib.h


def bind(lib):
    lib.ZEL_DataInit.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.ZEL_LatticeInit.restype = ctypes.c_void_p
    lib.ZEL_Term.argtypes = [ctypes.c_void_p]
    lib.ZEL_SetText.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.ZEL_RunFSA.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    lib.ZEL_GetGridKVs.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    lib.ZEL_GetRelations.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.ZEL_GetWord.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]


def tagged_json(seg, text):
    """The sentence as the JSON units and tags of the library's segmenter."""
    pairs = [token.rsplit("/", 1) for token in seg.pos(seg.seg(text)).split()]
    return json.dumps({"Units": [w for w, _ in pairs], "POS": [t for _, t in pairs]}, ensure_ascii=False)


def main(library, config, sentences, model=None, pos_dict=None):
    lib = ctypes.CDLL(library)
    bind(lib)
    seg = None
    if model:
        seg = SegLib(library)
        seg.load(model, pos_dict)
    out = ctypes.create_string_buffer(LIST_BYTES)
    lib.ZEL_DataInit(config.encode(), None)
    lattice = lib.ZEL_LatticeInit()

    def answer(function, *args):
        function(lattice, *[a.encode() for a in args], out, LIST_BYTES)
        return out.value.decode()

    for line in open(sentences, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if not line.startswith("{") and seg:
            print("text:      " + line)
            line = tagged_json(seg, line)
        print("sentence:  " + line)
        lib.ZEL_SetText(lattice, line.encode())
        lib.ZEL_RunFSA(lattice, b"MAIN", b"Lang=Lua", out, LIST_BYTES)
        chunks = json.loads(answer(lib.ZEL_GetGridKVs, "NP") or "[]")
        lib.ZEL_GetRelations(lattice, b"", out)
        relations = [(answer(lib.ZEL_GetWord, h), name, answer(lib.ZEL_GetWord, d))
                     for h, d, name in json.loads(out.value.decode() or "[]")]
        print("chunks:    " + " ".join(chunks))
        print("relations: " + " ".join("%s:%s-%s" % (name, head, dependent) for head, name, dependent in relations))
    lib.ZEL_Term(ctypes.c_void_p(lattice))


if __name__ == "__main__":
    main(*sys.argv[1:])
