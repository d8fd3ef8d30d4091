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
        self.assertFalse(second["truncated"])
        self.assertIsNone(second["exports"])


if __name__ == "__main__":
    unittest.main()
