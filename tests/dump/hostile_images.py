"""Crafted images of the debug directory and the certificate table that once broke the
bounds of time, memory or reading: large ones are sparse files. Each function writes its
image at `path` and returns what the test needs to know of it."""
import struct

PE_AT = 0x80
OPTIONAL_AT = PE_AT + 24
SECTION_AT = OPTIONAL_AT + 224
HEADERS = 0x200
DEBUG_ENTRY = 28
POGO, REPRO, CODEVIEW = 13, 16, 2


def pe32(sections, directories, image_base=0x10000000):
    """The headers of a PE32 DLL: `sections` as (name, virtual size, RVA, raw size, raw
    pointer), `directories` as {index: (RVA, size)}; HEADERS bytes."""
    head = bytearray(HEADERS)
    head[0:2] = b"MZ"
    struct.pack_into("<I", head, 60, PE_AT)
    head[PE_AT:PE_AT + 4] = b"PE\0\0"
    struct.pack_into("<HH", head, PE_AT + 4, 0x014C, len(sections))
    struct.pack_into("<HH", head, PE_AT + 20, 224, 0x2102)
    struct.pack_into("<H", head, OPTIONAL_AT, 0x010B)
    struct.pack_into("<I", head, OPTIONAL_AT + 28, image_base)
    struct.pack_into("<II", head, OPTIONAL_AT + 32, 0x1000, 0x200)  # alignments
    size_of_image = max(s[2] + s[1] for s in sections)
    struct.pack_into("<I", head, OPTIONAL_AT + 56, min(size_of_image + 0xFFF & ~0xFFF, 0xFFFFF000))
    struct.pack_into("<I", head, OPTIONAL_AT + 60, HEADERS)
    struct.pack_into("<H", head, OPTIONAL_AT + 68, 2)  # Windows GUI
    struct.pack_into("<I", head, OPTIONAL_AT + 92, 16)
    for index, (rva, size) in directories.items():
        struct.pack_into("<II", head, OPTIONAL_AT + 96 + 8 * index, rva, size)
    for i, (name, virtual_size, rva, raw_size, raw) in enumerate(sections):
        at = SECTION_AT + 40 * i
        head[at:at + 8] = name.ljust(8, b"\0")
        struct.pack_into("<IIII", head, at + 8, virtual_size, rva, raw_size, raw)
        struct.pack_into("<I", head, at + 36, 0x40000040)
    return head


def debug_entry(kind, size, rva, raw):
    return struct.pack("<IIHHIIII", 0, 0x5F3E2A10, 0, 0, kind, size, rva, raw)


def pogo_records(count):
    """A POGO entry's data: "LTCG", then `count` records of 12 bytes (RVA, size, ".t")."""
    data = bytearray(b"LTCG")
    record = bytearray(12)
    record[8:10] = b".t"
    for i in range(count):
        struct.pack_into("<II", record, 0, 0x1000 + 16 * i, 16)
        data += record
    return data


def shared_pogo(path, entries=20000, records=87000):
    """`entries` POGO entries that all point at one list of `records` records. Returns
    the list's size."""
    table = entries * DEBUG_ENTRY
    data = pogo_records(records)
    raw = len(data) + table
    rva = 0x1000
    head = pe32([(b".rdata", raw, rva, (raw + 0x1FF) & ~0x1FF, HEADERS)], {6: (rva, table)})
    entry = debug_entry(POGO, len(data), rva + table, HEADERS + table)
    with open(path, "wb") as f:
        f.write(head)
        f.write(entry * entries)
        f.write(data)
        f.truncate(HEADERS + ((raw + 0x1FF) & ~0x1FF))
    return len(data)


def endless_debug_directory(path, file_size=4 << 30, repro=False):
    """A debug directory of Size 0xFFFFFFFF in one section that maps the whole file: a
    CODEVIEW entry, then entries of zeros to the end of a sparse file of `file_size`
    bytes, and (with `repro`) a REPRO entry in its last bytes, past any search's bound."""
    # The lowest image base, so that the section's VAs reach as far as 32 bits do.
    raw = min(file_size - HEADERS, 0xFFFEE000)
    head = pe32([(b".rdata", raw, 0x1000, raw, HEADERS)], {6: (0x1000, 0xFFFFFFFF)}, 0x10000)
    with open(path, "wb") as f:
        f.write(head)
        f.write(debug_entry(CODEVIEW, 0, 0, 0))
        if repro:
            last = HEADERS + ((file_size - HEADERS) // DEBUG_ENTRY - 1) * DEBUG_ENTRY
            f.seek(last)
            f.write(debug_entry(REPRO, 0, 0, 0))
        f.truncate(file_size)


# DER, as much of it as signed data needs.
def der(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(octets)]) + octets
    return bytes([tag]) + length + content


def oid(text):
    parts = [int(p) for p in text.split(".")]
    body = bytearray([40 * parts[0] + parts[1]])
    for part in parts[2:]:
        chunk = [part & 0x7F]
        part >>= 7
        while part:
            chunk.append(0x80 | (part & 0x7F))
            part >>= 7
        body += bytes(reversed(chunk))
    return der(0x06, bytes(body))


def seq(*fields):
    return der(0x30, b"".join(fields))


def der_set(*fields):
    return der(0x31, b"".join(fields))


SHA256 = seq(oid("2.16.840.1.101.3.4.2.1"), b"\x05\x00")
DIGEST = bytes(range(32))
ISSUER = seq(der_set(seq(oid("2.5.4.3"), der(0x0C, b"Orvaldin Hostile"))))
UTC_TIME = b"260101083000Z"  # 2026-01-01 08:30:00


def signed_data(unauthenticated=b"", signing_time=True):
    """PKCS#7 SignedData in code signing's shape, without certificates and with an empty
    signature value: SpcIndirectDataContent with DIGEST by SHA-256, one signer named by
    ISSUER and serial 0x1234 whose authenticated attributes hold a signingTime, and
    `unauthenticated` as the encoded attributes of its [1] set."""
    indirect = seq(seq(oid("1.3.6.1.4.1.311.2.1.15")), seq(SHA256, der(0x04, DIGEST)))
    content = seq(oid("1.3.6.1.4.1.311.2.1.4"), der(0xA0, indirect))
    authenticated = b""
    if signing_time:
        authenticated = der(0xA0, seq(oid("1.2.840.113549.1.9.5"), der_set(der(0x17, UTC_TIME))))
    signer = seq(b"\x02\x01\x01", seq(ISSUER, b"\x02\x02\x12\x34"), SHA256, authenticated,
                 seq(oid("1.2.840.113549.1.1.1"), b"\x05\x00"), der(0x04, b""),
                 der(0xA1, unauthenticated) if unauthenticated else b"")
    body = seq(b"\x02\x01\x01", der_set(SHA256), content, der_set(signer))
    return seq(oid("1.2.840.113549.1.7.2"), der(0xA0, body))


def counter_signature_values(count):
    """One counter-signature attribute with `count` values of two bytes, empty SEQUENCEs."""
    return seq(oid("1.2.840.113549.1.9.6"), der_set(b"\x30\x00" * count))


def signed_image(path, blob, length=None, file_size=None):
    """A DLL of one section whose certificate table holds one WIN_CERTIFICATE of type
    PKCS_SIGNED_DATA: `blob`, its dwLength `length` (8 + the blob's by default), in a
    file (sparse past the blob) of `file_size` bytes. Returns the entry's offset."""
    at = 0x400
    length = length if length is not None else 8 + len(blob)
    end = at + ((length + 7) & ~7)
    head = pe32([(b".text", 0x200, 0x1000, 0x200, HEADERS)], {4: (at, min(end - at, 0xFFFFFFFF))})
    with open(path, "wb") as f:
        f.write(head)
        f.seek(at)
        f.write(struct.pack("<IHH", length, 0x0200, 2))
        f.write(blob)
        f.truncate(file_size if file_size is not None else max(end, f.tell()))
    return at
