#!/usr/bin/python3
"""The real program where the system fails it: output that cannot be written, a reader
that goes away, and paths that are no regular file."""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

# failures_test.py SYSTEM SAMPLE COMMAND...: SYSTEM is the build's CMAKE_SYSTEM_NAME;
# SAMPLE is a PE32 image; COMMAND runs the program. In a Windows build, ORVALDIN_EXE
# names the windowed program.
SYSTEM, SAMPLE, DUMP = sys.argv[1], sys.argv[2], sys.argv[3:]
del sys.argv[1:]
WINDOWS = SYSTEM == "Windows"
CANNOT_OPEN = "无法打开选定的文件！"
NO_SPACE = "orvaldin-dump: write error: No space left on device\n"
# A program start under Wine takes a while; natively a refusal is immediate.
START_BOUND = 60 if WINDOWS else 1


def run(*args, cwd=None, timeout=120, stdout=subprocess.PIPE):
    p = subprocess.run([*DUMP, *args], stdout=stdout, stderr=subprocess.PIPE, cwd=cwd,
                       timeout=timeout)
    out = p.stdout.decode("utf-8") if p.stdout is not None else None
    return p.returncode, out, p.stderr.decode("utf-8")


class Output(unittest.TestCase):
    RUNS = [["--json", SAMPLE], [SAMPLE], ["--rva", "1000", SAMPLE],
            ["--json", "--rva", "1000", SAMPLE], ["--stamp", "5F5E1000"], ["--help"]]

    def test_a_full_device_ends_every_kind_of_run_with_status_5(self):
        for args in self.RUNS:
            status, _, messages = run(*args)
            self.assertEqual(status, 0, args)
            with open("/dev/full", "wb") as full:
                status, _, err = run(*args, stdout=full)
            # The run's own messages (a conversion's notices) come first.
            self.assertEqual((status, err), (5, messages + NO_SPACE), args)

    def test_a_closed_pipe_ends_the_run_quietly_whether_or_not_sigpipe_is_ignored(self):
        with tempfile.TemporaryDirectory() as tmp:
            # Far more output than a pipe holds, so that writes go on after the reader
            # has gone; short names, so that the command line fits on Windows too.
            with open(SAMPLE, "rb") as f, open(os.path.join(tmp, "s.dll"), "wb") as copy:
                copy.write(f.read())
            # One worker and several: a reader that leaves part way through a block can
            # cut a write short, which on Windows must end the run as quietly. It does
            # so now and then, so the run is tried a few times there.
            tries = 10 if WINDOWS else 1
            for jobs in ("1", "8"):
                for attempt in range(tries):
                    self.closed_pipe(tmp, ["-j", jobs, *["s.dll"] * 400], attempt)

    def closed_pipe(self, folder, args, attempt):
        # Python itself ignores SIGPIPE; without restore_signals the child does too.
        for ignored in (True, False):
            dump = subprocess.Popen([*DUMP, *args], cwd=folder, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, restore_signals=not ignored)
            head = subprocess.run(["head", "-c", "100"], stdin=dump.stdout,
                                  stdout=subprocess.PIPE, timeout=120)
            dump.stdout.close()
            err = dump.stderr.read().decode("utf-8")
            status = dump.wait(timeout=120)
            self.assertEqual(len(head.stdout), 100)
            self.assertEqual((status, err), (5, ""),
                             "%s, SIGPIPE ignored: %s, try %d" % (args[:2], ignored, attempt))


def wait_until_blocked_in_open(process):
    """Waits until `process` waits in its open of a FIFO for a reader (where /proc tells),
    so that an open by the dump would release it."""
    for _ in range(100):
        try:
            with open("/proc/%d/wchan" % process.pid) as f:
                if f.read() == "wait_for_partner":
                    return
        except OSError:
            break
        time.sleep(0.05)
    time.sleep(0.5)


class NotRegularFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # A FIFO and a socket, which Wine shows as files too.
        fifo = os.path.join(cls.tmp.name, "fifo")
        os.mkfifo(fifo)
        cls.socket_path = os.path.join(cls.tmp.name, "socket")
        cls.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        cls.socket.bind(cls.socket_path)
        cls.refused = [cls.tmp.name, "/dev/zero", fifo, cls.socket_path]
        if WINDOWS:
            cls.refused += ["NUL", "CON", r"\\.\pipe\orvaldin-none"]

    @classmethod
    def tearDownClass(cls):
        cls.socket.close()
        cls.tmp.cleanup()

    def test_a_fifo_a_device_a_socket_and_a_directory_are_refused_at_once(self):
        for path in self.refused:
            # A FIFO with no writer would block an open that waits for one: the bound
            # catches that hang.
            status, out, err = run(path, SAMPLE, timeout=START_BOUND)
            self.assertEqual(status, 1, path)
            self.assertEqual(err, "%s: %s(not a regular file)\n" % (path, CANNOT_OPEN))
            self.assertTrue(out.startswith("file: " + SAMPLE), path)

    def test_a_fifo_is_never_opened_so_its_waiting_writer_still_waits(self):
        with tempfile.TemporaryDirectory() as tmp:
            walked = os.path.join(tmp, "walked")
            os.mkdir(walked)
            fifo = os.path.join(walked, "fifo")
            os.mkfifo(fifo)
            listing = os.path.join(tmp, "list.txt")
            with open(listing, "w") as f:
                f.write(fifo + "\n")
            # Opening the FIFO for reading would release the writer's open, and closing
            # it again would end the writer with SIGPIPE before it has written a byte.
            writer = subprocess.Popen(["sh", "-c", 'printf data > "$0"', fifo])
            try:
                wait_until_blocked_in_open(writer)
                refused = "%s: %s(not a regular file)\n" % (fifo, CANNOT_OPEN)
                for args, answer in ((["--headers", fifo], refused),
                                     (["--headers", "--files-from", listing], refused),
                                     (["--headers", "-r", walked], "")):
                    status, out, err = run(*args, timeout=START_BOUND)
                    self.assertEqual((status, err), (1 if answer else 0, answer), args)
                    self.assertIsNone(writer.poll(), "%s released the writer" % args)
                with open(fifo, "rb") as f:
                    self.assertEqual(f.read(), b"data")
                self.assertEqual(writer.wait(timeout=10), 0)
            finally:
                writer.kill()
                writer.wait()

    def test_other_failures_give_the_systems_reason(self):
        path = os.path.join(self.tmp.name, "missing.dll")
        status, out, err = run(path, timeout=START_BOUND)
        self.assertEqual((status, out), (1, ""))
        reason = "No such file or directory" if not WINDOWS else r"[^\n]+"
        self.assertRegex(err, "^" + re.escape(path + ": " + CANNOT_OPEN + "(") + reason + r"\)\n$")
        self.assertNotIn("not a regular file", err)


@unittest.skipUnless(WINDOWS, "a flag of 32-bit Windows programs")
class LargeAddressAware(unittest.TestCase):
    def test_the_programs_may_use_more_than_2_gib(self):
        for exe in (DUMP[-1], os.environ["ORVALDIN_EXE"]):
            status, out, err = run("--json", "--headers", exe)
            self.assertEqual(status, 0, err)
            characteristics = int(json.loads(out)["headers"]["Characteristics"], 16)
            self.assertTrue(characteristics & 0x0020, "%s: %04X" % (exe, characteristics))


if __name__ == "__main__":
    unittest.main()
