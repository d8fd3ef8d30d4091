#!/usr/bin/python3
"""Checks the file map of orvaldin-dump (--layout) against python3-pefile over a folder of
images: the offsets of the DOS header, the NT headers, the file and optional headers, the
data directory array and the section table (pefile's __file_offset__), every section's raw
data as pefile adjusts its pointer, and every data directory's range where pefile's rule
of translation is the loader's (a section's raw data holds the RVA) and the certificate
table at its file offset. Of every file it also checks that the rows come in file order,
cover the file, and that the gaps are exactly what no other row holds."""
import concurrent.futures
import json
import os
import sys

import pefile

import peers

# layout_test.py FOLDER[:FILE,FILE...] COMMAND...: as pefile_test.py.
FOLDER, CHOSEN = peers.folder_and_choice(sys.argv[1])
DUMP = sys.argv[2:]
SAMPLE = ["version.dll", "kernel32.dll", "shell32.dll", "user32.dll", "comctl32.dll",
          "notepad.exe"]
DIRECTORY_NAMES = ["导出表", "导入表", "资源", "异常", "安全", "重定位", "调试", "版权",
                   "全局指针", "TLS", "载入配置", "绑定导入", "IAT", "延迟导入", "COM", "保留"]
UNUSED = "未使用"


def latin1(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def expected_ranges(path):
    """[(start, end, what)] that pefile places, each cut at the end of the file; None for a
    file that pefile does not read as an image."""
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError:
        return None
    size = len(pe.__data__)

    def cut(start, length, what):
        return None if start >= size or length == 0 else (start, min(start + length, size), what)

    wide = pe.OPTIONAL_HEADER.Magic == 0x20B
    directories = min(pe.OPTIONAL_HEADER.NumberOfRvaAndSizes, 16)
    ranges = [
        cut(pe.DOS_HEADER.get_file_offset(), 64, "IMAGE_DOS_HEADER"),
        cut(pe.NT_HEADERS.get_file_offset(), 4, "Signature"),
        cut(pe.FILE_HEADER.get_file_offset(), pe.FILE_HEADER.sizeof(), "IMAGE_FILE_HEADER"),
        cut(pe.OPTIONAL_HEADER.get_file_offset(), pe.FILE_HEADER.SizeOfOptionalHeader,
            "IMAGE_OPTIONAL_HEADER64" if wide else "IMAGE_OPTIONAL_HEADER32"),
        cut(pe.OPTIONAL_HEADER.get_file_offset() + pe.OPTIONAL_HEADER.sizeof(), 8 * directories,
            "IMAGE_DATA_DIRECTORY"),
    ]
    if pe.sections:
        ranges.append(cut(pe.sections[0].get_file_offset(), 40 * pe.FILE_HEADER.NumberOfSections,
                          "区段表"))
    for s in pe.sections:
        ranges.append(cut(s.get_PointerToRawData_adj(), s.SizeOfRawData,
                          "区段 " + latin1(s.Name)))
    for index, entry in enumerate(pe.OPTIONAL_HEADER.DATA_DIRECTORY[:directories]):
        if entry.VirtualAddress == 0 and entry.Size == 0:
            continue
        if index == 4:
            ranges.append(cut(entry.VirtualAddress, entry.Size, "证书表"))
            continue
        section = pe.get_section_by_rva(entry.VirtualAddress)
        # Where no section's raw data holds the RVA, pefile's rule is not the loader's.
        if section is None or entry.VirtualAddress - section.VirtualAddress >= section.SizeOfRawData:
            continue
        ranges.append(cut(pe.get_offset_from_rva(entry.VirtualAddress), entry.Size,
                          DIRECTORY_NAMES[index]))
    return [r for r in ranges if r is not None]


def check_rows(path, size, rows):
    """The problems of the rows themselves: their order, their cover of the file, the gaps."""
    problems = []
    covered = 0
    last = (0, size + 1)
    for start, end, depth, what in rows:
        if not start < end <= size:
            problems.append(f"{path}: {what} [{start:X}, {end:X}) is no range of the file")
        if (start, -end) < (last[0], -last[1]):
            problems.append(f"{path}: {what} at {start:X} out of file order")
        last = (start, end)
        if what == UNUSED:
            # A gap starts where the rows before it end, and the next row starts where it does.
            if start != covered or depth != 0:
                problems.append(f"{path}: the gap at {start:X} lies in another row")
        elif start > covered:
            problems.append(f"{path}: [{covered:X}, {start:X}) held by no row and no gap")
        covered = max(covered, end)
    if covered != size:
        problems.append(f"{path}: the rows end at {covered:X}, the file at {size:X}")
    gaps = [(s, e) for s, e, _, w in rows if w == UNUSED]
    for (s, e), (s2, _) in zip(gaps, gaps[1:]):
        if e >= s2:
            problems.append(f"{path}: the gaps at {s:X} and {s2:X} touch: one gap is two rows")
    return problems


def compare(path, doc, want):
    rows = [(int(r[0], 16), int(r[1], 16), int(r[4]), r[5]) for r in doc["layout"]]
    size = os.path.getsize(path)
    problems = check_rows(path, size, rows)
    if want is None:
        return problems, 0
    have = {(s, e, w) for s, e, _, w in rows}
    for start, end, what in want:
        if (start, end, what) not in have:
            near = [f"[{s:X}, {e:X})" for s, e, w in have if w == what]
            problems.append(f"{path}: {what} [{start:X}, {end:X}) not listed; listed {near}")
    # The NT headers run from the signature to the section table.
    table = [r for r in want if r[2] == "区段表"]
    signature = [r for r in want if r[2] == "Signature"]
    if table and signature and (signature[0][0], table[0][0], "IMAGE_NT_HEADERS") not in have:
        problems.append(f"{path}: IMAGE_NT_HEADERS is not [{signature[0][0]:X}, {table[0][0]:X})")
    return problems, len(want)


def dumped(paths):
    p = peers.dump(DUMP, "--json", "--layout", *paths, timeout=900)
    if p.returncode not in (0, 2):
        raise RuntimeError(f"status {p.returncode}: {p.stderr[:300]!r}")
    return {doc["file"]: doc for doc in map(json.loads, p.stdout.decode("utf-8").splitlines())}


def main():
    emulated = len(DUMP) > 1
    names = peers.images(FOLDER, CHOSEN, SAMPLE, emulated)
    paths = [os.path.join(FOLDER, name) for name in names]
    with concurrent.futures.ProcessPoolExecutor(max_workers=1 if emulated else None) as pool:
        wanted = dict(zip(paths, pool.map(expected_ranges, paths, chunksize=8)))
    got = dumped(paths)
    problems, ranges = [], 0
    for path in paths:
        if path not in got:
            problems.append(f"{path}: not dumped")
            continue
        found, count = compare(path, got[path], wanted[path])
        problems += found
        ranges += count
    for problem in problems[:200]:
        print(problem)
    print(f"{len(paths)} files, {ranges} ranges compared with pefile, "
          f"{len(problems)} differences")
    return 1 if problems or ranges == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
