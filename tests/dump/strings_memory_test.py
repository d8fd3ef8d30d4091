#!/usr/bin/python3
"""The strings of a sparse file of 4 GiB stream: the scan reads it in blocks, so its peak
memory stays far below the file's size (LIMIT_MB), and it finds the strings at its start,
across the 4 GiB line (where offsets take 16 digits) and at its very end.

strings_memory_test.py LIMIT_MB COMMAND...; peak memory is the maximum resident set that
/usr/bin/time -v reports. The file lies in /dev/shm where there is one, whose holes read
as fast as memory."""
import json
import os
import re
import subprocess
import sys
import tempfile

LIMIT_MB, DUMP = int(sys.argv[1]), sys.argv[2:]
MAX_RSS = re.compile(rb"Maximum resident set size \(kbytes\): (\d+)")
GIB4 = 1 << 32
STRINGS = [(0x40, b"at the start"), (GIB4 - 5, b"over the 4 GiB line"),
           (GIB4 + 0x1000, b"past 4 GiB")]
LAST = b"at the very end"


def main():
    folder = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=folder) as tmp:
        path = os.path.join(tmp, "sparse.bin")
        with open(path, "wb") as f:
            f.write(b"MZ")
            for offset, text in STRINGS:
                f.seek(offset)
                f.write(text + b"\0")
            f.seek(GIB4 + 0x2000 - len(LAST))
            f.write(LAST)
        p = subprocess.run(["/usr/bin/time", "-v", *DUMP, "--json", "--strings", path],
                           capture_output=True, timeout=600)
    peak = int(MAX_RSS.search(p.stderr).group(1)) / 1024
    rows = json.loads(p.stdout)["strings"]
    got = [(int(row[0], 16), row[5]) for row in rows]
    want = [(o, t.decode()) for o, t in STRINGS] + [(GIB4 + 0x2000 - len(LAST), LAST.decode())]
    print(f"a sparse file of 4 GiB: {len(rows)} strings, peak {peak:.1f} MB")
    problems = []
    if got != want:
        problems.append(f"strings {got} against {want}")
    if [row[0] for row in rows][-2:] != ["0000000100001000", "0000000100001FF1"]:
        problems.append(f"offsets past 4 GiB: {[row[0] for row in rows]}")
    if peak >= LIMIT_MB:
        problems.append(f"peak {peak:.1f} MB, not under {LIMIT_MB} MB")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
