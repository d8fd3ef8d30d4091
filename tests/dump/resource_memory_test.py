#!/usr/bin/python3
"""A 1 GiB RCDATA resource saved with --resource-data: every byte reaches standard
output, and the program's peak memory stays far below the resource's size, since it is
read and written in blocks. A second one of 1 GiB lies past the end of the file: it is
written as zeros, with the notice that says so.

resource_memory_test.py LIMIT_MB COMMAND...; peak memory is the maximum resident set
that /usr/bin/time -v reports."""
import os
import re
import struct
import subprocess
import sys
import tempfile

LIMIT_MB, DUMP = int(sys.argv[1]), sys.argv[2:]
GIB = 1 << 30
MAX_RSS = re.compile(rb"Maximum resident set size \(kbytes\): (\d+)")
PAST_END = "资源数据超出文件末尾".encode()


def image(path):
    """One section .rsrc at RVA 0x1000, file offset 0x400, of 2 GiB + 0x1000 bytes of which
    the file holds the first 1 GiB + 0x1000: a tree of RCDATA 1 (1 GiB at RVA 0x2000) and
    RCDATA 2 (1 GiB at RVA 0x40002000, past the end of the file), language 0."""
    head = bytearray(0x400)
    head[0:2] = b"MZ"
    struct.pack_into("<I", head, 60, 0x80)
    head[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HH", head, 0x84, 0x014C, 1)
    struct.pack_into("<H", head, 0x80 + 20, 224)
    struct.pack_into("<H", head, 0x80 + 24, 0x010B)
    struct.pack_into("<I", head, 0x80 + 52, 0x00400000)
    struct.pack_into("<II", head, 0x80 + 56, 0x1000, 0x200)
    struct.pack_into("<I", head, 0x80 + 116, 16)
    struct.pack_into("<II", head, 0x80 + 120 + 16, 0x1000, 0x100)  # the resource entry
    size = 2 * GIB + 0x1000
    section = 0x80 + 24 + 224
    head[section:section + 8] = b".rsrc\0\0\0"
    struct.pack_into("<IIII", head, section + 8, size, 0x1000, size, 0x400)
    tree = bytearray(0x100)
    # The root: one type, RCDATA; its directory: names 1 and 2; each a language 0.
    struct.pack_into("<HH", tree, 12, 0, 1)
    struct.pack_into("<II", tree, 16, 10, 0x80000000 | 0x18)
    struct.pack_into("<HH", tree, 0x18 + 12, 0, 2)
    struct.pack_into("<IIII", tree, 0x18 + 16, 1, 0x80000000 | 0x38, 2, 0x80000000 | 0x50)
    for directory, data_entry in ((0x38, 0x68), (0x50, 0x78)):
        struct.pack_into("<HH", tree, directory + 12, 0, 1)
        struct.pack_into("<II", tree, directory + 16, 0, data_entry)
    struct.pack_into("<II", tree, 0x68, 0x2000, GIB)
    struct.pack_into("<II", tree, 0x78, 0x40002000, GIB)
    with open(path, "wb") as f:
        f.write(head)
        f.write(tree)
        f.seek(0x1400)
        f.write(b"RCDATA starts here")
        f.truncate(0x400 + GIB + 0x1000)


def save(path, spec):
    """(status, bytes written, their first bytes, stderr, peak RSS in MB)."""
    p = subprocess.Popen(["/usr/bin/time", "-v", *DUMP, "--resource-data", spec, path],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    count, first = 0, b""
    while True:
        block = p.stdout.read(1 << 20)
        if not block:
            break
        if not first:
            first = block[:18]
        count += len(block)
    err = p.stderr.read()
    status = p.wait()
    found = MAX_RSS.search(err)
    assert found, err[-500:]
    return status, count, first, err, int(found.group(1)) / 1024


def main():
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "big.dll")
        image(path)
        problems = []
        for spec, first, notice in (("RCDATA/1/0000", b"RCDATA starts here", False),
                                    ("RCDATA/2/0000", b"\0" * 18, True)):
            status, count, got, err, peak = save(path, spec)
            print(f"{spec}: status {status}, {count} bytes, peak {peak:.1f} MB")
            if status != 0 or count != GIB or got != first:
                problems.append(f"{spec}: status {status}, {count} bytes, {got!r}")
            if (PAST_END in err) != notice:
                problems.append(f"{spec}: the notice of data past the end: {err[:300]!r}")
            if peak > LIMIT_MB:
                problems.append(f"{spec}: peak {peak:.1f} MB over {LIMIT_MB} MB")
        for problem in problems:
            print(problem)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
