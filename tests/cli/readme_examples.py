# SPDX-License-Identifier: MIT
# The README's examples on the test suite's files, run as a reader pastes
# them: the sh block that makes the examples' files (with "$dev" the build
# BUILD, as the README's lines before it name the dev build), then every
# "$ " line of the console
# blocks in order, in one shell whose directory and variables carry from
# line to line, each line's output (standard output, then standard error)
# held to the lines the README shows after it.  Lines about this machine's
# own C library, or a library of the reader's, print what that library
# holds, and are run only for the directory they leave the shell in.
#   readme_examples.py README BUILD ELFHASH_DIR
import difflib
import os
import re
import shlex
import subprocess
import sys
import tempfile

readme, build, tools = sys.argv[1:4]
text = open(readme, encoding="utf-8").read()
env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], LC_ALL="C")
state = tempfile.NamedTemporaryFile("w", suffix=".sh", delete=False)
state.write(f"dev={shlex.quote(build)}\n")
state.close()


def run(command, directory=None):
    """Runs command in the shell's state, and keeps the state it leaves."""
    script = (f"source {state.name}\n" + (f"cd '{directory}'\n" if directory else "") + command +
              f"\n{{ declare -p dev libdir examples corrupt fixtures 2>/dev/null; echo \"cd '$PWD'\"; }}"
              f" > {state.name}.new\n")
    done = subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True,
                          errors="backslashreplace")
    os.replace(state.name + ".new", state.name)
    return done.stdout.splitlines() + done.stderr.splitlines()


def machine_dependent(command, in_libdir):
    return in_libdir or "libc.so.6" in command or "libfoo" in command


differ, compared, made = 0, 0, False
in_libdir = False
for kind, block in re.findall(r"```(sh|console)\n(.*?)```", text, re.S):
    if kind == "sh":
        if "corrupt_elf" not in block:
            continue
        out = run(block)
        if out:
            print("the examples' files were not made:", *out, sep="\n  ")
            sys.exit(1)
        made = True
        continue
    lines = block.splitlines()
    for k, line in enumerate(lines):
        if not line.startswith("$ "):
            continue
        command = re.sub(r"\s+# .*$", "", line[2:])
        shown = []
        for after in lines[k + 1:]:
            if after.startswith("$ "):
                break
            shown.append(after)
        if command.startswith("cd "):
            in_libdir = command == 'cd "$libdir"'
        if machine_dependent(command, in_libdir):
            if command.startswith("cd ") or "=" in command.split()[0]:
                run(command)  # where the next lines run, and what they name
            continue
        got = run(command)
        compared += 1
        if got != shown:
            differ += 1
            print(f"differs: {command}")
            print("\n".join(difflib.unified_diff(shown, got, "README", "run", lineterm="")))

os.unlink(state.name)
if not made or compared == 0:
    print("the README has no examples on the test suite's files: nothing was compared")
    sys.exit(1)
print(f"{compared} example lines compared, {differ} differ")
sys.exit(1 if differ else 0)
