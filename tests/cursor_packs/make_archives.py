#!/usr/bin/env python3
"""Makes the cursor pack archives of the archive tests with real tools: Info-ZIP zip, 7-Zip and
Python's zipfile. Usage: make_archives.py OUTDIR. Prints nothing on success."""

import os
import shutil
import subprocess
import sys
import zipfile
import zlib

CUR = b"\x00\x00\x02\x00"


def cur(marker):
    return CUR + marker.encode()


def scheme_inf():
    # A scheme installer as Windows writes them, in UTF-16LE with a byte-order mark.
    text = (
        "[Version]\r\nsignature=\"$CHICAGO$\"\r\n\r\n"
        "[DefaultInstall]\r\nCopyFiles = Scheme.Cur\r\nAddReg = Scheme.Reg\r\n\r\n"
        "[Scheme.Reg]\r\n"
        "HKCU,\"Control Panel\\Cursors\\Schemes\",\"%SCHEME_NAME%\",,\"%10%\\%CUR_DIR%\\%pointer%,%10%\\%CUR_DIR%\\%help%\"\r\n\r\n"
        "[Strings]\r\nCUR_DIR = \"Cursors\\Blue\"\r\nSCHEME_NAME = \"Blue\"\r\npointer = \"指针.cur\"\r\nhelp = \"other.cur\"\r\n"
    )
    return b"\xff\xfe" + text.encode("utf-16-le")


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def patch_names(path, names):
    """Replaces ASCII placeholder names by raw bytes of the same length, in every header."""
    data = open(path, "rb").read()
    for placeholder, raw in names.items():
        assert len(placeholder) == len(raw)
        data = data.replace(placeholder, raw)
    open(path, "wb").write(data)


def unicode_path_extra(stored, utf8, crc_of=None):
    crc = zlib.crc32(crc_of if crc_of is not None else stored) & 0xFFFFFFFF
    body = b"\x01" + crc.to_bytes(4, "little") + utf8.encode()
    return (0x7075).to_bytes(2, "little") + len(body).to_bytes(2, "little") + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    src = os.path.join(out, "src")
    shutil.rmtree(src, ignore_errors=True)
    os.makedirs(os.path.join(src, "Blue"))
    files = {"指针.cur": cur("pointer"), "other.cur": cur("other"), "install.inf": scheme_inf(),
             "readme.txt": b"readme", ".DS_Store": b"x"}
    for name, data in files.items():
        open(os.path.join(src, "Blue", name), "wb").write(data)

    # Info-ZIP: UTF-8 names stored without the flag, as zip does on Linux.
    run(["zip", "-q", "-r", os.path.join(out, "infozip.zip"), "Blue"], src)
    # Info-ZIP with Zip64 end records and extra fields forced.
    run(["zip", "-q", "-r", "-fz", os.path.join(out, "zip64.zip"), "Blue"], src)
    # Info-ZIP with a password: entries are encrypted.
    run(["zip", "-q", "-r", "-P", "secret", os.path.join(out, "encrypted.zip"), "Blue"], src)
    # 7-Zip: UTF-8 names with the flag.
    run(["7z", "a", "-tzip", os.path.join(out, "sevenzip.zip"), "Blue"], src)

    # Python: deflated entries, a UTF-8 name with the flag, a backslash name, a traversal name,
    # a hidden macOS folder.
    with zipfile.ZipFile(os.path.join(out, "python.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("pack/Normal Select.cur", cur("normal"))
        z.writestr("pack/忙.ani", b"RIFF wait")
        z.writestr(zipfile.ZipInfo("pack\\help.cur"), cur("help"))
        z.writestr(zipfile.ZipInfo("../../evil.cur"), cur("evil"))
        z.writestr("__MACOSX/pack/._help.cur", cur("mac"))

    # GBK names without the flag and without a Unicode Path field, as Chinese Windows tools write.
    gbk = {b"AAAA.cur": "指针.cur".encode("gbk"), b"BBBBBBBB.cur": "帮助选择.cur".encode("gbk")}
    with zipfile.ZipFile(os.path.join(out, "gbk.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("AAAA.cur", cur("pointer"))
        z.writestr("BBBBBBBB.cur", cur("help"))
    patch_names(os.path.join(out, "gbk.zip"), gbk)

    # Unicode Path fields: one that matches its stored name, one left stale by a renaming tool.
    with zipfile.ZipFile(os.path.join(out, "unicode_path.zip"), "w") as z:
        good = zipfile.ZipInfo("CCCC.cur")
        good.extra = unicode_path_extra("手写.cur".encode("gbk"), "手写.cur")
        z.writestr(good, cur("pen"))
        stale = zipfile.ZipInfo("stale.cur")
        stale.extra = unicode_path_extra(b"stale.cur", "旧名字.cur", crc_of=b"older.cur")
        z.writestr(stale, cur("stale"))
    patch_names(os.path.join(out, "unicode_path.zip"), {b"CCCC.cur": "手写.cur".encode("gbk")})

    # A bomb: 200 MiB of zeros in a file of a few hundred KiB.
    with zipfile.ZipFile(os.path.join(out, "bomb.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("bomb.cur", "w", force_zip64=True) as f:
            block = CUR + bytes(1 << 20)
            for _ in range(200):
                f.write(block)
    return 0


if __name__ == "__main__":
    sys.exit(main())
