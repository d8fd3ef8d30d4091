#!/usr/bin/python3
"""Peak memory of the real program. On the longest section table there is: NumberOfSections
65,535, followed by 48 MiB of bytes that are never all zero and are no headers, in a
large sparse file. Every reader reads the 65,535 headers and nothing after them, says
nothing of a cut table, and stays far below the memory that a header per 40 bytes of the
file would take. With a thousand workers behind a reader that stalls, or workers that
the system will not start. And on a million import or delay-load descriptors, whose rows
the dump lets go once their thunks are out.

memory_test.py SYSTEM SIZE_MIB LIMIT_MB COMMAND...: SYSTEM is the build's CMAKE_SYSTEM_NAME;
the file is SIZE_MIB MiB, sparse after its first 48 MiB; LIMIT_MB is the peak allowed.
Peak memory is the maximum resident set that /usr/bin/time -v reports."""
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

SYSTEM, SIZE_MIB, LIMIT_MB, DUMP = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
del sys.argv[1:]
WINDOWS = SYSTEM == "Windows"
# 8 for a 64-bit build: its address space is not what a thousand workers could fill.
POINTER_BYTES = int(os.environ.get("ORVALDIN_POINTER_BYTES", "8"))
CUT = "区段表超出文件末尾"
HEADERS = 65535
MAX_RSS = re.compile(rb"Maximum resident set size \(kbytes\): (\d+)")


def section_table_image(path, count, written, size=0):
    """MZ, e_lfanew 0x80, "PE\\0\\0", NumberOfSections `count`, Magic 0x10B, the import
    directory at RVA 0x160 among the zeros of the headers, then `written` headers that are
    never all zero; sparse up to `size` bytes."""
    head = bytearray(0x178)
    head[0:2] = b"MZ"
    struct.pack_into("<I", head, 60, 0x80)
    head[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HH", head, 0x84, 0x014C, count)
    struct.pack_into("<H", head, 0x80 + 20, 224)
    struct.pack_into("<H", head, 0x80 + 24, 0x010B)
    struct.pack_into("<I", head, 0x80 + 52, 0x00400000)
    struct.pack_into("<I", head, 0x80 + 116, 16)
    struct.pack_into("<II", head, 0x80 + 128, 0x160, 40)
    # Each header: a name, VirtualAddress climbing by 0x1000 and 0x200 bytes of raw data.
    table = bytearray(b"\x01" * 40 * written)
    for i in range(0, written, 4096):
        struct.pack_into("<I", table, 40 * i + 12, (0x1000 * (i + 1)) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(head)
        f.write(table)
        if size:
            f.truncate(size)


def endless_image(path):
    """65,535 headers counted, then 48 MiB of headers, in a file of SIZE_MIB MiB."""
    section_table_image(path, HEADERS, 48 * 1024 * 1024 // 40, SIZE_MIB * 1024 * 1024)


def peak(*args):
    """(status, JSON or text output, stderr without time's report, peak RSS in MB)."""
    p = subprocess.run(["/usr/bin/time", "-v", *DUMP, *args], capture_output=True,
                       timeout=600)
    found = MAX_RSS.search(p.stderr)
    assert found, p.stderr[-500:]
    err = p.stderr[:p.stderr.find(b"\tCommand being timed")].decode("utf-8", "replace")
    return p.returncode, p.stdout, err, int(found.group(1)) / 1024


class EndlessSectionTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.tmp.name, "endless.bin")
        endless_image(cls.path)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_reader_reads_the_counted_headers_within_the_memory_limit(self):
        rows = ["--max-rows", "2000000"]
        for args in (["--json", "--imports", *rows], ["--json", "--sections", *rows],
                     ["--json", *rows], ["--rva", "1000"], ["--json", "--va", "00401000"]):
            status, out, err, mb = peak(*args, self.path)
            print(f"{' '.join(args):<22} {SIZE_MIB} MiB file: peak {mb:.0f} MB, status {status}")
            self.assertLess(mb, LIMIT_MB, args)
            self.assertNotIn(CUT, err, args)
            self.assertEqual(status, 0, (args, err))
            if rows[0] in args:
                doc = json.loads(out)
                self.assertFalse(doc["truncated"], args)
                if "sections" in doc:
                    self.assertEqual(len(doc["sections"]), HEADERS, args)

    def test_long_tables_stream_among_others_with_several_workers(self):
        """The first file in the order writes straight out; the others hold a bounded
        part of theirs and wait, so that the peak stays that of a few files in flight,
        and the output is that of one worker."""
        small = os.path.join(self.tmp.name, "small.txt")
        with open(small, "w") as f:
            f.write("no image\n")
        files = [small, self.path, self.path, small, self.path, small]
        args = ["--json", "--sections", "--max-rows", "2000000", *files]
        one = peak_and_digest("-j", "1", *args)
        many = peak_and_digest("-j", "4", *args)
        print(f"4 workers, {len(files)} files: peak {many[3]:.0f} MB, one worker {one[3]:.0f} MB,"
              f" {many[2] / 1e6:.0f} MB of output")
        self.assertEqual(many[:3], one[:3])
        self.assertGreater(one[2], 3 * HEADERS * 40)
        self.assertEqual(one[0], 2)  # the text files are no PE files
        self.assertLess(many[3], LIMIT_MB)


def descriptor_image(path, count, delay):
    """`count` import (or delay-load) descriptors in one section, each naming "x.dll" and
    one ordinal thunk, the same for all."""
    size = 32 if delay else 20
    table = size * (count + 1)
    name, thunk = 0x1000 + table, 0x1000 + table + 16
    raw = table + 32
    head = bytearray(0x400)
    head[0:2] = b"MZ"
    struct.pack_into("<I", head, 60, 0x80)
    head[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HH", head, 0x84, 0x014C, 1)
    struct.pack_into("<HH", head, 0x80 + 20, 224, 0x2102)
    struct.pack_into("<H", head, 0x80 + 24, 0x010B)
    struct.pack_into("<IIII", head, 0x80 + 52, 0x00400000, 0x1000, 0x200, 0)
    struct.pack_into("<I", head, 0x80 + 116, 16)
    struct.pack_into("<II", head, 0x80 + 120 + 8 * (13 if delay else 1), 0x1000, table)
    head[0x178:0x17E] = b".idata"
    struct.pack_into("<IIII", head, 0x178 + 8, raw, 0x1000, raw, 0x400)
    one = bytearray(size)
    if delay:
        struct.pack_into("<IIIII", one, 0, 1, name, 0, 0, thunk)
    else:
        struct.pack_into("<IIII", one, 0, thunk, 0, 0, name)
    tail = b"x.dll".ljust(16, b"\0") + struct.pack("<I", 0x80000001).ljust(16, b"\0")
    with open(path, "wb") as f:
        f.write(head)
        f.write(bytes(one) * count + bytes(size) + tail)


@unittest.skipIf(WINDOWS, "the listings are the portable core's, measured natively")
class ManyDescriptors(unittest.TestCase):
    """A million descriptors, the row limit, in text and in JSON: each row goes out with
    its thunks and is let go, so that memory does not grow with the descriptors."""
    COUNT = 1000000

    def test_a_million_descriptors_of_either_table_stream(self):
        with tempfile.TemporaryDirectory() as tmp:
            for table, delay in (("--imports", False), ("--delay-imports", True)):
                path = os.path.join(tmp, table[2:] + ".bin")
                descriptor_image(path, self.COUNT, delay)
                for form in ([], ["--json"]):
                    # The output goes nowhere: its length is not the point, and a reader
                    # of 400 MB would cost more than the dump.
                    p = subprocess.run(["/usr/bin/time", "-v", *DUMP, table, *form, path],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       timeout=600)
                    mb = int(MAX_RSS.search(p.stderr).group(1)) / 1024
                    print(f"{self.COUNT} descriptors, {table} {' '.join(form):<6}: peak {mb:.0f} MB")
                    # Every row up to the limit was written.
                    self.assertEqual(p.returncode, 3, (table, form))
                    self.assertIn(b"stopped after 1000000 rows", p.stderr, (table, form))
                    self.assertLess(mb, 100, (table, form))


def peak_and_digest(*args, stall=0):
    """(status, SHA-256 and length of the output, peak RSS in MB, stderr without time's
    report): the output read as it comes, after `stall` seconds of reading nothing, so
    that the test itself holds none of it."""
    digest, length = hashlib.sha256(), 0
    with subprocess.Popen(["/usr/bin/time", "-v", *DUMP, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as p:
        time.sleep(stall)
        while chunk := p.stdout.read(1 << 20):
            digest.update(chunk)
            length += len(chunk)
        err = p.stderr.read()
        status = p.wait(timeout=600)
    found = MAX_RSS.search(err)
    assert found, err[-500:]
    said = err[:err.find(b"\tCommand being timed")]
    return status, digest.hexdigest(), length, int(found.group(1)) / 1024, said


class ManyWorkers(unittest.TestCase):
    """The most workers the command line takes: one budget of held output for the whole
    run, whatever their number; and the workers that the system will not start."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # 10,000 headers: a dump of over 1 MiB, more than one file may hold.
        cls.image = os.path.join(cls.tmp.name, "wide.bin")
        section_table_image(cls.image, 10000, 10000)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @unittest.skipIf(WINDOWS and POINTER_BYTES == 8,
                     "natively and in the 32-bit build, whose address space it could fill")
    def test_a_thousand_workers_behind_a_reader_that_stalls_hold_one_budget(self):
        """800 files in flight could hold 1 MiB each and their block caches and section
        tables: 800 MiB natively, and more than a 32-bit process has room for beside a
        thousand threads. The run's open files are bounded as its held output is, so that
        -j 1024 writes what -j 16 writes, and says nothing else."""
        files = 800
        listing = os.path.join(self.tmp.name, "wide.list")
        with open(listing, "w") as f:
            f.write((self.image + "\n") * files)
        args = ["--json", "--sections"]
        one = subprocess.run([*DUMP, *args, self.image], capture_output=True, timeout=120)
        self.assertEqual((one.returncode, one.stderr), (0, b""))
        self.assertGreater(len(one.stdout), 1024 * 1024)
        expected = hashlib.sha256()
        for _ in range(files):
            expected.update(one.stdout)
        # What -j 16 writes, as the files' order says, and no word of workers.
        got = peak_and_digest("-j", "1024", *args, "--files-from", listing, stall=5)
        print(f"-j 1024, {files} files behind a stalled reader: peak {got[3]:.0f} MB")
        self.assertEqual(got[:3], (0, expected.hexdigest(), files * len(one.stdout)))
        self.assertEqual(got[4], b"")
        if not WINDOWS:
            self.assertLess(got[3], 200)

    @unittest.skipIf(WINDOWS, "ulimit would limit the emulator, not the program")
    def test_workers_that_cannot_be_started_leave_the_run_to_those_that_did(self):
        text = os.path.join(self.tmp.name, "notes.txt")
        with open(text, "w") as f:
            f.write("no image\n")
        args = ["--json", "--sections", "--max-rows", "5000", *[self.image, text] * 40]
        one = subprocess.run([*DUMP, "-j", "1", *args], capture_output=True, timeout=120)
        self.assertEqual(one.returncode, 3)
        # 100 MB of address space holds the stacks of a few workers, not of 64.
        limited = subprocess.run(["bash", "-c", 'ulimit -s 8192 -v 100000 && exec "$@"', "bash",
                                  *DUMP, "-j", "64", *args], capture_output=True, timeout=120)
        err = limited.stderr.decode("utf-8")
        said = re.match(r"orvaldin-dump: (\d+) of 64 workers run, no more could be started "
                        r"\([^)\n]+\)\n", err)
        self.assertTrue(said, err[:300])
        self.assertTrue(1 <= int(said.group(1)) < 64, said.group(0))
        self.assertEqual(err[said.end():], one.stderr.decode("utf-8"))
        self.assertEqual(limited.returncode, one.returncode)
        self.assertTrue(limited.stdout == one.stdout, "the output of -j 1")


if __name__ == "__main__":
    unittest.main(verbosity=2)
