#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# elfhash --format=json against --format=text on the same command line: every
# line must parse as a JSON object of the documented keys and types, and the
# text run's lines, rebuilt from those objects, must be exactly what the
# text run printed, on each stream, with the same exit status:
#   json_test.py [--stdin FILE] [--odd-copy FILE DIR] -- ELFHASH ARG...
# --stdin gives both runs FILE as standard input (else /dev/null);
# --odd-copy copies FILE into DIR under a name with a quote, a backslash, a
# control byte and a byte that is not UTF-8, and adds it to the ARGs.
import difflib
import json
import os
import re
import shutil
import subprocess
import sys

NAME_LIMIT = 4096

# The keys of each type of object: those it always has, and those it may.
TABLE_KEYS = {"label": str, "kind": str, "loaders_use": bool}
SYMBOL_KEYS = {"index": int, "name": str, "value": str, "size": int, "binding": str, "type": str,
               "shndx": int}
PASSED_KEYS = {"symbol": dict, "reason": str}
SCHEMA = {
    "table": ({"file": str, "table": dict, "symbols_checked": int, "buckets": int,
               "longest_chain": int, "verdict": str, "unreachable": list},
              {"chain_lengths": list}),
    "lookup": ({"file": str, "table": dict, "name": str, "name_length": int, "hash": str,
                "bucket": int, "compared": int, "found": bool, "bloom_filtered": bool},
               {"symbol": dict, "defined": dict, "passed_over": list, "elsewhere": dict}),
    "disagreement": ({"file": str, "detail": str}, {}),
    "no_table": ({"file": str}, {}),
    "error": ({"file": str, "message": str}, {}),
    "summary": ({"files": int, "tables": int, "unusable": int, "without_table": int,
                 "skipped": int},
                {"sound": int, "unsound": int, "disagreements": int, "found": int, "missed": int}),
}
UNREACHABLE_KEYS = {"index": int, "name": str, "name_length": int, "version": str, "hash": str,
                    "bucket": int, "reason": str}


class Mismatch(Exception):
    pass


def require(cond, what):
    if not cond:
        raise Mismatch(what)


def keys(obj, required, optional, where):
    require(isinstance(obj, dict), f"{where}: not an object")
    for k, t in required.items():
        require(k in obj, f"{where}: no key {k!r}")
    for k, v in obj.items():
        t = required.get(k, optional.get(k))
        require(t is not None, f"{where}: unknown key {k!r}")
        # bool is an int in Python: tell them apart.
        require(isinstance(v, t) and (t is bool or not isinstance(v, bool)),
                f"{where}: {k!r} is {v!r}, not of type {t.__name__}")


def hash_digits(kind):
    return {"SysV": 7, "GNU": 8}[kind]


def quoted(name, length, version=""):
    require(length >= 0, "a negative name_length")
    if length > NAME_LIMIT:
        return f'"{name}"... ({length} bytes){version}'
    return f'"{name}{version}"'


def versioned(version):
    require(re.fullmatch(r"(@@?[^@]+)?", version), f"version {version!r}")
    return version


def plural(n, noun):
    return f"{n} {noun}" + ("" if n == 1 else "s")


def section_of(shndx):
    return {0: "undefined", 0xfff1: "absolute", 0xfff2: "common",
            0xffff: "section in SHT_SYMTAB_SHNDX"}.get(shndx, f"section {shndx}")


def symbol(s):
    keys(s, SYMBOL_KEYS, {}, "symbol")
    require(re.fullmatch(r"0x[0-9a-f]+", s["value"]), f"value {s['value']!r}")
    return (f"symbol {s['index']} {s['name']} (value {s['value']}, size {s['size']}, "
            f"{s['binding']} {s['type']}, {section_of(s['shndx'])})")


def passed(p):
    keys(p, PASSED_KEYS, {}, "passed")
    keys(p["symbol"], SYMBOL_KEYS, {}, "symbol")
    return f"symbol {p['symbol']['index']} {p['symbol']['name']}: {p['reason']}"


def table_label(t):
    keys(t, TABLE_KEYS, {}, "table")
    require(t["kind"] in ("SysV", "GNU"), f"kind {t['kind']!r}")
    label = t["label"]
    # "section 4 (.hash, SysV)", "section 4 (.hash, SysV, which no loader
    # uses)", or the dynamic segment's "DT_HASH at 0x180".
    dt = {"SysV": "DT_HASH", "GNU": "DT_GNU_HASH"}[t["kind"]]
    require(re.fullmatch(rf"section [0-9]+ \((\S+, )?{t['kind']}(, which no loader uses)?\)|{dt} at 0x[0-9a-f]+",
                         label), f"label {label!r} of a {t['kind']} table")
    require(("which no loader uses" in label) != t["loaders_use"], f"loaders_use of {label!r}")
    return label


def chart(lengths, buckets, longest):
    require(all(isinstance(n, int) for n in lengths), "chain_lengths not all integers")
    require(sum(lengths) == buckets, "chain_lengths do not add up to the buckets")
    require(len(lengths) == longest + 1, "chain_lengths do not end at the longest chain")
    most = max(lengths)
    lines = ["  chain length   buckets"]
    for length, n in enumerate(lengths):
        marks = 0 if n == 0 else max(1, n * 40 // most)
        lines.append(f"{length:>14}{n:>10}  " + "#" * marks)
    return lines


def render(o, stats, out, err):
    """Appends the text lines that object o stands for to out or err."""
    kind = o.get("type")
    require(kind in SCHEMA, f"type {kind!r}")
    required, optional = SCHEMA[kind]
    keys({k: v for k, v in o.items() if k != "type"}, required, optional, kind)
    if kind == "table":
        label = table_label(o["table"])
        bad = o["unreachable"]
        require(o["verdict"] == ("unsound" if bad else "sound"), f"verdict {o['verdict']!r}")
        verdict = f"{len(bad)} unreachable" if bad else "sound"
        out.append(f"{o['file']}: {label}: {o['symbols_checked']} symbols checked, "
                   f"{o['buckets']} buckets, longest chain {o['longest_chain']}: {verdict}")
        for u in bad:
            keys(u, UNREACHABLE_KEYS, {}, "unreachable")
            require(len(u["hash"]) == hash_digits(o["table"]["kind"]), f"hash {u['hash']!r}")
            out.append(f"  unreachable: symbol {u['index']} "
                       f"{quoted(u['name'], u['name_length'], versioned(u['version']))} "
                       f"(hash {u['hash']}, bucket {u['bucket']}): {u['reason']}")
        require(("chain_lengths" in o) == stats, "chain_lengths without --stats, or none with it")
        if stats:
            out.extend(chart(o["chain_lengths"], o["buckets"], o["longest_chain"]))
    elif kind == "lookup":
        label = table_label(o["table"])
        require(len(o["hash"]) == hash_digits(o["table"]["kind"]), f"hash {o['hash']!r}")
        require(("symbol" in o) == o["found"], "a symbol without found, or found without one")
        if o["found"]:
            outcome = "found " + symbol(o["symbol"])
        else:
            outcome = "not found" + (": the Bloom filter rules it out" if o["bloom_filtered"] else "")
            if "defined" in o:
                d = o["defined"]
                keys(d, {"symbol_table": str, "symbol": dict}, {}, "defined")
                outcome += f", but its symbol table ({d['symbol_table']}) defines it: " + symbol(d["symbol"])
        for p in o.get("passed_over", []):
            outcome += "; passed over " + passed(p)
        if "elsewhere" in o:
            e = o["elsewhere"]
            keys(e, {"symbol_table": str, "symbols": list}, {}, "elsewhere")
            require(e["symbols"] and not o["found"], "an empty elsewhere, or one beside a symbol found")
            outcome += f"; its symbol table ({e['symbol_table']}) has " + ", ".join(map(passed, e["symbols"]))
        out.append(f"{o['file']}: {label}: {quoted(o['name'], o['name_length'])}: hash {o['hash']}, "
                   f"bucket {o['bucket']}, {o['compared']} compared: {outcome}")
    elif kind == "disagreement":
        out.append(f"{o['file']}: the section headers disagree with the dynamic segment: {o['detail']}")
    elif kind == "no_table":
        out.append(f"{o['file']}: no hash table")
    elif kind == "error":
        file = "standard input" if o["file"] == "-" else o["file"]
        err.append(f"elfhash: {file}: {o['message']}")
    else:
        lookup = "found" in o
        check = ("sound", "unsound", "disagreements")
        require(lookup == ("missed" in o) and all((k in o) != lookup for k in check),
                "summary counts of both modes")
        if lookup:
            verdicts = f"{plural(o['tables'], 'table')} searched: {o['found']} found, {o['missed']} missed"
        else:
            verdicts = f"{plural(o['tables'], 'table')}: {o['sound']} sound, {o['unsound']} unsound"
            if o["disagreements"]:
                verdicts += ", " + plural(o["disagreements"], "disagreement")
        err.append(f"elfhash: {plural(o['files'], 'file')}, {verdicts}, "
                   f"{plural(o['unusable'], 'file')} unusable, {o['without_table']} without a hash table, "
                   f"{o['skipped']} skipped (not ELF)")


def run(elfhash, args, stdin):
    with open(stdin, "rb") as f:
        return subprocess.run([elfhash] + args, stdin=f, capture_output=True, timeout=120)


def lines(data):
    # The text is ASCII but for the bytes of messages: keep them all.
    return data.decode("latin-1").splitlines()


def main(argv):
    stdin, odd = os.devnull, None
    while argv and argv[0] != "--":
        if argv[0] == "--stdin":
            stdin, argv = argv[1], argv[2:]
        elif argv[0] == "--odd-copy":
            odd, argv = (argv[1], argv[2]), argv[3:]
        else:
            sys.exit(f"json_test.py: bad argument {argv[0]}")
    elfhash, args = argv[1], argv[2:]
    args = [os.fsencode(a) for a in args]
    if odd:
        copy = os.path.join(os.fsencode(odd[1]), b'odd "name" \\ \x01\xff.so')
        shutil.copyfile(odd[0], copy)
        args.append(copy)
    stats = b"--stats" in args

    text = run(elfhash, [b"--format=text"] + args, stdin)
    js = run(elfhash, [b"--format=json"] + args, stdin)
    try:
        require(text.returncode == js.returncode,
                f"exit status {js.returncode} in JSON, {text.returncode} in text")
        require(js.stderr == b"", f"standard error in JSON: {js.stderr!r}")
        out, err = [], []
        for n, line in enumerate(js.stdout.splitlines(), 1):
            require(line.isascii(), f"line {n} is not ASCII")
            try:
                o = json.loads(line)
            except json.JSONDecodeError as e:
                raise Mismatch(f"line {n} is not JSON: {e}")
            render(o, stats, out, err)
        for stream, got, want in (("stdout", out, lines(text.stdout)), ("stderr", err, lines(text.stderr))):
            diff = difflib.unified_diff(want, got, "text", "rebuilt from JSON", lineterm="", n=1)
            require(got == want, f"{stream} differs:\n" + "\n".join(diff))
        require(text.stdout or text.stderr, "the runs printed nothing to compare")
    except Mismatch as e:
        print(f"FAIL: {e}")
        print("--- json\n" + js.stdout.decode("latin-1")[:4000])
        return 1
    print(f"json: same ({len(js.stdout.splitlines())} lines)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
