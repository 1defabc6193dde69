#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# What every case of the test suite printed, in two build trees, byte for
# byte: the cases' patterns hold some lines of each output, this holds all
# of it.
#   bench/compare_suite_outputs.py [-j N] [-R REGEX] [--runner RUN_CASE.PY]
#                                  [--keep DIR] [--once] [--old-cases]
#                                  OLD_TREE NEW_TREE
# Each TREE is a configured and built tree (cmake --preset dev).  The cases
# are the tests CTest runs with run_case.py (ctest --show-only=json-v1),
# those whose name REGEX finds if given.  For each tree the script runs the
# setup tests of the fixtures they require, then each case with
# ELFHASH_CASE_RECORD set, as CTest would (its working directory and its
# time limit), N at once.  Both trees' cases run with one runner,
# RUN_CASE.PY (by default NEW_TREE's source's tests/cli/run_case.py): the
# runner is a test tool, and an older tree's has no recording; the binary
# under test is the tree's own, named by the tree's case configuration (its
# substitution %elfhash).  Compared, for each case: what the runner kept of
# each group's checked command (its standard output, standard error and
# exit status), and whether the case passed, failed or was skipped.
# Records in one tree alone are listed.  With --old-cases both trees run
# OLD_TREE's case files (the ones its CTest lists, each with NEW_TREE's
# configuration, tools and fixtures of the same directory): what the
# command prints for the same cases, where a change also edits cases.
#
# The two trees lie in different places, and a case's output names its
# files (%t, %s, the fixtures); a path is also hashed (names/) and linked
# into a fixture (gold writes the output's path into its version
# definitions), which no rewriting of the output could undo.  So both trees
# are run under one path: in DIR (--keep's, else a temporary directory),
# DIR/build and DIR/source are symbolic links to the tree's build and
# source directories while its cases run, and DIR/cases to the source
# directory its case files are taken from; every path of the tests'
# commands, working directories and case configuration that lies in those
# directories is given through the links, the fixtures' setup included
# (so the fixtures are remade, through the links; CTest remakes them as
# ever at its next run).  What is normalized, and nothing else: where a
# record still holds a tree's real build or source directory (a path a
# tool resolved), it is replaced by <build> or <source>.
#
# Some cases print what a race or a count of threads decides (how many of
# a run of kills left the original, how many allocations a threaded check
# made): their records differ between two runs of one tree.  So each
# tree's cases run twice (unless --once), and a record that differs
# between the two runs of either tree is listed as unstable, with two of
# its values, and not compared; one that varies more rarely than that can
# still show as a difference, with its two values.
#
# Exits 0 if every record compared is the same, 1 if any differs, 2 if the
# suite could not be run; the records are kept in DIR, which is removed at
# the end if it is a temporary one and nothing differs.
import argparse
import concurrent.futures
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def fail(message):
    print(f"compare_suite_outputs.py: {message}", file=sys.stderr)
    sys.exit(2)


def cache_value(tree, key):
    try:
        with open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                if name.split(":")[0] == key:
                    return value
    except OSError as e:
        fail(f"{tree}: not a configured build tree: {e.strerror}")
    fail(f"{tree}: no {key} in CMakeCache.txt: not a configured build tree")


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def runner_index(command):
    for i, word in enumerate(command):
        if os.path.basename(word) == "run_case.py":
            return i
    return None


def list_tests(tree):
    shown = subprocess.run(["ctest", "--test-dir", tree, "--show-only=json-v1"],
                           capture_output=True)
    if shown.returncode != 0:
        fail(f"{tree}: ctest cannot list its tests: {shown.stderr.decode(errors='replace')}")
    return json.loads(shown.stdout)["tests"]


class Tree:
    """A build tree seen through the links DIR/build and DIR/source, and
    the source of its case files through DIR/cases."""

    def __init__(self, tree, top, cases_source=None):
        self.build = os.path.realpath(tree)
        source = cache_value(tree, "CMAKE_HOME_DIRECTORY")
        self.source = os.path.realpath(source)
        self.cases_source = cases_source or self.source
        self.top = top
        self.links = {os.path.join(top, "build"): self.build,
                      os.path.join(top, "source"): self.source,
                      os.path.join(top, "cases"): self.cases_source}
        # Each directory as CMake wrote it and as it is, the longer first:
        # a build directory lies in its source often.
        named = {self.build: "build", cache_value(tree, "CMAKE_CACHEFILE_DIR"): "build",
                 self.source: "source", source: "source"}
        self.pairs = sorted(((path, os.path.join(top, link)) for path, link in named.items()),
                            key=lambda p: -len(p[0]))

    def link(self):
        os.makedirs(self.top, exist_ok=True)
        for link, real in self.links.items():
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(real, link)

    def seen(self, text):
        """TEXT with the tree's directories given through the links."""
        for real, link in self.pairs:
            text = text.replace(real, link)
        return text

    def case_file(self, path):
        """The case file PATH, which lies in the cases' source, through
        DIR/cases."""
        return os.path.join(self.top, "cases",
                            os.path.relpath(os.path.realpath(path), self.cases_source))

    def copy_configs(self, cases):
        """The case configurations of CASES copied with their paths through
        the links, outside the tree, before any case runs."""
        self.configs = {}
        for t in cases:
            path = t["command"][runner_index(t["command"]) + 1]
            if path not in self.configs:
                self.configs[path] = self.config(path)

    def config(self, path):
        def through(value):
            if isinstance(value, str):
                return self.seen(value)
            if isinstance(value, list):
                return [through(v) for v in value]
            if isinstance(value, dict):
                return {k: through(v) for k, v in value.items()}
            return value
        with open(path, encoding="utf-8") as f:
            config = json.load(f)
        root = os.path.relpath(os.path.realpath(config["cases"]), self.source)
        config = through(config)
        config["cases"] = os.path.join(self.top, "cases", root)
        copy = os.path.join(self.top, "configs", os.path.relpath(path, self.build))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        with open(copy, "w", encoding="utf-8") as f:
            json.dump(config, f)
        return copy


def run_test(tree, test, record=None, runner=None):
    """Runs TEST as CTest would, through TREE's links; a case with RUNNER,
    recording into RECORD.  Returns the test's name and result."""
    command = [tree.seen(word) for word in test["command"]]
    props = properties(test)
    env = dict(os.environ)
    at = runner_index(command)
    if at is not None:
        command[at] = runner
        command[at + 1] = tree.configs[test["command"][at + 1]]
        command[at + 2] = tree.case_file(test["command"][at + 2])
        env["ELFHASH_CASE_RECORD"] = os.path.join(record, test["name"])
    cwd = props.get("WORKING_DIRECTORY")
    try:
        done = subprocess.run(command, cwd=cwd and tree.seen(cwd), env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=props.get("TIMEOUT", 1500))
        status, printed = done.returncode, done.stdout + done.stderr
    except subprocess.TimeoutExpired:
        status, printed = None, b""
    skip = props.get("SKIP_RETURN_CODE")
    result = ("timed out" if status is None else "passed" if status == 0
              else "skipped" if status == skip else f"failed ({status})")
    if at is not None:
        os.makedirs(os.path.join(record, test["name"]), exist_ok=True)
        with open(os.path.join(record, test["name"], "result"), "w", encoding="utf-8") as f:
            f.write(result + "\n")
    elif result != "passed" and result != "skipped":
        sys.stdout.write(printed.decode("utf-8", "replace"))
        fail(f"{tree.build}: the fixtures' setup {test['name']} {result}")
    return test["name"], result


def set_up(tree, tests, cases, pool):
    """Runs the setup tests of the fixtures the cases require, each after
    the setups of those it requires."""
    fixtures = {}
    for t in tests:
        for f in properties(t).get("FIXTURES_SETUP", []):
            fixtures.setdefault(f, []).append(t)
    wanted = {f for t in cases for f in properties(t).get("FIXTURES_REQUIRED", [])}
    setups, ready = {}, set()
    while wanted:
        f = wanted.pop()
        for t in fixtures.get(f, []):
            if t["name"] not in setups:
                setups[t["name"]] = t
                wanted |= set(properties(t).get("FIXTURES_REQUIRED", [])) - ready
        ready.add(f)
    done = set()
    while setups:
        can = [t for t in setups.values()
               if all(all(s["name"] in done for s in fixtures.get(f, []))
                      for f in properties(t).get("FIXTURES_REQUIRED", []))]
        if not can:
            fail(f"{tree.build}: the fixtures' setups require each other")
        for name, _ in pool.map(lambda t: run_test(tree, t), can):
            done.add(name)
            del setups[name]


def case_tests(tests, select):
    return [t for t in tests if runner_index(t.get("command", [])) is not None
            and (select is None or re.search(select, t["name"]))]


def moved(test, old, new):
    """The case test TEST of the tree OLD as the tree NEW would run it: its
    configuration, tools and working directory NEW's, its case file the
    same."""
    def there(text):
        for real, to in sorted(((old.build, new.build), (old.source, new.source)),
                               key=lambda p: -len(p[0])):
            text = text.replace(real, to)
        return text
    at = runner_index(test["command"])
    command = [there(os.path.realpath(w) if i == at + 1 else w)
               for i, w in enumerate(test["command"])]
    command[at + 2] = test["command"][at + 2]
    props = []
    for p in test.get("properties", []):
        if p["name"] == "WORKING_DIRECTORY":
            p = dict(p, value=there(os.path.realpath(p["value"])))
        props.append(p)
    return dict(test, command=command, properties=props)


def record_tree(tree, select, runner, record, jobs, setup=True, cases_of=None):
    """Runs TREE's cases with RUNNER, recording into RECORD (after their
    fixtures' setup, if SETUP); those of the tree CASES_OF if given.
    Returns the results by test name and the seconds taken."""
    start = time.monotonic()
    tree.link()
    tests = list_tests(tree.build)
    if cases_of is None:
        cases = case_tests(tests, select)
    else:
        cases = [moved(t, cases_of, tree) for t in case_tests(list_tests(cases_of.build), select)]
    if not cases:
        fail(f"{tree.build}: no case test" + (f" matches {select}" if select else ""))
    tree.copy_configs(cases)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        if setup:
            set_up(tree, tests, cases, pool)
        results = dict(pool.map(lambda t: run_test(tree, t, record, runner), cases))
    return results, time.monotonic() - start


def normalize(record, tree):
    """Each file of RECORD, by its path there, with TREE's real build and
    source directories made <build> and <source>."""
    build, source = tree.build.encode(), tree.source.encode()
    found = {}
    for top, _, files in os.walk(record):
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                data = f.read()
            for real, mark in sorted(((build, b"<build>"), (source, b"<source>")),
                                     key=lambda p: -len(p[0])):
                data = data.replace(real, mark)
            found[os.path.relpath(path, record)] = data
    return found


def first_differences(old, new, most=12):
    lines = difflib.unified_diff(old.decode("utf-8", "replace").splitlines(),
                                 new.decode("utf-8", "replace").splitlines(),
                                 "old", "new", lineterm="", n=1)
    return list(lines)[:most]


def main():
    parser = argparse.ArgumentParser(
        description="Compares what the cases print in two build trees.")
    parser.add_argument("old_tree")
    parser.add_argument("new_tree")
    parser.add_argument("-j", "--jobs", type=int, default=6)
    parser.add_argument("-R", "--regex", help="the cases whose test name this finds")
    parser.add_argument("--runner", help="the run_case.py both trees' cases run with")
    parser.add_argument("--keep", help="the directory the records are kept in")
    parser.add_argument("--old-cases", action="store_true",
                        help="run OLD_TREE's case files in both trees")
    parser.add_argument("--once", action="store_true",
                        help="run each tree's cases once: no record is found unstable")
    args = parser.parse_args()
    runs = [("old", args.old_tree), ("new", args.new_tree)]
    if not args.once:
        runs = [runs[0], ("old again", args.old_tree), runs[1], ("new again", args.new_tree)]
    cache_value(args.old_tree, "CMAKE_HOME_DIRECTORY")
    runner = os.path.realpath(args.runner or os.path.join(
        cache_value(args.new_tree, "CMAKE_HOME_DIRECTORY"), "tests", "cli", "run_case.py"))
    try:
        with open(runner, encoding="utf-8") as f:
            records = "ELFHASH_CASE_RECORD" in f.read()
    except OSError as e:
        fail(f"{runner}: {e.strerror}")
    if not records:
        fail(f"{runner} does not record (ELFHASH_CASE_RECORD): give --runner a newer one")
    keep = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="compare_suite."))
    records = {}
    old_tree = Tree(args.old_tree, keep)
    for which, path in runs:
        record = os.path.join(keep, which.replace(" ", "_"))
        shutil.rmtree(record, ignore_errors=True)
        cases_of = old_tree if args.old_cases and which.startswith("new") else None
        tree = Tree(path, keep, cases_of and cases_of.source)
        results, seconds = record_tree(tree, args.regex, runner, record, args.jobs,
                                       setup=not which.endswith(" again"), cases_of=cases_of)
        counts = {r.split(" ")[0]: 0 for r in results.values()}
        for r in results.values():
            counts[r.split(" ")[0]] += 1
        print(f"{which}: {path}: {len(results)} cases ("
              + ", ".join(f"{n} {k}" for k, n in sorted(counts.items()))
              + f") in {seconds:.0f} s, with {runner}"
              + (f", the cases of {old_tree.source}" if cases_of else ""))
        records[which] = normalize(record, tree)

    old, new = records["old"], records["new"]
    unstable = set()
    for which in ("old", "new"):
        once, again = records[which], records.get(which + " again", records[which])
        for path in sorted(once.keys() | again.keys()):
            if once.get(path) != again.get(path) and path not in unstable:
                unstable.add(path)
                print(f"unstable, not compared: {path} (in two runs of {which})")
                for line in first_differences(once.get(path, b""), again.get(path, b""), 6)[2:]:
                    print(f"    {line}")
    for path in unstable:
        old.pop(path, None)
        new.pop(path, None)
    differing = [p for p in sorted(old.keys() & new.keys()) if old[p] != new[p]]
    only = {w: sorted(records[w].keys() - records[o].keys())
            for w, o in (("old", "new"), ("new", "old"))}
    for path in differing:
        print(f"differs: {path}")
        for line in first_differences(old[path], new[path]):
            print(f"    {line}")
    for which, paths in only.items():
        for path in paths:
            print(f"only in {which}: {path}")
    same = len(old.keys() & new.keys()) - len(differing)
    print(f"{same} records same, {len(differing)} differ, {len(only['old'])} only in old, "
          f"{len(only['new'])} only in new, {len(unstable)} unstable (records in {keep})")
    if differing or only["old"] or only["new"]:
        return 1
    if not args.keep:
        shutil.rmtree(keep)
    return 0


if __name__ == "__main__":
    sys.exit(main())
