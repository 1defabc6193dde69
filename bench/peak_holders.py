#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# What holds a command's peak memory: runs it RUNS times, reads its
# /proc/PID/smaps as often as it can while it runs, and prints the largest
# resident total it saw, with the mappings that held it (a file's path, the
# heap, or the anonymous mappings together), largest first.
#   bench/peak_holders.py [-n RUNS] [-k SHOWN] -- COMMAND [ARGS...]
# A sample, not a count: a peak that lasts less than one read of smaps may
# be missed, so the total it prints is at most what the kernel's high-water
# mark (the peak memory of bench/paired_runs) says.  Which files are
# resident together at the peak tells which of a run's checks overlap in
# memory: a benchmark aid that judges nothing.
import argparse
import re
import subprocess
import sys

MAPPING = re.compile(r'^[0-9a-f]+-[0-9a-f]+ ')


def resident(pid):
    """The resident KiB of each holder of pid's mappings, or None once it is gone."""
    try:
        with open('/proc/%d/smaps' % pid) as f:
            text = f.read()
    except OSError:
        return None
    holders = {}
    holder = None
    for line in text.splitlines():
        if MAPPING.match(line):
            fields = line.split(None, 5)
            holder = fields[5].strip() if len(fields) > 5 else '[anonymous]'
        elif line.startswith('Rss:') and holder is not None:
            holders[holder] = holders.get(holder, 0) + int(line.split()[1])
    return holders


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('-n', type=int, default=5, help='runs (default 5)')
    parser.add_argument('-k', type=int, default=12, help='holders shown (default 12)')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    if not command:
        parser.error('no command')
    best_total, best = 0, {}
    for _ in range(args.n):
        run = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while run.poll() is None:
            holders = resident(run.pid)
            if holders is None:
                break
            total = sum(holders.values())
            if total > best_total:
                best_total, best = total, holders
        run.wait()
    print('largest resident total seen: %d KiB' % best_total)
    for name, kib in sorted(best.items(), key=lambda h: -h[1])[:args.k]:
        print('%8d KiB  %s' % (kib, name))
    return 0


if __name__ == '__main__':
    sys.exit(main())
