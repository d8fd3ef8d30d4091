#!/usr/bin/python3
"""A file with a Chinese name in a folder with a Chinese name: the real program opens it
by that path, names it whole, and lists the same tables as for the same bytes under a
plain name."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

# paths_test.py SYSTEM SAMPLE COMMAND...: SYSTEM is the build's CMAKE_SYSTEM_NAME (a
# Windows build also takes backslashes); SAMPLE is a PE32 image; COMMAND runs the program.
SYSTEM, SAMPLE, DUMP = sys.argv[1], sys.argv[2], sys.argv[3:]
del sys.argv[1:]
FOLDER = "测试目录"
NAME = "样本映像.dll"


def run(*args, cwd=None):
    p = subprocess.run([*DUMP, *args], capture_output=True, timeout=120, cwd=cwd)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


class ChinesePaths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        os.mkdir(os.path.join(cls.tmp.name, FOLDER))
        cls.absolute = os.path.join(cls.tmp.name, FOLDER, NAME)
        shutil.copyfile(SAMPLE, cls.absolute)
        cls.plain = os.path.join(cls.tmp.name, "plain.dll")
        shutil.copyfile(SAMPLE, cls.plain)
        # Each way of naming the file, with the folder it is named from.
        cls.paths = [(cls.absolute, None), (FOLDER + "/" + NAME, cls.tmp.name)]
        if SYSTEM == "Windows":
            cls.paths.append((FOLDER + "\\" + NAME, cls.tmp.name))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_json_names_the_path_whole_and_lists_the_tables(self):
        status, out, err = run("--json", self.plain)
        self.assertEqual(status, 0, err)
        expected = json.loads(out)
        self.assertTrue(expected["sections"] and expected["imports"])
        for path, cwd in self.paths:
            status, out, err = run("--json", path, cwd=cwd)
            self.assertEqual((status, err), (0, ""), path)
            expected["file"] = path
            self.assertEqual(json.loads(out), expected, path)

    def test_text_names_the_path_whole_and_lists_the_tables(self):
        _, plain, _ = run("--sections", "--imports", self.plain)
        plain_tables = plain.split("\n", 1)[1]
        self.assertIn(".text", plain_tables)
        for path, cwd in self.paths:
            status, out, err = run("--sections", "--imports", path, cwd=cwd)
            self.assertEqual((status, err), (0, ""), path)
            first, tables = out.split("\n", 1)
            self.assertEqual(first, "file: " + path)
            self.assertEqual(tables, plain_tables, path)

    def test_a_conversion_and_a_missing_file_name_the_path(self):
        status, out, err = run("--json", "--rva", "0", self.absolute)
        self.assertEqual(status, 0, err)
        self.assertEqual(json.loads(out)["file"], self.absolute)
        missing = os.path.join(self.tmp.name, FOLDER, "缺失的映像.dll")
        status, out, err = run(missing)
        self.assertEqual((status, out), (1, ""))
        # The system's reason follows, in the system's words.
        self.assertRegex(err, "^" + re.escape(missing + ": 无法打开选定的文件！(") + r"[^\n]+\)\n$")


if __name__ == "__main__":
    unittest.main()
