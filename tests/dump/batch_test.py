#!/usr/bin/python3
"""The real program over whole folders and lists of files: the walk's order, links,
entries that cannot be read, NUL-separated lists from find, any number of workers giving
the same bytes, an answer for every file, and the command line's strict values.

batch_test.py SYSTEM VERSION SAMPLE SAMPLE64 FOLDER FOLDER64 COMMAND...: SYSTEM is the
build's CMAKE_SYSTEM_NAME, VERSION the project's; SAMPLE a PE32 and SAMPLE64 a PE32+
image ("-" when there is none); FOLDER and FOLDER64 hold many real images of each kind
(FOLDER64 "-" when there are none); COMMAND runs the program."""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SYSTEM, VERSION, SAMPLE, SAMPLE64, FOLDER, FOLDER64 = sys.argv[1:7]
DUMP = sys.argv[7:]
del sys.argv[1:]
WINDOWS = SYSTEM == "Windows"
CANNOT_OPEN = "无法打开选定的文件！"
FORMAT_ERROR = "数据格式错误！"
ROOT_NATIVELY = not WINDOWS and os.geteuid() == 0


def run(*args, stdin=None, cwd=None, as_nobody=False):
    """(status, stdout bytes, stderr text)."""
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if as_nobody else []
    p = subprocess.run([*prefix, *DUMP, *args], input=stdin, capture_output=True, cwd=cwd,
                       timeout=300)
    return p.returncode, p.stdout, p.stderr.decode("utf-8")


def lines(out):
    return [json.loads(line) for line in out.decode("utf-8").splitlines()]


def names(out):
    return [doc["file"] for doc in lines(out)]


class Tree(unittest.TestCase):
    """A folder with images, a text file, links and, natively, a FIFO and names that are
    no UTF-8 or hold a line end."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # Read by the unprivileged user of the tests of unreadable entries.
        os.chmod(cls.tmp.name, 0o755)
        cls.root = os.path.join(cls.tmp.name, "root")
        r = cls.root
        for folder in ("sub/z", "empty"):
            os.makedirs(os.path.join(r, folder))
        for name in ("A.dll", "b.dll", "sub/c.dll", "sub/z/d.dll", "名字.dll"):
            shutil.copyfile(SAMPLE, os.path.join(r, name))
        with open(os.path.join(r, "a.txt"), "w") as f:
            f.write("no image\n")
        # In byte order: upper case first, then the rest, and each folder's files at its
        # place among its siblings.
        # A FIFO, which must not hang the walk, and links. Wine shows the link to a file
        # as the file, the one to a folder as a link, and not the one that leads nowhere.
        os.mkfifo(os.path.join(r, "fifo"))
        os.symlink("b.dll", os.path.join(r, "link_b.dll"))
        os.symlink("sub", os.path.join(r, "link_sub"))
        os.symlink("nowhere", os.path.join(r, "dangling"))
        cls.walked = ["A.dll", "a.txt", "b.dll"]
        cls.missing = []
        if not WINDOWS:
            odd = os.path.join(os.fsencode(r), b"bad\xff.dll")
            shutil.copyfile(SAMPLE, odd)
            shutil.copyfile(SAMPLE, os.path.join(r, "new\nline.dll"))
            cls.walked += ["bad\ufffd.dll", "dangling"]
            cls.missing = ["dangling"]
        cls.walked += ["link_b.dll"]
        if not WINDOWS:
            cls.walked += ["new\nline.dll"]
        cls.walked += ["sub/c.dll", "sub/z/d.dll", "名字.dll"]
        cls.walked = [r + "/" + name for name in cls.walked]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_a_walk_is_sorted_and_does_not_follow_links_to_folders(self):
        status, out, err = run("--json", "--headers", "-r", self.root)
        self.assertEqual(names(out), self.walked)
        docs = {doc["file"]: doc for doc in lines(out)}
        self.assertIsNone(docs[self.root + "/a.txt"]["headers"])
        for name in self.missing:
            self.assertEqual(docs[self.root + "/" + name],
                             {"file": self.root + "/" + name, "error": "No such file or directory"})
        # The text file is no image (2); a link that leads nowhere cannot be opened (1).
        self.assertEqual(status, 2, err)
        self.assertIn(self.root + "/a.txt: 该文件不是有效的PE文件！(找不到MZ)", err)
        self.assertNotIn("fifo", err)

    def test_pe_only_leaves_out_silently_what_fails_the_checks(self):
        status, out, err = run("--json", "--headers", "--pe-only", "-r", self.root + "/")
        expected = [n for n in self.walked if not n.endswith("a.txt")]
        self.assertEqual(names(out), expected)
        self.assertNotIn("a.txt", err)
        self.assertEqual(status, 1 if self.missing else 0, err)

    def test_without_r_a_folder_is_refused_and_the_rest_is_dumped(self):
        status, out, err = run("--json", "--headers", self.root, SAMPLE)
        self.assertEqual(lines(out)[0], {"file": self.root, "error": "not a regular file"})
        self.assertEqual(names(out)[1], SAMPLE)
        self.assertEqual(status, 1)

    def test_a_nul_separated_list_from_find(self):
        found = subprocess.run(["find", self.root, "-print0"], capture_output=True,
                               check=True).stdout
        status, out, err = run("-0", "--files-from", "-", "--json", "--headers", "--pe-only",
                               stdin=found)
        listed = [os.fsdecode(p).replace("\udcff", "\ufffd") for p in found.split(b"\0") if p]
        # In find's order, every path answers but the text file that --pe-only leaves
        # out: the folders, the FIFO and the links to folders as no regular files.
        self.assertEqual(names(out), [p for p in listed if not p.endswith("a.txt")])
        docs = {doc["file"]: doc for doc in lines(out)}
        for refused in ("sub", "fifo"):
            self.assertEqual(docs[self.root + "/" + refused]["error"], "not a regular file")
        self.assertTrue(docs[self.root + "/dangling"]["error"])
        self.assertIn("headers", docs[self.root + "/名字.dll"])
        if not WINDOWS:
            self.assertIn("headers", docs[self.root + "/new\nline.dll"])
            self.assertIn("headers", docs[self.root + "/bad\ufffd.dll"])
        self.assertEqual(status, 1, err)

    def test_lists_keep_their_place_among_the_files_and_read_every_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            listing = os.path.join(tmp, "list.txt")
            # A blank line names nothing, the last path needs no line end, and on Windows
            # a line may end with CR LF.
            end = b"\r\n" if WINDOWS else b"\n"
            with open(listing, "wb") as f:
                f.write(end.join([self.root.encode() + "/名字.dll".encode(), b"",
                                  self.root.encode() + b"/A.dll"]))
            missing_list = os.path.join(tmp, "absent.txt")
            status, out, err = run("--json", "--headers", SAMPLE, "--files-from", listing,
                                   self.root + "/b.dll", "--files-from=" + missing_list)
            self.assertEqual(names(out), [SAMPLE, self.root + "/名字.dll", self.root + "/A.dll",
                                          self.root + "/b.dll"])
            self.assertIn(missing_list + ": cannot read the file list (", err)
            self.assertEqual(status, 1)

    def test_a_byte_order_mark_at_the_start_of_a_list_names_nothing(self):
        # As Notepad's "UTF-8 with BOM" and PowerShell's Out-File -Encoding UTF8 write.
        end = b"\r\n" if WINDOWS else b"\n"
        listed = [self.root + "/A.dll", self.root + "/名字.dll"]
        text = b"\xef\xbb\xbf" + end.join(p.encode() for p in listed) + end
        status, out, err = run("--json", "--headers", "--files-from", "-", stdin=text)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(names(out), listed)

    def test_a_listed_line_with_a_nul_is_refused_whole(self):
        # The part before the NUL is a file, and the part before the NUL of the second a
        # folder that -r would walk: neither is dumped.
        text = b"%s\0junk\n%s\0\n%s\n" % (self.root.encode() + b"/A.dll", self.root.encode(),
                                           self.root.encode() + b"/b.dll")
        status, out, err = run("--json", "--headers", "-r", "--files-from", "-", stdin=text)
        refused = [self.root + "/A.dll\0junk", self.root + "\0"]
        reason = "a NUL byte in the entry"
        self.assertEqual(lines(out)[:2], [{"file": name, "error": reason} for name in refused])
        self.assertEqual(names(out)[2:], [self.root + "/b.dll"])
        self.assertEqual(err, "".join("%s: %s(%s)\n" % (name.replace("\0", "\\x00"), CANNOT_OPEN,
                                                         reason) for name in refused))
        self.assertEqual(status, 1)

    def test_a_name_is_shown_as_what_was_opened_and_cannot_reorder_the_line(self):
        # An overlong "/" must not make sub/../A.dll of the name, neither in what is shown
        # nor (on Windows, where a list is UTF-8) in what is opened.
        overlong = self.root.encode() + b"/sub\xc0\xaf..\xc0\xaf" + b"A.dll"
        status, out, err = run("--json", "--headers", "--files-from", "-", stdin=overlong)
        shown = self.root + "/sub\ufffd\ufffd..\ufffd\ufffdA.dll"
        self.assertEqual(list(lines(out)[0]), ["file", "error"])
        self.assertEqual(names(out), [shown])
        self.assertTrue(err.startswith(shown + ": " + CANNOT_OPEN), err)
        self.assertEqual(status, 1)
        # A right-to-left override would show "evil\u202Elld.exe" as "evilexe.dll".
        with tempfile.TemporaryDirectory() as tmp:
            evil = os.path.join(tmp, "evil\u202Elld.exe")
            with open(evil, "w") as f:
                f.write("no image\n")
            status, out, err = run("--headers", evil)
            escaped = os.path.join(tmp, "evil\\u202Elld.exe")
            self.assertTrue(out.decode("utf-8").startswith("file: %s\n" % escaped), out[:200])
            self.assertTrue(err.startswith(escaped + ": "), err)
            self.assertNotIn("\u202E", out.decode("utf-8") + err)
            self.assertEqual(json.loads(run("--json", "--headers", evil)[1])["file"], evil)

    @unittest.skipUnless(ROOT_NATIVELY, "needs root natively, to run the dump as the user "
                         "nobody over a folder and a file that nobody may read; root reads "
                         "everything, and Wine's prefix is root's")
    def test_entries_that_cannot_be_read_answer_and_the_walk_goes_on(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o755)
            tree = os.path.join(tmp, "t")
            shutil.copytree(self.root, tree, symlinks=True, ignore=shutil.ignore_patterns("fifo"))
            locked, secret = os.path.join(tree, "locked"), os.path.join(tree, "secret.dll")
            os.mkdir(locked)
            shutil.copyfile(SAMPLE, os.path.join(locked, "x.dll"))
            shutil.copyfile(SAMPLE, secret)
            os.chmod(locked, 0)
            os.chmod(secret, 0)
            status, out, err = run("--json", "--headers", "-r", tree, as_nobody=True)
            got = names(out)
            self.assertIn(tree + "/locked: cannot read the folder (Permission denied)\n", err)
            self.assertIn({"file": secret, "error": "Permission denied"}, lines(out))
            self.assertNotIn(os.path.join(locked, "x.dll"), got)
            self.assertEqual(got[-1], tree + "/名字.dll", "the walk went on")
            self.assertEqual(status, 2)

    def test_every_input_answers_in_json(self):
        missing = os.path.join(self.tmp.name, "missing.dll")
        status, out, err = run("--json", missing, SAMPLE)
        first, second = lines(out)
        reason = "No such file or directory" if not WINDOWS else first["error"]
        self.assertEqual(first, {"file": missing, "error": reason})
        self.assertTrue(reason)
        self.assertEqual(second["file"], SAMPLE)
        self.assertEqual(err, "%s: %s(%s)\n" % (missing, CANNOT_OPEN, reason))
        self.assertEqual(status, 1)


def digest(args):
    status, out, err = run(*args)
    return status, hashlib.sha256(out).hexdigest(), len(out), err


class Workers(unittest.TestCase):
    """One worker and eight over every real image, in both forms: the same bytes."""

    def test_eight_workers_write_what_one_writes(self):
        for folder in [f for f in (FOLDER, FOLDER64) if f != "-"]:
            forms = [["--json"], []] if not WINDOWS else [["--json"]]
            for form in forms:
                args = [*form, "-r", folder]
                one = digest(["-j", "1", *args])
                self.assertGreater(one[2], 1000 * 1000, args)
                for jobs in ("8", "3"):
                    self.assertEqual(digest(["-j", jobs, *args]), one, (jobs, args))
                # The default: one worker per processor.
                self.assertEqual(digest(args), one, args)


    def test_both_streams_into_one_file_interleave_as_with_one_worker(self):
        # Each file's message after its rows comes after them, held or not.
        files = [os.path.join(FOLDER, name) for name in ("version.dll", "kernel32.dll",
                                                         "missing.dll", "user32.dll")]
        merged = {}
        for jobs in ("1", "3", "8"):
            for form in ([], ["--json"]):
                p = subprocess.run([*DUMP, "-j", jobs, *form, "--max-rows", "3", "--sections",
                                    *files], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   timeout=300)
                merged.setdefault(tuple(form), set()).add((p.returncode, p.stdout))
        for form, outcomes in merged.items():
            self.assertEqual(len(outcomes), 1, form)
            self.assertIn(b"kernel32.dll: stopped after 3 rows", next(iter(outcomes))[1], form)


class StrictValues(unittest.TestCase):
    """The command line's conversion values: hexadecimal, either case, optional 0x, up to
    eight digits, sixteen for the VA of a PE32+ image; anything else is refused with
    status 4."""

    def test_values_as_a_table(self):
        base = int(json.loads(run("--json", "--headers", SAMPLE)[1])["headers"]["ImageBase"], 16)
        va = "%08x" % (base + 0x1000)
        refused = FORMAT_ERROR + "(1 to %d hexadecimal digits, 0x optional)\n"
        cases = [
            # args, status, the JSON's field and value, or the message on stderr
            (["--rva", "ff"], 0, ("rva", "000000FF")),
            (["--rva", "0xFF"], 0, ("rva", "000000FF")),
            (["--offset", "0X00000400"], 0, ("offset", "00000400")),
            (["--va", va], 0, ("rva", "00001000")),
            (["--va", "0x" + va.upper()], 0, ("rva", "00001000")),
            (["--rva", "1050h"], 4, "orvaldin-dump: --rva 1050h: " + refused % 8),
            (["--rva", "123456789"], 4, "orvaldin-dump: --rva 123456789: " + refused % 8),
            (["--offset", ""], 4, "orvaldin-dump: --offset : " + refused % 8),
            (["--offset", "0x"], 4, "orvaldin-dump: --offset 0x: " + refused % 8),
            (["--rva", " 10"], 4, "orvaldin-dump: --rva  10: " + refused % 8),
            (["--va", "1" * 17], 4, "orvaldin-dump: --va %s: " % ("1" * 17) + refused % 16),
            (["--va", "0x0000" + va], 4, "%s: --va 0x0000%s: %s(1 to 8 hexadecimal digits for "
             "the VA of a PE32 image, 0x optional)\n" % (SAMPLE, va, FORMAT_ERROR)),
        ]
        for args, status, expected in cases:
            got_status, out, err = run("--json", *args, SAMPLE)
            self.assertEqual(got_status, status, (args, err))
            if status == 0:
                self.assertEqual(err, "", args)
                self.assertEqual(lines(out)[0][expected[0]], expected[1], args)
            else:
                self.assertEqual(err, expected, args)
                if args[1] == "0x0000" + va:
                    self.assertEqual(lines(out), [{"file": SAMPLE, "error": expected.split(
                        ": ", 1)[1].rstrip("\n")}])
                else:
                    self.assertEqual(out, b"", args)

    @unittest.skipIf(SAMPLE64 == "-", "no PE32+ image")
    def test_a_pe32_plus_image_takes_a_va_of_sixteen_digits(self):
        base = int(json.loads(run("--json", "--headers", SAMPLE64)[1])["headers"]["ImageBase"], 16)
        status, out, err = run("--json", "--va", "%016x" % (base + 0x1000), SAMPLE64)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(lines(out)[0]["rva"], "00001000")

    def test_stamps_in_either_case_and_refused_ones(self):
        for text in ("5f5e1000", "5F5E1000", "0x5f5e1000"):
            status, out, err = run("--json", "--stamp", text)
            self.assertEqual((status, err), (0, ""), text)
            self.assertEqual(json.loads(out)["date"], "2020-09-13", text)
        for text in ("5F5E 1000", "123456789", "", "5F5E1000h"):
            status, out, err = run("--stamp", text)
            self.assertEqual((status, out), (4, b""), text)
            self.assertIn(FORMAT_ERROR, err, text)

    def test_version(self):
        self.assertEqual(run("--version"), (0, ("orvaldin-dump %s\n" % VERSION).encode(), ""))


if __name__ == "__main__":
    unittest.main()
