#!/usr/bin/python3
"""Checks --symbols against llvm-readobj --symbols, cell by cell: every symbol's index,
name, Value, SectionNumber and its section's name, Type with its names, StorageClass with
its name and NumberOfAuxSymbols, and every auxiliary record that llvm-readobj decodes
(file names, section and function definitions, weak externals, CLR tokens); the long
file names that the GNU linker puts in the string table, which llvm-readobj does not
read, against objdump -t; and the table's place and count against python3-pefile's
file header."""
import json
import os
import re
import subprocess
import sys

import pefile

import peers

# symbols_test.py READOBJ OBJDUMP FOLDER[:FILE,FILE...] COMMAND...
READOBJ, OBJDUMP = sys.argv[1], sys.argv[2]
FOLDER, CHOSEN = peers.folder_and_choice(sys.argv[3])
DUMP = sys.argv[4:]
EMULATED = len(DUMP) > 1
CUT = "记录超出文件末尾，符号表到此结束"
# Wine's images keep their symbol tables, four million records in the two folders: natively
# the biggest of the sample and every 60th image besides, some 100,000 records a folder,
# which Python reads in about a second.
STRIDE = 60

# objdump -t's line of a FILE symbol, which shows the file's name.
OBJDUMP_FILE = re.compile(r"^\[ *(\d+)\]\(sec -2\)\(fl 0x[0-9a-f]+\)\(ty +[0-9a-f]+\)\(scl 103\) "
                          r"\(nx \d+\) 0x[0-9a-f]+ (.*)$")
FIELD = re.compile(r"^\s+([A-Za-z]+): ?(.*)$")
# "Any (0x2)", "0x0", ".text (1)", "IMAGE_SYM_DEBUG (-2)".
NAMED = re.compile(r"^(.*?) ?\((-?(?:0x)?[0-9A-Fa-f]+)\)$")
# llvm-readobj's spellings where the format's differ.
SPELLINGS = {"CLRToken": "CLR_TOKEN", "MOE": "MOE", "UInt": "UINT", "DWord": "DWORD",
             "NoDuplicates": "NODUPLICATES", "NoLibrary": "NOLIBRARY"}


def upper(name):
    """EndOfFunction as END_OF_FUNCTION."""
    if name in SPELLINGS:
        return SPELLINGS[name]
    return re.sub(r"(?<=[a-z])(?=[A-Z])", "_", name).upper()


def named(text):
    """(name, number) of "Name (0x2)" or of a bare "0x2"."""
    m = NAMED.match(text)
    if m:
        return m.group(1), int(m.group(2), 0)
    return "", int(text, 0)


def readobj_symbols(path):
    """Each symbol as {field: text}, its auxiliary records as [(kind, {field: text})]."""
    out = subprocess.run([READOBJ, "--symbols", path], capture_output=True, timeout=120).stdout
    symbols = []
    symbol, aux = None, None
    for line in out.decode("latin-1").splitlines():
        stripped = line.strip()
        if stripped == "Symbol {":
            symbol = {"aux": []}
            symbols.append(symbol)
        elif symbol is None:
            continue
        elif stripped.startswith("Aux") and stripped.endswith("{"):
            aux = {}
            symbol["aux"].append((stripped[:-2], aux))
        elif stripped == "<unhandled auxiliary record>":
            symbol["aux"].append(("unhandled", {}))
        elif stripped.startswith("Invalid section number"):
            symbol["invalid section"] = True
        elif stripped == "}":
            if aux is not None:
                aux = None
            else:
                symbol = None
        else:
            m = FIELD.match(line)
            if m:
                (aux if aux is not None else symbol)[m.group(1)] = m.group(2)
    return symbols


def objdump_file_names(path):
    """{index: name} of the FILE symbols, as objdump -t reads them."""
    out = subprocess.run([OBJDUMP, "-t", path], capture_output=True, timeout=120).stdout
    names = {}
    for line in out.decode("latin-1").splitlines():
        m = OBJDUMP_FILE.match(line)
        if m:
            names[int(m.group(1))] = m.group(2)
    return names


def type_name(base, complex_):
    if complex_ == "NULL":
        return base
    return complex_ if base == "NULL" else f"{complex_} {base}"


def aux_text(kind, fields):
    """What the dump shows of a record that llvm-readobj decodes; None for another."""
    if kind == "AuxSectionDef":
        selection, number = named(fields["Selection"])
        return (f"Length={int(fields['Length']):08X} "
                f"NumberOfRelocations={fields['RelocationCount']} "
                f"NumberOfLinenumbers={fields['LineNumberCount']} "
                f"CheckSum={int(fields['Checksum'], 16):08X} Number={fields['Number']} "
                f"Selection={number}" + (f" ({upper(selection)})" if selection else ""))
    if kind == "AuxFunctionDef":
        return (f"TagIndex={fields['TagIndex']} TotalSize={int(fields['TotalSize']):08X} "
                f"PointerToLinenumber={int(fields['PointerToLineNumber'], 16):08X} "
                f"PointerToNextFunction={int(fields['PointerToNextFunction'], 16):08X}")
    if kind == "AuxWeakExternal":
        search, number = named(fields["Search"])
        return (f"TagIndex={named(fields['Linked'])[1]} Characteristics={number}" +
                (f" ({upper(search)})" if search else ""))
    if kind == "AuxCLRToken":
        return (f"bAuxType={fields['AuxType']} bReserved={fields['Reserved']} "
                f"SymbolTableIndex={named(fields['SymbolTableIndex'])[1]}")
    return None


def expected_symbol(index, s):
    """The dump's symbol row as llvm-readobj's fields give it, and its count of records."""
    section_name, section = named(s["Section"])
    base, base_value = named(s["BaseType"])
    complex_, complex_value = named(s["ComplexType"])
    storage, storage_value = named(s["StorageClass"])
    row = [str(index), "符号", s["Name"][:255], f"{int(s['Value']):08X}", str(section),
           section_name or "无此区段", f"{complex_value << 4 | base_value:04X}",
           type_name(upper(base), upper(complex_)), f"{storage_value:02X}",
           upper(storage) if storage else str(storage_value), s["AuxSymbolCount"]]
    return row


def compare(name):
    path = os.path.join(FOLDER, name)
    p = peers.dump(DUMP, "--json", "--symbols", path)
    if p.returncode not in (0, 2):
        return [f"{name}: status {p.returncode}: {p.stderr[:200]!r}"], (0, 0)
    rows = json.loads(p.stdout)["symbols"]
    problems = []
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError:
        return [], (0, 0)  # no image: the sweep reads such files
    header = pe.FILE_HEADER
    if header.PointerToSymbolTable == 0:
        return ([f"{name}: {len(rows)} rows without a symbol table"] if rows else []), (0, 0)
    within = header.PointerToSymbolTable + 18 * header.NumberOfSymbols <= len(pe.__data__)
    if within and len(rows) != header.NumberOfSymbols:
        problems.append(f"{name}: {len(rows)} rows for NumberOfSymbols {header.NumberOfSymbols}")
    at = 0
    file_names, long_file_names = None, 0
    for s in readobj_symbols(path):
        if at >= len(rows):
            problems.append(f"{name}: llvm-readobj lists more records than the {len(rows)} rows")
            break
        got = rows[at]
        if "invalid section" in s:
            # llvm-readobj gives no field of a symbol whose section is not in the table.
            if got[5] != "无此区段":
                problems.append(f"{name} #{at}: {got[5]} for a section that is not there")
            at += 1 + int(got[10])
            continue
        want = expected_symbol(at, s)
        if got[:11] != want:
            problems.append(f"{name} #{at}: {got} against llvm-readobj's {want}")
        for k, (kind, fields) in enumerate(s["aux"]):
            at += 1
            if kind == "AuxFileRecord":
                # One record for them all: the name runs on through the symbol's records,
                # or lies in the string table, which only objdump reads.
                count = int(s["AuxSymbolCount"])
                file_name = fields.get("FileName", "")
                if file_name.startswith("\0\0\0\0"):
                    if file_names is None:
                        file_names = objdump_file_names(path)
                    file_name = file_names.get(at - 1, "(objdump has no name)")
                    long_file_names += 1
                else:
                    # It drops only the zeros at the end of the records: a name ends at its
                    # first zero, as objdump reads it too (Rust's DLLs hold bytes past it).
                    file_name = file_name.split("\0", 1)[0]
                texts = ["FileName=" + file_name] + ["FileName（续）"] * (count - 1)
                for i, text in enumerate(texts):
                    row = rows[at + i] if at + i < len(rows) else None
                    if row is None or row[1] != "辅助" or row[2] != text:
                        problems.append(f"{name} #{at + i}: {row} against {text!r}")
                at += count - 1
                break
            if at >= len(rows) or rows[at][1] != "辅助":
                problems.append(f"{name} #{at}: no auxiliary row")
                continue
            want_text = aux_text(kind, fields)
            if want_text is not None and rows[at][2] != want_text:
                problems.append(f"{name} #{at}: {rows[at][2]!r} against {want_text!r}")
        at += 1
    if at != len(rows) and not (rows and rows[-1][11] == CUT):
        problems.append(f"{name}: {len(rows)} rows, llvm-readobj's records end at {at}")
    return problems, (at, long_file_names)


def main():
    sample = peers.images(FOLDER, CHOSEN, peers.SAMPLE[:4], EMULATED, STRIDE)
    problems, counts = peers.run(compare, sample, EMULATED)
    records = sum(c[0] for c in counts)
    print(f"{len(sample)} images, {records} records compared with llvm-readobj, "
          f"{sum(c[1] for c in counts)} long file names with objdump, {len(problems)} problems")
    return 1 if problems or records == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
