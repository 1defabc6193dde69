#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Runs one case of the command's tests, a file that holds its input, its
# command and what the command must print (cases/README has an example):
#   run_case.py CONFIG CASE
# CONFIG is the JSON the build writes: the root of the cases, the directory
# of their output, the substitutions, the features the build has and all
# those a case may name, why the build has or lacks a feature, and whether
# the build has the sanitizers.  A CASE
# is lines of
#   # TEXT              a comment: what the case holds and why
#   REQUIRES: F...      features the case needs (!F: one it must not have);
#                       without them it is skipped (exit 77), and says
#                       why: CONFIG's reason for the feature, if it has one
#   RUN: COMMAND        a bash command, its standard input /dev/null, in the C
#                       locale (LC_ALL=C, unless it sets another); one
#                       that ends in \ goes on in the next RUN: line.  Each
#                       RUN but the last makes input and must exit 0; the
#                       last is the command checked
#   STATUS: N           its exit status
#   OUT: REGEX          a line of its standard output matches REGEX
#   NO-OUT: REGEX       no line of its standard output does
#   ERR: REGEX          a line of its standard error matches REGEX
#   ERR-LINES: N        its standard error has N lines (else none)
#   OUT-MAX-BYTES: N    its standard output has at most N bytes
#   MEMORY-LIMIT: KIB   it runs in that much address space, unless it takes
#                       %memory_limit and applies the limit itself.  The
#                       sanitizers' builds have no limit: they reserve more
#                       address space than any
#   TIMEOUT: SECONDS    the time the whole case may take (else 60)
#   OUT-MAX-RATIO: N PATH   its standard output has at most N bytes per byte
#                       of the file PATH
#   OUT-MAX-LINE: BYTES no line of its standard output is longer
#   PEAK-MEMORY: MIB PATH   its peak resident memory, as /usr/bin/time
#                       measures it, is at most MIB MiB beyond the size of
#                       the file PATH (of the files in it if a directory):
#                       the pages of PATH it maps count in its memory.  Not
#                       checked in the sanitizers' builds, whose shadow
#                       memory is no measure of the command's
#   CPU-LIMIT: SECONDS  it is killed past that much CPU time (ulimit -t): a
#                       bound on its work that a busy machine does not
#                       stretch, as a wall-clock timeout would.  The
#                       sanitizers' builds have 12 times as much
# A REGEX is Python's, matched on the bytes of a line as grep -E would.  In
# RUN lines %NAME or %{NAME} is CONFIG's substitution NAME, shell-quoted; %t
# a path prefix in an empty directory of the case's own; %s the case file;
# %% a %.  In REGEXes the same, regex-escaped.
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

SKIPPED = 77


class CaseError(Exception):
    pass


def parse(path):
    case = {"requires": [], "run": [], "status": None, "out": [], "no_out": [], "err": [],
            "err_lines": 0, "out_max_bytes": None, "memory_limit": None, "timeout": 60,
            "out_max_ratio": None, "out_max_line": None, "peak_memory": None, "cpu_limit": None}
    single = {"STATUS": ("status", int), "ERR-LINES": ("err_lines", int),
              "OUT-MAX-BYTES": ("out_max_bytes", int), "MEMORY-LIMIT": ("memory_limit", int),
              "TIMEOUT": ("timeout", float), "OUT-MAX-LINE": ("out_max_line", int),
              "CPU-LIMIT": ("cpu_limit", int)}
    # A number and a path.
    pairs = {"OUT-MAX-RATIO": ("out_max_ratio", int), "PEAK-MEMORY": ("peak_memory", int)}
    lists = {"OUT": "out", "NO-OUT": "no_out", "ERR": "err"}
    continued = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                if continued:
                    raise CaseError(f"{path}:{number}: a RUN line ends in \\ before this one")
                continue
            key, sep, value = line.partition(": ")
            if not sep:
                key, value = line.rstrip(":"), ""
            if continued and key != "RUN":
                raise CaseError(f"{path}:{number}: a RUN line ends in \\ before this one")
            if key == "RUN":
                text = value.strip()
                more = text.endswith("\\")
                text = text[:-1].rstrip() if more else text
                if continued:
                    case["run"][-1] += " " + text
                else:
                    case["run"].append(text)
                continued = more
            elif key == "REQUIRES":
                case["requires"] += value.split()
            elif key in single:
                name, kind = single[key]
                case[name] = kind(value)
            elif key in pairs:
                name, kind = pairs[key]
                number_text, _, file = value.partition(" ")
                if not file:
                    raise CaseError(f"{path}:{number}: {key} needs a number and a path")
                case[name] = (kind(number_text), file)
            elif key in lists:
                if not value or value != value.rstrip():
                    raise CaseError(f"{path}:{number}: {key} with no regex, or one that ends in "
                                    "a space an editor may drop: write [ ]")
                case[lists[key]].append(value)
            else:
                raise CaseError(f"{path}:{number}: unknown line: {line}")
    if continued:
        raise CaseError(f"{path}: the last RUN line ends in \\")
    if not case["run"] or case["status"] is None:
        raise CaseError(f"{path}: a case needs a RUN and a STATUS line")
    return case


def substitute(text, values, quote, path):
    def one(m):
        if m.group(0) == "%%":
            return "%"
        name = m.group(1) or m.group(2)
        if name not in values:
            raise CaseError(f"{path}: no substitution %{name} in: {text}")
        return quote(values[name])
    return re.sub(r"%%|%\{([A-Za-z0-9_]+)\}|%([A-Za-z_][A-Za-z0-9_]*)", one, text)


def run(command, timeout, memory_limit=None, cpu_limit=None, usage=None):
    if usage is not None:
        command = f"exec /usr/bin/time -q -f %M -o {shlex.quote(usage)} bash -c {shlex.quote(command)}"
    if cpu_limit is not None:
        command = f"ulimit -t {cpu_limit} && {command}"
    if memory_limit is not None:
        command = f"ulimit -v {memory_limit} && {command}"
    # A session of its own, so that a command that hangs goes with all its
    # children.  The C locale, whatever the user's, so that names print as
    # the cases expect; a case that wants another sets it.
    env = dict(os.environ, LC_ALL="C")
    p = subprocess.Popen(["bash", "-c", command], stdin=subprocess.DEVNULL, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = p.communicate(timeout=max(timeout, 0.1))
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, err = p.communicate()
        return None, out, err
    return p.returncode, out, err


def lines(data):
    return data.split(b"\n")[:-1] if data.endswith(b"\n") else data.split(b"\n")


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: run_case.py CONFIG CASE")
    with open(argv[0], encoding="utf-8") as f:
        config = json.load(f)
    path = argv[1]
    case = parse(path)

    features = set(config["features"])
    name = os.path.splitext(os.path.relpath(os.path.abspath(path), config["cases"]))[0]
    for need in case["requires"]:
        feature = need.lstrip("!")
        if feature not in config["known_features"]:
            raise CaseError(f"{path}: REQUIRES an unknown feature {need}")
        has = feature in features
        if has == need.startswith("!"):
            why = config.get("reasons", {}).get(feature)
            why = why or ("this build has it" if has else "this build lacks it")
            # CTest says only that the case was skipped: .ci/test shows this.
            print(f"skipped: {name} requires {need}: {why}")
            return SKIPPED

    work = os.path.join(config["out"], name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    limit = case["memory_limit"]
    if config["sanitize"] and limit is not None:
        limit = "unlimited"
    values = dict(config["substitutions"], t=os.path.join(work, "t"), s=os.path.abspath(path))
    if limit is not None:
        values["memory_limit"] = str(limit)

    def shell(text):
        return substitute(text, values, shlex.quote, path)

    def plain(text):
        return substitute(text, values, lambda v: v, path)

    def size(file):
        if not os.path.isdir(file):
            return os.path.getsize(file)
        return sum(os.path.getsize(os.path.join(top, f)) for top, _, files in os.walk(file)
                   for f in files)

    def regex(text):
        return re.compile(substitute(text, values, re.escape, path).encode())

    commands = [shell(c) for c in case["run"]]
    patterns = {k: [regex(r) for r in case[k]] for k in ("out", "no_out", "err")}
    deadline = time.monotonic() + case["timeout"]
    log = []
    for setup in commands[:-1]:
        status, out, err = run(setup, deadline - time.monotonic())
        log.append((setup, status, out, err))
        if status != 0:
            return report(path, log, ["a RUN line before the last failed" if status is not None
                                      else f"timed out after {case['timeout']:g} s"])
    checked = commands[-1]
    applies_itself = re.search(r"%(memory_limit\b|\{memory_limit\})", case["run"][-1])
    cpu_limit = case["cpu_limit"]
    if cpu_limit is not None and config["sanitize"]:
        cpu_limit *= 12
    usage = None
    if case["peak_memory"] is not None and not config["sanitize"]:
        if not os.access("/usr/bin/time", os.X_OK):
            raise CaseError(f"{path}: PEAK-MEMORY needs /usr/bin/time (Debian package time)")
        usage = os.path.join(work, "usage")
    status, out, err = run(checked, deadline - time.monotonic(),
                           None if applies_itself or limit is None else limit, cpu_limit, usage)
    log.append((checked, status, out, err))

    failures = []
    if case["out_max_ratio"] is not None:
        ratio, file = case["out_max_ratio"]
        most = ratio * size(plain(file))
        if len(out) > most:
            failures.append(f"stdout has {len(out)} bytes, more than {ratio} per byte of "
                            f"{plain(file)} ({most})")
    if case["out_max_line"] is not None:
        longest = max((len(line) for line in lines(out)), default=0)
        if longest > case["out_max_line"]:
            failures.append(f"a line of stdout has {longest} bytes, more than "
                            f"{case['out_max_line']}")
    if usage is not None and status is not None:
        mib, file = case["peak_memory"]
        try:
            with open(usage, encoding="utf-8") as f:
                text = f.read().split()
        except OSError:
            text = []
        peak = int(text[-1]) if text and text[-1].isdigit() else None
        most = size(plain(file)) // 1024 + mib * 1024
        if peak is None or peak > most:
            failures.append(f"peak memory {peak} KiB, more than {mib} MiB beyond the size of "
                            f"{plain(file)} ({most} KiB)")
    if status is None:
        failures.append(f"timed out after {case['timeout']:g} s")
    elif status != case["status"]:
        killed = cpu_limit is not None and any(status in (-s, 128 + s)
                                               for s in (signal.SIGXCPU, signal.SIGKILL))
        failures.append(f"exit status {status}, expected {case['status']}"
                        + (f": killed, past its CPU limit of {cpu_limit} s?" if killed else ""))
    out_lines, err_lines = lines(out), lines(err)
    for r in patterns["out"]:
        if not any(r.search(line) for line in out_lines):
            failures.append(f"no line of stdout matches: {r.pattern.decode()}")
    for r in patterns["no_out"]:
        if any(r.search(line) for line in out_lines):
            failures.append(f"a line of stdout matches: {r.pattern.decode()}")
    if case["out_max_bytes"] is not None and len(out) > case["out_max_bytes"]:
        failures.append(f"stdout has {len(out)} bytes, more than {case['out_max_bytes']}")
    for r in patterns["err"]:
        if not any(r.search(line) for line in err_lines):
            failures.append(f"no line of stderr matches: {r.pattern.decode()}")
    err_count = err.count(b"\n")  # as wc -l counts them
    if err_count != case["err_lines"]:
        failures.append(f"stderr has {err_count} lines, expected {case['err_lines']}")
    return report(path, log, failures)


def report(path, log, failures):
    if not failures:
        return 0
    for f in failures:
        print(f"FAIL: {f}")
    print(f"case: {path}")
    for command, status, out, err in log:
        print(f"command: {command}\nstatus: {status}")
        print("--- stdout")
        print(b"\n".join(lines(out)[:50]).decode("utf-8", "replace"))
        print("--- stderr")
        print(b"\n".join(lines(err)[:20]).decode("utf-8", "replace"))
    return 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except CaseError as e:
        sys.exit(f"run_case.py: {e}")
