#!/usr/bin/python3
"""Checks that the includes between the source folders run one way, from the portable
core up to the program: each folder includes only itself and the folders below it."""
import os
import re
import sys

ROOT = sys.argv[1]
# Each folder and what it may include besides itself.
BELOW = {
    "base": set(),
    "image": {"base"},
    "listings": {"base", "image"},
    "batch": {"base"},
    "dump": {"base", "image", "listings", "batch"},
    "ui": {"base", "image", "listings", "res"},
    "viewers": {"base", "image", "listings", "ui", "res"},
    "tools": {"base", "image", "listings", "ui", "res"},
    "app": {"base", "image", "listings", "ui", "viewers", "tools", "res"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/')


def sources(folder):
    """The C++ files of a folder and of its subfolders, as paths inside it."""
    top = os.path.join(ROOT, folder)
    for parent, children, names in os.walk(top):
        children.sort()
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(parent, name), top)


def main():
    problems = []
    checked = 0
    for folder, allowed in BELOW.items():
        for name in sources(folder):
            path = os.path.join(ROOT, folder, name)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    checked += 1
                    target = m.group(1)
                    if target != folder and target not in allowed:
                        problems.append(f"{folder}/{name}:{number} includes {target}/")
    for problem in problems:
        print(problem)
    print(f"{checked} includes checked, {len(problems)} run upward")
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
