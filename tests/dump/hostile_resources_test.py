#!/usr/bin/python3
"""The hostile resource trees: entries that all share one block of data, one name or one
text, and icon groups whose images do not fit an .ico. Each file's dump is measured (its
time, which is printed, its peak memory and its output) and stays within the memory
bound and the output bound of docs/dump.md, with the status and the notice that say
what was cut or refused.

hostile_resources_test.py LIMIT_MB COMMAND...: LIMIT_MB is the peak memory allowed;
peak memory is the maximum resident set that /usr/bin/time -v reports."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest

LIMIT_MB, DUMP = int(sys.argv[1]), sys.argv[2:]
del sys.argv[1:]
MAX_RSS = re.compile(rb"Maximum resident set size \(kbytes\): (\d+)")
# The dump's output bound (docs/dump.md): 16 times the file's size and 64 MiB, past which
# no row is printed; the row that passes it may be up to a long name's UTF-8.
OUTPUT_PER_BYTE, OUTPUT_FLOOR, LONGEST_ROW = 16, 64 << 20, 1 << 20
GIB = 1 << 30
STRING, GROUP_ICON, ICON, RCDATA, MANIFEST = 6, 14, 3, 10, 24


def head(section_size, raw_size=None):
    """MZ, PE32 headers, one section .rsrc at RVA 0x2000 and file offset 0x400 that the
    resource directory entry covers."""
    raw_size = section_size if raw_size is None else raw_size
    b = bytearray(0x400)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 60, 0x80)
    b[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HH", b, 0x84, 0x014C, 1)
    struct.pack_into("<H", b, 0x80 + 20, 224)
    struct.pack_into("<H", b, 0x80 + 24, 0x010B)
    struct.pack_into("<I", b, 0x80 + 52, 0x00400000)
    struct.pack_into("<II", b, 0x80 + 56, 0x1000, 0x200)
    struct.pack_into("<I", b, 0x80 + 116, 16)
    struct.pack_into("<II", b, 0x80 + 120 + 16, 0x2000, section_size)
    section = 0x80 + 24 + 224
    b[section:section + 8] = b".rsrc\0\0\0"
    struct.pack_into("<IIII", b, section + 8, section_size, 0x2000, raw_size, 0x400)
    return b


def shared_tree(path, type_id, types, names, data=b"", data_size=0, name_length=0):
    """`types` root entries of `type_id`, each a directory of `names` entries (numbers from
    1, or all naming one name of `name_length` characters), all pointing at one data
    entry: `data`, then zeros up to `data_size` bytes, which the file holds sparse."""
    size = max(data_size, len(data))
    directories = 16 + 8 * types + types * (16 + 8 * names)
    data_entry = directories
    name = data_entry + 16
    at = (name + 2 + 2 * name_length + 3) & ~3
    section = (at + size + 3) & ~3
    tree = bytearray(at)
    struct.pack_into("<HH", tree, 12, 0, types)
    directory_of_name = bytearray(16 + 8 * names)
    struct.pack_into("<HH", directory_of_name, 12, names if name_length else 0,
                     0 if name_length else names)
    for n in range(names):
        key = 0x80000000 | name if name_length else n + 1
        struct.pack_into("<II", directory_of_name, 16 + 8 * n, key, data_entry)
    for t in range(types):
        directory = 16 + 8 * types + t * len(directory_of_name)
        struct.pack_into("<II", tree, 16 + 8 * t, type_id, 0x80000000 | directory)
        tree[directory:directory + len(directory_of_name)] = directory_of_name
    struct.pack_into("<II", tree, data_entry, 0x2000 + at, size)
    struct.pack_into("<H", tree, name, name_length)
    tree[name + 2:name + 2 + 2 * name_length] = "名".encode("utf-16-le") * name_length
    with open(path, "wb") as f:
        f.write(head(section))
        f.write(tree)
        f.write(data)
        f.truncate(0x400 + section)


def icon_group(path, image_size, count, file_size):
    """GROUP_ICON 1 (language 0409) of `count` entries that name ICON 1 to `count` (or ICON
    1 each time, when `count` is negative), each ICON claiming `image_size` bytes at RVA
    0x3000; the file is `file_size` bytes, sparse."""
    ids = list(range(1, count + 1)) if count > 0 else [1] * -count
    icons = sorted(set(ids))
    # The root: ICON then GROUP_ICON; a directory of names each; a language each.
    tree = bytearray(0x1000)
    struct.pack_into("<HH", tree, 12, 0, 2)
    struct.pack_into("<IIII", tree, 16, ICON, 0x80000000 | 0x20, GROUP_ICON, 0x80000000 | 0x200)
    struct.pack_into("<HH", tree, 0x20 + 12, 0, len(icons))
    entries = 0x400
    for i, icon in enumerate(icons):
        language = 0x100 + 0x18 * i
        struct.pack_into("<II", tree, 0x20 + 16 + 8 * i, icon, 0x80000000 | language)
        struct.pack_into("<HH", tree, language + 12, 0, 1)
        struct.pack_into("<II", tree, language + 16, 0x0409, entries + 16 * i)
        struct.pack_into("<II", tree, entries + 16 * i, 0x3000, image_size)
    struct.pack_into("<HH", tree, 0x200 + 12, 0, 1)
    struct.pack_into("<II", tree, 0x200 + 16, 1, 0x80000000 | 0x220)
    struct.pack_into("<HH", tree, 0x220 + 12, 0, 1)
    group_entry = 0x800
    struct.pack_into("<II", tree, 0x220 + 16, 0x0409, group_entry)
    group = struct.pack("<HHH", 0, 1, len(ids))
    for icon in ids:
        group += struct.pack("<BBBBHHIH", 32, 32, 0, 0, 1, 32, image_size, icon)
    struct.pack_into("<II", tree, group_entry, 0x2000 + 0x900, len(group))
    tree[0x900:0x900 + len(group)] = group
    section = max(file_size - 0x400, 0x2000)
    with open(path, "wb") as f:
        f.write(head(section, min(section, file_size - 0x400)))
        f.write(tree)
        f.write(b"\x28" + b"\0" * 3)  # the image's first bytes, at RVA 0x3000
        f.truncate(file_size)


def run(*args):
    """(status, output length, its last bytes, stderr, seconds, peak RSS in MB): the output
    read as it comes and thrown away."""
    start = time.monotonic()
    with subprocess.Popen(["/usr/bin/time", "-v", *DUMP, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as p:
        count, tail = 0, b""
        while True:
            block = p.stdout.read(1 << 20)
            if not block:
                break
            count += len(block)
            tail = (tail + block)[-64:]
        err = p.stderr.read()
        status = p.wait()
    seconds = time.monotonic() - start
    found = MAX_RSS.search(err)
    assert found, err[-500:]
    err = err[:err.find(b"\tCommand being timed")].decode("utf-8", "replace")
    err = re.sub(r"Command exited with non-zero status \d+\n$", "", err)
    return status, count, tail, err, seconds, int(found.group(1)) / 1024


class HostileResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.files = {}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def image(self, name, build, *args, **kwargs):
        path = os.path.join(self.tmp.name, name)
        build(path, *args, **kwargs)
        return path

    def measure(self, path, *args):
        status, out, tail, err, seconds, mb = run(*args, path)
        size = os.path.getsize(path)
        print(f"{os.path.basename(path):<22} {' '.join(args):<42} {size / 1e6:7.1f} MB file: "
              f"{seconds:5.2f} s, peak {mb:5.1f} MB, {out / 1e6:6.1f} MB out, status {status}")
        self.assertLess(mb, LIMIT_MB, args)
        self.assertLessEqual(out, OUTPUT_PER_BYTE * size + OUTPUT_FLOOR + LONGEST_ROW, args)
        return status, out, tail, err

    def test_shared_data_is_read_once(self):
        """524,280 STRING entries over one block of 2 MiB without a string, and 1,048,560
        GROUP_ICON entries over one group of 917,496 bytes without an entry: no row, and
        the shared bytes are read once."""
        strings = self.image("shared_strings.bin", shared_tree, STRING, 8, 65535,
                             data_size=16 * (2 + 2 * 65535))
        groups = self.image("shared_groups.bin", shared_tree, GROUP_ICON, 16, 65535,
                            data_size=6 + 14 * 65535)
        for path, option, key in ((strings, "--string-table", b'"string_table":[]'),
                                  (groups, "--icon-groups", b'"icon_groups":[]')):
            for form in ([option], ["--json", option]):
                status, out, tail, err = self.measure(path, *form)
                self.assertEqual((status, err), (0, ""), form)
                self.assertTrue(tail.endswith(b'"notices":0,"truncated":false}\n') or
                                tail.endswith(b"\nnotices: 0\n\n"), (form, tail))

    def test_shared_text_stops_at_the_output_bound(self):
        """65,535 entries that name one name of 65,535 characters (some 664 KB), a shared
        manifest of 1 MiB in 16 lines and a shared block of 16 strings of 65,535
        characters: each table is cut at the bound, with the notice and status 3."""
        name = self.image("shared_name.bin", shared_tree, RCDATA, 1, 65535, data=b"data",
                          name_length=65535)
        line = b"x" * (65536 - 1) + b"\n"
        manifest = self.image("shared_manifest.bin", shared_tree, MANIFEST, 1, 65535,
                              data=line * 16)
        block = struct.pack("<H", 65535) + "字".encode("utf-16-le") * 65535
        strings = self.image("shared_string_text.bin", shared_tree, STRING, 1, 65535,
                             data=block * 16)
        # The bound is the dump's, whichever writer: JSON once, for the name.
        for path, forms in ((name, (["--resources"], ["--json", "--resources"])),
                            (manifest, (["--manifest"],)), (strings, (["--string-table"],))):
            for form in forms:
                status, out, tail, err = self.measure(path, *form)
                self.assertEqual(status, 3, form)
                # Cut as at the row bound: the table ends, and the file says so.
                self.assertTrue(tail.endswith(b',"truncated":true}\n') or
                                tail.endswith(b"\ntruncated\n\n"), (form, tail))
                self.assertRegex(err, r"stopped after \d+ bytes of output \(16 times the "
                                 r"file's size and 64 MiB\)\n$", form)
                self.assertGreater(out, OUTPUT_FLOOR, form)

    def test_icon_files_that_cannot_be_made_are_refused(self):
        """Three images of 0x80000000 bytes that the file does not hold, and one of
        0x80000000 bytes that a sparse file does hold, named three times: the .ico would
        wrap its offsets past 4 GiB. Each is refused, status 3, with nothing written."""
        past = self.image("icons_past_end.bin", icon_group, 0x80000000, 3, 0x4000)
        wide = self.image("icons_past_4gib.bin", icon_group, 0x80000000, -3,
                          0x3400 + 0x80000000)
        for path, reason in ((past, "图像 ICON/1/0409 的数据超出文件末尾，未保存"),
                             (wide, "图标文件将超过 4 GiB，未保存")):
            status, out, _, err = self.measure(path, "--resource-data", "GROUP_ICON/1/0409")
            self.assertEqual((status, out), (3, 0))
            self.assertEqual(err, f"{path}: GROUP_ICON/1/0409: {reason}\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
