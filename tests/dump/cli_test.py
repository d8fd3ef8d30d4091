#!/usr/bin/python3
"""The real orvaldin-dump program: exit statuses, messages and output per file."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

# cli_test.py SAMPLE COMMAND...: SAMPLE is a well-formed PE32 image; COMMAND runs the
# program (with its emulator in front in a cross build).
SAMPLE = sys.argv[1]
DUMP = sys.argv[2:]
del sys.argv[1:]


def run(*args):
    p = subprocess.run([*DUMP, *args], capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


class CommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.text_file = os.path.join(cls.tmp.name, "notes.txt")
        with open(cls.text_file, "w") as f:
            f.write("just some text\n")
        cls.missing = os.path.join(cls.tmp.name, "missing.dll")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_help_and_usage_errors(self):
        status, out, err = run("--help")
        self.assertEqual(status, 0)
        self.assertIn("usage: orvaldin-dump", out)
        for args in (["--bogus", SAMPLE], [], ["--max-rows", "x", SAMPLE]):
            status, out, err = run(*args)
            self.assertEqual(status, 1, args)
            self.assertEqual(out, "", args)
            self.assertIn("usage: orvaldin-dump", err, args)

    def test_a_file_that_cannot_be_opened_is_named_and_the_others_are_dumped(self):
        status, out, err = run("--sections", self.missing, SAMPLE)
        self.assertEqual(status, 1)
        self.assertIn(self.missing, err)
        self.assertIn("file: " + SAMPLE, out)
        self.assertIn(".text", out)

    def test_a_file_that_is_no_image_gets_the_message_and_its_tables(self):
        status, out, err = run(self.text_file)
        self.assertEqual(status, 2)
        self.assertIn("该文件不是有效的PE文件！(找不到MZ)", err)
        self.assertIn("sections:", out)
        self.assertIn("imports:", out)

    def test_the_status_is_the_highest_of_all_files(self):
        cases = [
            ([SAMPLE], 0),
            ([self.missing, self.text_file], 2),
            ([self.text_file, self.missing], 2),
            (["--max-rows", "1", SAMPLE, self.text_file], 3),
        ]
        for args, expected in cases:
            self.assertEqual(run(*args)[0], expected, args)

    def test_json_gives_one_object_per_file_and_line(self):
        status, out, err = run("--json", "--max-rows=3", SAMPLE, self.text_file)
        self.assertEqual(status, 3)
        self.assertIn("--max-rows", err)
        lines = out.splitlines()
        self.assertEqual(len(lines), 2)
        first, second = (json.loads(line) for line in lines)
        self.assertEqual(first["file"], SAMPLE)
        self.assertTrue(first["truncated"])
        self.assertEqual(second["file"], self.text_file)
        self.assertIsNone(second["headers"])
        self.assertIsNone(second["exports"])
        # Its file header has rows all the same, read from whatever the file holds: three
        # of them fit.
        self.assertEqual(second["sections"], [])
        self.assertEqual(len(second["file_header"]), 3)
        self.assertTrue(second["truncated"])

    def test_each_table_option_gives_its_own_key_and_help_names_them(self):
        # The key is the option's name with _ for -, as --help says.
        _, usage, _ = run("--help")
        self.assertIn("its option's name with _ for -", " ".join(usage.split()))
        options = ["--headers", "--sections", "--imports", "--exports", "--file-header",
                   "--optional-header", "--directories", "--delay-imports"]
        keys = {option: option[2:].replace("-", "_") for option in options}
        for option, key in keys.items():
            self.assertIn("* " + option + " ", usage)
            status, out, err = run("--json", option, SAMPLE)
            self.assertEqual((status, err), (0, ""), option)
            self.assertEqual(list(json.loads(out)), ["file", key, "notices", "truncated"], option)
        status, out, _ = run("--json", SAMPLE)
        self.assertEqual(list(json.loads(out))[1:-2], list(keys.values()))


OUT_OF_RANGE = "地址超出范围了:-)"


class Conversions(unittest.TestCase):
    """The conversions through the real program, checked against the sample's own
    header and section table as the tables dump reads them."""

    @classmethod
    def setUpClass(cls):
        status, out, _ = run("--json", "--headers", "--sections", SAMPLE)
        dump = json.loads(out)
        cls.base = int(dump["headers"]["ImageBase"], 16)
        name, va, _, raw, raw_size, _ = dump["sections"][0]
        cls.name, cls.va, cls.raw, cls.raw_size = name, int(va, 16), int(raw, 16), int(raw_size, 16)

    def convert(self, option, value):
        status, out, err = run("--json", option, value, SAMPLE)
        self.assertEqual(status, 0, err)
        return json.loads(out), err

    def test_an_address_in_the_first_section_in_each_kind(self):
        rva = self.va + 0x10
        expected = {"file": SAMPLE, "va": "%08X" % (self.base + rva), "rva": "%08X" % rva,
                    "offset": "%08X" % (self.raw + 0x10), "location": self.name, "notices": 0}
        for option in ("va", "rva", "offset"):
            result, err = self.convert("--" + option, expected[option])
            self.assertEqual(result, expected, option)
            self.assertEqual(err, "", option)

    def test_an_offset_that_no_section_holds_is_told_twice(self):
        result, err = self.convert("--offset", "FFFFFFF0")
        self.assertEqual(result["va"], "00000000")
        self.assertEqual(result["rva"], "%08X" % (-self.base & 0xFFFFFFFF))
        self.assertEqual(result["notices"], 2)
        self.assertEqual(err, (SAMPLE + ": " + OUT_OF_RANGE + "\n") * 2)

    def test_stamps_decode_and_a_malformed_one_is_refused(self):
        status, out, err = run("--stamp", "5F5E1000")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.split(), ["stamp:", "5F5E1000", "date:", "2020-09-13",
                                       "time:", "12:26:40"])
        status, out, err = run("--json", "--stamp", "FFFFFFFF")
        self.assertEqual(json.loads(out),
                         {"stamp": "FFFFFFFF", "date": "2106-02-07", "time": "06:28:15"})
        status, out, err = run("--stamp", "5F5E1000h")
        self.assertEqual((status, out), (4, ""))
        self.assertIn("数据格式错误！", err)

    def test_a_conversion_is_not_mixed_with_tables(self):
        for args in (["--stamp", "1", SAMPLE], ["--va", "1"], ["--va", "1", "--imports", SAMPLE]):
            status, out, err = run(*args)
            self.assertEqual((status, out), (1, ""), args)
            self.assertIn("usage: orvaldin-dump", err, args)


if __name__ == "__main__":
    unittest.main()
