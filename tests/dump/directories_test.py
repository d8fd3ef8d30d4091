#!/usr/bin/python3
"""Checks the tables of the loader's directories that orvaldin-dump shows against two
independent readers, cell by cell: python3-pefile and llvm-readobj. Prints, for each
table and peer, the images, the cells compared and the differences."""
import json
import struct
import os
import re
import subprocess
import sys
import tempfile

import pefile

import peers

# directories_test.py READOBJ FOLDER[:FILE,FILE...] COMMAND...
READOBJ = sys.argv[1]
FOLDER, CHOSEN = peers.folder_and_choice(sys.argv[2])
DUMP = sys.argv[3:]
SAMPLE = ["shell32.dll", "kernel32.dll", "ntdll.dll", "msvcrt.dll", "user32.dll", "ole32.dll"]
DEBUG_NAMES = {2: "CODEVIEW", 12: "VC_FEATURE", 13: "POGO", 16: "REPRO", 17: "EMBEDDED_PORTABLE_PDB",
               18: "SPGO", 19: "PDBCHECKSUM"}


def h(value, digits=8):
    return f"{value:0{digits}X}"


def debug_type_name(value):
    name = pefile.DEBUG_TYPE.get(value)
    if name and value:
        return name[len("IMAGE_DEBUG_TYPE_"):]
    return DEBUG_NAMES.get(value, str(value))


# The tables of each peer: {key: rows}, a row a list of cells in the dump's columns, or a
# None cell where the peer does not say.

def pefile_tables(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_" + name]
        for name in ("DEBUG", "TLS", "BASERELOC", "EXCEPTION", "BOUND_IMPORT", "LOAD_CONFIG")])
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[5:6]
    if len(pe.OPTIONAL_HEADER.DATA_DIRECTORY) < 7 and relocations and relocations[0].VirtualAddress:
        # pefile walks the directories in an order of its own (the debug directory, entry 6,
        # before the relocations, entry 5) and stops at the first past NumberOfRvaAndSizes:
        # with 6 entries, as the EFI images of a memory tester have, its own walk is asked.
        pe.DIRECTORY_ENTRY_BASERELOC = pe.parse_relocations_directory(
            relocations[0].VirtualAddress, relocations[0].Size)
    debug, codeview = [], []
    for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []):
        s = entry.struct
        debug.append([h(s.Characteristics), h(s.TimeDateStamp), h(s.MajorVersion, 4),
                      h(s.MinorVersion, 4), h(s.Type), debug_type_name(s.Type), h(s.SizeOfData),
                      h(s.AddressOfRawData), h(s.PointerToRawData),
                      peers.location(pe, s.AddressOfRawData) if s.AddressOfRawData else "",
                      None])
        cv = entry.entry
        if s.Type == 2:
            row = [h(s.PointerToRawData), None, None, None, None, None]
            if cv is not None and hasattr(cv, "CvSignature"):
                row[1:] = ["RSDS", None, h(cv.Age), pdb_path(cv).decode("utf-8", "replace"),
                           cv.Signature_String]
            elif cv is not None and hasattr(cv, "CvHeaderSignature"):
                row[1:] = ["NB10", h(cv.Signature), h(cv.Age), pdb_path(cv).decode("latin-1"),
                           f"{cv.Signature:08X}{cv.Age:X}"]
            codeview.append(row)
    blocks, relocations = pefile_relocations(pe)
    return {"debug": debug, "codeview": codeview, "tls": pefile_tls(pe),
            "relocation_blocks": blocks, "relocations": relocations,
            "exceptions": pefile_exceptions(pe), "bound_imports": pefile_bound_imports(pe),
            "load_config": pefile_load_config(pe), "safe_seh": None, "cfg_functions": None,
            "certificates": None, "clr": None}


# pefile's names of the load configuration's fields where the format's differ.
LOAD_CONFIG_NAMES = {"Reserved1": "DependentLoadFlags",
                     "CodeIntegrityFlags": "CodeIntegrity.Flags",
                     "CodeIntegrityCatalog": "CodeIntegrity.Catalog",
                     "CodeIntegrityCatalogOffset": "CodeIntegrity.CatalogOffset",
                     "CodeIntegrityReserved": "CodeIntegrity.Reserved",
                     "GuardCFCheckFunction": "GuardCFCheckFunctionPointer",
                     "GuardCFCheckDispatch": "GuardCFDispatchFunctionPointer"}


def pefile_load_config(pe):
    """The fields that pefile reads, as far as the structure's Size reaches."""
    if not hasattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG"):
        return []
    s = pe.DIRECTORY_ENTRY_LOAD_CONFIG.struct
    rows, at = [], 0
    codes = s.__format_str__.lstrip("<")
    for keys, code in zip(s.__keys__, codes):
        width = struct.calcsize("<" + code)
        if keys[0] != "Size" and at + width > s.Size:
            break
        if keys[0].endswith("PointerI"):
            # pefile's PE32 layout runs two fields into one name here
            # ("GuardRFVerifyStackPointerFunctionPointerI"), without HotPatchTableOffset,
            # so that every field after it lies 4 bytes off: they are not compared.
            break
        rows.append([LOAD_CONFIG_NAMES.get(keys[0], keys[0]), h(getattr(s, keys[0]), 2 * width),
                     None])
        at += width
    return rows


def pefile_bound_imports(pe):
    rows = []
    for d in getattr(pe, "DIRECTORY_ENTRY_BOUND_IMPORT", []):
        s = d.struct
        rows.append(["模块", h(s.TimeDateStamp), h(s.OffsetModuleName, 4),
                     h(s.NumberOfModuleForwarderRefs, 4), d.name.decode("latin-1")])
        for f in d.entries:
            rows.append(["转发", h(f.struct.TimeDateStamp), h(f.struct.OffsetModuleName, 4),
                         h(f.struct.Reserved, 4), f.name.decode("latin-1")])
    return rows


UNWIND_FLAGS = ["EHANDLER", "UHANDLER", "CHAININFO"]


def pefile_exceptions(pe):
    """x64 entries only: pefile reads no other machine's."""
    if pe.FILE_HEADER.Machine != 0x8664:
        return None
    rows = []
    for e in getattr(pe, "DIRECTORY_ENTRY_EXCEPTION", []):
        s, u = e.struct, e.unwindinfo
        row = [h(s.BeginAddress), h(s.EndAddress), h(s.UnwindData), None, None, None, None,
               h(s.EndAddress - s.BeginAddress), peers.location(pe, s.BeginAddress)]
        if s.UnwindData & 1:
            row[3:7] = ["链式", "", "", ""]
        elif u is not None:
            row[3:7] = ["UNWIND_INFO", str(u.Version),
                        " | ".join(n for i, n in enumerate(UNWIND_FLAGS) if u.Flags & (1 << i)),
                        str(u.CountOfCodes)]
        rows.append(row)
    return rows


RELOCATION_NAMES = {0: "ABSOLUTE", 1: "HIGH", 2: "LOW", 3: "HIGHLOW", 4: "HIGHADJ", 10: "DIR64"}


def pefile_relocations(pe):
    blocks, entries = [], []
    for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
        s = block.struct
        page = s.VirtualAddress
        blocks.append([h(s.get_file_offset()), h(page), h(s.SizeOfBlock),
                       str((s.SizeOfBlock - 8) // 2), peers.location(pe, page), ""])
        for e in block.entries:
            entries.append([h(page), h(e.struct.get_file_offset()), h(e.struct.Data, 4),
                            RELOCATION_NAMES.get(e.type), h(e.rva - page, 4), h(e.rva),
                            peers.location(pe, e.rva)])
    return blocks, entries


def pefile_block_ends(rows):
    """The dump's relocation rows as pefile lists them: it ends a block's entries at the
    first that repeats an offset and type of the block (the padding entries of a block that
    ends in two ABSOLUTE ones, as the EFI images' linker writes, or GRUB's)."""
    kept, seen, last = [], set(), None
    for row in rows:
        offset = int(row[1], 16)
        if last is None or offset != last + 2:
            seen, ended = set(), False  # a block's entries lie 2 bytes apart
        last = offset
        key = (row[4], row[3])
        ended = ended or key in seen
        seen.add(key)
        if not ended:
            kept.append(row)
    return kept


def va_cells(pe, va):
    wide = pe.OPTIONAL_HEADER.Magic == 0x20B
    value = h(va, 16 if wide else 8)
    if va == 0:
        return [value, ""]
    rva = (va - pe.OPTIONAL_HEADER.ImageBase) % (1 << (64 if wide else 32))
    if rva >= 1 << 32:
        return [value, "无法定位地址"]
    return [value, f"RVA {rva:08X} {peers.location(pe, rva)}"]


def pefile_tls(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_TLS"):
        return []
    s = pe.DIRECTORY_ENTRY_TLS.struct
    rows = [[name] + va_cells(pe, getattr(s, name)) for name in
            ("StartAddressOfRawData", "EndAddressOfRawData", "AddressOfIndex",
             "AddressOfCallBacks")]
    rows.append(["SizeOfZeroFill", h(s.SizeOfZeroFill), ""])
    rows.append(["Characteristics", h(s.Characteristics), None])
    # The callbacks, read through pefile's translation up to a zero VA.
    wide = pe.OPTIONAL_HEADER.Magic == 0x20B
    size = 8 if wide else 4
    if s.AddressOfCallBacks:
        rva = (s.AddressOfCallBacks - pe.OPTIONAL_HEADER.ImageBase) % (1 << 64)
        for index in range(100000):
            try:
                raw = pe.get_data(rva + size * index, size)
            except pefile.PEFormatError:
                break
            if len(raw) < size:
                break
            va = int.from_bytes(raw, "little")
            if va == 0:
                break
            rows.append([f"Callback {index}"] + va_cells(pe, va))
    return rows


def pdb_path(cv):
    return getattr(cv, "PdbFileName", b"").split(b"\0", 1)[0]


def readobj_blocks(text, name):
    """The `name {` blocks of llvm-readobj's output, each a {field: text} of its lines."""
    blocks, current = [], None
    for line in text.splitlines():
        stripped = line.strip()
        if stripped == name + " {":
            current = {}
            blocks.append(current)
        elif current is not None and re.fullmatch(r"\w+ \[ \(0x[0-9A-Fa-f]+\)", stripped):
            # A flags field: `Name [ (0x...)`, its flags on the lines below.
            current.setdefault(stripped.split(" ", 1)[0], stripped.split(" ", 2)[2])
        elif current is not None and ": " in stripped:
            key, value = stripped.split(": ", 1)
            current.setdefault(key, value)
        elif current is not None and stripped == "]" and line.startswith("]"):
            current = None
    return blocks


def number(text):
    """The last hexadecimal number in parentheses, or the text as a number."""
    found = re.findall(r"\(0x([0-9A-Fa-f]+)\)", text)
    return int(found[-1], 16) if found else int(text, 0)


def readobj_tables(path):
    p = subprocess.run([READOBJ, "--coff-debug-directory", path], capture_output=True,
                       text=True, errors="replace", timeout=120)
    debug, codeview = [], []
    tls = readobj_tls(path)
    blocks = readobj_blocks(p.stdout, "DebugEntry")
    if p.returncode != 0:
        # It gives up on a record it cannot read (an NB10 one): the entries before it are
        # compared, and the dump's rows past them are not.
        blocks = blocks[:-1]
    for b in blocks:
        fields = [number(b[k]) for k in ("Characteristics", "TimeDateStamp", "MajorVersion",
                                         "MinorVersion", "Type", "SizeOfData", "AddressOfRawData",
                                         "PointerToRawData")]
        debug.append([h(fields[0]), h(fields[1]), h(fields[2], 4), h(fields[3], 4), h(fields[4]),
                      None, h(fields[5]), h(fields[6]), h(fields[7]), None, None])
        if "PDBAge" in b:
            codeview.append([h(fields[7]), "RSDS" if "PDBGUID" in b else None, None,
                             h(int(b["PDBAge"])), b.get("PDBFileName", ""), None])
        elif fields[4] == 2 and fields[6] == 0:
            # It reads a record at its AddressOfRawData, and says nothing of one that the
            # image does not map (0: the record lies only in the file, as in an installer's
            # NB10 one): only its place is compared.
            codeview.append([h(fields[7])] + [None] * 5)
    # It lists no TLS callbacks: the dump's rows after the fields are not compared.
    partial = {"tls"} | ({"debug", "codeview"} if p.returncode != 0 else set())
    p = subprocess.run([READOBJ, "--coff-basereloc", path], capture_output=True,
                       text=True, errors="replace", timeout=120)
    # Version 14 reads entries after a block of SizeOfBlock 8, which has none, and goes on
    # past the directory's Size until it crashes (an ASPack-packed image's one empty
    # block): then it says nothing of the table.
    relocations = None if p.returncode != 0 else [
        [None, None, None, RELOCATION_NAMES_READOBJ.get(b["Type"]), None,
         h(number(b["Address"])), None]
        for b in readobj_blocks(p.stdout, "Entry")]
    return {"debug": debug, "codeview": codeview, "tls": tls, "relocation_blocks": None,
            "relocations": relocations, "exceptions": None, "bound_imports": None,
            "partial": partial, "certificates": None, "clr": None, **readobj_load_config(path)}


LOAD_CONFIG_16 = {"MajorVersion", "MinorVersion", "CSDVersion", "DependentLoadFlags",
                  "CodeIntegrity.Flags", "CodeIntegrity.Catalog", "DynamicValueRelocTableSection",
                  "Reserved2"}
LOAD_CONFIG_32 = {"Size", "TimeDateStamp", "GlobalFlagsClear", "GlobalFlagsSet",
                  "CriticalSectionDefaultTimeout", "ProcessHeapFlags", "GuardFlags",
                  "CodeIntegrity.CatalogOffset", "CodeIntegrity.Reserved",
                  "DynamicValueRelocTableOffset", "HotPatchTableOffset", "Reserved3"}


def readobj_load_config(path):
    p = subprocess.run([READOBJ, "--coff-load-config", path], capture_output=True,
                       text=True, errors="replace", timeout=120)
    wide = "AddressSize: 64bit" in p.stdout
    base = None
    fields, lists, current = [], {}, None
    for line in p.stdout.splitlines():
        stripped = line.strip()
        if line.endswith(" [") and not line.startswith(" "):
            current = stripped[:-2]
            lists[current] = []
        elif stripped == "]":
            current = None
        elif current == "LoadConfig" and ": " in stripped:
            name, value = stripped.split(": ", 1)
            name = LOAD_CONFIG_NAMES.get(name, name)
            digits = 4 if name in LOAD_CONFIG_16 else 8 if name in LOAD_CONFIG_32 or not wide else 16
            fields.append([name, h(number(value), digits), None])
        elif current is not None:
            lists[current].append(int(stripped.split()[0], 16))
    if fields:
        base = pefile.PE(path, fast_load=True).OPTIONAL_HEADER.ImageBase
    def rvas(name, columns):
        return [[None, h(va - base)] + [None] * (columns - 2) for va in lists.get(name, [])]
    return {"load_config": fields, "safe_seh": rvas("SEHTable", 3) if fields else [],
            "cfg_functions": rvas("GuardFidTable", 5) if fields else []}


# llvm-readobj's names of the types that every machine shares.
RELOCATION_NAMES_READOBJ = {name: name for name in RELOCATION_NAMES.values()}


def readobj_tls(path):
    p = subprocess.run([READOBJ, "--coff-tls-directory", path], capture_output=True,
                       text=True, errors="replace", timeout=120)
    wide = "AddressSize: 64bit" in p.stdout
    blocks = readobj_blocks(p.stdout, "TLSDirectory")
    if not blocks or not blocks[0]:
        return []
    b = blocks[0]
    rows = [[name, h(number(b[name]), 16 if wide else 8), None] for name in
            ("StartAddressOfRawData", "EndAddressOfRawData", "AddressOfIndex",
             "AddressOfCallBacks")]
    rows.append(["SizeOfZeroFill", h(number(b["SizeOfZeroFill"])), None])
    rows.append(["Characteristics", h(number(b["Characteristics"])), None])
    return rows


def osslsigncode_tables(path):
    """The certificate table's one entry as osslsigncode finds its signature: the PKCS#7
    blob that it extracts lies 8 bytes into the entry, which is padded to 8 bytes."""
    tables = {key: None for key in KEYS}
    pe = pefile.PE(path, fast_load=True)
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
    tables["certificates"] = []
    if not entry.VirtualAddress:
        return tables
    with tempfile.TemporaryDirectory() as folder:
        der = os.path.join(folder, "signature.der")
        p = subprocess.run(["osslsigncode", "extract-signature", "-in", path, "-out", der],
                           capture_output=True, timeout=120)
        if p.returncode != 0:
            # Entries that hold no signature it can read: it says nothing of them.
            tables["certificates"] = None
            return tables
        with open(der, "rb") as f:
            blob = f.read()
    at = entry.VirtualAddress + 8
    if pe.__data__[at:at + len(blob)] != blob:
        tables["certificates"] = [["signature not at the entry"] * 7]
        return tables
    # dwLength is the entry's 8 bytes and the blob, padded to 8 bytes by osslsigncode and
    # Microsoft's signers, unpadded by others (sbsign, as Debian signs its EFI images).
    length = int.from_bytes(pe.__data__[entry.VirtualAddress:entry.VirtualAddress + 4], "little")
    if length != 8 + len(blob):
        length = (8 + len(blob) + 7) & ~7
    tables["certificates"] = [[h(entry.VirtualAddress), h(length), "0200",
                               "WIN_CERT_REVISION_2_0", "0002", "PKCS_SIGNED_DATA", ""]]
    return tables


PEERS = {"pefile": pefile_tables, "llvm-readobj": readobj_tables,
         "osslsigncode": osslsigncode_tables}
KEYS = ["debug", "codeview", "tls", "relocation_blocks", "relocations", "exceptions",
        "bound_imports", "load_config", "safe_seh", "cfg_functions", "certificates"]


def dumped(path):
    options = ["--" + key.replace("_", "-") for key in KEYS]
    p = peers.dump(DUMP, "--json", *options, path)
    if p.returncode not in (0, 2):
        raise RuntimeError(f"{path}: status {p.returncode}: {p.stderr[:300]!r}")
    doc = json.loads(p.stdout)
    return {key: doc.get(key) or [] for key in KEYS}


def differences(got, want):
    """(cells compared, the first difference or None) of a table: the peer's None cells
    are not compared."""
    cells, first = 0, None
    if len(got) != len(want):
        first = f"{len(got)} rows against {len(want)}"
    for i, (g, w) in enumerate(zip(got, want)):
        for j, (a, b) in enumerate(zip(g, w)):
            if b is None:
                continue
            cells += 1
            if a != b and first is None:
                first = f"row {i} cell {j}: {a!r} against {b!r}"
    return cells, first


def compare(name):
    path = os.path.join(FOLDER, name)
    try:
        wants = {peer: tables(path) for peer, tables in PEERS.items()}
    except pefile.PEFormatError:
        return [], {}
    got = dumped(path)
    problems, counts = [], {}
    for peer, want in wants.items():
        for key in KEYS:
            if want[key] is None:
                continue  # the peer does not show the table
            mine = got[key][:len(want[key])] if key in want.get("partial", ()) else got[key]
            if key == "relocations" and peer == "pefile":
                mine = pefile_block_ends(mine)
            if key == "load_config":
                # The fields that the peer shows, each peer fewer, by name: llvm-readobj
                # prints two of them out of the format's order.
                names = {row[0] for row in want[key]}
                mine = sorted(row for row in got[key] if row[0] in names)
                want = dict(want, load_config=sorted(want[key]))
            cells, first = differences(mine, want[key])
            counts[(key, peer)] = (1 if want[key] else 0, cells, 1 if first else 0)
            if first:
                problems.append(f"{name}: {key} against {peer}: {first}")
    return problems, counts


def main():
    emulated = len(DUMP) > 1
    names = peers.images(FOLDER, CHOSEN, SAMPLE, emulated, peers.HEAVY_STRIDE)
    problems, counts = peers.run(compare, names, emulated)
    total = 0
    for key in KEYS:
        for peer in PEERS:
            if not any((key, peer) in c for c in counts):
                continue  # the peer does not show the table
            images = sum(c.get((key, peer), (0, 0, 0))[0] for c in counts)
            cells = sum(c.get((key, peer), (0, 0, 0))[1] for c in counts)
            diffs = sum(c.get((key, peer), (0, 0, 0))[2] for c in counts)
            total += cells
            print(f"{key} against {peer}: {images} images with the table, {cells} cells, "
                  f"{diffs} differences")
    print(f"{len(names)} images, {len(problems)} problems")
    return 1 if problems or (CHOSEN and total == 0) else 0


if __name__ == "__main__":
    sys.exit(main())
