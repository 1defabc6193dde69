#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The case runner held to the rules its first comment gives: each case here
# is written to a directory of the test's own and run as CTest runs the
# command's cases, with a shell's commands for the command, and must pass,
# fail or be skipped as the rule says.
import contextlib
import io
import json
import os
import sys
import tempfile
import textwrap
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_case  # noqa: E402


class Runner(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.dir.name, "cases")
        os.makedirs(os.path.join(self.root, "group"))
        self.config = os.path.join(self.dir.name, "config.json")
        with open(self.config, "w", encoding="utf-8") as f:
            json.dump({"cases": self.root, "out": os.path.join(self.dir.name, "out"),
                       "sanitize": False, "features": ["here"],
                       "known_features": ["here", "absent"],
                       "substitutions": {"word": "a b"}}, f)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, text):
        path = os.path.join(self.root, "group", "case.test")
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        return path

    def run_case(self, text):
        """The runner's exit status on the case TEXT, and what it printed."""
        path = self.write(text)
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            status = run_case.main([self.config, path])
        return status, printed.getvalue()

    def passes(self, text):
        status, printed = self.run_case(text)
        self.assertEqual(status, 0, printed)

    def fails(self, text, *said):
        status, printed = self.run_case(text)
        self.assertEqual(status, 1, printed)
        for s in said:
            self.assertIn(s, printed)
        return printed

    def refused(self, text, said):
        with self.assertRaises(run_case.CaseError) as e:
            run_case.parse(self.write(text))
        self.assertIn(said, str(e.exception))


class OneCommand(Runner):
    def test_status_out_and_err(self):
        self.passes("""\
            RUN: echo out; echo err >&2; exit 3
            STATUS: 3
            OUT: ^out$
            NO-OUT: ^err$
            ERR: ^err$
            ERR-LINES: 1
            """)

    def test_a_wrong_status_fails(self):
        self.fails("RUN: exit 1\nSTATUS: 0\n", "exit status 1, expected 0")

    def test_stderr_must_be_counted(self):
        self.fails("RUN: echo err >&2\nSTATUS: 0\n", "stderr has 1 lines, expected 0")

    def test_substitutions_are_quoted_in_run_and_escaped_in_regexes(self):
        self.passes("RUN: echo %word.\nSTATUS: 0\nOUT: ^%word\\.$\n")
        self.fails("RUN: echo %word\nSTATUS: 0\nOUT: ^%word\\.$\n", "no line of stdout")

    def test_a_setup_command_that_fails_stops_the_case(self):
        self.fails("RUN: false\nRUN: true\nSTATUS: 0\n", "a RUN line before the last failed")


class Groups(Runner):
    def test_each_group_checks_its_own_command_in_the_same_t(self):
        self.passes("""\
            RUN: echo first > %t.made
            RUN: cat %t.made
            STATUS: 0
            OUT: ^first$
            RUN: cat %t.made; echo second >&2; exit 4
            STATUS: 4
            OUT: ^first$
            ERR: ^second$
            ERR-LINES: 1
            """)

    def test_a_later_group_that_fails_fails_the_case_and_is_named(self):
        self.fails("""\
            RUN: true
            STATUS: 0
            RUN: echo no
            STATUS: 0
            OUT: ^yes$
            """, "no line of stdout matches: ^yes$", "group of RUN lines number 2")

    def test_checks_hold_for_their_own_group_alone(self):
        # The first group's ERR-LINES do not carry to the second, whose
        # standard error then has a line too many; nor its OUT.
        self.fails("""\
            RUN: echo e >&2
            STATUS: 0
            ERR-LINES: 1
            RUN: echo e >&2
            STATUS: 0
            """, "stderr has 1 lines, expected 0", "number 2")
        self.fails("""\
            RUN: echo x
            STATUS: 0
            OUT: ^x$
            RUN: echo y
            STATUS: 0
            OUT: ^x$
            """, "number 2")

    def test_every_group_needs_a_status(self):
        self.refused("RUN: true\nSTATUS: 0\nRUN: true\nOUT: x\n", "a STATUS line after each")

    def test_a_check_before_any_run_is_refused(self):
        self.refused("STATUS: 0\nRUN: true\n", "before any RUN line")


class Next(Runner):
    LINES = "RUN: printf 'a\\nb\\na\\nc\\n'\nSTATUS: 0\n"

    def test_lines_in_a_row(self):
        self.passes(self.LINES + "OUT: ^a$\nOUT-NEXT: ^b$\n")
        # The block is found at the second "a", not only the first.
        self.passes(self.LINES + "OUT: ^a$\nOUT-NEXT: ^c$\n")
        self.passes(self.LINES + "OUT: ^b$\nOUT-NEXT: ^a$\nOUT-NEXT: ^c$\n")

    def test_lines_out_of_order_or_apart_fail(self):
        self.fails(self.LINES + "OUT: ^b$\nOUT-NEXT: ^a$\nOUT-NEXT: ^b$\n",
                   "no 3 lines of stdout in a row match: ^b$ / ^a$ / ^b$")
        self.fails(self.LINES + "OUT: ^c$\nOUT-NEXT: ^a$\n", "in a row")
        self.fails(self.LINES + "OUT: ^b$\nOUT-NEXT: ^c$\n", "in a row")

    def test_a_block_may_not_run_past_the_last_line(self):
        self.fails(self.LINES + "OUT: ^c$\nOUT-NEXT: .*\n", "in a row")

    def test_plain_out_lines_are_not_ordered(self):
        self.passes(self.LINES + "OUT: ^c$\nOUT: ^b$\n")

    def test_on_the_standard_error(self):
        command = "RUN: printf 'x\\ny\\n' >&2\nSTATUS: 0\nERR-LINES: 2\n"
        self.passes(command + "ERR: ^x$\nERR-NEXT: ^y$\n")
        self.fails(command + "ERR: ^y$\nERR-NEXT: ^x$\n", "lines of stderr in a row")

    def test_next_needs_a_line_before_it_in_its_group(self):
        self.refused("RUN: true\nSTATUS: 0\nOUT-NEXT: x\n", "OUT-NEXT with no OUT line")
        self.refused("RUN: true\nSTATUS: 0\nOUT: x\nRUN: true\nSTATUS: 0\nERR-NEXT: x\n",
                     "ERR-NEXT with no ERR line")


class Each(Runner):
    def test_the_case_runs_for_each_value_in_a_directory_of_its_own(self):
        self.passes("""\
            EACH: one
            EACH: two
            RUN: test ! -e %t.seen && touch %t.seen && echo %each
            STATUS: 0
            OUT: ^(one|two)$
            """)

    def test_one_value_that_fails_fails_the_case_and_is_named(self):
        self.fails("""\
            EACH: one
            EACH: two
            RUN: test %each = one
            STATUS: 0
            """, "with: %each = two")

    def test_a_value_whose_features_are_missing_is_skipped(self):
        status, printed = self.run_case("""\
            EACH: one here
            EACH: two absent
            RUN: test %each = one
            STATUS: 0
            """)
        self.assertEqual(status, 0, printed)
        self.assertIn("with %each two: requires absent", printed)

    def test_a_case_whose_every_value_is_skipped_is_skipped(self):
        status, printed = self.run_case("EACH: one absent\nRUN: echo %each; false\nSTATUS: 0\n")
        self.assertEqual(status, run_case.SKIPPED, printed)

    def test_features_are_checked_for_their_names(self):
        with self.assertRaisesRegex(run_case.CaseError, "unknown feature unheard-of"):
            self.run_case("EACH: one unheard-of\nRUN: echo %each\nSTATUS: 0\n")

    def test_values_must_differ_and_be_used(self):
        self.refused("EACH: one\nEACH: one\nRUN: echo %each\nSTATUS: 0\n", "given twice")
        self.refused("EACH: one\nEACH: two\nRUN: true\nSTATUS: 0\n", "no RUN line takes %each")

    def test_each_is_no_substitution_without_each_lines(self):
        with self.assertRaisesRegex(run_case.CaseError, "no substitution %each"):
            self.run_case("RUN: echo %each\nSTATUS: 0\n")

    def test_requires_skips_the_whole_case(self):
        status, printed = self.run_case("REQUIRES: absent\nEACH: one\nRUN: echo %each; false\nSTATUS: 0\n")
        self.assertEqual(status, run_case.SKIPPED, printed)


class Record(Runner):
    """ELFHASH_CASE_RECORD=DIR: each group's checked command kept whole."""

    def setUp(self):
        super().setUp()
        self.kept = os.path.join(self.dir.name, "kept")

    def run_recorded(self, text):
        with mock.patch.dict(os.environ, {"ELFHASH_CASE_RECORD": self.kept}):
            return self.run_case(text)

    def record(self):
        """Every file under DIR, by its path there, with its bytes."""
        found = {}
        for top, _, files in os.walk(self.kept):
            for name in files:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, self.kept)] = f.read()
        return found

    def test_each_group_keeps_its_checked_command_byte_for_byte(self):
        status, printed = self.run_recorded("""\
            RUN: echo made > %t.input
            RUN: cat %t.input; printf 'no newline' >&2; exit 2
            STATUS: 2
            OUT: ^made$
            ERR-LINES: 0
            RUN: printf 'a\\0b\\n'
            STATUS: 0
            """)
        self.assertEqual(status, 0, printed)
        self.assertEqual(self.record(), {
            "group/case/1.out": b"made\n", "group/case/1.err": b"no newline",
            "group/case/1.status": b"2\n",
            "group/case/2.out": b"a\0b\n", "group/case/2.err": b"", "group/case/2.status": b"0\n"})

    def test_each_value_keeps_its_own_and_a_failed_setup_says_so(self):
        status, printed = self.run_recorded("""\
            EACH: one
            EACH: two
            RUN: echo set up; test %each = one
            RUN: echo %each
            STATUS: 0
            """)
        self.assertEqual(status, 1, printed)
        self.assertEqual(self.record(), {
            "group/case/1/1.out": b"one\n", "group/case/1/1.err": b"",
            "group/case/1/1.status": b"0\n",
            "group/case/2/1.out": b"set up\n", "group/case/2/1.err": b"",
            "group/case/2/1.status": b"setup failed: 1\n"})

    def test_a_run_again_leaves_nothing_of_the_last_and_passing_is_unchanged(self):
        self.run_recorded("RUN: true\nSTATUS: 0\nRUN: true\nSTATUS: 0\n")
        failing = "RUN: echo x\nSTATUS: 0\nOUT: ^y$\n"
        status, printed = self.run_recorded(failing)
        self.assertEqual(status, 1, printed)
        self.assertEqual(sorted(self.record()), ["group/case/1.err", "group/case/1.out",
                                                 "group/case/1.status"])
        self.assertEqual(self.run_case(failing)[0], 1)
        self.assertEqual(self.run_case("RUN: echo x\nSTATUS: 0\nOUT: ^x$\n")[0], 0)


if __name__ == "__main__":
    unittest.main()
