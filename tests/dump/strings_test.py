#!/usr/bin/python3
"""The strings table against two peers: its ASCII and its UTF-16LE strings equal, offset by
offset and text by text in file order, those of GNU strings -a -t x -n N (-e l), for N = 4
and 8; and each string's RVA and place against python3-pefile: get_rva_from_offset where
pefile's section holds the offset, the headers below every section, and the ranges of
pefile's resource entries, certificate table and overlay.

strings_test.py STRINGS FOLDER[:FILE,FILE...] COMMAND...: STRINGS is GNU strings; COMMAND
runs the program (with its emulator in front in a cross build)."""
import bisect
import json
import os
import subprocess
import sys

import pefile

import peers

GNU, (FOLDER, CHOSEN), DUMP = sys.argv[1], peers.folder_and_choice(sys.argv[2]), sys.argv[3:]
SAMPLE = ["version.dll", "notepad.exe", "comdlg32.dll", "kernel32.dll", "shell32.dll"]
PIECE = 4096  # the longest string of a row; a longer one goes on in the next rows
BYTES = {"ASCII": 1, "UTF-16LE": 2}
HEADER, CERTIFICATES, OVERLAY = "首部", "证书表", "附加数据"


def gnu_strings(path, length, wide):
    """[(offset, text)] as GNU strings prints them; the text is 7-bit, so Latin-1 reads it."""
    args = [GNU, "-a", "-t", "x", "-n", str(length), *(["-e", "l"] if wide else []), path]
    out = subprocess.run(args, capture_output=True, check=True).stdout
    found = []
    for line in out.split(b"\n")[:-1]:
        offset, text = line.lstrip(b" ").split(b" ", 1)
        found.append((int(offset, 16), text.decode("latin-1")))
    return found


def dumped(path, length):
    p = peers.dump(DUMP, "--json", "--strings", "--max-rows", "100000000", "--min-length",
                   str(length), path)
    assert p.returncode in (0, 2), (path, p.returncode, p.stderr[-300:])
    return json.loads(p.stdout)["strings"]


def joined(rows, encoding):
    """(offset, text) of the rows of one encoding, a string cut into pieces made whole."""
    found = []
    for offset, _, _, kind, length, text in rows:
        if kind != encoding:
            continue
        offset = int(offset, 16)
        if found and found[-1][2] and found[-1][0] + BYTES[kind] * len(found[-1][1]) == offset:
            found[-1] = (found[-1][0], found[-1][1] + text, len(text) == PIECE)
        else:
            found.append((offset, text, len(text) == PIECE))
        assert int(length) == len(text), (offset, length, text[:40])
    return [(offset, text) for offset, text, _ in found]


def first_difference(got, want):
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            return f"at {i}: {g!r:.120} against {w!r:.120}"
    return f"{len(got)} strings against {len(want)}"


TYPES = {1: "CURSOR", 2: "BITMAP", 3: "ICON", 4: "MENU", 5: "DIALOG", 6: "STRING",
         7: "FONTDIR", 8: "FONT", 9: "ACCELERATOR", 10: "RCDATA", 11: "MESSAGETABLE",
         12: "GROUP_CURSOR", 14: "GROUP_ICON", 16: "VERSION", 17: "DLGINCLUDE",
         19: "PLUGPLAY", 20: "VXD", 21: "ANICURSOR", 22: "ANIICON", 23: "HTML", 24: "MANIFEST"}


def resource_ranges(pe):
    """(start, end, TYPE/NAME/LANG) of each resource entry's data in the file."""
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for t in root.entries if root else []:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                start = peers.file_offset(pe, d.OffsetToData)
                type_name = str(t.name) if t.name else TYPES.get(t.id, str(t.id))
                name = str(n.name) if n.name else str(n.id)
                if start and d.Size:
                    yield start, start + d.Size, f"{type_name}/{name}/{lang.id:04X}"


class Places:
    """What pefile says of each offset: its section (the first that holds it), the resource
    entries and the certificate table that hold it, the headers below every section, the
    overlay."""

    def __init__(self, path):
        self.pe = pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        self.sections = [(s.get_PointerToRawData_adj(), s) for s in pe.sections]
        self.ranges = list(resource_ranges(pe))
        security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
        if security.Size:
            self.ranges.append((security.VirtualAddress,
                                security.VirtualAddress + security.Size, CERTIFICATES))
        self.ranges.sort()
        self.starts = [r[0] for r in self.ranges]
        self.longest = max((r[1] - r[0] for r in self.ranges), default=0)
        lowest = [pe.adjust_SectionAlignment(s.VirtualAddress, pe.OPTIONAL_HEADER.SectionAlignment,
                                             pe.OPTIONAL_HEADER.FileAlignment) for s in pe.sections]
        # pefile rounds a VirtualAddress that is no multiple of the alignment down to one,
        # which no loader does (Windows' refuses such an image, EFI firmware maps it where
        # it says: a boot loader's .text at 0x200, systemd-boot's .sdmagic at 0x19100):
        # the RVAs of its raw data are not pefile's to give.
        self.moved = {id(s) for s, low in zip(pe.sections, lowest) if low != s.VirtualAddress}
        raw = [start for start, s in self.sections if s.SizeOfRawData]
        # Below both, pefile and the loader agree that the headers hold an offset.
        self.headers = min(lowest + raw) if lowest else 0
        self.overlay = pe.get_overlay_data_start_offset()

    def holders(self, offset):
        first = bisect.bisect_left(self.starts, offset - self.longest)
        last = bisect.bisect_right(self.starts, offset)
        return [r[2] for r in self.ranges[first:last] if r[0] <= offset < r[1]]

    def problems(self, name, rows):
        found = []
        for offset, rva, place, *_ in rows:
            offset = int(offset, 16)
            section = next((s for start, s in self.sections
                            if start <= offset < start + s.SizeOfRawData), None)
            want_rva = want_place = None
            if section is not None:
                if id(section) not in self.moved:
                    want_rva = f"{section.get_rva_from_offset(offset):08X}"
                want_place = peers.latin1(section.Name)
            elif offset < self.headers:
                want_rva, want_place = f"{offset:08X}", HEADER
            elif self.overlay is not None and offset >= self.overlay:
                want_rva, want_place = "", OVERLAY
            holders = self.holders(offset)
            if holders:
                want_place = place if place in holders else holders[0]
            if want_rva is not None and rva != want_rva:
                found.append(f"{name}: the RVA of {offset:08X} is {rva!r}, pefile's {want_rva!r}")
            if want_place is not None and place != want_place:
                found.append(f"{name}: {offset:08X} lies in {place!r}, for pefile {want_place!r}")
            if len(found) > 5:
                break
        return found


def compare(name):
    path = os.path.join(FOLDER, name)
    problems, count = [], 0
    for length in (4, 8):
        rows = dumped(path, length)
        count += len(rows)
        for encoding, wide in (("ASCII", False), ("UTF-16LE", True)):
            got, want = joined(rows, encoding), gnu_strings(path, length, wide)
            if got != want:
                problems.append(f"{name}: -n {length} {encoding} {first_difference(got, want)}")
        if length == 4:
            try:
                places = Places(path)
            except pefile.PEFormatError:
                continue
            problems += places.problems(name, rows)
    return problems, count


def main():
    emulated = len(DUMP) > 1
    names = peers.images(FOLDER, CHOSEN, SAMPLE, emulated, peers.HEAVY_STRIDE)
    problems, counts = peers.run(compare, names, emulated)
    print(f"{len(names)} images, {sum(counts)} strings compared, {len(problems)} problems")
    return 1 if problems or sum(counts) == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
