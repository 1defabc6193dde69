#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds `elfhash --dump --format=json` against readelf and llvm-readelf,
field by field, on libraries that each linker of the machine links:

    dump_agrees.py ELFHASH SCRATCH_DIR

GNU ld, gold, lld 14, lld 16 and mold each link one library of a few
hundred names (UTF-8, Latin-1 bytes, at version V1) with --hash-style=sysv,
gnu and both; mips64el's GNU ld links one with --hash-style=gnu, a MIPS
xhash table.  A linker that is not installed is skipped, and the line says
so.  The tools are black boxes: llvm-readelf --hash-table --gnu-hash-table
--hash-symbols gives the header words, Bloom words, buckets, chains and
the symbols of each bucket; readelf -I the chain-length histogram;
readelf --dyn-syms --unicode=hex the fields of each symbol.  Neither prints a MIPS xhash
table's words, so those are held to the names' own GNU hashes, and its
translation to the symbols of each bucket.

Prints a line per library and field, "match" or what differs, then
"dump agrees: ..." and exits 0 when every field matches, 1 otherwise."""

import json
import os
import re
import shutil
import subprocess
import sys

elfhash, scratch = sys.argv[1], sys.argv[2]
os.makedirs(scratch, exist_ok=True)


def run(args, check=True):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        sys.exit("dump_agrees: %s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
    return r.stdout


def names():
    out = []
    for i in range(1, 241):
        out.append(b"name_%d" % i)
    for i in range(1, 61):
        out.append([("\u03bb_%d\u20ac" % i).encode(), ("caf\u00e9_%d" % i).encode(),
                    b"latin1_caf\xe9_%d" % i][i % 3])
    return out


def assembly():
    lines = [b"\t.data"]
    for n in names():
        esc = b"".join(b"\\%03o" % c if c >= 0x80 else bytes([c]) for c in n)
        lines += [b'\t.globl "' + esc + b'"', b'"' + esc + b'":\t.byte 0']
    return b"\n".join(lines) + b"\n"


# (label, linker argv, assembler) for each linker; None where absent.
def linkers():
    host = [("bfd", "ld.bfd"), ("gold", "ld.gold"), ("lld14", "ld.lld-14"),
            ("lld16", "ld.lld-16"), ("mold", "mold")]
    for label, program in host:
        yield label, shutil.which(program), shutil.which("as"), ("sysv", "gnu", "both")
    yield ("mips64el", shutil.which("mips64el-linux-gnuabi64-ld"),
           shutil.which("mips64el-linux-gnuabi64-as"), ("gnu",))


def gnu_hash(name):
    h = 5381
    for c in name:
        h = (h * 33 + c) & 0xFFFFFFFF
    return h


def dump_of(lib):
    """The tables of the dump, by format."""
    tables, formats = {}, {}
    for line in run([elfhash, "--dump", "--format=json", lib], check=False).splitlines():
        o = json.loads(line)
        if "table_id" not in o:
            continue
        if "table" in o:
            formats[o["table_id"]] = o["table"]["format"]
        t = tables.setdefault(formats[o["table_id"]], {"words": {}, "entries": [], "lengths": []})
        if o["type"] == "table_header":
            t["header"] = o
        elif o["type"] == "table_words":
            t["words"].setdefault(o["array"], [])
            assert len(t["words"][o["array"]]) + t["words"].get(o["array"] + "_first", o["first"]) == o["first"]
            t["words"].setdefault(o["array"] + "_first", o["first"])
            t["words"][o["array"]] += o["words"]
        elif o["type"] == "bucket_entry":
            t["entries"].append(o)
        elif o["type"] == "chain_lengths":
            t["lengths"] += o["buckets"]
    return tables


def name_bytes(s):
    return bytes.fromhex(s["name_hex"]) if "name_hex" in s else s["name"].encode()


def llvm_tables(lib):
    text = run(["llvm-readelf", "--hash-table", "--gnu-hash-table", "--hash-symbols", lib])
    out = {}
    for fmt, block in ((b"sysv", b"HashTable"), (b"gnu", b"GnuHashTable")):
        m = re.search(rb"^" + block + rb" \{\n(.*?)^\}", text, re.M | re.S)
        if not m or not m.group(1).strip():
            continue
        fields = {}
        for line in m.group(1).splitlines():
            k, _, v = line.strip().partition(b": ")
            v = v.strip()
            fields[k.decode()] = ([int(x, 0) for x in v[1:-1].split(b", ") if x] if v.startswith(b"[")
                                  else int(v, 0))
        out[fmt.decode()] = {"fields": fields, "symbols": []}
    for fmt, section in (("sysv", b".hash"), ("gnu", b".gnu.hash")):
        m = re.search(rb"^ Symbol table of " + re.escape(section) + rb" for image:\n.*?\n((?:  .*\n)*)", text, re.M)
        if m and fmt in out:
            for line in m.group(1).splitlines():
                f = line.split(None, 8)
                out[fmt]["symbols"].append({"index": int(f[0]), "bucket": int(f[1].rstrip(b":")),
                                            "value": int(f[2], 16), "size": int(f[3], 0), "type": f[4],
                                            "bind": f[5], "vis": f[6], "ndx": f[7],
                                            "name": f[8] if len(f) > 8 else b""})
    return out


def readelf_histograms(lib):
    text = run(["readelf", "-I", "-W", lib])
    out = {}
    for m in re.finditer(rb"^Histogram for (`(\S+)' )?bucket list length \(total of (\d+) buckets\):\n.*\n((?:\s+\d+\s+\d+.*\n)*)",
                         text, re.M):
        fmt = {None: "sysv", b".gnu.hash": "gnu", b".MIPS.xhash": "mips_xhash"}[m.group(2)]
        rows = []
        for line in m.group(4).splitlines():
            r = re.match(rb"\s*(\d+)\s+(\d+)\s+\(\s*([\d.]+)%\)\s*([\d.]+)?", line)
            rows.append((int(r.group(1)), int(r.group(2)), r.group(3).decode(),
                         r.group(4).decode() if r.group(4) else None))
        out[fmt] = rows
    return out


def readelf_symbols(lib):
    # Bytes of 0x80 and more in hex, <0x...> for a character and {0x..} for
    # a byte that is none: else readelf drops the bytes after the first of a
    # character it cannot show in the locale.
    text = run(["readelf", "--dyn-syms", "-W", "--unicode=hex", lib])
    out = {}
    for line in text.splitlines():
        m = re.match(rb"\s*(\d+): ([0-9a-f]+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+) ?(.*)$", line)
        if m:
            out[int(m.group(1))] = {"value": int(m.group(2), 16), "size": int(m.group(3), 0),
                                    "type": m.group(4), "bind": m.group(5), "vis": m.group(6),
                                    "ndx": m.group(7),
                                    "name": re.sub(rb"[<{]0x([0-9a-f]+)[>}]", lambda h: bytes.fromhex(h.group(1).decode()),
                                                   m.group(8))}
    return out


TYPES = {"NOTYPE": b"NOTYPE", "OBJECT": b"OBJECT", "FUNC": b"FUNC", "SECTION": b"SECTION",
         "FILE": b"FILE", "COMMON": b"COMMON", "TLS": b"TLS", "IFUNC": b"IFUNC"}


def ndx(shndx):
    return {0: b"UND", 0xFFF1: b"ABS", 0xFFF2: b"COM"}.get(shndx, str(shndx).encode())


def same_symbol(s, other):
    """Where the dump's symbol object and a tool's row differ, or None."""
    for key, ours, theirs in (("value", s["value"], other["value"]), ("size", s["size"], other["size"]),
                              ("type", TYPES.get(s["type"], s["type"].encode()), other["type"]),
                              ("binding", s["binding"].replace("UNIQUE", "UNIQUE").encode(), other["bind"]),
                              ("visibility", s["visibility"].encode(), other["vis"]),
                              ("ndx", ndx(s["shndx"]), other["ndx"])):
        if ours != theirs:
            return "symbol %d: %s %r, the tool's %r" % (s["index"], key, ours, theirs)
    name = name_bytes(s)
    # The tools print the version after the name, as nm -D does, and readelf
    # may end it with " (2)" (the version's index).
    theirs = re.sub(rb" \(\d+\)$", b"", other["name"])
    if theirs != name and not theirs.startswith(name + b"@"):
        return "symbol %d: name %r, the tool's %r" % (s["index"], name, theirs)
    return None


results = []  # (library, field, verdict)


def verdict(lib, field, problems):
    results.append((lib, field, "match" if not problems else "differs: " + problems[0]))


def compare(label, lib):
    dump, llvm, hist, syms = dump_of(lib), llvm_tables(lib), readelf_histograms(lib), readelf_symbols(lib)
    name = "%s %s" % (label, os.path.basename(lib))
    if not dump:
        verdict(name, "tables", ["the dump shows no table"])
    for fmt, t in sorted(dump.items()):
        h, w = t["header"], t["words"]
        tag = "%s (%s)" % (name, fmt)
        if fmt in llvm:
            f, s = llvm[fmt]["fields"], llvm[fmt]["symbols"]
            if fmt == "sysv":
                verdict(tag, "header", [] if (h["nbucket"], h["nchain"]) == (f["Num Buckets"], f["Num Chains"])
                        else ["%r, llvm-readelf's %r" % ((h["nbucket"], h["nchain"]), (f["Num Buckets"], f["Num Chains"]))])
                verdict(tag, "buckets", [] if w.get("buckets", []) == f["Buckets"] else ["bucket words"])
                verdict(tag, "chains", [] if w.get("chains", []) == f["Chains"] else ["chain words"])
            else:
                ours = (h["nbuckets"], h["symoffset"], h["bloom_size"], h["bloom_shift"])
                theirs = (f["Num Buckets"], f["First Hashed Symbol Index"], f["Num Mask Words"], f["Shift Count"])
                verdict(tag, "header", [] if ours == theirs else ["%r, llvm-readelf's %r" % (ours, theirs)])
                verdict(tag, "bloom", [] if w.get("bloom", []) == f["Bloom Filter"] else ["Bloom words"])
                verdict(tag, "buckets", [] if w.get("buckets", []) == f["Buckets"] else ["bucket words"])
                chains = w.get("chains", [])
                verdict(tag, "chains", [] if chains == f["Values"] else
                        ["%d chain words, llvm-readelf's %d Values%s" % (
                            len(chains), len(f["Values"]),
                            " (its first ones)" if chains == f["Values"][:len(chains)] else "")])
            order = [(e["symbol"]["index"], e["bucket"]) for e in t["entries"]]
            verdict(tag, "bucket symbols", [] if order == [(x["index"], x["bucket"]) for x in s] else
                    ["the order of symbols and buckets"])
            by_index = {x["index"]: x for x in s}
            problems = [p for p in (same_symbol(e["symbol"], by_index[e["symbol"]["index"]])
                                    if e["symbol"]["index"] in by_index else "symbol %d missing" % e["symbol"]["index"]
                                    for e in t["entries"]) if p]
            verdict(tag, "symbol fields (llvm-readelf)", problems)
        elif fmt == "mips_xhash":
            # No tool prints the words: each entry is held to its name's hash.
            nb, off = h["nbuckets"], h["symoffset"]
            chains, trans, buckets = w.get("chains", []), w.get("translation", []), w.get("buckets", [])
            problems = []
            for e in t["entries"]:
                hv = gnu_hash(name_bytes(e["symbol"]))
                pos = e["position"]
                if hv % nb != e["bucket"]:
                    problems.append("symbol %d in bucket %d, its hash's %d" % (e["symbol"]["index"], e["bucket"], hv % nb))
                if (chains[pos - off] | 1) != (hv | 1):
                    problems.append("position %d: chain word %x, hash %x" % (pos, chains[pos - off], hv))
                if trans[pos - off] != e["symbol"]["index"]:
                    problems.append("position %d: translation %d" % (pos, trans[pos - off]))
            firsts = {}
            for e in t["entries"]:
                firsts.setdefault(e["bucket"], e["position"])
            if any(buckets[b] != firsts.get(b, 0) for b in range(nb)):
                problems.append("a bucket word is not its run's first position")
            verdict(tag, "words (names' GNU hashes)", problems)
        else:
            verdict(tag, "llvm-readelf", ["llvm-readelf shows no %s table" % fmt])
        problems = [same_symbol(e["symbol"], syms[e["symbol"]["index"]]) for e in t["entries"]]
        verdict(tag, "symbol fields (readelf)", [p for p in problems if p])
        rows = hist.get(fmt)
        if rows is None:
            verdict(tag, "histogram", ["readelf -I shows none"])
            continue
        lengths = t["lengths"]
        verdict(tag, "histogram counts", [] if [(n, c) for n, c, _, _ in rows] == list(enumerate(lengths))
                else ["%r, readelf's %r" % (lengths, [c for _, c, _, _ in rows])])
        total, entries = sum(lengths), sum(n * c for n, c in enumerate(lengths))
        problems, covered = [], 0
        for n, c, share, coverage in rows:
            covered += n * c
            if "%.1f" % (100.0 * c / total) != share:
                problems.append("length %d: share %s" % (n, share))
            if coverage is not None and "%.1f" % (100.0 * covered / entries) != coverage:
                problems.append("length %d: coverage %s" % (n, coverage))
        verdict(tag, "histogram shares", problems)


with open(os.path.join(scratch, "names.map"), "w") as f:
    f.write("V1 { global: *; };\n")
skipped = []
libraries = 0
for label, linker, assembler, styles in linkers():
    if not linker or not assembler:
        skipped.append(label)
        print("skipped %s: %s is not installed" % (label, "its linker" if not linker else "its assembler"))
        continue
    source = os.path.join(scratch, "names.s")
    with open(source, "wb") as f:
        f.write(assembly())
    obj = os.path.join(scratch, label + ".o")
    run([assembler, "-o", obj, source])
    for style in styles:
        lib = os.path.join(scratch, "%s-%s.so" % (label, style))
        run([linker, "-shared", "--hash-style=" + style, "--version-script=" + os.path.join(scratch, "names.map"),
             "-o", lib, obj])
        compare(label, lib)
        libraries += 1

width = max(len(l) for l, _, _ in results)
for lib, field, v in results:
    print("%-*s  %-30s %s" % (width, lib, field, v))
bad = [r for r in results if r[2] != "match"]
print("dump agrees: %d libraries, %d fields compared, %d differ%s" % (
    libraries, len(results), len(bad), ", skipped " + " ".join(skipped) if skipped else ""))
sys.exit(1 if bad or libraries == 0 else 0)
