#!/usr/bin/python3
"""Checks the signatures table of orvaldin-dump against osslsigncode and openssl on images
that the test signs under certificates of its own: SHA-256 and SHA-1, a second signature
nested by another signer, an RFC 3161 time stamp from osslsigncode's built-in authority,
one altered after signing, and one whose signed data is broken. Every cell of every row
is compared: the digest and whether it matches against `osslsigncode verify`, and the
signing time, the time stamp's where there is one, else the signer's own signingTime
(which osslsigncode writes, at the time given by -time in one case); the signer's
names, serial and validity against the certificates that `openssl pkcs7 -print_certs`
finds in the extracted signature (and, for the nested signer, its own certificate). Given a second dump command (the native build's, when the Windows build
runs the test), both must give the same cells, but for the words of a library's reason,
on those images and on a few signed already."""
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# signature_test.py OSSLSIGNCODE OPENSSL IMAGE,IMAGE... OTHER_DUMP|- SIGNED,SIGNED...|- COMMAND...
SIGNER, OPENSSL, IMAGES, OTHER = sys.argv[1], sys.argv[2], sys.argv[3].split(","), sys.argv[4]
# Images signed already (the native seeds, with a PKCS#9 counter-signature and nesting past
# the bound, which osslsigncode cannot make here): only the two builds are compared on them.
SIGNED = [] if sys.argv[5] == "-" else sys.argv[5].split(",")
DUMP = sys.argv[6:]
if OTHER != "-" and not os.path.exists(OTHER):
    print(f"{OTHER} is not built: the cells are not compared with it")
    OTHER = "-"
TSA_TIME = 1767225600  # 2026-01-01 00:00:00 UTC
SIGNING_TIME = 1735734896  # 2025-01-01 12:34:56 UTC
NAME_OPTIONS = "utf8,sep_comma_plus_space,sname"
OPENSSL_TIME = "%b %d %H:%M:%S %Y GMT"

# name: (osslsigncode sign options, then a second sign -nest with the other signer or
# None, and what to do to the signed file)
CASES = {
    "sha256": (["-h", "sha256", "-time", str(SIGNING_TIME)], None, None),
    "sha1": (["-h", "sha1"], None, None),
    "nested": (["-h", "sha256"], ["-h", "sha1"], None),
    "timestamp": (["-h", "sha256", "-TSA-certs", "{tsa_cert}", "-TSA-key", "{tsa_key}",
                   "-TSA-time", str(TSA_TIME)], None, None),
    "altered": (["-h", "sha256"], None, "alter"),
    "broken": (["-h", "sha256"], None, "break"),
}


def run(*command, check=True):
    return subprocess.run(command, capture_output=True, text=True, check=check, timeout=120)


def make_certificate(work, name, subject, extra=()):
    key, cert = os.path.join(work, name + ".key"), os.path.join(work, name + ".pem")
    run(OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
        "-days", "3", "-utf8", "-subj", subject, *extra)
    return key, cert


def openssl_time(text):
    stamp = datetime.datetime.strptime(" ".join(text.split()), OPENSSL_TIME)
    return stamp.strftime("%Y-%m-%d %H:%M:%S")


def certificate_cells(pem):
    """Subject, issuer, serial, notBefore, notAfter as the dump shows them."""
    p = subprocess.run([OPENSSL, "x509", "-noout", "-subject", "-issuer", "-serial",
                        "-startdate", "-enddate", "-nameopt", NAME_OPTIONS],
                       input=pem, capture_output=True, text=True, check=True)
    fields = dict(line.split("=", 1) for line in p.stdout.splitlines())
    serial = fields["serial"].lstrip("0") or "00"
    if len(serial) % 2:
        serial = "0" + serial
    return [fields["subject"], fields["issuer"], serial, openssl_time(fields["notBefore"]),
            openssl_time(fields["notAfter"])]


def printed_certificates(signed, work):
    """The certificates of the extracted outer signature, by subject."""
    der = signed + ".p7"
    run(SIGNER, "extract-signature", "-in", signed, "-out", der)
    p = run(OPENSSL, "pkcs7", "-inform", "DER", "-in", der, "-print_certs")
    pems = re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", p.stdout,
                      re.S)
    return {cells[0]: cells for cells in map(certificate_cells, pems)}


def verified(signed):
    """Per signature index: algorithm, held digest, calculated digest, and the signing
    time with where it comes from: the time stamp's, else the signer's own."""
    out = run(SIGNER, "verify", "-in", signed, check=False).stdout
    found = []
    for part in re.split(r"Signature Index: \d+", out)[1:]:
        algorithm = re.search(r"Message digest algorithm\s*:\s*(\S+)", part).group(1)
        held = re.search(r"Current message digest\s*:\s*([0-9A-F]+)", part).group(1).lower()
        calculated = re.search(r"Calculated message digest\s*:\s*([0-9A-F]+)", part)
        stamp = re.search(r"Timestamp time:\s*(.+? GMT)", part)
        attributes = re.search(r"Authenticated attributes:\n(.*?)\n\n", part, re.S)
        own = re.search(r"Signing time:\s*(.+? GMT)", attributes.group(1)) if attributes else None
        time = ([openssl_time(stamp.group(1)), "RFC 3161 时间戳"] if stamp else
                [openssl_time(own.group(1)), "签名者的 signingTime"] if own else ["", ""])
        found.append([algorithm, held, calculated.group(1).lower(), time])
    return found


def signatures(command, path):
    p = subprocess.run([*command, "--json", "--signatures", path], capture_output=True,
                       check=True, timeout=120)
    return json.loads(p.stdout)["signatures"]


def sign(unsigned, signed, options, key, cert):
    run(SIGNER, "sign", "-certs", cert, "-key", key, *options, "-in", unsigned, "-out", signed)


def certificate_offset(data):
    """The certificate table's file offset: data directory entry 4's "RVA"."""
    lfanew = int.from_bytes(data[0x3C:0x40], "little")
    magic = int.from_bytes(data[lfanew + 24:lfanew + 26], "little")
    entry = lfanew + 24 + (144 if magic == 0x20B else 128)
    return int.from_bytes(data[entry:entry + 4], "little")


def alter(path, how):
    """Changes a byte of the image's headers (the DOS stub: the digest no longer matches)
    or of the signed data's first tag (the library refuses it)."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        if how == "alter":
            data[0x50] ^= 0xFF
        else:
            data[certificate_offset(data) + 8] = 0x05
        f.seek(0)
        f.write(data)


def expected_rows(case, signed, unaltered, work, certs, offset):
    """The rows of `signed`, whose times verify prints for the `unaltered` file only."""
    signing, nesting, change = CASES[case]
    if change == "break":
        return None
    printed = printed_certificates(signed, work)
    by_signer = [printed[certs["outer"]["cells"][0]]]
    if nesting:
        by_signer.append(certs["nested"]["cells"])
    rows = []
    found = zip(verified(signed), verified(unaltered), by_signer)
    for level, ((algorithm, held, calculated, _), (*_, time), signer) in enumerate(found):
        rows.append([offset, str(level), algorithm, held,
                     "一致" if held == calculated else "不一致", *signer, *time, ""])
    return rows


def compare(case, path, rows, expected):
    problems = []
    if expected is None:
        # One row, the outer one's: its offset and the library's reason alone.
        if len(rows) != 1 or rows[0][1] != "0" or any(rows[0][2:12]) or not rows[0][12]:
            problems.append(f"{case} {path}: broken signed data gives {rows}")
        return problems, 13
    if case == "altered" and any(want[4] != "不一致" for want in expected):
        problems.append(f"{case} {path}: the peers still find the digest of the file")
    if case == "sha256" and expected[0][10] != "2025-01-01 12:34:56":
        problems.append(f"{case} {path}: the peers find no signing time of -time")
    if len(rows) != len(expected):
        return [f"{case} {path}: {len(rows)} rows against the peers' {len(expected)}"], 0
    for row, want in zip(rows, expected):
        for column, (got, peer) in enumerate(zip(row, want)):
            if got != peer:
                problems.append(f"{case} {path} row {row[1]} column {column}: {got!r} against "
                                f"the peers' {peer!r}")
    return problems, sum(map(len, expected))


def main():
    problems, cells, images = [], 0, 0
    with tempfile.TemporaryDirectory() as work:
        certs = {}
        for name, subject, extra in (
                ("outer", "/CN=Orvaldin Test/O=Orvaldin", ()),
                ("nested", "/C=CN/O=Orvaldin 测试/OU=签名/CN=Nested Signer", ()),
                ("tsa", "/CN=Orvaldin Time Stamps",
                 ("-addext", "extendedKeyUsage=critical,timeStamping"))):
            key, cert = make_certificate(work, name, subject, extra)
            with open(cert) as f:
                certs[name] = {"key": key, "cert": cert, "cells": certificate_cells(f.read())}
        for number, image in enumerate(IMAGES):
            unsigned = os.path.join(work, f"{number}-{os.path.basename(image)}")
            shutil.copyfile(image, unsigned)
            for case, (signing, nesting, change) in CASES.items():
                options = [o.format(tsa_cert=certs["tsa"]["cert"], tsa_key=certs["tsa"]["key"])
                           for o in signing]
                signed = f"{unsigned}.{case}.dll"
                sign(unsigned, signed, options, certs["outer"]["key"], certs["outer"]["cert"])
                if nesting:
                    outer = signed + ".outer"
                    os.replace(signed, outer)
                    sign(outer, signed, ["-nest", *nesting], certs["nested"]["key"],
                         certs["nested"]["cert"])
                with open(signed, "rb") as f:
                    offset = "%08X" % certificate_offset(f.read())
                unaltered = signed
                if change:
                    unaltered = signed + ".unaltered"
                    shutil.copyfile(signed, unaltered)
                    alter(signed, change)
                expected = expected_rows(case, signed, unaltered, work, certs, offset)
                rows = signatures(DUMP, signed)
                images += 1
                found, counted = compare(case, signed, rows, expected)
                problems += found
                cells += counted
                if OTHER != "-":
                    other = signatures([OTHER], signed)
                    if expected is None:
                        rows, other = [r[:12] for r in rows], [r[:12] for r in other]
                    if rows != other:
                        problems.append(f"{case} {signed}: {rows} against the other build's "
                                        f"{other}")
    if OTHER != "-":
        for path in SIGNED:
            rows, other = signatures(DUMP, path), signatures([OTHER], path)
            images += 1
            cells += sum(map(len, rows))
            if [r[:12] for r in rows] != [r[:12] for r in other] or not rows:
                problems.append(f"{path}: {rows} against the other build's {other}")
    for problem in problems:
        print(problem)
    print(f"{images} signed images, {cells} cells compared, {len(problems)} differences")
    return 1 if problems or cells == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
