#!/usr/bin/python3
"""Checks what orvaldin-dump shows of real images against a second, independent reader,
python3-pefile: the header summary, every section row, every import descriptor with
each thunk's RVA, offset, value, hint and name or ordinal, and every export row. Works
on PE32 and PE32+ folders alike."""
import concurrent.futures
import json
import os
import subprocess
import sys

import pefile

# pefile_test.py FOLDER COMMAND...: COMMAND runs the program (with its emulator in front
# in a cross build).
FOLDER, DUMP = sys.argv[1], sys.argv[2:]
SAMPLE = [
    "shell32.dll", "user32.dll", "kernel32.dll", "ntdll.dll", "msvcrt.dll", "ucrtbase.dll",
    "comctl32.dll", "ole32.dll", "mshtml.dll", "wined3d.dll", "msxml3.dll", "oleaut32.dll",
    "gdi32.dll", "advapi32.dll", "kernelbase.dll", "ws2_32.dll", "crypt32.dll",
    "setupapi.dll", "version.dll", "notepad.exe", "winmm.dll", "comdlg32.dll",
]
ORDINAL_HINT = "序号"
BY_ORDINAL = "序号导出"


def h(value, digits=8):
    return f"{value:0{digits}X}"


def latin1(raw):
    """Names are widened byte by byte, as the windows show them."""
    return raw.split(b"\0", 1)[0].decode("latin-1")


def file_offset(pe, rva):
    """The offset of an RVA; 0 where its section has no raw data for it (uninitialised
    data), which both the windows and the dump bound by SizeOfRawData."""
    section = pe.get_section_by_rva(rva)
    if section is not None and rva - section.VirtualAddress >= section.SizeOfRawData:
        return 0
    return pe.get_offset_from_rva(rva)


def expected(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
    ])
    wide = pe.OPTIONAL_HEADER.Magic == 0x20B
    o, f = pe.OPTIONAL_HEADER, pe.FILE_HEADER
    headers = {
        "AddressOfEntryPoint": h(o.AddressOfEntryPoint),
        "ImageBase": h(o.ImageBase, 16 if wide else 8),
        "SizeOfImage": h(o.SizeOfImage),
        "BaseOfCode": h(o.BaseOfCode),
        "BaseOfData": None if wide else h(o.BaseOfData),
        "SectionAlignment": h(o.SectionAlignment),
        "FileAlignment": h(o.FileAlignment),
        "Magic": h(o.Magic, 4),
        "Subsystem": h(o.Subsystem, 4),
        "NumberOfSections": h(f.NumberOfSections, 4),
        "TimeDateStamp": h(f.TimeDateStamp),
        "SizeOfHeaders": h(o.SizeOfHeaders),
        "Characteristics": h(f.Characteristics, 4),
        "CheckSum": h(o.CheckSum),
        "SizeOfOptionalHeader": h(f.SizeOfOptionalHeader, 4),
        "NumberOfRvaAndSizes": h(o.NumberOfRvaAndSizes),
    }
    sections = [[latin1(s.Name), h(s.VirtualAddress), h(s.Misc_VirtualSize),
                 h(s.PointerToRawData), h(s.SizeOfRawData), h(s.Characteristics)]
                for s in pe.sections]
    imports = []
    size = 8 if wide else 4
    for d in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        s = d.struct
        row = [d.dll.decode("latin-1"), h(s.OriginalFirstThunk), h(s.TimeDateStamp),
               h(s.ForwarderChain), h(s.Name), h(s.FirstThunk)]
        thunks = []
        for k, imp in enumerate(d.imports):
            rva = s.OriginalFirstThunk + size * k
            value = imp.struct_table.AddressOfData
            first = [h(rva), h(file_offset(pe, rva)), h(value, 16 if wide else 8)]
            if imp.import_by_ordinal:
                thunks.append(first + [ORDINAL_HINT, h(imp.ordinal, 4)])
            else:
                thunks.append(first + [h(imp.hint, 4), imp.name.decode("latin-1")])
        imports.append({"row": row, "thunks": thunks})
    exports = None
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        # One row per function, named by the first of its names in name table order.
        rows = {}
        for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols:
            name = symbol.name.decode("latin-1") if symbol.name is not None else BY_ORDINAL
            if symbol.ordinal not in rows or rows[symbol.ordinal][3] == BY_ORDINAL:
                offset = file_offset(pe, symbol.address) if symbol.address else 0
                rows[symbol.ordinal] = (symbol.ordinal, h(symbol.address), h(offset), name)
        exports = [rows[o] for o in sorted(rows)]
    return headers, sections, imports, exports


def dumped(path):
    p = subprocess.run([*DUMP, "--json", path], capture_output=True, timeout=120)
    if p.returncode != 0:
        raise RuntimeError(f"status {p.returncode}: {p.stderr[:300]!r}")
    doc = json.loads(p.stdout)
    exports = None
    if doc["exports"] is not None:
        exports = [(int(o, 16), rva, offset, name) for o, rva, offset, name in
                   doc["exports"]["rows"]]
    return doc["headers"], doc["sections"], doc["imports"], exports


def first_difference(got, want):
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            return f"at {i}: {a!r} against {b!r}"
    return f"{len(got)} against {len(want)} entries"


def compare(name):
    path = os.path.join(FOLDER, name)
    if not os.path.isfile(path):
        return [f"{name}: missing"], 0
    try:
        want = expected(path)
    except pefile.PEFormatError:
        return [], 0  # not an image for the second reader either
    got = dumped(path)
    problems, rows = [], 0
    for what, g, w in zip(("headers", "sections", "imports", "exports"), got, want):
        if what == "exports" and w is not None and g is not None:
            # pefile leaves out the entries of the address table that are zero.
            g = [row for row in g if row[1] != "00000000"]
            w = [row for row in w if row[1] != "00000000"]
        if g != w:
            detail = (first_difference(g, w) if isinstance(g, list) and isinstance(w, list)
                      else f"{g!r} against {w!r}"[:300])
            problems.append(f"{name}: {what} differ {detail}")
        if isinstance(w, list):
            rows += len(w) + sum(len(d["thunks"]) for d in w if isinstance(d, dict))
    return problems, rows


def main():
    # Natively every image of the folder; under an emulator, where every start is slow,
    # the sample.
    emulated = len(DUMP) > 1
    sample = SAMPLE[:6] if emulated else sorted(
        name for name in os.listdir(FOLDER) if os.path.isfile(os.path.join(FOLDER, name)))
    workers = 1 if emulated else os.cpu_count() or 2
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(compare, sample))
    problems = [p for found, _ in results for p in found]
    for problem in problems:
        print(problem)
    rows = sum(count for _, count in results)
    print(f"{len(sample)} images, {rows} rows compared, {len(problems)} problems")
    return 1 if problems or rows == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
