#!/usr/bin/python3
"""Checks the Authenticode hash of orvaldin-dump against osslsigncode: each image is signed
with SHA-256 and with SHA-1 under a certificate that the test makes with openssl, and the
digest that the signature holds must be the dump's linear form of the signed file and its
form padded to 8 bytes of the unsigned one. The document's form equals the linear one
where the sections follow each other, and differs where they do not."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# authenticode_test.py OSSLSIGNCODE IMAGE,IMAGE... OUT_OF_ORDER_IMAGE|- COMMAND...
SIGNER, IMAGES, OUT_OF_ORDER = sys.argv[1], sys.argv[2].split(","), sys.argv[3]
DUMP = sys.argv[4:]
DIGEST = re.compile(r"Current message digest\s*:\s*([0-9A-Fa-f]+)")
COLUMNS = {"sha256": 1, "sha1": 2}


def forms(path):
    p = subprocess.run([*DUMP, "--json", "--authenticode", path], capture_output=True,
                       check=True, timeout=120)
    return {row[0]: row for row in json.loads(p.stdout)["authenticode"]}


def held_digest(path):
    p = subprocess.run([SIGNER, "verify", "-in", path], capture_output=True, text=True)
    found = DIGEST.search(p.stdout)
    if not found:
        raise RuntimeError(f"osslsigncode verify {path}: {p.stdout[-300:]}{p.stderr[-300:]}")
    return found.group(1).lower()


def main():
    problems, checked = [], 0
    with tempfile.TemporaryDirectory() as work:
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                        key, "-out", cert, "-days", "2", "-subj", "/CN=Orvaldin test"],
                       check=True, capture_output=True)
        inputs = []
        for number, image in enumerate(IMAGES):
            name = f"{number}-{os.path.basename(image)}"
            copy = os.path.join(work, name)
            shutil.copyfile(image, copy)
            inputs.append(copy)
            # The same image with a length that is no multiple of 8: the padding counts.
            odd = os.path.join(work, "odd-" + name)
            with open(image, "rb") as f, open(odd, "wb") as out:
                data = f.read()
                out.write(data + b"\x01" * (5 if len(data) % 8 != 3 else 4))
            inputs.append(odd)
        for unsigned in inputs:
            before = forms(unsigned)
            if before["文档形式"][1:] != before["线性形式"][1:]:
                problems.append(f"{unsigned}: the document's form differs from the linear one")
            for algorithm, column in COLUMNS.items():
                signed = f"{unsigned}.{algorithm}.signed.dll"
                subprocess.run([SIGNER, "sign", "-certs", cert, "-key", key, "-h", algorithm,
                                "-in", unsigned, "-out", signed], check=True,
                               capture_output=True)
                held = held_digest(signed)
                after = forms(signed)
                checked += 3
                if "补齐 8 字节" in after:
                    problems.append(f"{signed}: a padded form for a signed file")
                for what, row in (("signed, linear", after["线性形式"]),
                                  ("signed, document", after["文档形式"]),
                                  ("unsigned, padded", before["补齐 8 字节"])):
                    if row[column] != held:
                        problems.append(f"{signed}: {what} {algorithm} {row[column]} against "
                                        f"the signature's {held}")
    if OUT_OF_ORDER != "-":
        reordered = forms(OUT_OF_ORDER)
        checked += 1
        if reordered["文档形式"][1:] == reordered["线性形式"][1:]:
            problems.append(f"{OUT_OF_ORDER}: sections out of file order, yet one form")
    for problem in problems:
        print(problem)
    print(f"{len(IMAGES) * 2} images signed twice, {checked} digests compared, "
          f"{len(problems)} differences")
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
