#!/usr/bin/python3
"""The hostile forms of the debug directory and the certificate table, as the real program
meets them in crafted files (sparse where they are large): 20,000 POGO entries that share
one list of 87,000 records; a debug directory of Size 0xFFFFFFFF in 4 GiB, whose only REPRO
entry ends the file; a certificate of 1 GiB and one of 0xFFFFFFF0 bytes whose signature
takes a few hundred; 4,900,000 counter-signature values of two bytes in 9.8 MB of signed
data, and 500,000 in 1 MB. For each run: its time (printed), its peak memory and the bytes
that the process read from files (/proc's rchar of the reaped child: within the dump's
read bound, eight times what it prints plus the headers and 1 MiB a file, with the
signed data that --signatures decodes, 1 MiB at most, and the emulator's own start), and
the cells it prints.

Natively each file runs alone; under the emulator, whose every start costs a second, the
files run together, two runs in all.

hostile_debug_signatures_test.py SYSTEM LIMIT_MB COMMAND...: SYSTEM is the build's
CMAKE_SYSTEM_NAME; LIMIT_MB the peak memory allowed, per run."""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import hostile_images as h

SYSTEM, LIMIT_MB, DUMP = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
del sys.argv[1:]
EMULATED = SYSTEM == "Windows"
MAX_RSS = re.compile(rb"Maximum resident set size \(kbytes\): (\d+)")
# What an emulator reads of its own when it starts (Wine: about 3 MB here).
START_READS = (32 << 20) if EMULATED else (1 << 20)
MIB = 1 << 20
SIGNER_TIME = ["2026-01-01 08:30:00", "签名者的 signingTime"]
PASSED = "调试目录中其他的项超过 16384 个，其后的项未查找"


def read_so_far():
    """The bytes that this process and its reaped children have read from files."""
    with open("/proc/self/io") as f:
        return int(re.search(r"^rchar: (\d+)", f.read(), re.M).group(1))


def measured(args, files):
    """Runs the dump once over `files`: (status, the JSON documents by file name, stderr,
    seconds, peak MB, bytes read from files)."""
    before, start = read_so_far(), time.monotonic()
    p = subprocess.run(["/usr/bin/time", "-v", *DUMP, "--json", *args, *files],
                       capture_output=True, timeout=600)
    seconds = time.monotonic() - start
    # What this process read of the pipes is no file's.
    read = read_so_far() - before - len(p.stdout) - len(p.stderr)
    found = MAX_RSS.search(p.stderr)
    assert found, p.stderr[-500:]
    err = p.stderr[:p.stderr.find(b"\tCommand being timed")].decode("utf-8", "replace")
    docs = {}
    for line in p.stdout.decode("utf-8").splitlines():
        doc = json.loads(line)
        docs[os.path.basename(doc["file"])] = doc
    return p.returncode, docs, err, seconds, int(found.group(1)) / 1024, read, len(p.stdout)


class HostileDebugAndSignatures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        path = cls.path
        h.shared_pogo(path("pogo.bin"))
        h.endless_debug_directory(path("repro.bin"), repro=True)
        blob = h.signed_data()
        h.signed_image(path("signed_1g.bin"), blob, length=1 << 30)
        h.signed_image(path("signed_4g.bin"), blob, length=0xFFFFFFF0)
        h.signed_image(path("values_9m.bin"), h.signed_data(h.counter_signature_values(4900000)))
        h.signed_image(path("values_1m.bin"), h.signed_data(h.counter_signature_values(500000)))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.tmp.name, name)

    def run_cases(self, args, cases, extra=0):
        """cases: {file name: check(doc, err)}; natively one run a file, else one in all.
        Each file may read `extra` bytes besides the dump's bound."""
        names = list(cases)
        groups = [names] if EMULATED else [[name] for name in names]
        for group in groups:
            status, docs, err, seconds, mb, read, out = measured(args, map(self.path, group))
            what = f"{' '.join(args)} {', '.join(group)}"
            print(f"{what}: {seconds:.2f} s, peak {mb:.0f} MB, read {read / 1e6:.2f} MB, "
                  f"printed {out / 1e6:.2f} MB, status {status}")
            self.assertLess(mb, LIMIT_MB, what)
            bound = 8 * out + len(group) * (0x400 + MIB + extra) + START_READS
            self.assertLessEqual(read, bound, what)
            self.assertIn(status, (0, 3), (what, err))
            for name in group:
                cases[name](docs[name], err)

    def test_tables_of_the_debug_directory_and_the_signatures(self):
        def signature_row(notice=""):
            def check(doc, err):
                rows = doc["signatures"]
                self.assertEqual(len(rows), 1, rows)
                if notice:
                    self.assertEqual(rows[0][1:], [""] * 11 + [notice])
                else:
                    self.assertEqual(rows[0][1:3], ["0", "SHA256"])
                    self.assertEqual(rows[0][10:], SIGNER_TIME + ["签名者的证书不在签名数据中"])
            return check

        def endless(doc, err):
            # The REPRO entry lies past the search's bound, and so does any CodeView one.
            self.assertNotIn("TimeDateStampNote", doc["headers"])
            self.assertEqual(len(doc["codeview"]), 1)
            self.assertIn(f"repro.bin: {PASSED}", err)

        self.run_cases(["--headers", "--codeview", "--signatures"], {
            "repro.bin": endless,
            "signed_1g.bin": signature_row(),
            "signed_4g.bin": signature_row(),
            "values_9m.bin": signature_row("签名数据长 9800267 字节，超过 1 MiB，未解码"),
            "values_1m.bin": signature_row(),
        }, extra=MIB)

    def test_pogo_rows_of_a_shared_list(self):
        def shared(doc, err):
            rows = doc["debug"]
            self.assertEqual(len(rows), 20000)
            self.assertEqual({row[10] for row in rows}, {"LTCG，87000 条记录"})

        self.run_cases(["--debug"], {"pogo.bin": shared})


if __name__ == "__main__":
    unittest.main(verbosity=2)
