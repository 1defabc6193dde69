#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# elfhash --format=json against --format=text on the same command line: every
# line must parse as a JSON object of the documented keys and types, and the
# text run's lines, rebuilt from those objects' fields, must be exactly what
# the text run printed, on each stream, with the same exit status:
#   json_test.py --words REPORT_WORDS [--stdin FILE] [--odd-copy FILE DIR]
#                [--find JSON] [--restore FROM TO] [--link FROM TO] -- ELFHASH ARG...
# REPORT_WORDS prints the printers' rows of words (report_words.cpp): the
# ids each enum's values have in JSON, and the words the text gives those
# that are words alone, which the test takes from there and nowhere else;
# --stdin gives both runs FILE as standard input (else /dev/null);
# --odd-copy copies FILE into DIR under a name with a quote, a backslash, a
# control byte and a byte that is not UTF-8, and adds it to the ARGs;
# --find requires an object whose fields include those of JSON, as a
# consumer would select it (a name, a version), and may be given again;
# --restore copies FROM to TO before each run, so that both runs of --fix
# find the file to fix; --link makes TO a second name of FROM first.  Both
# may be given again.
import difflib
import json
import re
import os
import shutil
import subprocess
import sys

NAME_LIMIT = 4096  # characters printed, escapes included
REPEAT_LIMIT = 64  # of a long name or version a table's report printed before
LOOKUP_LINE_LIMIT = 9 * 1024
SCHEMA_VERSION = 3

# The keys of each type of object: those it always has, and those it may.
BYTES = str  # bytes from a file: their text, with KEY_hex beside it when not UTF-8
TABLE_KEYS = ({"format": str, "loaders_use": bool, "glibc_searches": bool},
              {"section": dict, "dynamic": dict, "symbol_count": dict})
COUNT_KEYS = ({"entries": int, "basis": str, "by": dict}, {})
SECTION_KEYS = ({"index": int}, {"name": BYTES, "name_hex": str, "name_length": int,
                                 "name_repeated": bool})
DYNAMIC_KEYS = ({"tag": str, "address": int}, {})
VERSION_KEYS = {"version": BYTES, "version_hex": str, "version_length": int,
                "version_repeated": bool, "version_hidden": bool, "version_file": BYTES,
                "version_file_hex": str, "version_file_length": int}
NAME_KEYS = {"name": BYTES, "name_length": int}
ENTRY_KEYS = {"value": int, "size": int, "binding": str, "type": str, "visibility": str,
              "shndx": int}
SYMBOL_KEYS = ({"index": int, **NAME_KEYS, **ENTRY_KEYS},
               {"name_hex": str, "name_repeated": bool, **VERSION_KEYS})
UNREACHABLE_KEYS = ({"symbol": dict, "hash": int, "bucket": int, "reason": str}, {"stopped_at": int})
REFUSAL_KEYS = ({"reason": str, "symbol": int, "message": str},
                {"symoffset": int, "chains_end": int, "bucket": int, "run_end": int, "nchain": int,
                 "stopped_at": int})
UNSEARCHED_KEYS = ({"index": int, **NAME_KEYS, "defined": bool},
                   {"name_hex": str, "name_repeated": bool, **VERSION_KEYS})
PASSED_KEYS = ({"symbol": dict, "reason": str}, {"version_hash": int})
QUERY_KEYS = ({"name": BYTES}, {"name_hex": str, "version": BYTES, "version_hex": str,
                                "default_only": bool})
REGION_KEYS = ({"place": str}, {"index": int, "table": str, "segment": int, "tag": str,
                               "address": int})
FILE = ({"file": BYTES}, {"file_hex": str})
# An object about a table names it by its id, and gives it whole the first
# time the file's objects name it.
TABLE_REF = ({**FILE[0], "table_id": int}, {**FILE[1], "table": dict})
SCHEMA = {
    "header": ({"schema": int, "version": str, "mode": str}, {}),
    "file": ({**FILE[0], "class": str, "byte_order": str, "machine": int},
             {**FILE[1], "names": BYTES, "names_hex": str, "machine_name": str, "soname": BYTES,
              "soname_hex": str}),
    "skipped": ({**FILE[0], "reason": str}, FILE[1]),
    "name": ({**NAME_KEYS, "function": str, "hash": int}, {"name_hex": str}),
    "table": ({**TABLE_REF[0], "symbols_checked": int, "buckets": int,
               "longest_chain": int, "verdict": str, "unreachable": int},
              {**TABLE_REF[1], "chain_lengths": list, "irregular": list}),
    "unreachable": ({**FILE[0], "table_id": int, **UNREACHABLE_KEYS[0]},
                    {**FILE[1], **UNREACHABLE_KEYS[1]}),
    "table_header": ({**FILE[0], "table_id": int, "chain_words": int},
                     {**FILE[1], "nbucket": int, "nchain": int, "nbuckets": int, "symoffset": int,
                      "bloom_size": int, "bloom_shift": int, "bloom_word_size": int}),
    "table_words": ({**FILE[0], "table_id": int, "array": str, "first": int, "words": list}, FILE[1]),
    "bucket_entry": ({**FILE[0], "table_id": int, "bucket": int, "symbol": dict},
                     {**FILE[1], "position": int}),
    "chain_lengths": ({**FILE[0], "table_id": int, "first": int, "buckets": list}, FILE[1]),
    "bucket_join": ({**FILE[0], "table_id": int, "bucket": int, "entry": int}, FILE[1]),
    "lookup": ({**TABLE_REF[0], "query": dict, "hash": int, "bucket": int,
                "compared": int, "found": bool, "bloom_filtered": bool},
               {**TABLE_REF[1], "symbol": dict, "defined": dict, "passed_over": list,
                "passed_over_more": int, "elsewhere": dict}),
    "fix": ({**TABLE_REF[0], "outcome": str, "dry_run": bool, "unreachable": int},
            {**TABLE_REF[1], "made_reachable": int, "still_unreachable": int, "bytes_changed": int,
             "refusal": dict}),
    "disagreement": ({**FILE[0], "field": str, "role": str, "section": dict, "section_value": int,
                      "loader": dict, "message": str},
                     {**FILE[1], "linked_from": int, "loader_value": int}),
    "version_hash": ({**FILE[0], "version_kind": str, "index": int, "version": BYTES,
                      "version_length": int, "hash": int, "right": int, "where": dict,
                      "offset": int, "message": str},
                     {**FILE[1], "version_hex": str, "version_file": BYTES, "version_file_hex": str,
                      "version_file_length": int, "weak": bool}),
    "version_fix": ({**FILE[0], "version_kind": str, "index": int, "version": BYTES, "version_length": int,
                     "hash": int, "right": int, "where": dict, "offset": int, "dry_run": bool,
                     "still_wrong": bool, "message": str},
                    {**FILE[1], "version_hex": str, "version_file": BYTES, "version_file_hex": str,
                     "version_file_length": int, "weak": bool, "needed_file": BYTES,
                     "needed_file_hex": str, "refusal": str, "refusal_detail": BYTES,
                     "refusal_detail_hex": str}),
    "unneeded_file": ({**FILE[0], "version_file": BYTES, "version_file_length": int, "where": dict,
                       "offset": int, "message": str},
                      {**FILE[1], "version_file_hex": str}),
    "unsearched": ({**FILE[0], "symbol_table": dict, "entries": int, "symbols": int},
                   {**FILE[1], "symbol_count": dict}),
    "unsearched_symbol": ({**FILE[0], "symbol_table": dict, **UNSEARCHED_KEYS[0]},
                          {**FILE[1], **UNSEARCHED_KEYS[1]}),
    "no_table": (FILE[0], FILE[1]),
    "debug_file": (FILE[0], FILE[1]),
    "archive": ({**FILE[0], "thin": bool, "members": int}, {**FILE[1], "elf_members": int}),
    "core_file": (FILE[0], FILE[1]),
    "glibc_searches": ({**TABLE_REF[0], "query": dict}, TABLE_REF[1]),
    "error": ({**FILE[0], "error_kind": str, "message": str}, {**FILE[1], "where": dict}),
    "unwalkable": ({**TABLE_REF[0], "message": str}, {**TABLE_REF[1], "where": dict}),
    "warning": ({**FILE[0], "warning_kind": str, "message": str}, {**FILE[1], "where": dict}),
    "summary": ({"files": int, "tables": int, "error": int, "no_table": int,
                 "skipped": int, "debug_file": int, "archive": int, "core_file": int,
                 "status": int},
                {"sound": int, "unsound": int, "disagreements": int, "version_hashes": int,
                 "unsearched": int, "lookups": int, "found": int, "missed": int, "fixed": int,
                 "refused": int, "left_alone": int, "dry_run": bool, "version_hashes_fixed": int,
                 "version_hashes_refused": int, "unneeded_files": int, "unwalkable": int}),
}
# Filled from the printers' rows (load_words): FORMATS, by id, each format's
# name, tag and hash digits; TABLE_WORDS what a message calls its tables,
# ENTRY_WORDS what its buckets' entries are; MISSES the words of each miss,
# "{}" where a lookup stops first at another symbol (STOPS); and the others
# the ids of their enums, with their words where the text has words alone.
FORMATS = TABLE_WORDS = ENTRY_WORDS = MISSES = STOPS = ODDITIES = ROLES = None
FIELDS = VERSION_REFUSALS = BASES = ERRORS = MODES = ARRAYS = SKIPS = WARNINGS = None
FUNCTIONS = None  # the hex digits of each hash function's hashes, by id
# The words of the verdicts the text makes from the symbol's fields; the
# others are the rows' (load_words).
MADE_PASSES = {
    "other_type": "{type}, a type lookups pass over",
    "ends_by_binding": "{binding}, which ends the search with nothing",
    "ends_by_visibility": "{visibility}, which ends the search with nothing",
    "wrong_version_hash": None,  # made from the hash and the version asked
    "imported": None,  # made from the version
}
PASSES = None
# The words of the errors each kind is, as the text gives them: a check that
# the kinds part what the messages part.
ERROR_WORDS = {"not_elf": "^not an ELF file$", "no_such_file": "^No such file or directory$",
               "is_directory": "^Is a directory", "read_only": "read-only",
               "hard_links": "hard links", "locked": "is locked by another process",
               "names_a_file": "not a name to hash"}
# The words of each refusal, made from its fields; which fields it has are
# the rows' (load_words).
REFUSAL_TEXTS = {
    "below_symoffset": "symbol {symbol} is below symoffset {symoffset}, where no lookup looks, "
                       "and a lower symoffset needs a larger table",
    "past_chains": "symbol {symbol} has no chain word: the table's bytes end before symbol "
                   "{chains_end}",
    "no_translation": "symbol {symbol} has no translation entry, and each of them names another "
                      "symbol",
    "runs_not_grouped": "symbol {symbol} is in bucket {bucket}, whose run ended at symbol {run_end}: "
                        "the symbols from symoffset on are not grouped by bucket, and grouping them "
                        "would renumber the symbol table, which relocations refer to",
    "past_nchain": "symbol {symbol} is past nchain {nchain}, where no chain reaches",
    "stops_earlier": "a lookup of symbol {symbol} stops first at symbol {stopped_at}, of its name, "
                     "and a rebuild keeps the order in which lookups meet the symbols of one name",
    "version_record": "symbol {symbol} is unreachable by its version's record, which a rebuild of "
                      "the table does not change",
}
REFUSALS = None  # by id, the fields each gives beside the symbol (load_words)
# The types of the symbol and string tables; the formats' are the rows'.
SECTION_TYPES = {11: "SHT_DYNSYM", 3: "SHT_STRTAB"}


def load_words(program):
    """The printers' rows, as report_words prints them, into the tables above."""
    global FORMATS, TABLE_WORDS, ENTRY_WORDS, MISSES, STOPS, ODDITIES, ROLES, FIELDS, PASSES
    global VERSION_REFUSALS, BASES, ERRORS, MODES, ARRAYS, SKIPS, WARNINGS, REFUSALS, FUNCTIONS
    w = json.loads(subprocess.run([program], capture_output=True, check=True, timeout=60).stdout)
    # Each enum's ids tell its values apart.
    for name, rows in w.items():
        ids = [r["id"] if isinstance(r, dict) else r for r in rows]
        require(len(set(ids)) == len(ids), f"the {name} share an id: {ids}")
    FUNCTIONS = {f["id"]: f["digits"] for f in w["functions"]}
    FORMATS = {f["id"]: (f["name"], f["tag"], f["digits"]) for f in w["formats"]}
    TABLE_WORDS = {f["id"]: f["table"] for f in w["formats"]}
    ENTRY_WORDS = {f["id"]: f["entry"] for f in w["formats"]}
    SECTION_TYPES.update({f["section_type"]: f["section_type_name"] for f in w["formats"]})
    MISSES = {m["id"]: m["text"] + ("{}" + m["after_stop"] if m["after_stop"] is not None else "")
              for m in w["misses"]}
    STOPS = {m["id"] for m in w["misses"] if m["after_stop"] is not None}
    ODDITIES = {o["id"]: o for o in w["oddities"]}
    ROLES = {r["id"]: r["words"] for r in w["roles"]}
    FIELDS = set(w["fields"])
    PASSES = {v["id"]: v["words"] if v["words"] is not None else MADE_PASSES[v["id"]]
              for v in w["verdicts"] if v["id"] != "taken"}
    REFUSALS = {r["id"]: ({"bucket", "run_end"} if r["run"] else set()) | ({r["limit"]} - {None})
                for r in w["refusals"]}
    require(REFUSALS.keys() == REFUSAL_TEXTS.keys(), f"refusals {sorted(REFUSALS)}")
    VERSION_REFUSALS, BASES, ERRORS = set(w["version_refusals"]), set(w["bases"]), w["errors"]
    MODES, ARRAYS, SKIPS = set(w["modes"]), set(w["arrays"]), w["skips"]
    WARNINGS = {k["id"]: k["consequence"] for k in w["warnings"]}


class Mismatch(Exception):
    pass


def require(cond, what):
    if not cond:
        raise Mismatch(what)


def keys(obj, schema, where):
    required, optional = schema
    require(isinstance(obj, dict), f"{where}: not an object")
    for k in required:
        require(k in obj, f"{where}: no key {k!r}")
    for k, v in obj.items():
        t = required.get(k, optional.get(k))
        require(t is not None, f"{where}: unknown key {k!r}")
        # bool is an int in Python: tell them apart.
        require(isinstance(v, t) and (t is bool or not isinstance(v, bool)),
                f"{where}: {k!r} is {v!r}, not of type {t.__name__}")
    return obj


def raw(obj, key):
    """The bytes a field stands for: its text, or KEY_hex when they are not UTF-8."""
    if key + "_hex" in obj:
        data = bytes.fromhex(obj[key + "_hex"])
        try:
            data.decode("utf-8")
            raise Mismatch(f"{key}_hex beside {key} of UTF-8 bytes: {data!r}")
        except UnicodeDecodeError:
            pass
        return data
    return obj[key].encode("utf-8")


def printable(data):
    out = []
    for c in data:
        if c == 0x5c:
            out.append("\\\\")
        elif 0x20 <= c < 0x7f:
            out.append(chr(c))
        else:
            out.append(f"\\x{c:02x}")
    return "".join(out)


def printed_width(c):
    return 2 if c == 0x5c else 1 if 0x20 <= c < 0x7f else 4


def cut_part(data, limit):
    """The bytes of data that the reports print in at most limit characters."""
    used = 0
    for n, c in enumerate(data):
        used += printed_width(c)
        if used > limit:
            return data[:n]
    return data


def shown(obj, key, of=""):
    """A field as the reports print it: its bytes escaped, and where they are
    cut, the note of their length; the cut checked to be where the reports
    cut."""
    data, length = raw(obj, key), obj[key + "_length"]
    repeated = obj.get(key + "_repeated", False)
    limit = REPEAT_LIMIT if repeated else NAME_LIMIT
    text = printable(data)
    require(len(data) <= length and len(text) <= limit, f"{key} longer than it may be shown")
    if len(data) == length:
        require(not repeated, f"{key} whole, but cut as printed before")
        return text, None
    # A cut stops before the first byte whose escape would pass the limit.
    require(len(text) > limit - 4, f"{key} cut before the limit")
    return text, f"... ({of}{length} bytes{', as above' if repeated else ''})"


def same_name(obj):
    """Whether a symbol is the name of its version, as far as their fields show."""
    name, version = raw(obj, "name"), raw(obj, "version")
    shorter = min(len(name), len(version))
    return obj["name_length"] == obj["version_length"] and name[:shorter] == version[:shorter]


def version_marker(obj):
    """What nm -D writes between the name of a symbol of these fields and its version."""
    if "version" not in obj:
        require(not any(k in obj for k in VERSION_KEYS), "version fields without a version")
        return ""
    require("version_hidden" in obj, "a version without version_hidden")
    need = "version_file" in obj
    defined = obj["defined"] if "defined" in obj else obj["shndx"] != 0
    if defined and not need:
        if same_name(obj):
            return ""
        return "@" if obj["version_hidden"] else "@@"
    return "@"


def versioned(obj, quoted):
    """A symbol's name and version as the reports print them, each cut as its own."""
    q = '"' if quoted else ""
    name, note = shown(obj, "name")
    out = q + name
    closed = note is not None
    if closed:
        out += q + note
    marker = version_marker(obj)
    if marker:
        version, note = shown(obj, "version", "version of ")
        out += marker + version
        if note:
            out += ("" if closed else q) + note
            closed = True
    return out if closed else out + q


def cut_text(data):
    """Bytes asked for, escaped and cut as the reports cut them."""
    part = cut_part(data, NAME_LIMIT)
    return printable(part) + (f"... ({len(data)} bytes)" if len(part) < len(data) else "")


def quoted(data):
    """Bytes asked for, quoted and cut as the reports cut them."""
    part = cut_part(data, NAME_LIMIT)
    note = f"... ({len(data)} bytes)" if len(part) < len(data) else ""
    return f'"{printable(part)}"{note}'


def quoted_field(obj, key):
    """A field quoted as the reports quote it, cut as they cut it."""
    text, note = shown(obj, key)
    return f'"{text}"' + (note or "")


def asked_name(query):
    """The name as --lookup was given it, from the query's fields."""
    q = keys(query, QUERY_KEYS, "query")
    asked = raw(q, "name")
    if "version" in q:
        asked += (b"@@" if q["default_only"] else b"@") + raw(q, "version")
    return asked


def plural(n, noun):
    return f"{n} {noun}" + ("" if n == 1 else "s")


def section_of(shndx):
    return {0: "undefined", 0xfff1: "absolute", 0xfff2: "common",
            0xffff: "section in SHT_SYMTAB_SHNDX"}.get(shndx, f"section {shndx}")


def symbol(s):
    keys(s, SYMBOL_KEYS, "symbol")
    return (f"symbol {s['index']} {versioned(s, False)} (value 0x{s['value']:x}, size {s['size']}, "
            f"{s['binding']} {s['type']}, {section_of(s['shndx'])})")


def passed(p, version=b""):
    """The text of a symbol passed over by a lookup at version (b"" for none)."""
    keys(p, PASSED_KEYS, "passed")
    s = keys(p["symbol"], SYMBOL_KEYS, "symbol")
    require(p["reason"] in PASSES, f"reason {p['reason']!r}")
    require(("version_hash" in p) == (p["reason"] == "wrong_version_hash"),
            "a version_hash beside another reason, or none beside wrong_version_hash")
    reason = PASSES[p["reason"]]
    if p["reason"] == "wrong_version_hash":
        require(version, "a wrong version hash for a lookup of a name alone")
        reason = (f"its version's hash, {p['version_hash']:07x}, is not the ELF hash of "
                  f"{cut_text(version)}")
    elif reason is None:
        reason = "undefined here: imported"
        if "version" in s:
            reason += ", version " + "".join(filter(None, shown(s, "version")))
        if "version_file" in s:
            reason += " from " + "".join(filter(None, shown(s, "version_file")))
    return f"symbol {s['index']} {versioned(s, False)}: " + reason.format(
        binding=s["binding"], type=s["type"], visibility=s["visibility"])


def region(r):
    """A place as messages name it."""
    keys(r, REGION_KEYS, "region")
    kind = r["place"]
    if kind == "section":
        require(r.get("table", "sysv") in TABLE_WORDS, f"table {r.get('table')!r}")
        words = TABLE_WORDS[r["table"]] + " in " if "table" in r else ""
        return f"{words}section {r['index']}"
    if kind == "segment":
        return f"segment {r['index']}"
    if kind == "dynamic_segment":
        return f"the dynamic segment (segment {r['segment']} at 0x{r['address']:x})"
    require(kind == "dynamic_entry", f"place {kind!r}")
    return f"{r['tag']} at 0x{r['address']:x}"


def section_name(s):
    """A section's name as the reports print it: "name_length" is there only
    when it is cut."""
    keys(s, SECTION_KEYS, "section")
    if "name" not in s:
        require("name_length" not in s and "name_repeated" not in s, "a length of no name")
        return ""
    if "name_length" not in s:
        require("name_repeated" not in s and len(printable(raw(s, "name"))) <= NAME_LIMIT,
                "a section name longer than it may be shown, and no length")
        return printable(raw(s, "name"))
    text, note = shown(s, "name")
    require(note is not None, "a section name's length beside the whole name")
    return text + note


def named_section(s):
    name = section_name(s)
    return f"section {s['index']}" + (f" ({name})" if name else "")


def table_label(t, again=False):
    """again: the text names the table a second time, its section's name cut
    short as printed before."""
    keys(t, TABLE_KEYS, "table")
    require(t["format"] in FORMATS, f"format {t['format']!r}")
    kind, tag, _ = FORMATS[t["format"]]
    if "dynamic" in t:
        d = keys(t["dynamic"], DYNAMIC_KEYS, "dynamic")
        require(d["tag"] == tag, f"a {kind} table named by {d['tag']}")
    require(t["loaders_use"] or "dynamic" not in t, "a table the dynamic segment names, unused")
    require(not t["glibc_searches"] or "dynamic" in t, "glibc searching a table it cannot find")
    if "section" not in t:
        require("dynamic" in t, "a table with neither a section nor a dynamic entry")
        return f"{tag} at 0x{t['dynamic']['address']:x}"
    s = keys(t["section"], SECTION_KEYS, "section")
    if again and "name" in s:
        data, length = raw(s, "name"), s.get("name_length", len(raw(s, "name")))
        part = cut_part(data, REPEAT_LIMIT)
        if len(part) < length:
            s = {**s, "name": part.decode("latin-1") if "name_hex" in s else part.decode("utf-8", "replace"),
                 "name_length": length, "name_repeated": True}
            if "name_hex" in t["section"]:
                s["name_hex"] = part.hex()
            s = {k: v for k, v in s.items() if k != "name_hex" or "name_hex" in t["section"]}
    name = section_name(s) + ", " if "name" in s else ""
    unused = "" if t["loaders_use"] else ", which no loader uses"
    return f"section {s['index']} ({name}{kind}{unused})"


def disagreement(o):
    loader = region(o["loader"])
    section = named_section(o["section"])
    field, role = o["field"], o["role"]
    require(role in ROLES and field in FIELDS, f"role {role!r}, field {field!r}")
    require(("linked_from" in o) == (role != "table"), "linked_from of a table, or none of a link")
    require(("loader_value" in o) == (field != "link"), "loader_value of a link, or none of a field")
    role_words = ROLES[role]
    if field == "type":
        how = (f"at the address of {loader}" if role == "table"
               else f"the {role_words} of section {o['linked_from']}")
        require(o["loader_value"] in SECTION_TYPES, f"type {o['loader_value']:#x}")
        return (f"{section}, {how}, is not of type {SECTION_TYPES[o['loader_value']]} "
                f"(its type is 0x{o['section_value']:x})")
    if field == "offset":
        return f"{section}: offset {o['section_value']:#x}, but {loader} is at offset {o['loader_value']:#x}"
    if field == "address":
        return f"{section}: address 0x{o['section_value']:x}, but {loader} is at 0x{o['loader_value']:x}"
    if field == "size":
        return f"{section}: {o['section_value']} bytes, but {loader} has {o['loader_value']}"
    require(field == "link", f"field {field!r}")
    return f"{section} links to no {role_words} (section {o['section_value']})"


def count_text(c):
    """How a symbol table was counted, as the text says it."""
    keys(c, COUNT_KEYS, "symbol_count")
    of, by = f"of {c['entries']} entries", region(c["by"])
    texts = {"section": f"{of} in {by}", "hash_table": f"{of}, as {by} counts them",
             "dynamic_count": f"{of}, as {c['by'].get('tag')} counts them",
             "relocations": f"{of}, as far as the relocations at {by} reach",
             "versions": f"{of}, as far as {by} gives versions", "next_region": f"{of} up to {by}"}
    require(texts.keys() == BASES, f"the bases {sorted(BASES)}")
    require(c["basis"] in texts, f"basis {c['basis']!r}")
    return texts[c["basis"]]


def percent(part, whole):
    return "%5.1f%%" % (0.0 if whole == 0 else 100.0 * part / whole)


def histogram(lengths):
    """A dump's last lines: the buckets per chain length, with readelf's shares."""
    buckets, entries, covered = sum(lengths), sum(n * c for n, c in enumerate(lengths)), 0
    lines = ["  chain length   buckets   of buckets   coverage"]
    for n, c in enumerate(lengths):
        covered += n * c
        lines.append(f"{n:>14}{c:>10}       {percent(c, buckets)}     {percent(covered, entries)}")
    return lines


def chart(lengths, buckets, longest):
    require(all(isinstance(n, int) for n in lengths), "chain_lengths not all integers")
    require(sum(lengths) == buckets, "chain_lengths do not add up to the buckets")
    require(len(lengths) == longest + 1, "chain_lengths do not end at the longest chain")
    most = max(lengths)
    lines = ["  chain length   buckets"]
    for length, n in enumerate(lengths):
        marks = 0 if n == 0 else max(1, n * 40 // most)
        lines.append(f"{length:>14}{n:>10}" + ("  " + "#" * marks if marks else ""))
    return lines


class Tables:
    """The unreachable symbols a table (or an unsearched symbol table)
    object announces, which the objects after it must be, and the chart that
    follows them in the text."""

    def __init__(self):
        self.table, self.left, self.chart, self.shown = None, 0, [], True
        self.described = {}  # (file, table_id): the table given whole
        self.files = set()   # the files whose file object came
        self.histogram = None  # (table, buckets per length) of a dump, still to print
        self.dump = (None, None)  # the table a dump is of, and its header
        self.skipped = {k: 0 for k in SKIPS}
        self.mode = None
        self.names = 0

    def named(self, o):
        """The table an object names, and its label as the text gives it."""
        key = (raw(o, "file"), o["table_id"])
        if "table" in o:
            require(key not in self.described, "a table given whole twice")
            self.described[key] = o["table"]
            return o["table"], table_label(o["table"])
        require(key in self.described, "a table id no earlier object gave")
        t = self.described[key]
        return t, table_label(t, again=True)

    def known(self, o):
        key = (raw(o, "file"), o["table_id"])
        require(key in self.described, "a table id no earlier object gave")
        return self.described[key]

    def expect(self, file, table, count, chart, shown=True):
        """shown: whether the text prints the symbols (a fix prints them
        only when it is refused)."""
        self.done()
        self.table, self.left, self.chart, self.shown = (file, table), count, chart, shown

    def take(self, file, table):
        require(self.left > 0 and (file, table) == self.table,
                "an unreachable symbol not after its table")
        self.left -= 1

    def done(self, out=None):
        require(self.left == 0, f"{self.left} unreachable symbols missing after their table")
        if out is not None and self.chart:
            out.extend(self.chart)
            self.chart = []
        if out is not None and self.histogram:
            out.extend(histogram(self.histogram[1]))
            self.histogram = None


def oddity(o, table):
    require(o["irregularity"] in ODDITIES, f"irregularity {o['irregularity']!r}")
    row = ODDITIES[o["irregularity"]]
    given = {row["count"]} | {k for k in ("bucket", "symbol", "other", "symbols") if row[k]}
    require(o.keys() - {"irregularity"} == given, f"the fields of {o['irregularity']}")
    if o["irregularity"] == "chains_join":
        n = o["buckets"]
        joined = "the chain of 1 bucket joins" if n == 1 else f"the chains of {n} buckets join"
        entry = ENTRY_WORDS[table["format"]]
        return (f"{joined} an earlier bucket's (bucket {o['bucket']} meets {entry} {o['symbol']}, "
                f"of the chain of bucket {o['other']}), as no linker writes them")
    if o["irregularity"] == "names_unread":
        n = o["symbols"]
        require(n >= 1, "no symbol whose name cannot be read")
        if n == 1:
            return (f"the name of symbol {o['symbol']}, which no walk meets, cannot be read, "
                    "as no linker writes it")
        return (f"the names of {n} symbols that no walk meets cannot be read (the first, symbol "
                f"{o['symbol']}), as no linker writes them")
    require(o["irregularity"] == "nchain_past_symbols", f"irregularity {o['irregularity']!r}")
    require(o["nchain"] > o["symbols"], "an nchain that is not past the symbol table")
    return (f"nchain {o['nchain']} is more than the {o['symbols']} entries of its symbol table, "
            "as no linker writes it")


def refusal(r):
    keys(r, REFUSAL_KEYS, "refusal")
    require(r["reason"] in REFUSALS, f"refusal {r['reason']!r}")
    fields = {"symoffset", "chains_end", "bucket", "run_end", "nchain", "stopped_at"} & r.keys()
    require(fields == REFUSALS[r["reason"]], f"refusal fields {sorted(fields)} for {r['reason']}")
    text = REFUSAL_TEXTS[r["reason"]].format(**r)
    require(text == r["message"], f"message {r['message']!r} for the fields of {text!r}")
    return text


def fix(o, file, tables):
    """The lines of the text that a fix object stands for; its unreachable
    symbols follow it, as a table's do."""
    _, label = tables.named(o)
    bad, outcome = o["unreachable"], o["outcome"]
    require(outcome in ("sound", "fixed", "would_fix", "refused", "left_alone"), f"outcome {outcome!r}")
    require((outcome == "would_fix") <= o["dry_run"] and (outcome == "fixed") <= (not o["dry_run"]),
            f"outcome {outcome!r} of a run {'dry' if o['dry_run'] else 'not dry'}")
    if outcome == "would_fix":
        outcome = "fixed"
    require(bool(bad) == (outcome != "sound"), f"{bad} unreachable for {outcome}")
    require(("refusal" in o) == (outcome == "refused"), "a refusal without refused, or none with it")
    counts = ("made_reachable", "still_unreachable", "bytes_changed")
    require(all((k in o) == (outcome == "fixed") for k in counts), "the counts of a fix elsewhere")
    tables.expect(o["file"], ("table", o["table_id"]), bad, [], outcome == "refused")
    line = f"{file}: {label}: "
    if outcome == "sound":
        return [line + "sound, unchanged"]
    line += f"{bad} unreachable: "
    if outcome == "fixed":
        line += (f"{'would be fixed' if o['dry_run'] else 'fixed'}, "
                 f"{plural(o['made_reachable'], 'symbol')} made reachable, ")
        if o["still_unreachable"]:
            line += f"{o['still_unreachable']} still unreachable, "
        return [line + f"{plural(o['bytes_changed'], 'byte')} changed"]
    if outcome == "left_alone":
        return [line + "left alone"]
    return [line + f"cannot be fixed in place: {refusal(o['refusal'])}; unchanged"]


def render(o, stats, out, err, tables):
    """Appends the text lines that object o stands for to out or err."""
    kind = o.get("type")
    require(kind in SCHEMA, f"type {kind!r}")
    names_summary = kind == "summary" and tables.mode == "names"
    keys({k: v for k, v in o.items() if k != "type"},
         ({"names": int, "status": int}, {}) if names_summary else SCHEMA[kind], kind)
    if names_summary:
        require(o["names"] == tables.names, f"a summary of {o['names']} names after {tables.names}")
        return
    if kind == "name":
        require(tables.mode == "names" and o["function"] in FUNCTIONS, "a name of another run")
        digits = FUNCTIONS[o["function"]]
        require(o["hash"] < 16 ** digits, f"hash {o['hash']:#x}")
        text, note = shown(o, "name")
        tables.names += 1
        out.append(f"{o['hash']:0{digits}x}  {text}{note or ''}")
        return
    file = printable(raw(o, "file")) if "file" in o else None
    if kind not in ("header", "summary", "file", "skipped", "error", "debug_file", "archive", "core_file"):
        require(raw(o, "file") in tables.files, f"a {kind} object before its file's object")
    if kind not in ("unreachable", "unsearched_symbol", "table_words", "bucket_entry", "bucket_join",
                    "chain_lengths"):
        tables.done(out)
    if kind == "header":
        require(o["schema"] == SCHEMA_VERSION, f"schema {o['schema']}")
        require(o["mode"] in MODES, f"mode {o['mode']!r}")
        tables.mode = o["mode"]
    elif kind == "table":
        table, label = tables.named(o)
        bad = o["unreachable"]
        require(o["verdict"] == ("unsound" if bad else "sound"), f"verdict {o['verdict']!r}")
        verdict = f"{bad} unreachable" if bad else "sound"
        counted = f" ({count_text(table['symbol_count'])})" if "symbol_count" in table else ""
        out.append(f"{file}: {label}: {plural(o['symbols_checked'], 'symbol')} checked{counted}, "
                   f"{plural(o['buckets'], 'bucket')}, longest chain {o['longest_chain']}: {verdict}")
        require(o.get("irregular", [None]) != [], "an empty list of irregular findings")
        out.extend(f"  irregular: {oddity(i, table)}" for i in o.get("irregular", []))
        require(("chain_lengths" in o) == stats, "chain_lengths without --stats, or none with it")
        chart_lines = chart(o["chain_lengths"], o["buckets"], o["longest_chain"]) if stats else []
        tables.expect(o["file"], ("table", o["table_id"]), bad, chart_lines)
        if not bad:
            tables.done(out)
    elif kind == "unreachable":
        tables.take(o["file"], ("table", o["table_id"]))
        u = o
        digits = FORMATS[tables.known(o)["format"]][2]
        require(u["hash"] < 16 ** digits, f"hash {u['hash']:#x}")
        require(u["reason"] in MISSES, f"reason {u['reason']!r}")
        require(("stopped_at" in u) == (u["reason"] in STOPS), "stopped_at beside another reason")
        sym = keys(u["symbol"], SYMBOL_KEYS, "symbol")
        if tables.shown:
            out.append(f"  unreachable: symbol {sym['index']} {versioned(sym, True)} "
                       f"(hash {u['hash']:0{digits}x}, bucket {u['bucket']}): "
                       + MISSES[u["reason"]].format(u.get("stopped_at")))
        if tables.left == 0:
            tables.done(out)
    elif kind == "lookup":
        table, label = tables.named(o)
        digits = FORMATS[table["format"]][2]
        asked = asked_name(o["query"])
        require(("symbol" in o) == o["found"], "a symbol without found, or found without one")
        if o["found"]:
            outcome = "found " + symbol(o["symbol"])
        else:
            outcome = "not found" + (": the Bloom filter rules it out" if o["bloom_filtered"] else "")
            if "defined" in o:
                d = keys(o["defined"], ({"symbol_table": dict, "symbol": dict}, {}), "defined")
                outcome += (f", but its symbol table ({region(d['symbol_table'])}) defines it: "
                            + symbol(d["symbol"]))
        version = raw(o["query"], "version") if "version" in o["query"] else b""
        listed = o.get("passed_over", [])
        for p in listed:
            outcome += "; passed over " + passed(p, version)
        if "passed_over_more" in o:
            more = o["passed_over_more"]
            require(more > 0, "passed_over_more of none")
            outcome += (f"; and {more} more passed over" if listed
                        else f"; passed over {more} symbols of the name")
        if "elsewhere" in o:
            e = keys(o["elsewhere"], ({"symbol_table": dict, "symbols": list}, {"more": int}), "elsewhere")
            require((e["symbols"] or e.get("more")) and not o["found"],
                    "an empty elsewhere, or one beside a symbol found")
            outcome += (f"; its symbol table ({region(e['symbol_table'])}) has"
                        + "".join((" " if n == 0 else ", ") + passed(p, version)
                                  for n, p in enumerate(e["symbols"])))
            if "more" in e:
                outcome += (f", and {e['more']} more" if e["symbols"] else f" {e['more']} symbols of the name")
        line = (f"{file}: {label}: {quoted(asked)}: "
                f"hash {o['hash']:0{digits}x}, bucket {o['bucket']}, {o['compared']} compared: {outcome}")
        # A line that leaves symbols out stays within its bound.
        require("passed_over_more" not in o and "more" not in o.get("elsewhere", {})
                or len(line) <= LOOKUP_LINE_LIMIT + 64, "a line that lists symbols past its bound")
        out.append(line)
    elif kind == "fix":
        out.extend(fix(o, file, tables))
    elif kind == "disagreement":
        text = disagreement(o)
        require(text == o["message"], f"message {o['message']!r} for the fields of {text!r}")
        out.append(f"{file}: the section headers disagree with the dynamic segment: {text}")
    elif kind in ("version_hash", "version_fix"):
        require(o["version_kind"] in ("definition", "need"), f"version kind {o['version_kind']!r}")
        need = o["version_kind"] == "need"
        require(("version_file" in o) == need and ("weak" in o) == need, "a need's fields")
        name = quoted_field(o, "version")
        text = (f'version {name} needed from {quoted_field(o, "version_file")}' if need
                else f"version definition {name}")
        text += f" (index {o['index']}) in {region(o['where'])}"
        require(o["hash"] != o["right"], "a version hash that is right")
        witness = f' "{printable(raw(o, "needed_file"))}"' if "needed_file" in o else ""
        if kind == "version_fix" and "refusal" in o:
            require(o["refusal"] in VERSION_REFUSALS, f"version refusal {o['refusal']!r}")
            require(not o["still_wrong"], "a hash left as it is, wrong still")
            text += (f": hash {o['hash']:07x} is not the ELF hash of its name, {o['right']:07x}, "
                     f"and cannot be fixed: ")
            require(o["message"].startswith(text) and o["message"].endswith("; unchanged")
                    and witness[1:] in o["message"], f"message {o['message']!r} for {text!r}")
            text = o["message"]
        elif kind == "version_fix":
            text += (f": hash {o['hash']:07x} {'would be fixed' if o['dry_run'] else 'fixed'} to "
                     f"{o['right']:07x}, the ELF hash of its name"
                     + (f", which{witness} defines" if witness else "")
                     + (", but it is wrong still" if o["still_wrong"] else ""))
        else:
            text += (f" carries hash {o['hash']:07x}, but the ELF hash of its name is "
                     f"{o['right']:07x}")
            if need:
                text += (": the loader will not bind the symbols needed at it" if o["weak"]
                         else ": the loader will refuse the file")
        require(text == o["message"], f"message {o['message']!r} for the fields of {text!r}")
        out.append(f"{file}: {text}")
    elif kind == "unneeded_file":
        name = quoted_field(o, "version_file")
        text = (f"versions needed from {name} in {region(o['where'])}: no DT_NEEDED entry names "
                f"{name}: the loader stops the program (its version check fails an assertion) "
                f"unless another object has loaded it")
        require(text == o["message"], f"message {o['message']!r} for the fields of {text!r}")
        out.append(f"{file}: {text}")
    elif kind == "unsearched":
        symbols = o["symbols"]
        require(symbols, "no symbols a lookup could return")
        counted = f" ({count_text(o['symbol_count'])})" if "symbol_count" in o else ""
        if "symbol_count" in o:
            require(o["symbol_count"]["entries"] == o["entries"], "two counts of one symbol table")
        out.append(f"{file}: {region(o['symbol_table'])}: {plural(symbols, 'symbol')} checked{counted}: "
                   "the dynamic segment names no hash table, and the loader finds none of them")
        tables.expect(o["file"], ("symbol_table", json.dumps(o["symbol_table"])), symbols, [])
    elif kind == "unsearched_symbol":
        tables.take(o["file"], ("symbol_table", json.dumps(o["symbol_table"])))
        out.append(f"  unreachable: symbol {o['index']} {versioned(o, True)}: no hash table")
    elif kind == "file":
        require(raw(o, "file") not in tables.files, "a file's object given twice")
        tables.files.add(raw(o, "file"))
        require(o["class"] in ("ELF32", "ELF64") and o["byte_order"] in ("little", "big"),
                f"class {o['class']!r}, byte order {o['byte_order']!r}")
    elif kind == "skipped":
        require(o["reason"] in tables.skipped, f"skip reason {o['reason']!r}")
        tables.skipped[o["reason"]] += 1
    elif kind == "table_header":
        table = tables.known(o)
        tables.dump = (table, o)
        if table["format"] == "sysv":
            require(o.keys() >= {"nbucket", "nchain"} and o["chain_words"] == o["nchain"],
                    "a SysV table's header")
            out.append(f"  nbucket {o['nbucket']}, nchain {o['nchain']}")
        else:
            require(o.keys() >= {"nbuckets", "symoffset", "bloom_size", "bloom_shift", "bloom_word_size"},
                    "a GNU table's header")
            out.append(f"  nbuckets {o['nbuckets']}, symoffset {o['symoffset']}, bloom_size "
                       f"{o['bloom_size']}, bloom_shift {o['bloom_shift']}, {plural(o['chain_words'], 'chain word')}")
    elif kind == "table_words":
        table, header = tables.dump
        require(tables.known(o) is table, "words of a table not after its header")
        words, array = o["words"], o["array"]
        require(array in ARRAYS, f"array {array!r}")
        require(0 < len(words) <= 256 and all(isinstance(w, int) for w in words), "words")
        for k in range(0, len(words), 8):
            part = words[k:k + 8]
            if array == "bloom":
                shown_words = [f"0x{w:0{2 * header['bloom_word_size']}x}" for w in part]
            elif array == "chains" and table["format"] != "sysv":
                shown_words = [f"{w:08x}" for w in part]
            else:
                shown_words = [str(w) for w in part]
            first = o["first"] + k
            out.append(f"  {array} {first}..{first + len(part) - 1}: " + " ".join(shown_words))
    elif kind == "bucket_entry":
        table, header = tables.dump
        require(tables.known(o) is table, "an entry of a table not after its header")
        # An entry that is not a symbol is given under its own name.
        entry = ENTRY_WORDS[table["format"]]
        others = set(ENTRY_WORDS.values()) - {"symbol", entry}
        require((entry == "symbol" or entry in o) and not others & o.keys(),
                f"the entry of a table of {table['format']}")
        position = f"{entry} {o[entry]}: " if entry != "symbol" else ""
        out.append(f"  bucket {o['bucket']}: {position}{symbol(o['symbol'])}")
    elif kind == "bucket_join":
        table, header = tables.dump
        require(tables.known(o) is table, "a join of a table not after its header")
        entry = ENTRY_WORDS[table["format"]]
        out.append(f"  bucket {o['bucket']}: then as an earlier bucket's walk, from {entry} {o['entry']}")
    elif kind == "chain_lengths":
        table, header = tables.dump
        require(tables.known(o) is table, "chain lengths of a table not after its header")
        lengths = tables.histogram[1] if tables.histogram else []
        require(o["first"] == len(lengths), "chain lengths out of order")
        tables.histogram = (table, lengths + o["buckets"])
    elif kind == "no_table":
        out.append(f"{file}: no hash table")
    elif kind == "debug_file":
        out.append(f"{file}: a debug file, with nothing a loader reads: not checked")
    elif kind == "archive":
        require(("elf_members" in o) != o["thin"], "the ELF members of a thin archive")
        held = (" kept outside it" if o["thin"] else f", {o['elf_members']} of them ELF")
        out.append(f"{file}: {'a thin ar archive' if o['thin'] else 'an ar archive'} of "
                   f"{plural(o['members'], 'member')}{held}, with nothing a loader reads: not checked")
    elif kind == "core_file":
        out.append(f"{file}: a core file, with nothing a loader reads: not checked")
    elif kind == "glibc_searches":
        asked = asked_name(o["query"])
        table, label = tables.named(o)
        require(table["glibc_searches"], "the table glibc searches, not marked so")
        out.append(f"{file}: {quoted(asked)}: glibc searches {label}")
    elif kind == "unwalkable":
        _, label = tables.named(o)
        if "where" in o:
            place = region(o["where"])
            require(place in o["message"], f"{place!r} is not in {o['message']!r}")
        out.append(f"{file}: {label}: cannot be walked: {o['message']}")
    elif kind == "warning":
        require(o["warning_kind"] in WARNINGS, f"warning kind {o['warning_kind']!r}")
        require(o["message"].endswith(": " + WARNINGS[o["warning_kind"]]),
                f"a warning {o['warning_kind']} that says {o['message']!r}")
        name = "standard input" if raw(o, "file") == b"-" else file
        err.append(f"elfhash: {name}: warning: {o['message']}")
    elif kind == "error":
        require(o["error_kind"] in ERRORS, f"error kind {o['error_kind']!r}")
        require(("where" in o) <= (o["error_kind"] == "malformed"), "a place of an error not of the file's bytes")
        if o["error_kind"] in ERROR_WORDS:
            require(re.search(ERROR_WORDS[o["error_kind"]], o["message"]),
                    f"an error {o['error_kind']} that says {o['message']!r}")
        for other, words in ERROR_WORDS.items():
            require(other == o["error_kind"] or not re.search(words, o["message"]),
                    f"an error {o['error_kind']} that says {o['message']!r}, of {other}")
        if "where" in o:
            place = region(o["where"])
            require(place in o["message"], f"{place!r} is not in {o['message']!r}")
        name = "standard input" if raw(o, "file") == b"-" else file
        err.append(f"elfhash: {name}: {o['message']}")
    else:
        modes = {"lookup": ("lookups", "found", "missed"),
                 "check": ("sound", "unsound", "disagreements", "version_hashes", "unneeded_files",
                           "unsearched"),
                 "fix": ("fixed", "sound", "refused", "left_alone", "dry_run", "version_hashes_fixed",
                         "version_hashes_refused")}
        mode = [m for m, ks in modes.items() if all(k in o for k in ks)]
        require(len(mode) == 1 and all(k in modes[mode[0]] for k in o if k in sum(modes.values(), ())),
                "summary counts of several modes")
        require(mode[0] == {"dump": "check"}.get(tables.mode, tables.mode), "a summary of another mode")
        require(tables.skipped["not_elf"] == o["skipped"], "skipped files without their objects")
        for reason in ("debug_file", "archive", "core_file"):
            require(tables.skipped[reason] <= o[reason], f"{reason} skipped, not counted")
        if mode == ["lookup"]:
            verdicts = (f"{plural(o['tables'], 'table')}, {plural(o['lookups'], 'lookup')}: "
                        f"{o['found']} found, {o['missed']} missed")
            if o.get("unwalkable"):
                verdicts += f", {o['unwalkable']} cannot be walked"
        elif mode == ["fix"]:
            verdicts = (f"{plural(o['tables'], 'table')}: {o['fixed']} "
                        f"{'would be fixed' if o['dry_run'] else 'fixed'}, {o['sound']} sound, "
                        f"{o['refused']} cannot be fixed")
            if o.get("unwalkable"):
                verdicts += f", {o['unwalkable']} cannot be walked"
            if o["left_alone"]:
                verdicts += f", {o['left_alone']} left alone"
            if o["version_hashes_fixed"]:
                n = o["version_hashes_fixed"]
                verdicts += (f", {n} version hash{'' if n == 1 else 'es'} "
                             f"{'would be fixed' if o['dry_run'] else 'fixed'}")
            if o["version_hashes_refused"]:
                n = o["version_hashes_refused"]
                verdicts += f", {n} version hash{'' if n == 1 else 'es'} cannot be fixed"
        else:
            verdicts = f"{plural(o['tables'], 'table')}: {o['sound']} sound, {o['unsound']} unsound"
            if o.get("unwalkable"):
                verdicts += f", {o['unwalkable']} cannot be walked"
            if o["disagreements"]:
                verdicts += ", " + plural(o["disagreements"], "disagreement")
            if o["version_hashes"]:
                n = o["version_hashes"]
                verdicts += f", {n} wrong version hash" + ("" if n == 1 else "es")
            if o["unneeded_files"]:
                verdicts += ", " + plural(o["unneeded_files"], "file") + " needed but not named"
            if o["unsearched"]:
                verdicts += ", " + plural(o["unsearched"], "symbol table") + " with no hash table"
        err.append(f"elfhash: {plural(o['files'], 'file')}, {verdicts}, "
                   f"{plural(o['error'], 'file')} unusable, {o['no_table']} without a hash table, "
                   f"{o['skipped']} skipped (not ELF)"
                   + (f", {plural(o['debug_file'], 'debug file')}" if o["debug_file"] else "")
                   + (f", {plural(o['archive'], 'archive')}" if o["archive"] else "")
                   + (f", {plural(o['core_file'], 'core file')}" if o["core_file"] else ""))


def run(elfhash, args, stdin, restores):
    for source, target in restores:
        shutil.copyfile(source, target)
    with open(stdin, "rb") as f:
        return subprocess.run([elfhash] + args, stdin=f, capture_output=True, timeout=120)


def lines(data):
    # The text is ASCII but for the bytes of messages: keep them all.
    return data.decode("latin-1").splitlines()


def main(argv):
    stdin, odd, finds, restores, links, words = os.devnull, None, [], [], [], None
    while argv and argv[0] != "--":
        if argv[0] == "--words":
            words, argv = argv[1], argv[2:]
        elif argv[0] == "--stdin":
            stdin, argv = argv[1], argv[2:]
        elif argv[0] == "--odd-copy":
            odd, argv = (argv[1], argv[2]), argv[3:]
        elif argv[0] == "--find":
            finds.append(json.loads(argv[1]))
            argv = argv[2:]
        elif argv[0] == "--restore":
            restores.append((argv[1], argv[2]))
            argv = argv[3:]
        elif argv[0] == "--link":
            links.append((argv[1], argv[2]))
            argv = argv[3:]
        else:
            sys.exit(f"json_test.py: bad argument {argv[0]}")
    if words is None:
        sys.exit("json_test.py: no --words")
    load_words(words)
    elfhash, args = argv[1], argv[2:]
    args = [os.fsencode(a) for a in args]
    if odd:
        copy = os.path.join(os.fsencode(odd[1]), b'odd "name" \\ \x01\xff.so')
        shutil.copyfile(odd[0], copy)
        args.append(copy)
    # Each file restored writes the same inode, so that the links stay.
    for source, target in restores:
        shutil.copyfile(source, target)
    for source, target in links:
        if os.path.lexists(target):
            os.remove(target)
        os.link(source, target)
    stats = b"--stats" in args
    recursive = any(a == b"--recursive" or (a[:1] == b"-" and a[1:2] != b"-" and b"r" in a)
                    for a in args)

    text = run(elfhash, [b"--format=text"] + args, stdin, restores)
    js = run(elfhash, [b"--format=json"] + args, stdin, restores)
    try:
        require(text.returncode == js.returncode,
                f"exit status {js.returncode} in JSON, {text.returncode} in text")
        require(js.stderr == b"", f"standard error in JSON: {js.stderr!r}")
        objects = []
        for n, line in enumerate(js.stdout.splitlines(), 1):
            try:
                objects.append(json.loads(line.decode("utf-8")))
            except (UnicodeDecodeError, json.JSONDecodeError) as e:
                raise Mismatch(f"line {n} is not JSON in UTF-8: {e}")
        require(objects and objects[0].get("type") == "header", "no header object first")
        require(objects[-1].get("type") == "summary", "no summary object last")
        require(sum(o.get("type") in ("header", "summary") for o in objects) == 2,
                "a header or a summary amid the reports")
        summary = objects[-1]
        require(summary["status"] == js.returncode, f"summary status {summary['status']}")
        # The text has a summary for a walk and for more than one file, and
        # none for names.
        if objects[0].get("mode") == "names":
            pass
        elif not recursive and summary["files"] + summary["skipped"] + summary["debug_file"] + summary["archive"] \
                + summary["core_file"] <= 1:
            objects.pop()
        out, err, tables = [], [], Tables()
        for o in objects:
            render(o, stats, out, err, tables)
        tables.done(out)
        for stream, got, want in (("stdout", out, lines(text.stdout)), ("stderr", err, lines(text.stderr))):
            diff = difflib.unified_diff(want, got, "text", "rebuilt from JSON", lineterm="", n=1)
            require(got == want, f"{stream} differs:\n" + "\n".join(diff))
        require(text.stdout or text.stderr, "the runs printed nothing to compare")
        for want in finds:
            require(any(contains(o, want) for o in objects), f"no object has {want}")
    except Mismatch as e:
        print(f"FAIL: {e}")
        print("--- json\n" + js.stdout.decode("utf-8", "replace")[:4000])
        return 1
    print(f"json: same ({len(js.stdout.splitlines())} lines)")
    return 0


def contains(value, want):
    """Whether value, or an object or list anywhere inside it, has all of want's fields."""
    if isinstance(value, dict):
        if all(k in value and value[k] == v for k, v in want.items()):
            return True
        return any(contains(v, want) for v in value.values())
    if isinstance(value, list):
        return any(contains(v, want) for v in value)
    return False


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
