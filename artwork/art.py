#!/usr/bin/env python3
"""Makes the built-in pictures from the drawings in designs.py.

  art.py native --out DIR [--jobs N]   skin images (PNG, 2000 px, and 500 px copies) and, per cursor pack, two sprite
                                       sheets and the layout that the pack tool turns into files
  art.py web --out DIR [--jobs N]      the pages' assets: skin thumbnails, tutorial illustrations,
                                       the countdown sound
  art.py icon --out DIR                the program icon's PNG sizes
  art.py contact --out FILE.png        every skin and pack on one sheet, to look at

Needs rsvg-convert (librsvg2-bin); the web assets also cwebp (webp), sox and lame.
"""

import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import designs as d  # noqa: E402
import scenes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CATALOG = os.path.join(ROOT, "desktop", "native_cursor_pack", "catalog.json")
SKINS = os.path.join(HERE, "skins.json")

SKIN_SIDE = 2000
STORED_SIDES = [500]   # each skin image also drawn at these sides, "<name>@<side>": the overlay
                       # reads the smallest that covers the size it draws at (500 px at most)
SKIN_SCALE = 1.4       # pixels per design unit: the same size for every pointed skin
SKIN_OUTLINE = 36      # pixels
SKIN_HALO = 28
CELL = 256             # pack sheets are drawn in 256-pixel cells
CELL_OUTLINE = 9
CELL_HALO = 7
COLUMNS = 8
FRAMES = 12            # frames of the animated roles
FRAME_JIFFIES = 5      # 1/60 s each

SKIN_OBJECTS = {
    "dashubiao": "pink_arrow", "shou": "hand_tilted", "gangbi": "pen", "jiaobian": "pointer",
    "qianbi": "pencil", "fenbi": "chalk", "yinfu": "note", "maobi": "brush", "feibiao": "dart",
    "yumao": "feather", "shiguan": "test_tube", "jian": "sword", "zhentong": "syringe",
    "huatong": "microphone", "diguan": "dropper", "sanjiaoxing": "triangle",
    "jianbihuagangbi": "marker", "tanghulu": "hawthorn", "jinshumobang": "metal_wand",
    "muzhimobang": "wooden_wand", "long": "dragon", "xiannvbang": "fairy_wand", "huojian": "rocket",
    "wyfeng": "classic_arrow", "guangjian": "light_saber", "taiqiugan": "pool_cue",
    "jingubang": "jingu_bang",
}
DOTS = {"hongdian", "huangdian", "quan"}
PACK_OBJECTS = dict(SKIN_OBJECTS, qinglangangbi="blue_pen", fensejiantou="pink_arrow")
STILL_ROLES = ["Arrow", "Help", "Crosshair", "IBeam", "NWPen", "No", "SizeNS", "SizeWE", "SizeNWSE",
               "SizeNESW", "SizeAll", "UpArrow", "Hand", "Pin", "Person"]
ANIMATED_ROLES = ["Wait", "AppStarting"]


def load_skins():
    with open(SKINS, encoding="utf-8") as fh:
        return [{"id": i, "ext": e, "x": x, "y": y} for i, e, x, y in json.load(fh)]


def load_catalog():
    with open(CATALOG, encoding="utf-8") as fh:
        return json.load(fh)


# ---- composing ---------------------------------------------------------------------------------

def halo_copy(fragment, extra):
    """The fragment as one white silhouette; a thick line (data-w) widens by `extra`."""
    def tag(m):
        t = m.group(0)
        t = re.sub(r'fill="(?!none)[^"]*"', 'fill="#ffffff"', t)
        t = re.sub(r'\s(?:fill-opacity|stroke-opacity|stroke-dasharray|stroke)="[^"]*"', "", t)
        w = re.search(r'data-w="([0-9.]+)"', t)
        t = re.sub(r'\sstroke-width="[^"]*"', "", t)
        if w:
            t = t.replace("data-w=", f'stroke-width="{float(w.group(1)) + extra:.1f}" data-w=')
        return t
    return re.sub(r"<[a-z][^>]*>", tag, fragment)


def drawn(name, tx, ty, k, outline_px, halo_px, halo=True):
    """The object `name` with its tip at (tx, ty) px, k px per design unit."""
    frag = d.turned(name)
    s = outline_px / k
    h = halo_px / k
    parts = []
    if halo:
        parts.append(f'<g fill="#ffffff" stroke="#ffffff" stroke-width="{s + 2 * h:.1f}" '
                     f'stroke-linejoin="round" stroke-linecap="round">{halo_copy(frag, 2 * h)}</g>')
    parts.append(f'<g stroke="{d.INK}" stroke-width="{s:.1f}" stroke-linejoin="round" '
                 f'stroke-linecap="round">{frag}</g>')
    return f'<g transform="translate({tx:.2f},{ty:.2f}) scale({k:.5f})">{"".join(parts)}</g>'


def fit_scale(name, tx, ty, side, margin, kmax):
    x0, y0, x1, y1 = d.extent(name)
    k = kmax
    if x0 < 0:
        k = min(k, (tx - margin) / -x0)
    if y0 < 0:
        k = min(k, (ty - margin) / -y0)
    k = min(k, (side - margin - tx) / x1, (side - margin - ty) / y1)
    return k


def svg(width, height, body, view=None):
    vb = view or f"0 0 {width} {height}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="{vb}">{body}</svg>\n')


# ---- skins ----------------------------------------------------------------------------------------

LEFT_CLICK = "#2f7bff"
RIGHT_CLICK = "#ff6a3d"


def ripple(cx, cy, r, variant, width):
    if variant == "normal":
        return ""
    if variant == "left":
        return (f'<circle cx="{cx}" cy="{cy}" r="{r:.0f}" fill="{LEFT_CLICK}" fill-opacity="0.28" '
                f'stroke="#ffffff" stroke-width="{width * 2.2:.0f}"/>'
                f'<circle cx="{cx}" cy="{cy}" r="{r:.0f}" fill="none" stroke="{LEFT_CLICK}" '
                f'stroke-width="{width:.0f}"/>')
    rings = []
    for rr in (r, r * 0.6):
        rings.append(f'<circle cx="{cx}" cy="{cy}" r="{rr:.0f}" fill="none" stroke="#ffffff" '
                     f'stroke-width="{width * 2.2:.0f}"/>')
    for rr in (r, r * 0.6):
        rings.append(f'<circle cx="{cx}" cy="{cy}" r="{rr:.0f}" fill="none" stroke="{RIGHT_CLICK}" '
                     f'stroke-width="{width:.0f}"/>')
    return "".join(rings)


def dot_body(skin_id, c):
    if skin_id == "hongdian":
        return ('<defs><radialGradient id="glow"><stop offset="0" stop-color="#ff2a2a" stop-opacity="0.85"/>'
                '<stop offset="0.45" stop-color="#ff2a2a" stop-opacity="0.35"/>'
                '<stop offset="1" stop-color="#ff2a2a" stop-opacity="0"/></radialGradient>'
                '<radialGradient id="core" cx="0.4" cy="0.38"><stop offset="0" stop-color="#ffffff"/>'
                '<stop offset="0.35" stop-color="#ff8a8a"/><stop offset="1" stop-color="#e0141b"/></radialGradient></defs>'
                f'<circle cx="{c}" cy="{c}" r="420" fill="url(#glow)"/>'
                f'<circle cx="{c}" cy="{c}" r="190" fill="url(#core)" stroke="#ffffff" stroke-width="22"/>')
    if skin_id == "huangdian":
        return (f'<circle cx="{c}" cy="{c}" r="330" fill="#ffd60a" fill-opacity="0.55" '
                f'stroke="#e0a800" stroke-width="18"/>'
                f'<circle cx="{c}" cy="{c}" r="346" fill="none" stroke="#ffffff" stroke-opacity="0.8" stroke-width="14"/>')
    return (f'<circle cx="{c}" cy="{c}" r="320" fill="none" stroke="#ffffff" stroke-width="120"/>'
            f'<circle cx="{c}" cy="{c}" r="320" fill="none" stroke="{d.INK}" stroke-width="92"/>'
            f'<circle cx="{c}" cy="{c}" r="320" fill="none" stroke="#ff3b5c" stroke-width="64"/>'
            f'<circle cx="{c}" cy="{c}" r="16" fill="#ff3b5c" stroke="#ffffff" stroke-width="10"/>')


def skin_svg(skin, variant, side=SKIN_SIDE):
    sid = skin["id"]
    if sid in DOTS:
        c = SKIN_SIDE // 2
        body = ripple(c, c, 760, variant, 54) + dot_body(sid, c)
    else:
        name = SKIN_OBJECTS[sid]
        tx, ty = skin["x"], skin["y"]
        k = fit_scale(name, tx, ty, SKIN_SIDE, 40, SKIN_SCALE)
        r = max(70, min(300, min(tx, ty) - 36))
        body = ripple(tx, ty, r, variant, 34) + drawn(name, tx, ty, k, SKIN_OUTLINE, SKIN_HALO,
                                                      halo=(name != "classic_arrow"))
    return svg(side, side, body, view=f"0 0 {SKIN_SIDE} {SKIN_SIDE}")


# ---- pack glyphs (256-pixel cell, hot spot fractions) ----------------------------------------------

def stroke_pair(shape, fill, outline=CELL_OUTLINE, halo=CELL_HALO):
    """A closed shape: white halo, dark outline, fill."""
    return (f'<g fill="#ffffff" stroke="#ffffff" stroke-width="{outline + 2 * halo}" stroke-linejoin="round">{shape}</g>'
            f'<g fill="{fill}" stroke="{d.INK}" stroke-width="{outline}" stroke-linejoin="round">{shape}</g>')


def double_arrow(angle, accent):
    # Along x through the centre, then turned.
    pts = [(-104, 0), (-48, -50), (-48, -17), (48, -17), (48, -50), (104, 0), (48, 50), (48, 17),
           (-48, 17), (-48, 50)]
    p = " ".join(f"{x},{y}" for x, y in pts)
    shape = stroke_pair(f'<polygon points="{p}"/>', accent)
    return f'<g transform="translate(128,128) rotate({angle})">{shape}</g>'


def four_arrow(accent):
    pts = []
    for a in (0, -90, -180, -270):
        r = math.radians(a)
        c, s = math.cos(r), math.sin(r)
        arm = [(16, -16), (16, -62), (44, -62), (0, -108), (-44, -62), (-16, -62)]
        pts.extend((x * c - y * s, x * s + y * c) for x, y in arm)
    p = " ".join(f"{x:.1f},{y:.1f}" for x, y in pts)
    shape = stroke_pair(f'<polygon points="{p}"/>', accent)
    return f'<g transform="translate(128,128)">{shape}</g>'


def up_arrow(accent, tip_y=24):
    pts = [(128, tip_y), (202, tip_y + 84), (152, tip_y + 84), (152, 232), (104, 232), (104, tip_y + 84),
           (54, tip_y + 84)]
    p = " ".join(f"{x},{y}" for x, y in pts)
    return stroke_pair(f'<polygon points="{p}"/>', accent)


def dark_line(dpath, width):
    """A thin dark line in a white sleeve: precise, and seen on any ground."""
    return (f'<path d="{dpath}" fill="none" stroke="#ffffff" stroke-width="{width + 2 * CELL_HALO + 4}" '
            'stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="{dpath}" fill="none" stroke="{d.INK}" stroke-width="{width}" stroke-linecap="round" '
            'stroke-linejoin="round"/>')


def crosshair(accent):
    d_ = "M128,20 L128,100 M128,156 L128,236 M20,128 L100,128 M156,128 L236,128"
    return dark_line(d_, 10) + stroke_pair('<circle cx="128" cy="128" r="9"/>', accent)


def ibeam():
    d_ = "M96,36 Q128,36 128,64 L128,192 Q128,220 96,220 M160,36 Q128,36 128,64 M128,192 Q128,220 160,220 M108,128 L148,128"
    return dark_line(d_, 10)


def no_sign():
    ring = ('<circle cx="128" cy="128" r="84" fill="none" stroke="#ffffff" stroke-width="64"/>'
            f'<circle cx="128" cy="128" r="84" fill="none" stroke="{d.INK}" stroke-width="48"/>'
            f'<circle cx="128" cy="128" r="84" fill="none" stroke="{d.RED}" stroke-width="30"/>')
    slash = ('<line x1="68" y1="68" x2="188" y2="188" stroke="#ffffff" stroke-width="60"/>'
             f'<line x1="70" y1="70" x2="186" y2="186" stroke="{d.INK}" stroke-width="46"/>'
             f'<line x1="66" y1="66" x2="190" y2="190" stroke="{d.RED}" stroke-width="28"/>')
    return ring + slash


def spinner(cx, cy, r, width, phase, accent):
    a0 = math.radians(phase - 90)
    a1 = a0 + math.radians(120)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    o = CELL_OUTLINE
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="#ffffff" stroke-width="{width + 2 * o + 2 * CELL_HALO}"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="{d.INK}" stroke-width="{width + 2 * o}"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="#e6e9f0" stroke-width="{width}"/>'
            f'<path d="M{x0:.2f},{y0:.2f} A{r},{r} 0 0,1 {x1:.2f},{y1:.2f}" fill="none" stroke="{accent}" '
            f'stroke-width="{width}"/>')


def wait_frame(phase, accent):
    # The dot marks the hot spot in the middle of the ring.
    return spinner(128, 128, 80, 34, phase, accent) + stroke_pair('<circle cx="128" cy="128" r="12"/>', accent)


def badge(kind, accent):
    cx, cy = 196, 196
    disc = stroke_pair(f'<circle cx="{cx}" cy="{cy}" r="50"/>', accent)
    if kind == "help":
        mark = ('<path d="M178,184 Q178,160 196,160 Q214,160 214,180 Q214,192 200,198 Q196,202 196,212" '
                'fill="none" stroke="#ffffff" stroke-width="13" stroke-linecap="round"/>'
                '<circle cx="196" cy="230" r="8" fill="#ffffff"/>')
    elif kind == "pin":
        disc = ""
        shape = f'<path d="M{cx},{cy + 58} C{cx - 30},{cy + 20} {cx - 46},{cy} {cx - 46},{cy - 18} A46,46 0 0,1 {cx + 46},{cy - 18} C{cx + 46},{cy} {cx + 30},{cy + 20} {cx},{cy + 58} Z"/>'
        mark = stroke_pair(shape, accent) + f'<circle cx="{cx}" cy="{cy - 18}" r="16" fill="#ffffff"/>'
    else:
        mark = (f'<circle cx="{cx}" cy="{cy - 16}" r="15" fill="#ffffff"/>'
                f'<path d="M{cx - 28},{cy + 30} Q{cx - 28},{cy + 4} {cx},{cy + 4} Q{cx + 28},{cy + 4} {cx + 28},{cy + 30} Z" fill="#ffffff"/>')
    return disc + mark


def pack_plan(pack_id):
    """The cells of a pack's sheet: [(content, hot spot x, hot spot y)] and the role files."""
    if pack_id == "shou":
        return shou_plan()
    name = PACK_OBJECTS[pack_id]
    accent = d.OBJECTS[name][2]
    x0, y0, x1, y1 = d.extent(name)
    m = 10
    k = (CELL - 2 * m) / max(x1 - x0, y1 - y0)
    tx, ty = m - k * x0, m - k * y0
    halo = name != "classic_arrow"

    def obj(scale=1.0):
        return drawn(name, tx, ty, k * scale, CELL_OUTLINE, CELL_HALO, halo)

    hand_k = fit_scale("hand", 110, 16, CELL, 8, 1.0)
    hand = drawn("hand", 110, 16, hand_k, CELL_OUTLINE, CELL_HALO)
    still = {
        "Arrow": (obj(), tx, ty),
        "Help": (obj(0.72) + badge("help", accent), tx, ty),
        "Crosshair": (crosshair(accent), 128, 128),
        "IBeam": (ibeam(), 128, 128),
        "NWPen": (obj(), tx, ty),
        "No": (no_sign(), 128, 128),
        "SizeNS": (double_arrow(90, accent), 128, 128),
        "SizeWE": (double_arrow(0, accent), 128, 128),
        "SizeNWSE": (double_arrow(45, accent), 128, 128),
        "SizeNESW": (double_arrow(-45, accent), 128, 128),
        "SizeAll": (four_arrow(accent), 128, 128),
        "UpArrow": (up_arrow(accent), 128, 24),
        "Hand": (hand, 110, 16),
        "Pin": (hand + badge("pin", accent), 110, 16),
        "Person": (hand + badge("person", accent), 110, 16),
    }
    wait = [(wait_frame(i * 360 / FRAMES, accent), 128, 128) for i in range(FRAMES)]
    busy = [(obj(0.72) + spinner(196, 196, 36, 18, i * 360 / FRAMES, accent), tx, ty) for i in range(FRAMES)]
    roles = load_catalog()["roles"]
    return still, {"Wait": wait, "AppStarting": busy}, roles


def shou_plan():
    catalog = load_catalog()
    pack = next(p for p in catalog["packs"] if p["id"] == "shou")
    hs = {r: (v["x"] * CELL, v["y"] * CELL) for r, v in pack["hotspots"].items()}
    accent = d.OBJECTS["hand"][2]

    def hand_at(role, name="hand_tilted", scale=1.0):
        tx, ty = hs[role]
        k = fit_scale(name, tx, ty, CELL, 8, 1.0) * scale
        return drawn(name, tx, ty, k, CELL_OUTLINE, CELL_HALO), tx, ty

    arrow, ax, ay = hand_at("Arrow")
    help_, hx, hy = hand_at("Help", scale=0.8)
    pen_x, pen_y = hs["NWPen"]
    pen = drawn("pen", pen_x, pen_y, fit_scale("pen", pen_x, pen_y, CELL, 8, 1.0), CELL_OUTLINE, CELL_HALO)
    link, lx, ly = hand_at("Hand", "hand")
    still = {
        "Arrow": (arrow, ax, ay),
        "Help": (help_ + badge("help", accent), hx, hy),
        "Crosshair": (crosshair(accent), *hs["Crosshair"]),
        "IBeam": (ibeam(), *hs["IBeam"]),
        "NWPen": (pen, pen_x, pen_y),
        "No": (no_sign(), *hs["No"]),
        "SizeNS": (double_arrow(90, accent), *hs["SizeNS"]),
        "SizeWE": (double_arrow(0, accent), *hs["SizeWE"]),
        "SizeNWSE": (double_arrow(45, accent), *hs["SizeNWSE"]),
        "SizeNESW": (double_arrow(-45, accent), *hs["SizeNESW"]),
        "SizeAll": (four_arrow(accent), *hs["SizeAll"]),
        "UpArrow": (up_arrow(accent, hs["UpArrow"][1]), *hs["UpArrow"]),
        "Hand": (link, lx, ly),
        "Pin": (link, lx, ly),
        "Person": (link, lx, ly),
    }
    busy_hand, bx, by = hand_at("Arrow", scale=0.72)
    wait = [(wait_frame(i * 360 / FRAMES, accent), 128, 128) for i in range(FRAMES)]
    busy = [(busy_hand + spinner(196, 196, 36, 18, i * 360 / FRAMES, accent), bx, by) for i in range(FRAMES)]
    return still, {"Wait": wait, "AppStarting": busy}, pack["roles"]


def pack_sheet(pack_id):
    """SVG sheet and layout text of one pack."""
    still, animated, roles = pack_plan(pack_id)
    cells, lines = [], [f"cell {CELL}", f"columns {COLUMNS}"]

    def add(content, hx, hy):
        cells.append(content)
        return len(cells) - 1, hx / CELL, hy / CELL

    for role in STILL_ROLES:
        content, hx, hy = still[role]
        idx, fx, fy = add(content, hx, hy)
        file = roles[role]
        kind = "png" if file.endswith(".png") else "cur"
        lines.append(f"{kind} {file} {idx} {fx:.10g} {fy:.10g}")
    for role in ANIMATED_ROLES:
        frames = [add(*frame) for frame in animated[role]]
        fx, fy = frames[0][1], frames[0][2]
        lines.append(f"ani {roles[role]} {frames[0][0]} {len(frames)} {FRAME_JIFFIES} {fx:.10g} {fy:.10g}")
    if "preview.png" not in [roles[r] for r in roles]:
        lines.append(f"png preview.png 0 {still['Arrow'][1] / CELL:.10g} {still['Arrow'][2] / CELL:.10g}")
    rows = (len(cells) + COLUMNS - 1) // COLUMNS
    body = []
    for i, content in enumerate(cells):
        x, y = (i % COLUMNS) * CELL, (i // COLUMNS) * CELL
        body.append(f'<svg x="{x}" y="{y}" width="{CELL}" height="{CELL}" viewBox="0 0 {CELL} {CELL}" '
                    f'overflow="hidden">{content}</svg>')
    return svg(COLUMNS * CELL, rows * CELL, "".join(body)), "\n".join(lines) + "\n"


# ---- rendering -----------------------------------------------------------------------------------

def rsvg(svg_text, out_png, zoom=None, width=None):
    tmp = out_png + ".svg"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(svg_text)
    cmd = ["rsvg-convert", "-f", "png", "-o", out_png + ".part"]
    if zoom is not None:
        cmd += ["-z", str(zoom)]
    if width is not None:
        cmd += ["-w", str(width), "-h", str(width)]
    subprocess.run(cmd + [tmp], check=True)
    os.replace(out_png + ".part", out_png)
    os.remove(tmp)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as fh:
            if fh.read() == text:
                return
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text)


def run_jobs(jobs, count):
    with concurrent.futures.ThreadPoolExecutor(max_workers=count) as pool:
        for fut in [pool.submit(*job) for job in jobs]:
            fut.result()


def native(out, jobs):
    skins_dir = os.path.join(out, "skins")
    packs_dir = os.path.join(out, "packs")
    os.makedirs(skins_dir, exist_ok=True)
    work = []
    for skin in load_skins():
        for variant, suffix in (("normal", ""), ("left", "_left"), ("right", "_right")):
            # The encryption step stores .webp names as .png: the file is a PNG either way.
            target = os.path.join(skins_dir, f"{skin['id']}{suffix}.{skin['ext']}")
            work.append((rsvg, skin_svg(skin, variant), target))
            for side in STORED_SIDES:
                stored = os.path.join(skins_dir, f"{skin['id']}{suffix}@{side}.{skin['ext']}")
                work.append((rsvg, skin_svg(skin, variant), stored, None, side))
    for pack in load_catalog()["packs"]:
        pdir = os.path.join(packs_dir, pack["id"])
        os.makedirs(pdir, exist_ok=True)
        sheet, layout = pack_sheet(pack["id"])
        write_if_changed(os.path.join(pdir, "layout.txt"), layout)
        work.append((rsvg, sheet, os.path.join(pdir, "sheet256.png")))
        work.append((rsvg, sheet, os.path.join(pdir, "sheet192.png"), 0.75))
    run_jobs(work, jobs)


def up_to_date(outputs):
    """Every output exists and is newer than every drawing and table it is made from."""
    sources = [os.path.join(HERE, n) for n in os.listdir(HERE) if n.endswith((".py", ".json"))]
    newest = max(os.path.getmtime(p) for p in sources)
    return all(os.path.exists(p) and os.path.getmtime(p) > newest for p in outputs)


def web_outputs(out):
    files = [os.path.join(out, "skins", f"{s['id']}_thumbnail.webp") for s in load_skins()]
    files += [os.path.join(out, "tutorial", f"{stem}.webp") for stem in scenes.ILLUSTRATIONS]
    return files + [os.path.join(out, "audio", "countdown.mp3")]


def web(out, jobs):
    tutorial = os.path.join(out, "tutorial")
    # The illustrations were PNG files once; a left-over one would still be built into the program.
    for stem in scenes.ILLUSTRATIONS:
        stale = os.path.join(tutorial, f"{stem}.png")
        if os.path.exists(stale):
            os.remove(stale)
    if up_to_date(web_outputs(out)):
        return
    thumbs = os.path.join(out, "skins")
    audio = os.path.join(out, "audio")
    for folder in (thumbs, tutorial, audio):
        os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        work = []
        for skin in load_skins():
            work.append((thumbnail, skin, tmp, os.path.join(thumbs, f"{skin['id']}_thumbnail.webp")))
        for stem, text in scenes.ILLUSTRATIONS.items():
            work.append((illustration, text(), tmp, os.path.join(tutorial, f"{stem}.webp")))
        work.append((countdown_sound, os.path.join(audio, "countdown.mp3"), tmp))
        run_jobs(work, jobs)


def thumbnail(skin, tmp, target):
    png = os.path.join(tmp, f"{skin['id']}.png")
    rsvg(skin_svg(skin, "normal", side=256), png)
    subprocess.run(["cwebp", "-quiet", "-q", "90", "-alpha_q", "100", png, "-o", target + ".part"], check=True)
    os.replace(target + ".part", target)


def illustration(svg_text, tmp, target):
    """Lossless WebP: the same pixels as the PNG drawing, in about 40 % of its bytes."""
    png = os.path.join(tmp, os.path.basename(target) + ".png")
    rsvg(svg_text, png)
    subprocess.run(["cwebp", "-quiet", "-lossless", "-z", "9", "-exact", png, "-o", target + ".part"], check=True)
    os.replace(target + ".part", target)


def countdown_sound(target, tmp):
    """Four short ticks a second apart (4, 3, 2, 1) and a longer two-tone chime for zero."""
    parts = []
    for i in range(4):
        p = os.path.join(tmp, f"tick{i}.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", p, "synth", "0.12", "sine", "1046.5",
                        "sine", "2093", "remix", "1,2", "1,2", "fade", "q", "0.004", "0.12", "0.09",
                        "gain", "-6", "pad", "0", "0.88"], check=True)
        parts.append(p)
    chime = os.path.join(tmp, "chime.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", chime, "synth", "1.4", "sine", "784",
                    "sine", "1568", "remix", "1,2", "1,2", "fade", "q", "0.006", "1.4", "1.2", "gain", "-5"],
                   check=True)
    wav = os.path.join(tmp, "countdown.wav")
    subprocess.run(["sox", *parts, chime, wav], check=True)
    # Both channels are the same, so mono at half the rate keeps every channel's bits: the same
    # sound in half the bytes (the player plays it on both speakers).
    subprocess.run(["lame", "--quiet", "-b", "64", "-m", "m", "-a", "--resample", "44.1", wav, target + ".part"],
                   check=True)
    os.replace(target + ".part", target)


def icon(out):
    os.makedirs(out, exist_ok=True)
    for size in (16, 20, 24, 32, 40, 48, 64, 128, 256):
        rsvg(scenes.app_icon(size), os.path.join(out, f"icon-{size}.png"))


def contact(out):
    """Skins in three columns each (normal, left, right) over a checkered ground, then packs."""
    with tempfile.TemporaryDirectory() as tmp:
        tiles = []
        cell = 150
        items = []
        for skin in load_skins():
            for variant in ("normal", "left", "right"):
                items.append(skin_svg(skin, variant, side=cell))
        per_row = 15
        body = []
        check = ('<defs><pattern id="chk" width="20" height="20" patternUnits="userSpaceOnUse">'
                 '<rect width="20" height="20" fill="#f4f4f4"/><rect width="10" height="10" fill="#d8d8d8"/>'
                 '<rect x="10" y="10" width="10" height="10" fill="#d8d8d8"/></pattern></defs>')
        for i, text in enumerate(items):
            x, y = (i % per_row) * cell, (i // per_row) * cell
            dark = (i // 3) % 2 == 1
            ground = "#23262e" if dark else "url(#chk)"
            inner = text.split(">", 1)[1].rsplit("</svg>", 1)[0]
            body.append(f'<rect x="{x}" y="{y}" width="{cell}" height="{cell}" fill="{ground}"/>'
                        f'<svg x="{x}" y="{y}" width="{cell}" height="{cell}" viewBox="0 0 {SKIN_SIDE} {SKIN_SIDE}">{inner}</svg>')
        rows = (len(items) + per_row - 1) // per_row
        y0 = rows * cell + 20
        pc = 64
        for j, pack in enumerate(load_catalog()["packs"]):
            sheet, _ = pack_sheet(pack["id"])
            inner = sheet.split(">", 1)[1].rsplit("</svg>", 1)[0]
            y = y0 + j * (pc + 6)
            ground = "#23262e" if j % 2 else "url(#chk)"
            body.append(f'<rect x="0" y="{y}" width="{per_row * cell}" height="{pc}" fill="{ground}"/>')
            # Only the first row of cells (the still roles) and the first wait frame.
            for c in range(15 + 1):
                idx = c if c < 15 else 15
                sx, sy = (idx % COLUMNS) * CELL, (idx // COLUMNS) * CELL
                body.append(f'<svg x="{c * (pc + 8)}" y="{y}" width="{pc}" height="{pc}" '
                            f'viewBox="{sx} {sy} {CELL} {CELL}">{inner}</svg>')
        height = y0 + 26 * (pc + 6)
        rsvg(svg(per_row * cell, height, check + "".join(body)), out)
        del tiles


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["native", "web", "icon", "contact"])
    ap.add_argument("--out", required=True)
    ap.add_argument("--jobs", type=int, default=3)
    a = ap.parse_args()
    for tool in ["rsvg-convert"] + (["cwebp", "sox", "lame"] if a.what == "web" else []):
        if not shutil.which(tool):
            sys.exit(f"art.py: {tool} is missing (scripts/setup installs it)")
    if a.what == "native":
        native(a.out, a.jobs)
    elif a.what == "web":
        web(a.out, a.jobs)
    elif a.what == "icon":
        icon(a.out)
    else:
        contact(a.out)


if __name__ == "__main__":
    main()
