#!/usr/bin/env python3
"""Checks the built-in content that the programs name.

  check.py --resources DIR
      every file of the pack catalog and of the built-in skin table exists and is not empty
      (run by the build after the artwork step: a missing file fails the build)
  check.py --resources DIR --art DIR --deep
      also: every cursor file lists with icotool and carries the hot spots of its layout, and every
      skin image (before encryption) is drawn at its listed hot spot
"""

import argparse
import json
import os
import re
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CATALOG = os.path.join(ROOT, "desktop", "native_cursor_pack", "catalog.json")
SKINS = os.path.join(HERE, "skins.json")
CUR_SIZES = [32, 48, 64, 96, 128, 256]


def expected_files(catalog, skins):
    files = []
    for pack in catalog["packs"]:
        roles = pack.get("roles") or catalog["roles"]
        names = sorted(set(roles.values()) | {"preview.png"})
        files += [os.path.join("native-cursors", pack["id"], n) for n in names]
    for skin_id, _ext, _x, _y in skins:
        # The encryption step stores every skin image as .png.
        files += [os.path.join("skins", f"{skin_id}{s}{side}.png") for s in ("", "_left", "_right")
                  for side in ("", "@500")]
    return files


def read_png_alpha(path, max_x=None, max_y=None):
    """(width, height, alpha rows) of an 8-bit RGBA, non-interlaced PNG, as rsvg-convert writes it;
    only the pixels left of max_x and above max_y, which is all the unfiltering needs for them."""
    with open(path, "rb") as fh:
        data = fh.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace:
                raise ValueError(f"{path}: only 8-bit RGBA PNGs are read here")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    raw = zlib.decompress(idat)
    stride = width * 4
    used = min(stride, (max_x if max_x is not None else width) * 4)
    rows, prev = [], bytearray(stride)
    for y in range(min(height, max_y if max_y is not None else height)):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(used):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line[3::4]))
        prev = line
    return width, height, rows


def drawn_near(rows, x, y, radius):
    for yy in range(max(0, y - radius), min(len(rows), y + radius + 1)):
        row = rows[yy]
        for xx in range(max(0, x - radius), min(len(row), x + radius + 1)):
            if row[xx] >= 128:
                return True
    return False


def layout_hotspots(art):
    """File name -> hot spot fractions, per pack, from the layouts the art step wrote."""
    out = {}
    for pack in sorted(os.listdir(os.path.join(art, "packs"))):
        spots = {}
        with open(os.path.join(art, "packs", pack, "layout.txt"), encoding="utf-8") as fh:
            for line in fh:
                w = line.split()
                if w[0] in ("cur", "png"):
                    spots[w[1]] = (float(w[3]), float(w[4]))
                elif w[0] == "ani":
                    spots[w[1]] = (float(w[5]), float(w[6]))
        out[pack] = spots
    return out


def deep(resources, art, catalog, skins):
    faults = []
    spots = layout_hotspots(art)
    for pack in catalog["packs"]:
        pid = pack["id"]
        for role, name in (pack.get("roles") or catalog["roles"]).items():
            path = os.path.join(resources, "native-cursors", pid, name)
            if name.endswith(".cur"):
                listing = subprocess.run(["icotool", "-l", path], capture_output=True, text=True)
                if listing.returncode != 0:
                    faults.append(f"{pid}/{name}: icotool -l failed: {listing.stderr.strip()}")
                    continue
                found = [tuple(int(v) for v in re.search(
                    r"--width=(\d+) --height=(\d+).*--hotspot-x=(\d+) --hotspot-y=(\d+)", line).groups())
                    for line in listing.stdout.splitlines()]
                fx, fy = spots[pid][name]
                want = [(s, s, min(s - 1, int(fx * s)), min(s - 1, int(fy * s))) for s in CUR_SIZES]
                if found != want:
                    faults.append(f"{pid}/{name}: icotool lists {found}, the layout asks for {want}")
            elif name.endswith(".png"):
                w, h, rows = read_png_alpha(path)
                hs = pack["hotspots"].get(role)
                if (w, h) != (256, 256):
                    faults.append(f"{pid}/{name}: {w}x{h}, not 256x256")
                elif hs and not drawn_near(rows, int(hs["x"] * w), int(hs["y"] * h), 3):
                    faults.append(f"{pid}/{name}: nothing is drawn at the catalog's hot spot of {role}")
    for skin_id, ext, x, y in skins:
        path = os.path.join(art, "skins", f"{skin_id}.{ext}")
        w, h, rows = read_png_alpha(path, x + 13, y + 13)
        if (w, h) != (2000, 2000):
            faults.append(f"skin {skin_id}: {w}x{h}, not 2000x2000")
        elif not drawn_near(rows, x, y, 12):
            faults.append(f"skin {skin_id}: nothing is drawn at its hot spot ({x}, {y})")
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--resources", required=True)
    ap.add_argument("--art")
    ap.add_argument("--deep", action="store_true")
    ap.add_argument("--catalog", default=CATALOG)
    a = ap.parse_args()
    with open(a.catalog, encoding="utf-8") as fh:
        catalog = json.load(fh)
    with open(SKINS, encoding="utf-8") as fh:
        skins = json.load(fh)
    files = expected_files(catalog, skins)
    missing = [f for f in files if not os.path.isfile(os.path.join(a.resources, f))
               or os.path.getsize(os.path.join(a.resources, f)) == 0]
    for f in missing:
        print(f"built-in content is missing: {f}", file=sys.stderr)
    faults = deep(a.resources, a.art, catalog, skins) if a.deep and not missing else []
    for f in faults:
        print(f"built-in content is wrong: {f}", file=sys.stderr)
    if missing or faults:
        sys.exit(1)
    print(f"built-in content complete: {len(files)} files"
          f"{' checked in depth' if a.deep else ''}")


if __name__ == "__main__":
    main()
