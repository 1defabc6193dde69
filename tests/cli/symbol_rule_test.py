#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The loader's rule of which symbol a lookup of a name returns, held against
# the system's loader (x86-64):
#   symbol_rule_test.py ELFHASH ORACLE CC OUT_DIR sysv|gnu
#   symbol_rule_test.py --make CC OUT_DIR sysv|gnu K...
# The second writes the files of cases K (OUT_DIR/symbol-rule-STYLE-K.so)
# and checks nothing, for other tests to read.
# symbol_rule.s, linked with the style's hash table, defines target and
# targeu; each case renames targeu to target and rebuilds the table so that
# the walk for target meets the lower index first, then gives that first
# symbol one property (a binding, a visibility, a type, a value, a section
# index).  dlsym(target) (loader_oracle) then returns the first, the second
# or nothing, and
#   - elfhash --lookup target must find the same symbol, or miss;
#   - elfhash --check must list the second as unreachable exactly when the
#     loader cannot return it (it takes the first, or stops at it with
#     nothing), with that reason, and exit 1 then, else 0.
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from elf_patch import Elf, SHN_ABS, SHN_COMMON, SHN_UNDEF  # noqa: E402

STT_TLS, STT_GNU_IFUNC = 6, 10
# The first symbol's fields; it is GLOBAL FUNC DEFAULT in .text before.
CASES = [('none', {})]
CASES += [('binding %d' % b, {'bind': b}) for b in range(16) if b != 1]
CASES += [('visibility %d' % v, {'other': v}) for v in (1, 2, 3)]
CASES += [('st_other 0xf8, visibility 0', {'other': 0xf8})]
CASES += [('type %d' % t, {'type': t}) for t in range(16) if t != 2]
CASES += [
    ('value 0', {'value': 0}),
    ('OBJECT of value 0', {'type': 1, 'value': 0}),
    ('absolute, value 0', {'shndx': SHN_ABS, 'value': 0}),
    ('absolute, value 0x1234', {'shndx': SHN_ABS, 'value': 0x1234}),
    ('undefined, value 0', {'shndx': SHN_UNDEF, 'value': 0}),
    ('undefined, with its value', {'shndx': SHN_UNDEF}),
    ('undefined TLS, value 0', {'shndx': SHN_UNDEF, 'type': STT_TLS, 'value': 0}),
    ('undefined TLS, value 8', {'shndx': SHN_UNDEF, 'type': STT_TLS, 'value': 8}),
    ('undefined WEAK, value 0', {'shndx': SHN_UNDEF, 'bind': 2, 'value': 0}),
    ('common, with its value', {'shndx': SHN_COMMON, 'type': 1}),
    ('common, value 0', {'shndx': SHN_COMMON, 'type': 1, 'value': 0}),
    ('section 0x1234, which does not exist', {'shndx': 0x1234}),
    ('section SHN_XINDEX', {'shndx': 0xffff}),
    ('TLS, value 0', {'type': STT_TLS, 'value': 0}),
    ('LOCAL, value 0', {'bind': 0, 'value': 0}),
    ('LOCAL SECTION', {'bind': 0, 'type': 3}),
    ('LOCAL HIDDEN', {'bind': 0, 'other': 2}),
    ('binding 13, SECTION', {'bind': 13, 'type': 3}),
    ('WEAK, value 0', {'bind': 2, 'value': 0}),
    ('UNIQUE OBJECT', {'bind': 10, 'type': 1}),
]


def run(cmd, stdin=''):
    p = subprocess.run(cmd, input=stdin.encode(), capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode('latin-1'), p.stderr.decode('latin-1')


def make_case(base, path, style, fields):
    """The copy of base for one case; (first, second) indexes, the first's
    fields after the patch and the second's."""
    e = Elf(base)
    target, = e.find_sym(b'target')
    targeu, = e.find_sym(b'targeu')
    e.set_sym(targeu, name=e.sym(target)['name'])
    if style == 'sysv':
        e.sysv_rebuild()
        walk = e.sysv_walk(b'target')
    else:
        e.gnu_rebuild()
        walk = e.gnu_walk(b'target')
    first, second = sorted((target, targeu))
    if [i for i in walk if e.sym_name(i) == b'target'] != [first, second]:
        raise AssertionError('the walk meets %s, not %d then %d' % (walk, first, second))
    e.set_sym(first, **fields)
    e.save(path)
    return first, second, e.sym(first), e.sym(second)


def query(s):
    """loader_oracle's query of target as the symbol s would answer it."""
    kind = ''
    if s['shndx'] == SHN_ABS:
        kind = ':abs'
    elif s['type'] == STT_TLS:
        kind = ':tls'
    elif s['type'] == STT_GNU_IFUNC:
        kind = ':ifunc'
    return 'target=%x%s' % (s['value'], kind)


def loader_takes(oracle, path, first, second):
    status, out, err = run([oracle, path], query(first) + '\n' + query(second) + '\n')
    if status != 0:
        raise AssertionError('the loader cannot open it: ' + err.strip())
    answers = [line.rsplit(' ', 1)[1] for line in out.splitlines()]
    if answers == ['same', 'other'] or answers == ['same', '-']:
        return 'first'
    if answers in (['other', 'same'], ['-', 'same']):
        return 'second'
    if answers == ['-', '-']:
        return 'nothing'
    raise AssertionError('the loader answers ' + out.strip())


def lookup_takes(elfhash, path, first, second):
    status, out, _ = run([elfhash, '--lookup', 'target', path])
    found = re.search(r': found symbol (\d+) ', out)
    said = {None: 'nothing', first: 'first', second: 'second'}.get(found and int(found.group(1)), '?')
    if (status == 0) != (said != 'nothing'):
        raise AssertionError('--lookup exits %d: %s' % (status, out.strip()))
    return said, out.strip()


def check_lists(elfhash, path):
    """The symbols --check lists unreachable, {index: reason}, and its status."""
    status, out, err = run([elfhash, '--check', path])
    listed = {int(m.group(1)): m.group(2)
              for m in re.finditer(r'^  unreachable: symbol (\d+) "[^"]*" \([^)]*\): (.*)$', out, re.M)}
    return listed, status, out.strip() + err.strip()


def link(cc, out, style):
    """symbol_rule.s linked with the style's table; its path."""
    os.makedirs(out, exist_ok=True)
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'symbol_rule.s')
    base = os.path.join(out, 'symbol-rule-%s.so' % style)
    status, _, err = run([cc, '-shared', '-nostdlib', '-Wl,--hash-style=' + style, '-o', base, source])
    if status != 0:
        raise AssertionError('cannot link %s: %s' % (base, err))
    return base


def make(argv):
    cc, out, style = argv[:3]
    base = link(cc, out, style)
    for k in argv[3:]:
        make_case(base, os.path.join(out, 'symbol-rule-%s-%02d.so' % (style, int(k))), style,
                  CASES[int(k)][1])
    return 0


def main(argv):
    if argv[0] == '--make':
        return make(argv[1:])
    elfhash, oracle, cc, out, style = argv
    try:
        base = link(cc, out, style)
    except AssertionError as e:
        print('FAIL: %s' % e)
        return 1
    failed = 0
    for k, (label, fields) in enumerate(CASES):
        path = os.path.join(out, 'symbol-rule-%s-%02d.so' % (style, k))
        try:
            first, second, f, s = make_case(base, path, style, fields)
            loader = loader_takes(oracle, path, f, s)
            lookup, line = lookup_takes(elfhash, path, first, second)
            listed, status, report = check_lists(elfhash, path)
            why = {'first': 'which it returns instead', 'nothing': 'with nothing'}.get(loader)
            problems = []
            if lookup != loader:
                problems.append('--lookup takes the %s: %s' % (lookup, line))
            if why and not listed.get(second, '').endswith(why):
                problems.append('--check does not list symbol %d, %s' % (second, why))
            if set(listed) - ({second} if why else set()):
                problems.append('--check lists %s' % sorted(listed))
            if status != (1 if why else 0):
                problems.append('--check exits %d' % status)
            takes = 'nothing' if loader == 'nothing' else 'the ' + loader
            print('%02d %s: the loader takes %s%s' % (k, label, takes,
                                                      ''.join('\n  FAIL: ' + p for p in problems)))
            if problems:
                print('  ' + report.replace('\n', '\n  '))
                failed += 1
        except AssertionError as e:
            print('%02d %s: FAIL: %s' % (k, label, e))
            failed += 1
    if failed:
        print('FAIL: %d of %d cases' % (failed, len(CASES)))
        return 1
    print('symbol rule: the loader agrees on %d cases' % len(CASES))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
