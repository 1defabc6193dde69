#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The kinds of error the JSON printer gives, held to the lists of them in
# the README and in the manual page, so that the three cannot drift apart;
# the printer's are its rows, as REPORT_WORDS (report_words.cpp) prints them:
#   documented_kinds.py SOURCE_DIR REPORT_WORDS
import json
import re
import subprocess
import sys

root, words = sys.argv[1], sys.argv[2]


def read(path):
    with open(f"{root}/{path}", encoding="utf-8") as f:
        return f.read()


printed = subprocess.run([words], capture_output=True, check=True, timeout=60).stdout
given = json.loads(printed)["errors"]

readme = read("README.md")
listed = re.search(r"an\s+`error_kind`\s+\(([^)]*)\)", readme).group(1)
in_readme = re.findall(r"`(\w+)`", listed)

manual = read("man/elfhash.1.in")
paragraph = re.search(r"^\.I error_kind\nis\n(.*?)^\.TP$", manual, re.S | re.M).group(1)
in_manual = re.findall(r"^\.B (\w+)$", paragraph, re.M)

failed = False
for name, kinds in (("README.md", in_readme), ("the manual", in_manual)):
    if kinds != given:
        print(f"{name} lists {kinds}; the printer gives {given}")
        failed = True
if not failed:
    print(f"error kinds: {len(given)}, listed alike in the printer, the README and the manual")
sys.exit(1 if failed else 0)
