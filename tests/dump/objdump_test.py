#!/usr/bin/python3
"""Checks the import and export names and ordinals that orvaldin-dump finds in real
images against an independent reader, objdump -p."""
import concurrent.futures
import json
import os
import re
import subprocess
import sys

# objdump_test.py OBJDUMP FOLDER COMMAND...: COMMAND runs the program (with its emulator
# in front in a cross build).
OBJDUMP, FOLDER, DUMP = sys.argv[1], sys.argv[2], sys.argv[3:]
SAMPLE = [
    # The big ones, then a spread of sizes and kinds.
    "shell32.dll", "user32.dll", "kernel32.dll", "ntdll.dll", "msvcrt.dll", "ucrtbase.dll",
    "comctl32.dll", "ole32.dll", "mshtml.dll", "wined3d.dll", "msxml3.dll", "oleaut32.dll",
    "gdi32.dll", "advapi32.dll", "kernelbase.dll", "ws2_32.dll", "crypt32.dll",
    "setupapi.dll", "version.dll", "notepad.exe", "winmm.dll", "comdlg32.dll",
]
ORDINAL_HINT = "序号"
BY_ORDINAL = "序号导出"
IMPORT_ENTRY = re.compile(r"^\t([0-9a-f]+)\t\s*([0-9a-f]+)\s+(\S+)")
EXPORT_NAME = re.compile(r"^\t\[\s*(\d+)\] (\S+)$")
ORDINAL_BASE = re.compile(r"^Ordinal Base\s+(\d+)")


def objdump_tables(path):
    """[(dll, [entry, ...]), ...] and {ordinal: [names in name table order]}. The
    name table lists each name with its index into the export address table."""
    text = subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True,
                          check=True, timeout=120).stdout
    imports, exports = [], {}
    section = None
    base = 0
    for line in text.splitlines():
        m = ORDINAL_BASE.match(line)
        if m:
            base = int(m.group(1))
        elif line.startswith("\tDLL Name: "):
            imports.append((line[len("\tDLL Name: "):], []))
            section = "imports"
        elif line.startswith("[Ordinal/Name Pointer] Table"):
            section = "exports"
        elif not line.strip():
            if section == "exports":
                section = None
        elif section == "imports" and imports:
            m = IMPORT_ENTRY.match(line)
            if m:
                # A PE32+ entry is printed in 16 digits, its flag in bit 63 and its
                # ordinal in hexadecimal; a PE32 entry's ordinal and every hint in decimal.
                value, number, name = int(m.group(1), 16), m.group(2), m.group(3)
                wide = len(m.group(1)) == 16
                if value & (1 << 63 if wide else 0x80000000):
                    imports[-1][1].append(("ordinal", int(number, 16 if wide else 10)))
                else:
                    imports[-1][1].append((int(number), name))
        elif section == "exports":
            m = EXPORT_NAME.match(line)
            if m:
                exports.setdefault(base + int(m.group(1)), []).append(m.group(2))
    return imports, exports


def dump_tables(path):
    p = subprocess.run([*DUMP, "--json", "--imports", "--exports", path], capture_output=True,
                       timeout=120)
    if p.returncode != 0:
        raise RuntimeError(f"status {p.returncode}: {p.stderr!r}")
    doc = json.loads(p.stdout)
    imports = []
    for descriptor in doc["imports"]:
        entries = []
        for _, _, _, hint, function in descriptor["thunks"]:
            if hint == ORDINAL_HINT:
                entries.append(("ordinal", int(function, 16)))
            else:
                entries.append((int(hint, 16), function))
        imports.append((descriptor["row"][0], entries))
    exports = {}
    if doc["exports"] is not None:
        for ordinal, _, _, name in doc["exports"]["rows"]:
            if name != BY_ORDINAL:
                exports[int(ordinal, 16)] = name
    return imports, exports


def compare(name):
    path = os.path.join(FOLDER, name)
    if not os.path.isfile(path):
        return [f"{name}: missing"]
    want_imports, want_exports = objdump_tables(path)
    got_imports, got_exports = dump_tables(path)
    problems = []
    if got_imports != want_imports:
        problems.append(f"{name}: imports differ: {len(got_imports)} libraries against "
                        f"{len(want_imports)}")
        for got, want in zip(got_imports, want_imports):
            if got != want:
                problems.append(f"  first difference in {want[0]}")
                break
    # A function whose ordinal several names share shows the first of them.
    want_first = {ordinal: names[0] for ordinal, names in want_exports.items()}
    if got_exports != want_first:
        missing = sorted(set(want_first.items()) - set(got_exports.items()))[:3]
        extra = sorted(set(got_exports.items()) - set(want_first.items()))[:3]
        problems.append(f"{name}: exports differ: missing {missing}, extra {extra}")
    if not want_imports and not want_exports:
        problems.append(f"{name}: objdump found no tables; the sample proves nothing")
    return problems


def main():
    # Under an emulator every start is slow and its server is shared: the big ones only,
    # one at a time.
    emulated = len(DUMP) > 1
    sample = SAMPLE[:8] if emulated else SAMPLE
    workers = 1 if emulated else os.cpu_count() or 2
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        problems = [p for result in pool.map(compare, sample) for p in result]
    for problem in problems:
        print(problem)
    print(f"{len(sample)} images compared, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
