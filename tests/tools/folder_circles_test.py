#!/usr/bin/env python3
"""The folder-circle check passes a tree within its limits and names each circle beyond them, with the
includes that make its edges; an allow-listed edge is left out, and one that closes no circle fails."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'include_rules',
                     'folder_circles.py')
SCREENS = 'app/ui/office/screens'
LIMITS = 'limit app/ui/office/screens/ 3\nlimit app/data/ 1\n'


def make_tree(root, includes):
    """includes: {file: [included file, ...]}; every named file is created."""
    for path in set(includes) | {t for targets in includes.values() for t in targets}:
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
            f.write('#include <QString>\n#include "platform/missing.h"\n')
            f.write(''.join(f'#include "{t}"\n' for t in includes.get(path, [])))


def run(includes, limits=LIMITS):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, includes)
        with open(os.path.join(root, 'limits.txt'), 'w', encoding='utf-8') as f:
            f.write(limits)
        done = subprocess.run([sys.executable, CHECK, root, '--limits', os.path.join(root, 'limits.txt')],
                              capture_output=True, text=True)
        return done.returncode, done.stdout.replace(root + '/', '')


# A circle of three screen areas, each area's own subfolder, a file including its own folder, a Qt header
# and a missing file: all within the limits.
ring = {f'{SCREENS}/a/a.cpp': [f'{SCREENS}/b/b.h', f'{SCREENS}/a/a.h'],
        f'{SCREENS}/b/b.cpp': [f'{SCREENS}/c/c.h'],
        f'{SCREENS}/c/c.cpp': [f'{SCREENS}/a/a.h', f'{SCREENS}/shared/part.h'],
        'app/data/services/x/x.cpp': ['app/data/entities/e.h'],
        'app/data/entities/e.cpp': ['app/data/entities/e.h']}
# The fourth area closes a larger circle; data services and billing include each other.
too_large = dict(ring, **{f'{SCREENS}/c/c.cpp': [f'{SCREENS}/d/d.h'], f'{SCREENS}/d/d.cpp': [f'{SCREENS}/a/a.h']})
data_circle = dict(ring, **{'app/data/billing/bill.cpp': ['app/data/services/x/x.h'],
                            'app/data/services/x/y.h': ['app/data/billing/bill.h']})
# A circle through a folder outside the prefix is no circle of the prefix's folders.
outside = dict(ring, **{'app/data/services/x/z.cpp': ['app/utils/u.h'], 'app/utils/u.h': ['app/data/services/x/x.h']})

failed = []


def expect(name, condition, output=''):
    print(('ok: ' if condition else 'FAILED: ') + name)
    if not condition:
        failed.append(name)
        print(output)


code, out = run(ring)
expect('a circle of three screen folders passes', code == 0 and 'folder circles: ok' in out, out)
code, out = run(outside)
expect('a circle through a folder outside the prefix is not counted', code == 0, out)

code, out = run(too_large)
expect('a circle of four screen folders fails', code != 0, out)
expect('names the circle and each of its folders',
       'circle of 4 folders below app/ui/office/screens/ (at most 3 allowed)' in out
       and all(f'  {SCREENS}/{area}/\n' in out for area in 'abcd'), out)
expect('names each edge with the include that makes it',
       f'  {SCREENS}/c/ -> {SCREENS}/d/\n      {SCREENS}/c/c.cpp:3: #include "{SCREENS}/d/d.h"' in out
       and f'  {SCREENS}/d/ -> {SCREENS}/a/\n      {SCREENS}/d/d.cpp:3: #include "{SCREENS}/a/a.h"' in out, out)
expect('does not name the shared folder outside the circle', f'{SCREENS}/shared/ ->' not in out, out)

code, out = run(data_circle)
expect('any circle among data folders fails', code != 0 and 'circle of 2 folders below app/data/' in out
       and '  app/data/services/x/ -> app/data/billing/\n      app/data/services/x/y.h:3:' in out, out)

allow = f'allow {SCREENS}/d {SCREENS}/a   # d.cpp includes a.h until it moves\n'
code, out = run(too_large, LIMITS + allow)
expect('an allow-listed edge is left out of the circle', code == 0 and '1 allowed edge(s) left' in out, out)
code, out = run(ring, LIMITS + allow)
expect('an allow-listed edge that closes no circle fails',
       code != 0 and f'limits.txt:3: allow {SCREENS}/d/ -> {SCREENS}/a/ closes no circle any more' in out, out)
code, out = run(ring, LIMITS + 'limit app/data\n')
expect('a malformed line fails', code != 0 and 'limits.txt:3: expected' in out + str(code), out)

if failed:
    print(f'{len(failed)} failed')
    sys.exit(1)
print('all passed')
