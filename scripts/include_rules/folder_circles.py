#!/usr/bin/env python3
"""Fails when folders include each other in a circle larger than circles.txt allows.

    folder_circles.py [ROOT] [--limits FILE]

Folder A depends on folder B when a file in A includes a file in B. For each prefix in the limits
file, the folders below it and the includes between them form a graph; its strongly connected
components are the circles. A circle larger than the prefix's limit fails the check, printed with
the includes that make each of its edges, so that one sees what to move. Edges on the allow-list
are left out of the graph; an allow-listed edge that no longer closes a circle fails too, so the
list only shrinks.
"""
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.h', '.hpp', '.cpp')
SKIP = {'.git', '.cache'}


def read_limits(path):
    limits, allowed = [], {}
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.split('#', 1)[0].split()
            if not line:
                continue
            if line[0] == 'limit' and len(line) == 3:
                limits.append((line[1].rstrip('/') + '/', int(line[2])))
            elif line[0] == 'allow' and len(line) == 3:
                allowed[(line[1].rstrip('/'), line[2].rstrip('/'))] = number
            else:
                print(f'{path}:{number}: expected "limit PREFIX SIZE" or "allow FROM TO"')
                sys.exit(2)
    return limits, allowed


def include_edges(root):
    """{(from folder, to folder): [(file, line number, included path)]} over the tree's sources."""
    edges = defaultdict(list)
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if d not in SKIP and not (rel == '.' and d.startswith('build')))
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(folder, name)
            source = os.path.relpath(path, root)
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or not os.path.isfile(os.path.join(root, m.group(1))):
                        continue
                    here, there = os.path.dirname(source), os.path.dirname(os.path.normpath(m.group(1)))
                    if here != there:
                        edges[(here, there)].append((source, number, m.group(1)))
    return edges


def components(nodes, edges):
    """Strongly connected components (Tarjan, iterative), each a sorted list."""
    out = defaultdict(list)
    for a, b in edges:
        out[a].append(b)
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(out[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(out[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    component.append(top)
                    if top == node:
                        break
                result.append(sorted(component))
    return result


def main(argv):
    args = [a for a in argv if not a.startswith('--')]
    limits_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'circles.txt')
    if '--limits' in argv:
        limits_file = argv[argv.index('--limits') + 1]
        args.remove(limits_file)
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), '..', '..'))
    limits, allowed = read_limits(limits_file)
    edges = include_edges(root)

    failures = 0
    used = set()
    for prefix, limit in limits:
        inside = {e: why for e, why in edges.items() if all((f + '/').startswith(prefix) for f in e)}
        nodes = {f for e in inside for f in e}
        kept = {e for e in inside if e not in allowed}
        # An allowed edge counts as used while it lies in a circle too large without the allow-list.
        for circle in components(nodes, inside):
            if len(circle) <= limit:
                continue
            members = set(circle)
            used.update(e for e in allowed if e in inside and e[0] in members and e[1] in members)
        for circle in components(nodes, kept):
            if len(circle) <= limit:
                continue
            failures += 1
            members = set(circle)
            print(f'circle of {len(circle)} folders below {prefix} (at most {limit} allowed):')
            for folder in circle:
                print(f'  {folder}/')
            for (a, b) in sorted(e for e in kept if e[0] in members and e[1] in members):
                print(f'  {a}/ -> {b}/')
                for source, number, target in inside[(a, b)]:
                    print(f'      {source}:{number}: #include "{target}"')
    for edge, number in sorted(allowed.items(), key=lambda item: item[1]):
        if edge not in used:
            failures += 1
            print(f'{limits_file}:{number}: allow {edge[0]}/ -> {edge[1]}/ closes no circle any more: '
                  'take it off the list')
    if failures:
        print(f'folder circles: {failures} problem(s)')
        return 1
    print(f'folder circles: ok ({len(allowed)} allowed edge(s) left)')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
