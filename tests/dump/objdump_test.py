#!/usr/bin/python3
"""Checks what orvaldin-dump finds in real images against an independent reader,
objdump -p: the import and export names and ordinals, every export's RVA and forwarder
target, every data directory's RVA and size, every optional header field that objdump
prints with the DllCharacteristics flag names, and the file header's Characteristics
and date."""
import datetime
import json
import os
import re
import subprocess
import sys

import peers

# objdump_test.py OBJDUMP FOLDER COMMAND...: COMMAND runs the program (with its emulator
# in front in a cross build).
OBJDUMP, FOLDER, DUMP = sys.argv[1], sys.argv[2], sys.argv[3:]
ORDINAL_HINT = "序号"
BY_ORDINAL = "序号导出"
IMPORT_ENTRY = re.compile(r"^\t([0-9a-f]+)\t\s*([0-9a-f]+)\s+(\S+)")
EXPORT_NAME = re.compile(r"^\t\[\s*(\d+)\] (\S+)$")
ORDINAL_BASE = re.compile(r"^Ordinal Base\s+(\d+)")
EXPORT_ADDRESS = re.compile(
    r"^\t\[\s*\d+\] \+base\[\s*(\d+)\] ([0-9a-f]+) (?:Export RVA|Forwarder RVA -- (.*))$")
DIRECTORY = re.compile(r"^Entry ([0-9a-f]) ([0-9a-f]+) ([0-9a-f]+) ")
FIELD = re.compile(r"^([A-Za-z0-9]+)\t+([0-9a-f]+)(?:\t.*)?$")
# objdump's field names where the format's differ, and the fields it prints in decimal.
FIELD_NAMES = {"MajorOSystemVersion": "MajorOperatingSystemVersion",
               "MinorOSystemVersion": "MinorOperatingSystemVersion",
               "Win32Version": "Win32VersionValue"}
DECIMAL = {"MajorLinkerVersion", "MinorLinkerVersion", "MajorOperatingSystemVersion",
           "MinorOperatingSystemVersion", "MajorImageVersion", "MinorImageVersion",
           "MajorSubsystemVersion", "MinorSubsystemVersion"}
DLL_FLAG_NAMES = {"TERMINAL_SERVICE_AWARE": "TERMINAL_SERVER_AWARE"}


def objdump_headers(text):
    """The optional header's fields by name, the DllCharacteristics flag names, the data
    directories [(index, rva, size)], the file header's Characteristics and date."""
    fields, flags, directories = {}, [], {}
    characteristics, date = None, None
    in_flags = False
    for line in text.splitlines():
        if line.startswith("Characteristics 0x"):
            characteristics = int(line.split()[1], 16)
        elif line.startswith("Time/Date") and date is None:  # the file header's, first
            date = line.split("\t")[-1]
        m = DIRECTORY.match(line)
        if m:
            # Some objdump builds print an entry twice: the first counts.
            directories.setdefault(int(m.group(1), 16), (int(m.group(2), 16), int(m.group(3), 16)))
            continue
        if in_flags and line.startswith("\t\t\t\t\t"):
            flags.append(DLL_FLAG_NAMES.get(line.strip(), line.strip()))
            continue
        in_flags = False
        m = FIELD.match(line)
        if m and not line.startswith("\t"):
            name = FIELD_NAMES.get(m.group(1), m.group(1))
            fields[name] = int(m.group(2), 10 if name in DECIMAL else 16)
            in_flags = name == "DllCharacteristics"
    return fields, flags, [directories[i] for i in sorted(directories)], characteristics, date


def objdump_tables(path):
    """[(dll, [entry, ...]), ...], {ordinal: [names in name table order]} (the name table
    lists each name with its index into the export address table), {ordinal: (rva,
    forwarder target or None)} and the headers. objdump gives dates in local time, and
    texts in the language of the locale."""
    p = subprocess.run([OBJDUMP, "-p", path], capture_output=True, timeout=120,
                       env={**os.environ, "TZ": "UTC", "LC_ALL": "C"})
    if p.returncode != 0 and b"file format not recognized" in p.stderr:
        return None  # the x86 build reads no ARM64 image, nor one without a PE header
    p.check_returncode()
    # Names are the file's bytes, which the dump widens one by one.
    text = p.stdout.decode("latin-1")
    imports, exports, addresses = [], {}, {}
    section = None
    base = 0
    for line in text.splitlines():
        m = ORDINAL_BASE.match(line)
        if m:
            base = int(m.group(1))
        elif EXPORT_ADDRESS.match(line):
            m = EXPORT_ADDRESS.match(line)
            addresses[int(m.group(1))] = (int(m.group(2), 16), m.group(3))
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
                    imports[-1][1].append((int(number), peers.shown(name)))
        elif section == "exports":
            m = EXPORT_NAME.match(line)
            if m:
                exports.setdefault(base + int(m.group(1)), []).append(peers.shown(m.group(2)))
    return imports, exports, addresses, objdump_headers(text)


def dump_tables(path):
    p = peers.dump(DUMP, "--json", "--sections", "--imports", "--exports", "--file-header",
                   "--optional-header", "--directories", path)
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
    exports, addresses = {}, {}
    if doc["exports"] is not None:
        for ordinal, rva, _, name, target in doc["exports"]["rows"]:
            # The name of a forwarder's row is "Name -> Target".
            name = name[: len(name) - len(" -> " + target)] if target is not None else name
            if name != BY_ORDINAL:
                exports[int(ordinal, 16)] = name
            if int(rva, 16) != 0:  # objdump leaves out the gaps
                addresses[int(ordinal, 16)] = (int(rva, 16), target)
    return imports, exports, addresses, doc


def header_problems(name, doc, headers):
    fields, flags, directories, characteristics, date = headers
    problems = []
    got = {row[0]: int(row[1], 16) for row in doc["optional_header"]}
    for field, value in fields.items():
        if field in got and got[field] != value:
            problems.append(f"{name}: {field} {got[field]:X} against {value:X}")
    if len(set(fields) & set(got)) < 25:
        problems.append(f"{name}: objdump gave {len(fields)} optional header fields")
    dll = next(row[2] for row in doc["optional_header"] if row[0] == "DllCharacteristics")
    # objdump leaves out the reserved bits, which the dump gives as masks ("0x0010").
    named = [flag for flag in dll.split(" | ") if dll and not flag.startswith("0x")]
    if named != flags:
        problems.append(f"{name}: DllCharacteristics {dll!r} against {flags}")
    rows = [(int(rva, 16), int(size, 16)) for _, rva, size, _ in doc["directories"]]
    # It prints 16 entries whatever NumberOfRvaAndSizes says, those past it as zeros.
    if rows != directories[:len(rows)]:
        problems.append(f"{name}: directories {rows} against {directories}")
    file_header = {row[0]: row for row in doc["file_header"]}
    flags = int(file_header["Characteristics"][1], 16)
    if int(file_header["PointerToSymbolTable"][1], 16) == 0 and \
            int(file_header["NumberOfSymbols"][1], 16) != 0:
        # It reads no symbols there, and prints its own flag for that: LOCAL_SYMS_STRIPPED
        # (the EFI stubs of Linux kernels and of a boot loader count one symbol).
        flags |= 0x0008
    if flags != characteristics:
        problems.append(f"{name}: Characteristics against {characteristics:X}")
    stamp = datetime.datetime.strptime(file_header["TimeDateStamp"][2], "%Y-%m-%d %H:%M:%S UTC")
    if f"{stamp:%a %b} {stamp.day:2d} {stamp:%H:%M:%S %Y}" != date:
        problems.append(f"{name}: date {stamp} against {date!r}")
    return problems


def rounded_raw_pointer(doc):
    """Whether the loader rounds a section's PointerToRawData down (FileAlignment from
    0x200 on, as the dump and pefile read it)."""
    alignment = next(int(row[1], 16) for row in doc["optional_header"] if row[0] == "FileAlignment")
    return alignment >= 0x200 and any(int(row[3], 16) % 0x200 for row in doc["sections"])


def counted(imports, exports, addresses, headers):
    """How many rows objdump gave: imported functions, export names and addresses, header
    fields and flags, directories."""
    fields, flags, directories, _, _ = headers
    return (sum(len(entries) for _, entries in imports) + len(exports) + len(addresses) +
            len(fields) + len(flags) + len(directories) + 2)


def compare(name):
    path = os.path.join(FOLDER, name)
    if not os.path.isfile(path):
        return [f"{name}: missing"], 0
    tables = objdump_tables(path)
    if tables is None:
        return [], 0
    want_imports, want_exports, want_addresses, headers = tables
    got_imports, got_exports, got_addresses, doc = dump_tables(path)
    problems = header_problems(name, doc, headers)
    if rounded_raw_pointer(doc):
        # It reads a section's raw data from PointerToRawData as written, where the loader
        # rounds it down to 0x200: the tables in such a section are not its to compare.
        return problems, counted([], {}, {}, headers)
    if got_addresses != want_addresses:
        missing = sorted(set(want_addresses.items()) - set(got_addresses.items()))[:3]
        extra = sorted(set(got_addresses.items()) - set(want_addresses.items()))[:3]
        problems.append(f"{name}: export addresses differ: missing {missing}, extra {extra}")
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
    if not want_imports and not want_exports and name in peers.SAMPLE:
        problems.append(f"{name}: objdump found no tables; the sample proves nothing")
    return problems, counted(want_imports, want_exports, want_addresses, headers)


def main():
    # Under an emulator the big ones only.
    emulated = len(DUMP) > 1
    sample = peers.images(FOLDER, None, peers.SAMPLE[:8], emulated)
    problems, counts = peers.run(compare, sample, emulated)
    print(f"{len(sample)} images, {sum(counts)} rows compared, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
