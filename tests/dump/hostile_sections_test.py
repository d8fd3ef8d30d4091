#!/usr/bin/python3
"""Hostile section tables for the fingerprints, as a user would try them on the real
program: 65,535 headers whose raw data each cover the whole file of 2.6 MB, which a
reader per header would read 65,535 times (170 GB). Each run's time (printed, not held
to a limit), peak memory, bytes read and output are measured: the file is read a few
times at most, the range that all the headers share is hashed once, and the
Authenticode document, which would hash it once per header, is left empty with a
notice. And headers whose raw data overlap without being shared, 40 bytes apart: past
the budget of twice the file plus 128 MiB the entropy rows end, with a notice, and the
file's dump is truncated.

hostile_sections_test.py SYSTEM LIMIT_MB COMMAND...: SYSTEM is the build's
CMAKE_SYSTEM_NAME; LIMIT_MB the peak allowed. Peak memory is the maximum resident set
that /usr/bin/time -v reports; bytes read are the rchar of this process's children."""
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SYSTEM, LIMIT_MB, DUMP = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
del sys.argv[1:]
WINDOWS = SYSTEM == "Windows"
HEADERS = 65535
MAX_RSS = re.compile(rb"Maximum resident set size \(kbytes\): (\d+)")
DOCUMENT_CUT = "区段的原始数据互相重叠，文档形式要哈希的字节超出预算，未计算"
FIGURES_CUT = "区段的原始数据过多或互相重叠，超出读取预算：其后的区段未计算熵和 MD5"
OPTIONAL = 0x80 + 24


def overlapping_image(headers, step):
    """MZ, e_lfanew 0x80, PE32, FileAlignment 0 (no raw pointer is rounded), then
    `headers` section headers, the file ending with the last: header i's raw data start
    at step × i and run to the end of the file."""
    table = OPTIONAL + 224
    size = table + 40 * headers
    image = bytearray(size)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 60, 0x80)
    image[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HH", image, 0x84, 0x014C, headers)
    struct.pack_into("<H", image, 0x80 + 20, 224)
    struct.pack_into("<H", image, OPTIONAL, 0x010B)
    struct.pack_into("<III", image, OPTIONAL + 28, 0x00400000, 0x1000, 0)
    struct.pack_into("<II", image, OPTIONAL + 56, 0x1000 * (headers + 1), 0x200)
    struct.pack_into("<I", image, OPTIONAL + 92, 16)
    for i in range(headers):
        struct.pack_into("<8sIIII12xI", image, table + 40 * i, b".shared", 0x1000,
                         0x1000 * (i + 1), size - step * i, step * i, 0x60000020)
    return bytes(image)


def rchar():
    with open("/proc/self/io") as io:
        for line in io:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("no rchar")


def table_rows(out):
    """The rows of the one table of a text dump, split at their spaces."""
    lines = out.decode("utf-8").splitlines()
    rows = lines[4:lines.index("", 4)]
    return [row.split() for row in rows]


def run(*args):
    """(status, stdout, stderr without time's report, peak MB, seconds, bytes read)."""
    before, start = rchar(), time.monotonic()
    p = subprocess.run(["/usr/bin/time", "-v", *DUMP, *args], capture_output=True,
                       timeout=600)
    seconds = time.monotonic() - start
    # What this process read of the pipes is no read of the file.
    read = rchar() - before - len(p.stdout) - len(p.stderr)
    found = MAX_RSS.search(p.stderr)
    assert found, p.stderr[-500:]
    err = p.stderr[:p.stderr.find(b"\tCommand being timed")].decode("utf-8")
    err = err.split("Command exited with non-zero status")[0]
    return p.returncode, p.stdout, err, int(found.group(1)) / 1024, seconds, read


class SharedRawData(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.bytes = overlapping_image(HEADERS, 0)
        cls.path = os.path.join(cls.tmp.name, "shared.bin")
        with open(cls.path, "wb") as f:
            f.write(cls.bytes)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def measured(self, *args):
        status, out, err, mb, seconds, read = run(*args, self.path)
        print(f"{' '.join(args):<28} {len(self.bytes) / 1e6:.1f} MB file: {seconds:.2f} s, "
              f"peak {mb:.0f} MB, read {read / 1e6:.0f} MB, {len(out) / 1e6:.1f} MB out")
        self.assertEqual(status, 0, (args, err))
        self.assertLess(mb, LIMIT_MB, args)
        # The file a few times (the reading, and the section table, which is nearly all
        # of it, by each of its readers), not once per header; the emulator reads its own
        # libraries too.
        self.assertLess(read, (1 << 30) if WINDOWS else 8 * len(self.bytes), args)
        return out, err

    def linear(self):
        """The Authenticode hash without CheckSum and the certificate table's entry."""
        b = self.bytes
        entry = OPTIONAL + 96 + 8 * 4
        return b[:OPTIONAL + 64] + b[OPTIONAL + 68:entry] + b[entry + 8:]

    def test_each_table_alone(self):
        out, err = self.measured("--entropy")
        rows = table_rows(out)
        self.assertEqual(len(rows), HEADERS + 1)
        md5 = hashlib.md5(self.bytes).hexdigest()
        whole = rows[-1]
        self.assertEqual(whole[:3], ["整个文件", "00000000", f"{len(self.bytes):08X}"])
        self.assertEqual({tuple(row) for row in rows[:-1]},
                         {(".shared", "00000000", f"{len(self.bytes):08X}", whole[3], md5,
                           "可执行")})
        self.assertEqual(err, "")

        out, err = self.measured("--authenticode")
        rows = table_rows(out)
        self.assertEqual(rows[0], ["文档形式"])
        linear = self.linear()
        self.assertEqual(rows[1], ["线性形式", hashlib.sha256(linear).hexdigest(),
                                   hashlib.sha1(linear).hexdigest()])
        self.assertEqual(rows[2][:2], ["补齐", "8"])
        self.assertEqual(err, f"{self.path}: {DOCUMENT_CUT}\n")

        out, err = self.measured("--anomalies")
        self.assertIn("时间戳为 0", out.decode("utf-8"))
        self.assertNotIn("熵高于", out.decode("utf-8"))
        self.assertEqual(err, "")

    def test_the_fingerprints_together_in_json(self):
        out, err = self.measured("--json", "--fingerprint")
        doc = json.loads(out)
        self.assertEqual(doc["file_hashes"][1], ["MD5", hashlib.md5(self.bytes).hexdigest()])
        self.assertEqual(doc["file_hashes"][3][1], hashlib.sha256(self.bytes).hexdigest())
        self.assertEqual(len(doc["entropy"]), HEADERS + 1)
        self.assertEqual(doc["authenticode"][0], ["文档形式", "", ""])
        self.assertEqual(doc["authenticode"][1][1], hashlib.sha256(self.linear()).hexdigest())
        self.assertEqual(doc["overlay"][0], ["偏移", "无"])
        self.assertEqual(doc["notices"], 1)
        self.assertEqual(err, f"{self.path}: {DOCUMENT_CUT}\n")


class OverlappingRawData(unittest.TestCase):
    def test_past_the_budget_the_rows_end_with_a_notice(self):
        with tempfile.TemporaryDirectory() as tmp:
            image = overlapping_image(HEADERS, 40)
            path = os.path.join(tmp, "overlapping.bin")
            with open(path, "wb") as f:
                f.write(image)
            status, out, err, mb, seconds, read = run("--json", "--entropy", "--anomalies",
                                                      path)
        print(f"40 bytes apart: {seconds:.2f} s, peak {mb:.0f} MB, read {read / 1e6:.0f} MB")
        # Rows left out make the file's dump truncated, as at the row bound.
        self.assertEqual(status, 3, err)
        self.assertLess(mb, LIMIT_MB)
        # Header i holds size - 40 i bytes, summed until the budget is spent.
        budget, fitting = 2 * len(image) + 128 * 2**20, 0
        while len(image) - 40 * fitting <= budget:
            budget -= len(image) - 40 * fitting
            fitting += 1
        doc = json.loads(out)
        self.assertTrue(doc["truncated"])
        self.assertEqual(len(doc["entropy"]), fitting + 1)
        self.assertEqual(doc["entropy"][fitting - 1][1], f"{40 * (fitting - 1):08X}")
        self.assertEqual(doc["entropy"][-1][0], "整个文件")
        self.assertEqual(err, f"{path}: {FIGURES_CUT}\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
