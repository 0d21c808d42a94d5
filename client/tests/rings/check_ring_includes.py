#!/usr/bin/env python3
"""Fails when a source file includes a header of a ring its library does not link.

Every ring's headers are reachable from one include root ("core/state.hpp"), so the compiler no
longer stops a ring from including another's header; this check does, from the links CMake
states (written to the file given as the second argument, one "ring: linked rings" per line).
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)


def read_links(path):
    links = {}
    for line in pathlib.Path(path).read_text().splitlines():
        ring, _, linked = line.partition(":")
        links[ring.strip()] = set(linked.split())
    return links


def reachable(ring, links):
    """The ring itself and every ring it links, directly or through another."""
    seen, todo = set(), [ring]
    while todo:
        current = todo.pop()
        if current in seen:
            continue
        seen.add(current)
        todo.extend(links.get(current, ()))
    return seen


def main(source_root, links_file):
    links = read_links(links_file)
    faults = []
    for path in sorted(pathlib.Path(source_root).rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        ring = path.relative_to(source_root).parts[0]
        if ring not in links:
            continue
        allowed = reachable(ring, links)
        for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
            included = match.group(1)
            if included in links and included not in allowed:
                faults.append(f"{path.relative_to(source_root)}: includes {included}/, "
                              f"which the {ring} ring does not link")
    for fault in faults:
        print(fault)
    print(f"ring includes: {len(faults)} fault(s) in {source_root}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
