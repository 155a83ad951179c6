#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""No include circle within each FOLDER (with its subfolders) of SOURCE_DIR, as the preprocessor
itself sees the includes: every translation unit there is run again with -E -H from BUILD_DIR's
compile_commands.json, and its include tree read into edges. A header and the .cpp of the same
name in the same folder are one unit, so a.cpp -> b.h -> a.h is the circle a -> b -> a.

Usage: check-include-cycles.py BUILD_DIR SOURCE_DIR FOLDER...
Prints each circle and exits 1, or a one-line summary and exits 0; 2 when a unit does not
preprocess or the arguments are wrong."""

import collections
import concurrent.futures
import functools
import json
import os
import re
import shlex
import subprocess
import sys

# Flags that name or add outputs, which the preprocessing run must not write.
DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROP_ALONE = {"-c", "-MD", "-MMD"}
TREE_LINE = re.compile(r"^(\.+) (.+)$")


def preprocess_command(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # A compiler launcher, where a tree names one, has nothing to do with the includes.
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    kept = [args[0]]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg in DROP_WITH_VALUE:
            skip = True
        elif arg in DROP_ALONE or any(arg.startswith(flag) for flag in DROP_WITH_VALUE):
            pass
        else:
            kept.append(arg)
    return kept + ["-E", "-H", "-o", "/dev/null"]


def include_tree(entry):
    """The (depth, path) lines of -H for one unit, depth 0 being the unit itself."""
    directory = entry["directory"]
    result = subprocess.run(preprocess_command(entry), cwd=directory, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        said = [line for line in result.stderr.splitlines() if not TREE_LINE.match(line)]
        raise RuntimeError("%s does not preprocess:\n%s" % (entry["file"], "\n".join(said)))
    tree = [(0, os.path.join(directory, entry["file"]))]
    for line in result.stderr.splitlines():
        match = TREE_LINE.match(line)
        if match:
            tree.append((len(match.group(1)), os.path.join(directory, match.group(2))))
    return tree


def shortest_path(graph, start, goal, within):
    previous = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        if node == goal:
            path = []
            while node is not None:
                path.append(node)
                node = previous[node]
            return path[::-1]
        for following in sorted(graph[node]):
            if following in within and following not in previous:
                previous[following] = node
                queue.append(following)
    return None


def components(graph):
    """Tarjan's strongly connected components of more than one unit."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for following in graph[node]:
            if following not in index:
                visit(following)
                low[node] = min(low[node], low[following])
            elif following in on_stack:
                low[node] = min(low[node], index[following])
        if low[node] == index[node]:
            component = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.add(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(component)

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def circles(graph):
    """Circles that between them take every edge that lies on one, each the shortest way back,
    starting at its first unit by name: every circle shown, without listing every combination."""
    found = set()
    for component in components(graph):
        covered = set()
        for source in sorted(component):
            for target in sorted(graph[source] & component):
                if (source, target) in covered:
                    continue
                circle = [source] + shortest_path(graph, target, source, component)
                covered.update(zip(circle, circle[1:]))
                first = circle.index(min(circle[:-1]))
                found.add(tuple(circle[first:-1] + circle[:first + 1]))
    return sorted(found)


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    build_dir = os.path.realpath(argv[1])
    source_dir = os.path.realpath(argv[2])
    folders = [os.path.realpath(os.path.join(source_dir, folder)) for folder in argv[3:]]

    @functools.lru_cache(maxsize=None)
    def group_of(path):
        """The innermost folder given that holds the path, or None."""
        path = os.path.realpath(path)
        if path.startswith(build_dir + os.sep):
            return None
        holding = [f for f in folders if path.startswith(f + os.sep)]
        return max(holding, key=len) if holding else None

    @functools.lru_cache(maxsize=None)
    def unit_of(path):
        name = os.path.relpath(os.path.realpath(path), source_dir)
        return os.path.splitext(name)[0]

    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = [e for e in json.load(f)
                   if group_of(os.path.join(e["directory"], e["file"])) is not None]
    # Units can be compiled in more than one target; the includes are the same.
    entries = list({os.path.realpath(os.path.join(e["directory"], e["file"])): e
                    for e in entries}.values())

    graphs = {folder: collections.defaultdict(set) for folder in folders}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            trees = list(pool.map(include_tree, entries))
    except RuntimeError as error:
        sys.stderr.write("check-include-cycles: %s\n" % error)
        return 2
    for tree in trees:
        # The files this line lies in, outermost first; one outside the folders (Qt's, the
        # system's, a generated one) passes its place on to the file that included it.
        ancestors = []
        for depth, path in tree:
            del ancestors[depth:]
            group = group_of(path)
            ancestors.append((group, unit_of(path)) if group else None)
            if not group:
                continue
            unit = unit_of(path)
            graphs[group].setdefault(unit, set())
            parent = next((a for a in reversed(ancestors[:-1]) if a), None)
            if parent and parent[0] == group and parent[1] != unit:
                graphs[group][parent[1]].add(unit)

    found = [c for graph in graphs.values() for c in circles(graph)]
    for circle in found:
        print(" -> ".join(circle))
    if found:
        return 1
    units = sum(len(graph) for graph in graphs.values())
    edges = sum(len(targets) for graph in graphs.values() for targets in graph.values())
    print("no include circle in %s (units %d, edges %d, translation units %d)"
          % (", ".join(argv[3:]), units, edges, len(entries)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
