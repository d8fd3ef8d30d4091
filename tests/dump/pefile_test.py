#!/usr/bin/python3
"""Checks what orvaldin-dump shows of real images against a second, independent reader,
python3-pefile: the header summary, every section row, every import descriptor with
each thunk's RVA, offset, value, hint and name or ordinal, every export row with its
forwarder, every field of the file header and of the optional header with its meaning,
every data directory with where it lies, and every delay-load descriptor with its
thunks. Works on PE32 and PE32+ folders alike."""
import datetime
import json
import os
import struct
import sys

import pefile

import peers

# pefile_test.py FOLDER[:FILE,FILE...] COMMAND...: COMMAND runs the program (with its
# emulator in front in a cross build); the FILEs, when given, are the folder's files to
# compare, all of them.
FOLDER, CHOSEN = peers.folder_and_choice(sys.argv[1])
DUMP = sys.argv[2:]
ORDINAL_HINT = "序号"
BY_ORDINAL = "序号导出"


def h(value, digits=8):
    return f"{value:0{digits}X}"


DIRECTORY_NAMES = ["导出表", "导入表", "资源", "异常", "安全", "重定位", "调试", "版权",
                   "全局指针", "TLS", "载入配置", "绑定导入", "IAT", "延迟导入", "COM", "保留"]
# pefile's names where the format's differ.
FIELD_NAMES = {"Reserved1": "Win32VersionValue"}
FLAG_NAMES = {"IMAGE_FILE_AGGRESIVE_WS_TRIM": "IMAGE_FILE_AGGRESSIVE_WS_TRIM"}


def flag_bits(table, prefix):
    """{bit: name without `prefix`} of pefile's (name, bit) pairs that start with it."""
    return {bit: name[len(prefix):] for name, bit in table if name.startswith(prefix)}


FILE_FLAGS = {bit: FLAG_NAMES.get("IMAGE_FILE_" + name, "IMAGE_FILE_" + name)
              for bit, name in flag_bits(pefile.image_characteristics, "IMAGE_FILE_").items()}
DLL_FLAGS = flag_bits(pefile.dll_characteristics, "IMAGE_DLLCHARACTERISTICS_")


def fields(structure):
    """(name, value, hex digits) of each field of a pefile structure, in its order."""
    codes = structure.__format_str__.lstrip("<")
    for keys, code in zip(structure.__keys__, codes):
        name = FIELD_NAMES.get(keys[0], keys[0])
        yield name, getattr(structure, keys[0]), 2 * struct.calcsize("<" + code)


def file_header_rows(pe):
    f = pe.FILE_HEADER
    machine = pefile.MACHINE_TYPE.get(f.Machine, "")
    rows = []
    for name, value, digits in fields(f):
        meaning = ""
        if name == "Machine":
            # The spelling of IMAGE_FILE_MACHINE_I386; the others as pefile has them.
            meaning = machine[len("IMAGE_FILE_MACHINE_"):].replace("I386", "i386") or "未知"
        elif name == "TimeDateStamp":
            stamp = datetime.datetime.fromtimestamp(value, datetime.timezone.utc)
            meaning = stamp.strftime("%Y-%m-%d %H:%M:%S UTC")
        rows.append([name, h(value, digits), meaning])
    for bit in range(16):
        mask = 1 << bit
        rows.append([FILE_FLAGS[mask], h(mask, 4),
                     "已设置" if f.Characteristics & mask else "未设置"])
    return rows


def optional_header_rows(pe):
    o = pe.OPTIONAL_HEADER
    rows = []
    for name, value, digits in fields(o):
        meaning = ""
        if name == "Magic":
            meaning = "PE32+" if value == 0x20B else "PE32"
        elif name.startswith("Major") and name.endswith("Version"):
            minor = getattr(o, "Minor" + name[len("Major"):])
            meaning = f"{value}.{minor}"
        elif name == "Subsystem":
            meaning = pefile.SUBSYSTEM_TYPE.get(value, "IMAGE_SUBSYSTEM_未知")
            meaning = meaning[len("IMAGE_SUBSYSTEM_"):]
        elif name == "DllCharacteristics":
            meaning = " | ".join(DLL_FLAGS.get(1 << b, f"0x{1 << b:04X}")
                                 for b in range(16) if value & (1 << b))
        rows.append([name, h(value, digits), meaning])
    return rows


def directory_rows(pe):
    rows = []
    for i, d in enumerate(pe.OPTIONAL_HEADER.DATA_DIRECTORY[:16]):
        where = ""
        if d.VirtualAddress or d.Size:
            where = "文件偏移" if i == 4 else peers.location(pe, d.VirtualAddress)
        rows.append([DIRECTORY_NAMES[i], h(d.VirtualAddress), h(d.Size), where])
    return rows


def thunk_rows(pe, descriptors, wide, first):
    """Each descriptor's thunks, from the RVA of its first name thunk, `first`(descriptor),
    with the raw value that the file holds."""
    size = 8 if wide else 4
    out = []
    for d in descriptors:
        thunks = []
        for k, imp in enumerate(d.imports):
            rva = first(d) + size * k
            offset = peers.file_offset(pe, rva)
            value = struct.unpack_from("<Q" if wide else "<I", pe.__data__, offset)[0]
            cells = [h(rva), h(offset), h(value, 16 if wide else 8)]
            if imp.import_by_ordinal:
                thunks.append(cells + [ORDINAL_HINT, h(imp.ordinal, 4)])
            else:
                thunks.append(cells + [h(imp.hint, 4), peers.shown(imp.name.decode("latin-1"))])
        out.append(thunks)
    return out


def delay_rows(pe, wide):
    descriptors = getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
    # pefile gives the fields of a descriptor with VAs as RVAs: the raw ones are read back.
    raws = [struct.unpack_from("<8I", pe.__data__, d.struct.get_file_offset())
            for d in descriptors]
    thunks = thunk_rows(pe, descriptors, wide, lambda d: d.struct.pINT)
    return [{"row": [d.dll.decode("latin-1")] + [h(v) for v in raw], "thunks": t}
            for d, raw, t in zip(descriptors, raws, thunks)]


def clr_version(pe):
    """The runtime's version that a .NET image's metadata root names (its CLR header,
    entry 14, leads to one signed BSJB), else None."""
    entries = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    if len(entries) < 15 or entries[14].VirtualAddress == 0:
        return None
    try:
        metadata = struct.unpack_from("<I", pe.get_data(entries[14].VirtualAddress + 8, 4))[0]
        root = pe.get_data(metadata, 16)
        if root[:4] != b"BSJB":
            return None
        length = struct.unpack_from("<I", root, 12)[0]
        return pe.get_data(metadata + 16, length).split(b"\0", 1)[0].decode("latin-1")
    except (pefile.PEFormatError, struct.error):
        return None


def expected(path):
    # pefile names only the first 8,192 exports unless told otherwise.
    pe = pefile.PE(path, fast_load=True, max_symbol_exports=1 << 20)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"],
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
    runtime = clr_version(pe)
    if runtime is not None:
        headers["Runtime"] = ".NET " + runtime
    sections = [[peers.latin1(s.Name), h(s.VirtualAddress), h(s.Misc_VirtualSize),
                 h(s.PointerToRawData), h(s.SizeOfRawData), h(s.Characteristics)]
                for s in pe.sections]
    imports = []
    descriptors = getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    # Without OriginalFirstThunk the names are those of FirstThunk.
    all_thunks = thunk_rows(pe, descriptors, wide,
                            lambda d: d.struct.OriginalFirstThunk or d.struct.FirstThunk)
    for d, thunks in zip(descriptors, all_thunks):
        s = d.struct
        row = [d.dll.decode("latin-1"), h(s.OriginalFirstThunk), h(s.TimeDateStamp),
               h(s.ForwarderChain), h(s.Name), h(s.FirstThunk)]
        imports.append({"row": row, "thunks": thunks})
    exports = None
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        # One row per function, named by the first of its names in name table order.
        rows = {}
        for symbol in pe.DIRECTORY_ENTRY_EXPORT.symbols:
            name = peers.shown(symbol.name.decode("latin-1")) if symbol.name is not None else BY_ORDINAL
            if symbol.ordinal not in rows or rows[symbol.ordinal][3].startswith(BY_ORDINAL):
                offset = peers.file_offset(pe, symbol.address) if symbol.address else 0
                target = None
                if symbol.forwarder is not None:
                    target = symbol.forwarder.decode("latin-1")[:255]
                    name += " -> " + target
                rows[symbol.ordinal] = (symbol.ordinal, h(symbol.address), h(offset), name,
                                        target)
        exports = [rows[o] for o in sorted(rows)]
    return (headers, sections, imports, exports, file_header_rows(pe), optional_header_rows(pe),
            directory_rows(pe), delay_rows(pe, wide))


def dumped(path):
    p = peers.dump(DUMP, "--json", path)
    if p.returncode != 0:
        raise RuntimeError(f"status {p.returncode}: {p.stderr[:300]!r}")
    doc = json.loads(p.stdout)
    exports = None
    if doc["exports"] is not None:
        exports = [(int(o, 16), rva, offset, name, target) for o, rva, offset, name, target in
                   doc["exports"]["rows"]]
    return (doc["headers"], doc["sections"], doc["imports"], exports, doc["file_header"],
            doc["optional_header"], doc["directories"], doc["delay_imports"])


def first_difference(got, want):
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            return f"at {i}: {a!r} against {b!r}"
    return f"{len(got)} against {len(want)} entries"


def compare(name):
    path = os.path.join(FOLDER, name)
    if not os.path.isfile(path):
        return [f"{name}: missing"], {}
    try:
        want = expected(path)
    except pefile.PEFormatError:
        return [], {}  # not an image for the second reader either
    got = dumped(path)
    problems, rows = [], {}
    tables = ("headers", "sections", "imports", "exports", "file_header", "optional_header",
              "directories", "delay_imports")
    for what, g, w in zip(tables, got, want):
        if what == "exports" and w is not None and g is not None:
            # pefile leaves out the entries of the address table that are zero.
            g = [row for row in g if row[1] != "00000000"]
            w = [row for row in w if row[1] != "00000000"]
        if g != w:
            detail = (first_difference(g, w) if isinstance(g, list) and isinstance(w, list)
                      else f"{g!r} against {w!r}"[:300])
            problems.append(f"{name}: {what} differ {detail}")
        count = 1 if what == "headers" else 0
        if isinstance(w, list):
            count = len(w) + sum(len(d["thunks"]) for d in w if isinstance(d, dict))
        rows[what] = count
    return problems, rows


def main():
    emulated = len(DUMP) > 1
    sample = peers.images(FOLDER, CHOSEN, peers.SAMPLE[:6], emulated)
    problems, counts = peers.run(compare, sample, emulated)
    per_table = {}
    for found in counts:
        for what, count in found.items():
            per_table[what] = per_table.get(what, 0) + count
    rows = sum(per_table.values())
    detail = ", ".join(f"{what} {count}" for what, count in per_table.items())
    print(f"{len(sample)} images, {rows} rows compared ({detail}), {len(problems)} problems")
    return 1 if problems or rows == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
