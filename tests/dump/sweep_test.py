#!/usr/bin/python3
"""Runs orvaldin-dump over every file of a folder of real images: it must neither crash
nor hang, every PE32 and PE32+ image must pass the signature checks and give valid JSON
in its own layout, and the text output must carry no control characters."""
import concurrent.futures
import json
import os
import re
import struct
import subprocess
import sys

DUMP, FOLDER = sys.argv[1], sys.argv[2]
CONTROL = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]")


MAGICS = {b"\x0b\x01": "010B", b"\x0b\x02": "020B"}


def pe_magic(path):
    """ "010B" or "020B" for a PE32 or PE32+ image, else None."""
    with open(path, "rb") as f:
        head = f.read(0x1000)
    if len(head) < 64 or head[:2] != b"MZ":
        return None
    (lfanew,) = struct.unpack_from("<I", head, 60)
    with open(path, "rb") as f:
        f.seek(lfanew)
        nt = f.read(26)
    if len(nt) != 26 or nt[:4] != b"PE\0\0":
        return None
    return MAGICS.get(nt[24:26])


def check(path):
    """Returns a list of problems with this file's dump."""
    problems = []
    magic = pe_magic(path)
    pe32 = magic is not None
    for mode in (["--json"], []):
        try:
            p = subprocess.run([DUMP, *mode, path], capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            return [f"{path} {mode}: no answer within 60 s"]
        allowed = (0,) if pe32 else (0, 2)
        if p.returncode not in allowed:
            problems.append(f"{path} {mode}: status {p.returncode}: {p.stderr[:200]!r}")
            continue
        if mode:
            try:
                doc = json.loads(p.stdout)
            except ValueError as e:
                problems.append(f"{path}: invalid JSON: {e}")
                continue
            if pe32 and (doc["headers"] is None or doc["truncated"]):
                problems.append(f"{path}: headers {doc['headers'] is None}, truncated")
            elif pe32 and doc["headers"]["Magic"] != magic:
                problems.append(f"{path}: Magic {doc['headers']['Magic']}, not {magic}")
            elif magic == "020B" and (len(doc["headers"]["ImageBase"]) != 16
                                      or doc["headers"]["BaseOfData"] is not None):
                problems.append(f"{path}: PE32+ headers in the PE32 layout")
        elif CONTROL.search(p.stdout):
            problems.append(f"{path}: control character in text output")
    return problems


def main():
    paths = sorted(
        os.path.join(root, name)
        for root, _, names in os.walk(FOLDER)
        for name in names
        if os.path.isfile(os.path.join(root, name))
    )
    magics = [pe_magic(p) for p in paths]
    pe32 = sum(1 for m in magics if m == "010B")
    pe32_plus = sum(1 for m in magics if m == "020B")
    if pe32 + pe32_plus == 0:
        print(f"no PE image under {FOLDER}")
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        problems = [p for result in pool.map(check, paths) for p in result]
    for problem in problems:
        print(problem)
    print(f"{len(paths)} files, {pe32} PE32 and {pe32_plus} PE32+ images, "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
