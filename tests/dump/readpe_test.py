#!/usr/bin/python3
"""Checks the headers in full, the data directories and the exports with their forwarders
that orvaldin-dump finds in real images against a third reader, readpe (Debian's pev):
every field of the file header and the optional header that readpe prints, the flag,
machine and subsystem names it knows, the date, every directory with an address, and
every export's ordinal, RVA and name or forwarder."""
import datetime
import json
import os
import subprocess
import sys

import peers

# readpe_test.py READPE FOLDER[:FILE,FILE...] COMMAND...: COMMAND runs the program (with its
# emulator in front in a cross build); the FILEs, when given, are the folder's files to
# compare, all of them.
READPE, DUMP = sys.argv[1], sys.argv[3:]
FOLDER, CHOSEN = peers.folder_and_choice(sys.argv[2])
SAMPLE = ["shell32.dll", "kernel32.dll", "ntdll.dll", "version.dll", "notepad.exe"]
BY_ORDINAL = "序号导出"

# readpe's words for the fields, and the format's names.
OPTIONAL_FIELDS = {
    "Magic number": "Magic",
    "Linker major version": "MajorLinkerVersion",
    "Linker minor version": "MinorLinkerVersion",
    "Size of .text section": "SizeOfCode",
    "Size of .data section": "SizeOfInitializedData",
    "Size of .bss section": "SizeOfUninitializedData",
    "Entrypoint": "AddressOfEntryPoint",
    "Address of .text section": "BaseOfCode",
    "Address of .data section": "BaseOfData",
    "ImageBase": "ImageBase",
    "Alignment of sections": "SectionAlignment",
    "Alignment factor": "FileAlignment",
    "Major version of required OS": "MajorOperatingSystemVersion",
    "Minor version of required OS": "MinorOperatingSystemVersion",
    "Major version of image": "MajorImageVersion",
    "Minor version of image": "MinorImageVersion",
    "Major version of subsystem": "MajorSubsystemVersion",
    "Minor version of subsystem": "MinorSubsystemVersion",
    "Size of image": "SizeOfImage",
    "Size of headers": "SizeOfHeaders",
    "Checksum": "CheckSum",
    "Subsystem required": "Subsystem",
    "DLL characteristics": "DllCharacteristics",
    "Size of stack to reserve": "SizeOfStackReserve",
    "Size of stack to commit": "SizeOfStackCommit",
    "Size of heap space to reserve": "SizeOfHeapReserve",
    "Size of heap space to commit": "SizeOfHeapCommit",
}
FILE_FIELDS = {
    "Machine": "Machine",
    "Number of sections": "NumberOfSections",
    "Date/time stamp": "TimeDateStamp",
    "Symbol Table offset": "PointerToSymbolTable",
    "Number of symbols": "NumberOfSymbols",
    "Size of optional header": "SizeOfOptionalHeader",
    "Characteristics": "Characteristics",
}
DIRECTORIES = ["EXPORT", "IMPORT", "RESOURCE", "EXCEPTION", "SECURITY", "BASERELOC", "DEBUG",
               "ARCHITECTURE", "GLOBALPTR", "TLS", "LOAD_CONFIG", "BOUND_IMPORT", "IAT",
               "DELAY_IMPORT", "COM_DESCRIPTOR", "RESERVED"]
# Names of bits where readpe's differ from the format's.
FILE_FLAG_NAMES = {"IMAGE_FILE_RESERVED": "IMAGE_FILE_16BIT_MACHINE"}


def number(text):
    """readpe's numbers: "0x1a00", "14", "0x14c IMAGE_FILE_MACHINE_I386"."""
    return int(text.split()[0], 0)


def readpe(path):
    p = subprocess.run([READPE, "-H", "-d", "-e", "-f", "json", path], capture_output=True,
                       timeout=120)
    if p.returncode != 0:
        return None
    # Names are the file's bytes, which the dump widens one by one.
    return json.loads(p.stdout.decode("latin-1"))


def dump(path):
    p = peers.dump(DUMP, "--json", "--exports", "--file-header", "--optional-header",
                   "--directories", path)
    if p.returncode != 0:
        raise RuntimeError(f"status {p.returncode}: {p.stderr[:300]!r}")
    return json.loads(p.stdout)


def header_problems(got, want):
    """(problems, rows compared) of the file header and the optional header."""
    problems, rows = [], 0
    file_rows = {row[0]: row for row in got["file_header"]}
    coff = want["COFF/File header"]
    for words, field in FILE_FIELDS.items():
        rows += 1
        if number(coff[words]) != int(file_rows[field][1], 16):
            problems.append(f"{field} {file_rows[field][1]} against {coff[words]!r}")
    machine = coff["Machine"].split()[-1].replace("IMAGE_FILE_MACHINE_", "")
    # "0xaa64 Unknown machine type": a machine readpe has no name for (ARM64) goes unnamed.
    if not coff["Machine"].endswith("Unknown machine type") and \
            file_rows["Machine"][2].upper() != machine:
        problems.append(f"Machine {file_rows['Machine'][2]!r} against {machine!r}")
    # "1798122758 (Thu, 24 Dec 2026 14:32:38 UTC)"; some stamps readpe dates in years
    # past 9999, which no date of 32-bit seconds reaches: those it cannot tell.
    try:
        stamp = datetime.datetime.strptime(coff["Date/time stamp"].split("(")[1].rstrip(")"),
                                           "%a, %d %b %Y %H:%M:%S UTC")
    except ValueError:
        stamp = None
    if stamp is not None and file_rows["TimeDateStamp"][2] != f"{stamp:%Y-%m-%d %H:%M:%S} UTC":
        problems.append(f"date {file_rows['TimeDateStamp'][2]!r} against {stamp}")
    names = [FILE_FLAG_NAMES.get(n, n) for n in coff.get("Characteristics names", [])]
    set_flags = [row[0] for row in got["file_header"][7:] if row[2] == "已设置"]
    rows += len(got["file_header"]) - 7
    if set_flags != names:
        problems.append(f"Characteristics {set_flags} against {names}")

    optional_rows = {row[0]: row for row in got["optional_header"]}
    optional = want["Optional/Image header"]
    for words, field in OPTIONAL_FIELDS.items():
        if words not in optional:
            continue  # BaseOfData of PE32+
        rows += 1
        if number(optional[words]) != int(optional_rows[field][1], 16):
            problems.append(f"{field} {optional_rows[field][1]} against {optional[words]!r}")
    subsystem = optional["Subsystem required"].split("(")[-1].rstrip(")")
    if subsystem.startswith("IMAGE_SUBSYSTEM_"):
        if optional_rows["Subsystem"][2] != subsystem[len("IMAGE_SUBSYSTEM_"):]:
            problems.append(f"Subsystem {optional_rows['Subsystem'][2]!r} against {subsystem!r}")
    # readpe knows fewer flag names: those it names must match, "UNKNOWN[0x20]" any name.
    dll = optional_rows["DllCharacteristics"][2]
    ours = dll.split(" | ") if dll else []
    theirs = optional.get("DLL characteristics names", [])
    if len(ours) != len(theirs) or any(
            not t.startswith("UNKNOWN[") and t != "IMAGE_DLLCHARACTERISTICS_" + o
            for o, t in zip(ours, theirs)):
        problems.append(f"DllCharacteristics {ours} against {theirs}")
    return problems, rows


def directory_problems(got, want):
    # readpe lists the entries with a Size, each as {"IMAGE_DIRECTORY_ENTRY_X":
    # "0x3410 (68 bytes)"}.
    theirs = {}
    for entry in want.get("Data directories", []):
        for name, text in entry.items():
            # Entry 15 it calls IMAGE_DIRECTORY_RESERVED.
            index = DIRECTORIES.index(name.replace("ENTRY_", "")[len("IMAGE_DIRECTORY_"):])
            theirs[index] = (number(text), int(text.split("(")[1].split()[0]))
    ours = {i: (int(rva, 16), int(size, 16)) for i, (_, rva, size, _) in
            enumerate(got["directories"]) if int(size, 16) != 0}
    if ours != theirs:
        return [f"directories {ours} against {theirs}"], len(theirs)
    return [], len(theirs)


def export_problems(got, want):
    # readpe gives every entry but the gaps, a forwarder as "Name -> Target" and an
    # unnamed one with an empty name.
    theirs = {}
    for table in want.get("Exported functions", []):
        for f in table["Functions"]:
            name, arrow, target = f["Name"].partition(" -> ")
            theirs[int(f["Ordinal"])] = (number(f["Address"]),
                                         peers.shown(name) + arrow + peers.shown(target))
    ours = {}
    if got["exports"] is not None:
        for ordinal, rva, _, name, _ in got["exports"]["rows"]:
            if int(rva, 16) != 0:
                ours[int(ordinal, 16)] = (int(rva, 16), name.replace(BY_ORDINAL, ""))
    if ours != theirs:
        missing = sorted(set(theirs.items()) - set(ours.items()))[:3]
        extra = sorted(set(ours.items()) - set(theirs.items()))[:3]
        return [f"exports differ: missing {missing}, extra {extra}"], len(theirs)
    return [], len(theirs)


def compare(name):
    path = os.path.join(FOLDER, name)
    if not os.path.isfile(path):
        return [f"{name}: missing"], 0
    want = readpe(path)
    if want is None or "Optional/Image header" not in want:
        return [], 0  # not an image for readpe either
    got = dump(path)
    problems, rows = [], 0
    for check in (header_problems, directory_problems, export_problems):
        found, count = check(got, want)
        problems += [f"{name}: {p}"[:400] for p in found]
        rows += count
    return problems, rows


def main():
    emulated = len(DUMP) > 1
    sample = peers.images(FOLDER, CHOSEN, SAMPLE, emulated)
    problems, counts = peers.run(compare, sample, emulated)
    rows = sum(counts)
    print(f"{len(sample)} images, {rows} rows compared, {len(problems)} problems")
    return 1 if problems or rows == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
