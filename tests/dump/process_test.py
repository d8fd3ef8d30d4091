#!/usr/bin/python3
"""orvaldin-dump --process on a program that the tests build and start: its library in
memory against its file and saved as an image, read by the dump and by python3-pefile; its
main module; and what the dump says of a module whose file is gone, a process that has
ended and one that does not exist."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import pefile

# process_test.py IMAGES TARGET COMMAND...: IMAGES holds the system libraries of the
# build's architecture, TARGET is the test program, COMMAND runs the dump (its emulator
# first, which also starts TARGET).
# process_test.py --wow64 TARGET64 COMMAND...: the 32-bit dump in a 64-bit prefix, with
# the 64-bit build's test program.
WOW64 = sys.argv[1] == "--wow64"
IMAGES = None if WOW64 else sys.argv[1]
TARGET = sys.argv[2]
DUMP = sys.argv[3:]
del sys.argv[1:]

LIBRARY = "memory_target_lib.dll"


def run(*args):
    p = subprocess.run([*DUMP, *args], capture_output=True, timeout=300)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def unix_path(path):
    """A path of drive Z:, as the program says it, on this side."""
    assert path[:3].upper() == "Z:\\", path
    return path[2:].replace("\\", "/")


class Target:
    """The test program, running until its standard input ends; `values` is what it said."""

    def __init__(self, *args, loader=None):
        self.command = [*(loader or DUMP[:-1]), TARGET, *args]

    def __enter__(self):
        self.process = subprocess.Popen(self.command, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.values = {}
        for line in self.process.stdout:
            line = line.decode().strip()
            if line == "ready":
                break
            key, _, value = line.partition("=")
            self.values[key] = value
        assert "pid" in self.values, f"the program did not start: {self.values}"
        return self

    def __exit__(self, *_):
        self.process.stdin.close()
        self.process.wait(timeout=60)


def without_offsets(imports):
    """The import table but for the thunks' file offsets, which in memory are their RVAs."""
    return [{"row": d["row"], "thunks": [t[:1] + t[2:] for t in d["thunks"]]} for d in imports]


def cell_bytes(text):
    return bytes.fromhex(text.replace(" ...", "").replace(" ", ""))


class Exports:
    """What the system libraries export, followed through their forwarders."""

    def __init__(self):
        self.tables = {}

    def table(self, library):
        if library not in self.tables:
            pe = pefile.PE(os.path.join(IMAGES, library), fast_load=True)
            pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
            self.tables[library] = {e.name.decode(): e.forwarder for e in pe.DIRECTORY_ENTRY_EXPORT.symbols
                                    if e.name}
        return self.tables[library]

    def resolve(self, library, name):
        """The library and function that an import of `name` from `library` ends at."""
        for _ in range(8):
            forwarder = self.table(library.lower()).get(name)
            if not forwarder:
                return library.lower(), name
            target, _, name = forwarder.decode().partition(".")
            library = target + ".dll"
            # An API set's library is the system's choice: only the name is known.
            if library.lower().startswith("api-ms-"):
                return None, name
        raise AssertionError(f"{library}!{name} forwards without end")


@unittest.skipIf(WOW64, "the 64-bit program is left to the 64-bit build")
class LibraryInMemory(unittest.TestCase):
    """The library that the loader moved: one dump in JSON with the comparison and the saved
    image, the same in text, and the dump of its file and of the saved image."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.saved = os.path.join(cls.tmp.name, "saved.dll")
        with Target() as target:
            cls.values = target.values
            module = f"{target.values['pid']}:{LIBRARY}"
            cls.json = run("--process", module, "--json", "--sections", "--imports",
                           "--compare-file", "--save-image", cls.saved)
            cls.text = run("--process", module, "--sections", "--compare-file")
        cls.file = unix_path(cls.values["library"])
        cls.files = run("--json", "--sections", "--imports", cls.file, cls.saved)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_memory_reads_as_its_file_and_the_saved_image_as_memory(self):
        status, out, err = self.json
        self.assertEqual(status, 0, err)
        memory = json.loads(out)
        self.assertEqual(memory["file"], f"{self.values['library']} (process {self.values['pid']})")
        status, out, err = self.files
        self.assertEqual(status, 0, err)
        file, saved = (json.loads(line) for line in out.splitlines())
        self.assertEqual(memory["sections"], file["sections"])
        self.assertEqual(without_offsets(memory["imports"]), without_offsets(file["imports"]))
        self.assertEqual(saved["imports"], memory["imports"])
        for row, saved_row in zip(memory["sections"], saved["sections"]):
            name, address, size = row[:3]
            self.assertEqual(saved_row[:3], [name, address, size])
            self.assertEqual(saved_row[3], address, name)  # ROffset: its VirtualAddress
            self.assertEqual(int(saved_row[4], 16), (int(size, 16) + 0xFFF) & ~0xFFF, name)

    def comparison(self):
        return json.loads(self.json[1])["compare_file"]

    def test_each_difference_is_explained_as_the_file_and_the_loader_say(self):
        rows = self.comparison()
        total = rows.pop()
        self.assertEqual(total[3], "合计")
        kinds = {}
        for row in rows:
            kinds.setdefault(row[3], []).append(row)
        self.assertEqual(total[4], f"重定位 {len(kinds.get('重定位', []))}，导入地址表 "
                                   f"{len(kinds['导入地址表'])}，未解释 {len(kinds['未解释'])}，无法读取 0")
        patched = int(self.values["library_patched"], 16)
        self.assertIn([f"{patched:08X}", "00000001", ".text", "未解释", ""],
                      [row[:5] for row in kinds["未解释"]])

        pe = pefile.PE(self.file)
        base = int(self.values["library_base"], 16)
        delta = base - pe.OPTIONAL_HEADER.ImageBase
        self.assertNotEqual(delta, 0, "the loader had to move the library")
        # Every byte that the loader's relocation changes lies in a 重定位 row (unless the
        # program wrote the slot since, and it is 未解释), and every 重定位 row in a
        # relocated slot.
        def covered(rows):
            places = set()
            for row in rows:
                start = int(row[0], 16)
                places.update(range(start, start + int(row[1], 16)))
            return places
        relocated = covered(kinds["重定位"])
        width = {3: 4, 10: 8}
        changed = set()
        for block in pe.DIRECTORY_ENTRY_BASERELOC:
            for entry in block.entries:
                if entry.type not in width:
                    continue
                size = width[entry.type]
                value = pe.get_qword_at_rva(entry.rva) if size == 8 else pe.get_dword_at_rva(entry.rva)
                moved = (value + delta) % (1 << (8 * size))
                for i in range(size):
                    if (value >> (8 * i)) & 0xFF != (moved >> (8 * i)) & 0xFF:
                        changed.add(entry.rva + i)
        self.assertTrue(changed)
        self.assertEqual(relocated, changed - covered(kinds["未解释"]))

        # Every import address table slot, with the function its module's exports name.
        exports = Exports()
        slots = {int(row[0], 16): row for row in kinds["导入地址表"]}
        for library in pe.DIRECTORY_ENTRY_IMPORT:
            for imported in library.imports:
                rva = imported.address - pe.OPTIONAL_HEADER.ImageBase
                self.assertIn(rva, slots, imported.name)
                module, name = exports.resolve(library.dll.decode(), imported.name.decode())
                shown_module, _, shown_name = slots.pop(rva)[4].partition("!")
                self.assertEqual(shown_name, name, imported.name)
                if module:
                    self.assertEqual(shown_module.lower(), module, imported.name)
        self.assertEqual(slots, {}, "a slot that no import has")

    def test_the_saved_image_holds_the_memory_bytes(self):
        saved = pefile.PE(self.saved)
        base = int(self.values["library_base"], 16)
        self.assertEqual(saved.OPTIONAL_HEADER.ImageBase, base)
        self.assertEqual(saved.OPTIONAL_HEADER.FileAlignment, saved.OPTIONAL_HEADER.SectionAlignment)
        self.assertEqual(saved.OPTIONAL_HEADER.CheckSum, saved.generate_checksum())
        for section in saved.sections:
            self.assertEqual(section.PointerToRawData, section.VirtualAddress)
        # Memory is the file as the loader maps it at the base (pefile's own mapping), but
        # where the comparison says it is not: there the saved bytes are memory's own.
        with open(self.saved, "rb") as f:
            image = f.read()
        expected = bytearray(pefile.PE(self.file).get_memory_mapped_image(ImageBase=base))
        expected += bytes(len(image) - len(expected))
        first = saved.sections[0].VirtualAddress
        for row in self.comparison()[:-1]:
            start, length = int(row[0], 16), int(row[1], 16)
            shown = cell_bytes(row[5])
            self.assertEqual(image[start:start + len(shown)], shown, row)
            if start >= first and row[3] != "重定位":
                expected[start:start + length] = image[start:start + length]
        self.assertEqual(image[first:], bytes(expected[first:]))

    def test_the_text_holds_the_rows_of_the_json(self):
        status, out, err = self.text
        self.assertEqual(status, 0, err)
        total = self.comparison()[-1]
        self.assertIn(f"{total[1]}            {total[3]}        {total[4]}", out)
        self.assertIn(f"\n{self.comparison()[0][0]}  {self.comparison()[0][1]}", out)


@unittest.skipIf(WOW64, "the 64-bit program is left to the 64-bit build")
class WhatTheDumpSays(unittest.TestCase):
    def test_the_main_module_its_gone_library_and_processes_that_are_not_there(self):
        with Target() as target:
            pid = target.values["pid"]
            main = run("--process", pid, "--json", "--sections", "--imports")
            gone = run("--process", f"{pid}:{target.values['gone'].rsplit(chr(92), 1)[1]}",
                       "--compare-file")
            exe = unix_path(target.values["gone"]).rsplit(".", 3)[0]
        status, out, err = main
        self.assertEqual(status, 0, err)
        file_status, file_out, _ = run("--json", "--sections", "--imports", exe)
        self.assertEqual(file_status, 0)
        memory, file = json.loads(out), json.loads(file_out)
        self.assertEqual(memory["sections"], file["sections"])
        self.assertEqual(without_offsets(memory["imports"]), without_offsets(file["imports"]))

        status, out, err = gone
        self.assertEqual(status, 1)
        self.assertIn(": cannot read the module's file ", err)
        self.assertIn("compare file:", out)

        status, out, err = run("--process", "2147483632", "--json")
        self.assertEqual(status, 1)
        self.assertEqual(err, "orvaldin-dump: process 2147483632: no process has this identifier\n")
        self.assertEqual(json.loads(out), {"file": "process 2147483632",
                                           "error": "no process has this identifier"})
        with Target("ended") as ended:
            status, out, err = run("--process", ended.values["pid"])
        self.assertEqual(status, 1)
        self.assertEqual(err, f"orvaldin-dump: process {ended.values['pid']}: 进程已结束\n")
        self.assertEqual(out, "")


@unittest.skipUnless(WOW64, "for the 32-bit build among 64-bit processes")
class SixtyFourBitProcess(unittest.TestCase):
    def test_is_left_to_the_64_bit_build(self):
        with Target(loader=["/usr/lib/wine/wine64"]) as target:
            status, out, err = run("--process", target.values["pid"])
        self.assertEqual(status, 1)
        self.assertEqual(err, f"orvaldin-dump: process {target.values['pid']}: a 64-bit process: "
                              "the 64-bit build of orvaldin-dump reads it\n")


if __name__ == "__main__":
    unittest.main()
