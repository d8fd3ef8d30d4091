#!/usr/bin/python3
"""The dump's bytes against xxd, byte for byte: --hex at a table of offsets and lengths,
--hex-rva and --hex-va at the offsets they translate to, the JSON form against the file and
the file map, and what a range past the end or a value that is no number gives."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import peers

# hex_test.py SAMPLE SAMPLE64 COMMAND...: a PE32 and a PE32+ image (SAMPLE64 "-" for none);
# COMMAND runs the program, with its emulator in front in a cross build.
SAMPLE, SAMPLE64 = sys.argv[1:3]
DUMP = sys.argv[3:]
EMULATED = len(DUMP) > 1
del sys.argv[1:]


def run(*args):
    p = peers.dump(DUMP, *args)
    return p.returncode, p.stdout, p.stderr.decode("utf-8")


def xxd(path, offset, length):
    return subprocess.run(["xxd", "-g", "1", "-s", str(offset), "-l", str(length), path],
                          capture_output=True, check=True).stdout


def layout(path):
    """The --layout rows as (start, end, depth, what), and the image's sections."""
    status, out, err = run("--json", "--layout", "--sections", path)
    doc = json.loads(out)
    rows = [(int(r[0], 16), int(r[1], 16), int(r[4]), r[5]) for r in doc["layout"]]
    return rows, doc["sections"]


def innermost(rows, offset):
    """The deepest row that holds `offset`, the last of equally deep ones."""
    holding = [r for r in rows if r[0] <= offset < r[1]]
    return max(enumerate(holding), key=lambda x: (x[1][2], x[0]))[1][3] if holding else ""


class Bytes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.size = os.path.getsize(SAMPLE)
        cls.rows, cls.sections = layout(SAMPLE)

    def test_lines_are_xxds_at_every_offset_and_length(self):
        text = self.sections[0]  # name, VOffset, VSize, ROffset, RSize, flags
        inside = int(text[3], 16) + 0x123
        cases = [(0, None), (inside, 100), (self.size - 10, 100), (inside, 1), (inside, 4096),
                 (self.size, 16)]
        if EMULATED:
            cases = cases[1:3]
        for offset, length in cases:
            value = f"{offset:x}" if length is None else f"0x{offset:X}:{length}"
            status, out, err = run("--hex", value, SAMPLE)
            expected = xxd(SAMPLE, offset, 256 if length is None else length)
            self.assertEqual(out, expected, value)
            past = offset + (length or 256) > self.size
            self.assertEqual(status, 3 if past else 0, value)
            if past:
                got = max(0, min(length, self.size - offset))
                self.assertIn(f"只输出 {got} 字节", err, value)
            else:
                self.assertEqual(err, "", value)

    def test_an_rva_is_translated_first_and_its_structure_said(self):
        text = self.sections[0]
        rva, raw = int(text[1], 16) + 0x40, int(text[3], 16) + 0x40
        status, out, err = run("--hex-rva", f"{rva:X}:48", SAMPLE)
        self.assertEqual((status, out), (0, xxd(SAMPLE, raw, 48)))
        self.assertEqual(err, f"{SAMPLE}: RVA {rva:08X} = 偏移 {raw:08X}: {innermost(self.rows, raw)}\n")
        # An RVA that no section holds gives no bytes; the calculator's notice says why.
        status, out, err = run("--hex-rva", "7FFFFFF0", SAMPLE)
        self.assertEqual((status, out), (3, b""))
        self.assertEqual(err, f"{SAMPLE}: 地址超出范围了:-)\n")

    @unittest.skipIf(SAMPLE64 == "-", "no PE32+ image")
    def test_a_pe32_plus_va_is_xxds_at_its_offset(self):
        base = int(json.loads(run("--json", "--headers", SAMPLE64)[1])["headers"]["ImageBase"], 16)
        rows, sections = layout(SAMPLE64)
        data = sections[-1]
        va, raw = base + int(data[1], 16) + 8, int(data[3], 16) + 8
        status, out, err = run("--hex-va", f"{va:X}:37", SAMPLE64)
        self.assertEqual((status, out), (0, xxd(SAMPLE64, raw, 37)))
        self.assertIn(f"VA {va:016X} = RVA {va - base:08X} = 偏移 {raw:08X}: ", err)
        status, out, err = run("--json", "--hex-va", f"{va:X}:5", SAMPLE64)
        doc = json.loads(out)
        self.assertEqual((doc["va"], doc["offset"], doc["length"]), (f"{va:016X}", f"{raw:08X}", 5))

    def test_json_holds_the_bytes_and_the_innermost_structure(self):
        offsets = [0, 0x3C, int(self.sections[-1][3], 16), self.size - 3]
        if EMULATED:
            offsets = offsets[2:3]
        with open(SAMPLE, "rb") as f:
            content = f.read()
        for offset in offsets:
            status, out, err = run("--json", "--hex", f"{offset:X}:64", SAMPLE)
            doc = json.loads(out)
            got = content[offset:offset + 64]
            self.assertEqual(doc["bytes"], got.hex(), offset)
            self.assertEqual(doc["length"], len(got), offset)
            self.assertEqual(doc["truncated"], len(got) < 64, offset)
            self.assertEqual(doc["structure"], innermost(self.rows, offset), offset)
            self.assertEqual(doc["offset"], f"{offset:08X}", offset)
            self.assertNotIn("rva", doc)

    def test_values_that_are_no_range_end_the_run_with_status_4(self):
        refused = [["--hex", "zz"], ["--hex", "10:abc"], ["--hex", "10:"], ["--hex-rva", "1:2:3"],
                   ["--hex-rva", "123456789"], ["--hex", "0x" + "1" * 17]]
        for args in refused[1:2] if EMULATED else refused:
            status, out, err = run(*args, SAMPLE)
            self.assertEqual((status, out), (4, b""), args)
            self.assertIn("数据格式错误！", err, args)
        # Nine digits are a VA only of a PE32+ image.
        status, out, err = run("--hex-va", "100001000", SAMPLE)
        self.assertEqual(status, 4)
        self.assertIn("for the VA of a PE32 image", err)

    @unittest.skipIf(EMULATED, "natively only: a sparse file of 5 GiB")
    def test_offsets_past_4_gib_are_read_as_xxd_reads_them(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "large.bin")
            with open(SAMPLE, "rb") as f, open(path, "wb") as out:
                out.write(f.read())
                out.seek((1 << 32) - 8)
                out.write(b"four GiB: here")
                out.truncate(5 << 30)
            for offset, length in [((1 << 32) - 12, 40), ((5 << 30) - 7, 16)]:
                status, out, err = run("--hex", f"{offset:X}:{length}", path)
                self.assertEqual(out, xxd(path, offset, length), hex(offset))
            status, out, err = run("--json", "--hex", "100000000:2", path)
            self.assertEqual(json.loads(out)["offset"], "0000000100000000")
            self.assertEqual(json.loads(out)["structure"], "附加数据")


if __name__ == "__main__":
    unittest.main()
