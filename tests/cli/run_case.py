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
#   EACH: VALUE [F...]  the case runs once for each EACH line, with %each
#                       VALUE, in a directory of its own (so %t differs), and
#                       only where the build has the features F... (as
#                       REQUIRES has them); a case whose every run is skipped
#                       is skipped.  One case for each fixture a fault is
#                       made in, where the checks are the same: the values
#                       differ, and a RUN line takes %each
#   RUN: COMMAND        a bash command, its standard input /dev/null, in the C
#                       locale (LC_ALL=C, unless it sets another); one
#                       that ends in \ goes on in the next RUN: line.  RUN
#                       lines in a row are a group: each but the last makes
#                       input and must exit 0; the last is the command
#                       checked, by the lines that follow up to the next
#                       RUN.  A case may have several groups, run in order,
#                       all in the same %t: a later one may check what an
#                       earlier one made
# and, for the checked command of the group they follow,
#   STATUS: N           its exit status (every group has one)
#   OUT: REGEX          a line of its standard output matches REGEX
#   OUT-NEXT: REGEX     and the line right after the one the OUT or OUT-NEXT
#                       before it matched matches REGEX: an OUT and the
#                       OUT-NEXT lines after it are a block of lines in a
#                       row, found if it is anywhere in the output.  Blocks
#                       are not ordered among themselves: OUT lines say that
#                       lines are there, -NEXT that they come in that order
#   NO-OUT: REGEX       no line of its standard output does
#   ERR: REGEX          a line of its standard error matches REGEX
#   ERR-NEXT: REGEX     as OUT-NEXT, on the standard error
#   ERR-LINES: N        its standard error has N lines (else none)
#   OUT-MAX-BYTES: N    its standard output has at most N bytes
#   MEMORY-LIMIT: KIB   it runs in that much address space, unless it takes
#                       %memory_limit and applies the limit itself.  The
#                       sanitizers' builds have no limit: they reserve more
#                       address space than any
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
# and, wherever it stands,
#   TIMEOUT: SECONDS    the time all the groups may take, in each run of EACH
#                       (else 60)
# A REGEX is Python's, matched on the bytes of a line as grep -E would.  In
# RUN lines %NAME or %{NAME} is CONFIG's substitution NAME, shell-quoted; %t
# a path prefix in an empty directory of the case's own; %s the case file;
# %each the value of EACH; %% a %.  In REGEXes the same, regex-escaped.
# With ELFHASH_CASE_RECORD=DIR in the environment the runner also keeps
# what each group's checked command printed, so that two builds' outputs
# can be compared whole (bench/compare_suite_outputs.py): its standard
# output, standard error and exit status (or "timeout") in
# DIR/CASE/[EACH/]GROUP.{out,err,status}, CASE the case's path under the
# root of the cases less .test, EACH the number of its EACH line, GROUP the
# group's; a group whose RUN line before the last failed keeps that
# command's, and "setup failed: " before the status.  Whether a case passes
# is the same with it or without.
# run_case_test.py holds the runner to these rules.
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

# Lines that hold for the whole case, wherever they stand.
CASE_WIDE = ("REQUIRES", "TIMEOUT", "EACH")


class CaseError(Exception):
    pass


def new_group():
    return {"run": [], "status": None, "out": [], "no_out": [], "err": [], "err_lines": 0,
            "out_max_bytes": None, "memory_limit": None, "out_max_ratio": None,
            "out_max_line": None, "peak_memory": None, "cpu_limit": None}


def parse(path):
    case = {"requires": [], "timeout": 60, "each": [], "groups": []}
    single = {"STATUS": ("status", int), "ERR-LINES": ("err_lines", int),
              "OUT-MAX-BYTES": ("out_max_bytes", int), "MEMORY-LIMIT": ("memory_limit", int),
              "OUT-MAX-LINE": ("out_max_line", int), "CPU-LIMIT": ("cpu_limit", int)}
    # A number and a path.
    pairs = {"OUT-MAX-RATIO": ("out_max_ratio", int), "PEAK-MEMORY": ("peak_memory", int)}
    # A block of lines in a row: the plain key starts one, -NEXT goes on.
    blocks = {"OUT": "out", "ERR": "err"}
    continued = False
    group = None
    checked = False  # the group has a line past its RUN lines
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            where = f"{path}:{number}"
            if not line.strip() or line.startswith("#"):
                if continued:
                    raise CaseError(f"{where}: a RUN line ends in \\ before this one")
                continue
            key, sep, value = line.partition(": ")
            if not sep:
                key, value = line.rstrip(":"), ""
            if continued and key != "RUN":
                raise CaseError(f"{where}: a RUN line ends in \\ before this one")
            if key == "RUN":
                text = value.strip()
                more = text.endswith("\\")
                text = text[:-1].rstrip() if more else text
                if continued:
                    group["run"][-1] += " " + text
                else:
                    if group is None or checked:
                        group = new_group()
                        case["groups"].append(group)
                        checked = False
                    group["run"].append(text)
                continued = more
                continue
            if key == "REQUIRES":
                case["requires"] += value.split()
                continue
            if key == "TIMEOUT":
                case["timeout"] = float(value)
                continue
            if key == "EACH":
                words = value.split()
                if not words:
                    raise CaseError(f"{where}: EACH needs a value")
                case["each"].append((words[0], words[1:]))
                continue
            if group is None:
                raise CaseError(f"{where}: {key} before any RUN line")
            checked = True
            if key in single:
                name, kind = single[key]
                group[name] = kind(value)
            elif key in pairs:
                name, kind = pairs[key]
                number_text, _, file = value.partition(" ")
                if not file:
                    raise CaseError(f"{where}: {key} needs a number and a path")
                group[name] = (kind(number_text), file)
            elif key in ("OUT", "OUT-NEXT", "NO-OUT", "ERR", "ERR-NEXT"):
                if not value or value != value.rstrip():
                    raise CaseError(f"{where}: {key} with no regex, or one that ends in "
                                    "a space an editor may drop: write [ ]")
                if key == "NO-OUT":
                    group["no_out"].append(value)
                elif key in blocks:
                    group[blocks[key]].append([value])
                else:
                    stream = blocks[key[:-len("-NEXT")]]
                    if not group[stream]:
                        raise CaseError(f"{where}: {key} with no {key[:-len('-NEXT')]} line "
                                        "before it in its group")
                    group[stream][-1].append(value)
            else:
                raise CaseError(f"{where}: unknown line: {line}")
    if continued:
        raise CaseError(f"{path}: the last RUN line ends in \\")
    if not case["groups"]:
        raise CaseError(f"{path}: a case needs a RUN and a STATUS line")
    for group in case["groups"]:
        if group["status"] is None:
            raise CaseError(f"{path}: a case needs a STATUS line after each group of RUN lines")
    values = [value for value, _ in case["each"]]
    if len(set(values)) != len(values):
        raise CaseError(f"{path}: an EACH value is given twice")
    if values and not any(re.search(r"%(each\b|\{each\})", text)
                          for group in case["groups"] for text in group["run"]):
        raise CaseError(f"{path}: EACH lines, but no RUN line takes %each")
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


def block_matches(block, text_lines):
    """Whether some line matches the block's first regex and the lines right
    after it match the others, one each."""
    return any(all(r.search(text_lines[start + k]) for k, r in enumerate(block))
               for start in range(len(text_lines) - len(block) + 1))


def block_failure(stream, block):
    if len(block) == 1:
        return f"no line of {stream} matches: {block[0].pattern.decode()}"
    return (f"no {len(block)} lines of {stream} in a row match: "
            + " / ".join(r.pattern.decode() for r in block))


def missing(need, config, path):
    """The first of the features NEED names that the build lacks (or has,
    for !F), and why, or None."""
    features = set(config["features"])
    for n in need:
        feature = n.lstrip("!")
        if feature not in config["known_features"]:
            raise CaseError(f"{path}: REQUIRES an unknown feature {n}")
        has = feature in features
        if has == n.startswith("!"):
            why = config.get("reasons", {}).get(feature)
            return f"{n}: " + (why or ("this build has it" if has else "this build lacks it"))
    return None


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: run_case.py CONFIG CASE")
    with open(argv[0], encoding="utf-8") as f:
        config = json.load(f)
    path = argv[1]
    case = parse(path)

    name = os.path.splitext(os.path.relpath(os.path.abspath(path), config["cases"]))[0]
    need = missing(case["requires"], config, path)
    if need is not None:
        # CTest says only that the case was skipped: .ci/test shows this.
        print(f"skipped: {name} requires {need}")
        return SKIPPED

    top = os.path.join(config["out"], name)
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(top)
    record = os.environ.get("ELFHASH_CASE_RECORD") or None
    if record is not None:
        record = os.path.join(record, name)
        shutil.rmtree(record, ignore_errors=True)
    each = case["each"] or [(None, [])]
    ran = 0
    for index, (value, need_here) in enumerate(each, 1):
        need = missing(need_here, config, path)
        if need is not None:
            print(f"skipped: {name} with %each {value}: requires {need}")
            continue
        work = top if value is None else os.path.join(top, str(index))
        os.makedirs(work, exist_ok=True)
        extra = {} if value is None else {"each": value}
        deadline = time.monotonic() + case["timeout"]
        for number, group in enumerate(case["groups"], 1):
            kept = None
            if record is not None:
                kept = os.path.join(record, *([] if value is None else [str(index)]), str(number))
            status = run_group(config, path, case, group, work, extra, deadline, kept)
            if status:
                if value is not None:
                    print(f"with: %each = {value}")
                if len(case["groups"]) > 1:
                    print(f"in: the group of RUN lines number {number}")
                return status
        ran += 1
    return 0 if ran else SKIPPED


def keep(prefix, status, out, err, setup=False):
    """What a command printed, and its status, in PREFIX.out, .err and
    .status, for ELFHASH_CASE_RECORD."""
    if prefix is None:
        return
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    said = "timeout" if status is None else str(status)
    for suffix, data in ((".out", out), (".err", err),
                         (".status", (("setup failed: " if setup else "") + said + "\n").encode())):
        with open(prefix + suffix, "wb") as f:
            f.write(data)


def run_group(config, path, case, group, work, extra, deadline, kept=None):
    limit = group["memory_limit"]
    if config["sanitize"] and limit is not None:
        limit = "unlimited"
    values = dict(config["substitutions"], t=os.path.join(work, "t"), s=os.path.abspath(path),
                  **extra)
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

    commands = [shell(c) for c in group["run"]]
    patterns = {k: [[regex(r) for r in block] for block in group[k]] for k in ("out", "err")}
    no_out = [regex(r) for r in group["no_out"]]
    log = []
    for setup in commands[:-1]:
        status, out, err = run(setup, deadline - time.monotonic())
        log.append((setup, status, out, err))
        if status != 0:
            keep(kept, status, out, err, setup=True)
            return report(path, log, ["a RUN line before the last failed" if status is not None
                                      else f"timed out after {case['timeout']:g} s"])
    checked = commands[-1]
    applies_itself = re.search(r"%(memory_limit\b|\{memory_limit\})", group["run"][-1])
    cpu_limit = group["cpu_limit"]
    if cpu_limit is not None and config["sanitize"]:
        cpu_limit *= 12
    usage = None
    if group["peak_memory"] is not None and not config["sanitize"]:
        if not os.access("/usr/bin/time", os.X_OK):
            raise CaseError(f"{path}: PEAK-MEMORY needs /usr/bin/time (Debian package time)")
        usage = os.path.join(work, "usage")
    status, out, err = run(checked, deadline - time.monotonic(),
                           None if applies_itself or limit is None else limit, cpu_limit, usage)
    log.append((checked, status, out, err))
    keep(kept, status, out, err)

    failures = []
    if group["out_max_ratio"] is not None:
        ratio, file = group["out_max_ratio"]
        most = ratio * size(plain(file))
        if len(out) > most:
            failures.append(f"stdout has {len(out)} bytes, more than {ratio} per byte of "
                            f"{plain(file)} ({most})")
    if group["out_max_line"] is not None:
        longest = max((len(line) for line in lines(out)), default=0)
        if longest > group["out_max_line"]:
            failures.append(f"a line of stdout has {longest} bytes, more than "
                            f"{group['out_max_line']}")
    if usage is not None and status is not None:
        mib, file = group["peak_memory"]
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
    elif status != group["status"]:
        killed = cpu_limit is not None and any(status in (-s, 128 + s)
                                               for s in (signal.SIGXCPU, signal.SIGKILL))
        failures.append(f"exit status {status}, expected {group['status']}"
                        + (f": killed, past its CPU limit of {cpu_limit} s?" if killed else ""))
    out_lines, err_lines = lines(out), lines(err)
    for block in patterns["out"]:
        if not block_matches(block, out_lines):
            failures.append(block_failure("stdout", block))
    for r in no_out:
        if any(r.search(line) for line in out_lines):
            failures.append(f"a line of stdout matches: {r.pattern.decode()}")
    if group["out_max_bytes"] is not None and len(out) > group["out_max_bytes"]:
        failures.append(f"stdout has {len(out)} bytes, more than {group['out_max_bytes']}")
    for block in patterns["err"]:
        if not block_matches(block, err_lines):
            failures.append(block_failure("stderr", block))
    err_count = err.count(b"\n")  # as wc -l counts them
    if err_count != group["err_lines"]:
        failures.append(f"stderr has {err_count} lines, expected {group['err_lines']}")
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
