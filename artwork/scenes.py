"""The tutorial's illustrations and the program icon, as SVG text.

Each illustration is a flat picture of a screen (960 x 600) in the colours of the skins: a soft
ground, a white window, and the feature at work drawn over it.
"""

import math

import designs as d

W, H = 960, 600
GROUND = "#eef1f8"
LINE = "#d5dbe8"
TEXT = "#c2cadb"
ACCENT = "#2b6cf6"


def _svg(body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
            f'<rect width="{W}" height="{H}" rx="28" fill="{GROUND}"/>{body}</svg>\n')


def window(x, y, w, h, fill="#ffffff"):
    dots = "".join(f'<circle cx="{x + 26 + i * 22}" cy="{y + 22}" r="7" fill="{c}"/>'
                   for i, c in enumerate(("#ff6b6b", "#ffc53d", "#30c46c")))
    return (f'<rect x="{x + 4}" y="{y + 8}" width="{w}" height="{h}" rx="18" fill="#1f2433" fill-opacity="0.08"/>'
            f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="18" fill="{fill}" stroke="{LINE}" stroke-width="2"/>'
            f'<path d="M{x},{y + 44} L{x + w},{y + 44}" stroke="{LINE}" stroke-width="2"/>{dots}')


def text_lines(x, y, widths, gap=30, height=12, color=TEXT):
    return "".join(f'<rect x="{x}" y="{y + i * gap}" width="{wd}" height="{height}" rx="6" fill="{color}"/>'
                   for i, wd in enumerate(widths))


def skin_object(name, tx, ty, k):
    import art  # the composer, shared with the skins
    return art.drawn(name, tx, ty, k, 5, 4)


def cursor_skins():
    body = [window(60, 60, 840, 480)]
    names = ["pink_arrow", "hand_tilted", "pen", "pencil", "note", "sword", "rocket", "fairy_wand",
             "feather", "microphone"]
    for i, name in enumerate(names):
        col, row = i % 5, i // 5
        x, y = 100 + col * 112, 140 + row * 150
        selected = i == 6
        body.append(f'<rect x="{x}" y="{y}" width="96" height="96" rx="16" fill="{"#e8f0ff" if selected else "#f5f7fb"}" '
                    f'stroke="{ACCENT if selected else LINE}" stroke-width="{4 if selected else 2}"/>')
        x0, y0, x1, y1 = d.extent(name)
        k = 76 / max(x1 - x0, y1 - y0)
        body.append(skin_object(name, x + 10 - k * x0, y + 10 - k * y0, k))
        body.append(f'<rect x="{x + 18}" y="{y + 108}" width="60" height="10" rx="5" fill="{TEXT}"/>')
    body.append(f'<rect x="680" y="120" width="190" height="380" rx="16" fill="#f5f7fb" stroke="{LINE}" stroke-width="2"/>')
    body.append(text_lines(704, 150, [120, 90]))
    x0, y0, x1, y1 = d.extent("rocket")
    body.append(skin_object("rocket", 720, 260, 0.14))
    body.append(f'<circle cx="720" cy="260" r="10" fill="{ACCENT}" fill-opacity="0.3"/>')
    body.append(text_lines(704, 440, [140]))
    return _svg("".join(body))


def screen_pen():
    body = [window(60, 60, 840, 480)]
    body.append(text_lines(120, 150, [420, 360, 480, 300, 400, 340, 260], gap=42, height=16))
    body.append('<rect x="110" y="222" width="380" height="30" rx="6" fill="#ffd60a" fill-opacity="0.55"/>')
    body.append('<path d="M96,318 C140,282 520,288 560,330 C590,370 420,392 260,388 C150,386 90,366 100,330" '
                'fill="none" stroke="#e5484d" stroke-width="7" stroke-linecap="round"/>')
    body.append('<path d="M640,420 Q600,360 560,352" fill="none" stroke="#2b6cf6" stroke-width="7" stroke-linecap="round"/>'
                '<path d="M556,352 L584,340 M556,352 L578,374" stroke="#2b6cf6" stroke-width="7" stroke-linecap="round"/>')
    # the pen tools
    body.append('<rect x="790" y="130" width="80" height="330" rx="40" fill="#1f2433"/>')
    for i, c in enumerate(("#e5484d", "#ffc53d", "#2b6cf6", "#30a46c", "#ffffff")):
        body.append(f'<circle cx="830" cy="{175 + i * 60}" r="18" fill="{c}" stroke="#ffffff" stroke-width="{4 if i == 0 else 0}"/>')
    body.append(skin_object("pen", 600, 300, 0.2))
    return _svg("".join(body))


def wobbly_circle(cx, cy, r, seed):
    pts = []
    for i in range(0, 370, 10):
        a = math.radians(i)
        rr = r * (1 + 0.07 * math.sin(3 * a + seed) + 0.04 * math.sin(7 * a + seed * 2))
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return "M" + " L".join(f"{x:.1f},{y:.1f}" for x, y in pts)


def shape_recognition():
    body = [window(60, 60, 840, 480)]
    rows = [(210, "circle"), (400, "triangle")]
    for y, kind in rows:
        if kind == "circle":
            rough = wobbly_circle(220, y, 70, 1.3)
            clean = f'<circle cx="700" cy="{y}" r="72" fill="#2b6cf6" fill-opacity="0.12" stroke="#2b6cf6" stroke-width="7"/>'
        else:
            rough = (f"M220,{y - 80} Q232,{y - 20} 300,{y + 62} Q220,{y + 70} 140,{y + 58} Q170,{y} 216,{y - 76}")
            clean = (f'<polygon points="700,{y - 82} 784,{y + 62} 616,{y + 62}" fill="#30a46c" fill-opacity="0.12" '
                     f'stroke="#30a46c" stroke-width="7" stroke-linejoin="round"/>')
        body.append(f'<path d="{rough}" fill="none" stroke="#8a96a6" stroke-width="6" stroke-linecap="round" '
                    'stroke-dasharray="2 0"/>')
        body.append(f'<path d="M370,{y} L540,{y}" stroke="#c2cadb" stroke-width="10" stroke-linecap="round"/>'
                    f'<path d="M520,{y - 22} L548,{y} L520,{y + 22}" fill="none" stroke="#c2cadb" stroke-width="10" '
                    'stroke-linecap="round" stroke-linejoin="round"/>')
        body.append(clean)
    body.append(d.sparkle(790, 150, 22, "#ffc53d").replace("/>", ' stroke="#1f2433" stroke-width="3"/>'))
    body.append(d.sparkle(800, 340, 16, "#ffc53d").replace("/>", ' stroke="#1f2433" stroke-width="3"/>'))
    return _svg("".join(body))


def whiteboard():
    grid = "".join(f'<path d="M{x},104 L{x},540" stroke="#e3e8f2" stroke-width="1.5"/>' for x in range(100, 900, 40))
    grid += "".join(f'<path d="M60,{y} L900,{y}" stroke="#e3e8f2" stroke-width="1.5"/>' for y in range(124, 540, 40))
    body = [window(60, 60, 840, 480), grid]
    notes = [(130, 150, "#ffe58a", -4), (300, 170, "#ffc2dc", 3), (150, 330, "#bde7ff", 2)]
    for x, y, c, a in notes:
        body.append(f'<g transform="rotate({a} {x + 70} {y + 70})"><rect x="{x}" y="{y}" width="140" height="140" rx="10" '
                    f'fill="{c}" stroke="#1f2433" stroke-opacity="0.12" stroke-width="2"/>'
                    f'{text_lines(x + 20, y + 34, [90, 70, 80], gap=28, height=10, color="#1f2433")}</g>'
                    .replace('fill="#1f2433"/>', 'fill="#1f2433" fill-opacity="0.25"/>'))
    body.append('<path d="M500,400 C540,300 640,280 700,340 S820,420 840,300" fill="none" stroke="#8e4ec6" '
                'stroke-width="8" stroke-linecap="round"/>')
    body.append('<rect x="520" y="160" width="220" height="120" rx="14" fill="none" stroke="#2b6cf6" stroke-width="7"/>')
    # background choices
    for i, c in enumerate(("#ffffff", "#1f2a24", "#fdf6e3", "#e8f0ff")):
        body.append(f'<rect x="{660 + i * 56}" y="476" width="44" height="44" rx="10" fill="{c}" stroke="{ACCENT if i == 0 else LINE}" '
                    f'stroke-width="{4 if i == 0 else 2}"/>')
    return _svg("".join(body))


def magnifier_spotlight():
    body = [window(60, 60, 840, 480)]
    body.append(text_lines(110, 140, [300, 260, 320, 200, 280, 240, 300, 180], gap=44, height=16))
    body.append('<defs><mask id="hole"><rect width="960" height="600" fill="#ffffff"/>'
                '<circle cx="300" cy="290" r="120" fill="#000000"/></mask></defs>')
    body.append('<rect x="60" y="60" width="840" height="480" rx="18" fill="#0b0e16" fill-opacity="0.62" mask="url(#hole)"/>')
    body.append('<circle cx="300" cy="290" r="120" fill="none" stroke="#ffffff" stroke-opacity="0.8" stroke-width="4"/>')
    # the lens, showing the lines twice as large
    body.append('<defs><clipPath id="lens"><circle cx="660" cy="300" r="130"/></clipPath></defs>')
    body.append('<circle cx="660" cy="300" r="130" fill="#ffffff"/>')
    body.append('<g clip-path="url(#lens)">' + text_lines(540, 230, [320, 260, 300, 220], gap=62, height=30,
                                                          color="#9aa6bd") + '</g>')
    body.append('<circle cx="660" cy="300" r="130" fill="none" stroke="#1f2433" stroke-width="14"/>'
                '<circle cx="660" cy="300" r="130" fill="none" stroke="#c9ced6" stroke-width="6"/>'
                '<path d="M752,392 L830,470" stroke="#1f2433" stroke-width="34" stroke-linecap="round"/>'
                '<path d="M752,392 L830,470" stroke="#5b6473" stroke-width="22" stroke-linecap="round"/>')
    return _svg("".join(body))


def key(x, y, w, label_path):
    return (f'<rect x="{x}" y="{y + 6}" width="{w}" height="64" rx="12" fill="#9aa6bd"/>'
            f'<rect x="{x}" y="{y}" width="{w}" height="64" rx="12" fill="#ffffff" stroke="#c2cadb" stroke-width="2"/>'
            f'<path d="{label_path}" fill="none" stroke="#1f2433" stroke-width="6" stroke-linecap="round" '
            'stroke-linejoin="round"/>')


def screen_zoom():
    body = [window(60, 60, 840, 480)]
    body.append(text_lines(110, 140, [220, 180, 240, 160], gap=40, height=14))
    body.append('<rect x="104" y="128" width="260" height="150" rx="8" fill="none" stroke="#2b6cf6" stroke-width="5" '
                'stroke-dasharray="14 10"/>')
    body.append('<path d="M364,200 L470,200" stroke="#2b6cf6" stroke-width="6" stroke-linecap="round"/>'
                '<path d="M452,184 L472,200 L452,216" fill="none" stroke="#2b6cf6" stroke-width="6" stroke-linecap="round"/>')
    body.append('<rect x="490" y="110" width="380" height="240" rx="14" fill="#f5f7fb" stroke="#2b6cf6" stroke-width="5"/>')
    body.append(text_lines(520, 140, [300, 240, 320], gap=66, height=30))
    body.append('<path d="M540,300 C600,260 680,330 760,280" fill="none" stroke="#e5484d" stroke-width="8" stroke-linecap="round"/>')
    # The default shortcut, Ctrl+1: "CTRL", a plus between the keys, "1".
    body.append(key(290, 420, 150, "M330,440 L322,440 Q314,440 314,448 L314,456 Q314,464 322,464 L330,464 "
                                   "M342,440 L358,440 M350,440 L350,464 "
                                   "M370,464 L370,440 L380,440 Q388,440 388,446 Q388,452 380,452 L370,452 M379,452 L389,464 "
                                   "M400,440 L400,464 L414,464"))
    body.append('<path d="M452,452 L476,452 M464,440 L464,464" stroke="#8a96a6" stroke-width="6" stroke-linecap="round"/>')
    body.append(key(490, 420, 110, "M537,446 L547,438 L547,466 M537,466 L557,466"))
    return _svg("".join(body))


def quick_bookmarks():
    body = [window(60, 60, 840, 480)]
    body.append(text_lines(110, 140, [340, 280, 320, 220, 300], gap=44, height=16))
    cx, cy = 700, 330
    tiles = [("#e5484d", "M-12,-10 L12,0 L-12,10 Z"), ("#2b6cf6", "M-14,0 A14,14 0 1,0 14,0 A14,14 0 1,0 -14,0 M-14,0 L14,0"),
             ("#30a46c", "M-12,-12 L12,-12 L12,12 L-12,12 Z M-12,-2 L12,-2"), ("#ffc53d", "M0,-14 L4,-4 L14,-4 L6,3 L9,14 L0,7 L-9,14 L-6,3 L-14,-4 L-4,-4 Z"),
             ("#8e4ec6", "M-10,-14 L10,-14 L10,14 L0,6 L-10,14 Z")]
    for i, (c, glyph) in enumerate(tiles):
        a = math.radians(200 + i * 40)
        x, y = cx + 150 * math.cos(a), cy + 150 * math.sin(a)
        body.append(f'<path d="M{cx},{cy} L{x:.1f},{y:.1f}" stroke="#c2cadb" stroke-width="3" stroke-dasharray="6 8"/>')
        body.append(f'<rect x="{x - 34:.1f}" y="{y - 34:.1f}" width="68" height="68" rx="18" fill="{c}"/>'
                    f'<path d="{glyph}" transform="translate({x:.1f},{y:.1f})" fill="#ffffff" fill-opacity="0.9" '
                    'stroke="#ffffff" stroke-width="3" stroke-linejoin="round"/>')
    body.append(f'<circle cx="{cx}" cy="{cy}" r="52" fill="{ACCENT}" stroke="#ffffff" stroke-width="8"/>')
    body.append(f'<path d="M{cx - 8},{cy - 22} L{cx - 8},{cy + 18} L{cx + 2},{cy + 8} L{cx + 10},{cy + 24} '
                f'L{cx + 16},{cy + 21} L{cx + 8},{cy + 6} L{cx + 20},{cy + 6} Z" fill="#ffffff"/>')
    return _svg("".join(body))


ILLUSTRATIONS = {
    "01-cursor-skins": cursor_skins,
    "02-screen-pen": screen_pen,
    "03-shape-recognition": shape_recognition,
    "04-whiteboard": whiteboard,
    "05-magnifier-spotlight": magnifier_spotlight,
    "06-screen-zoom": screen_zoom,
    "07-quick-bookmarks": quick_bookmarks,
}


# The pointer of the smallest icons, row by row on the pixel grid: (row, first column, last column).
# Scaled down, the 256 drawing's thin outline and diagonals turn to grey mush at 16 and 20 px.
SMALL_POINTERS = {
    16: [(3, 5, 5), (4, 5, 6), (5, 5, 7), (6, 5, 8), (7, 5, 9), (8, 5, 10), (9, 5, 11), (10, 5, 8),
         (11, 5, 5), (11, 8, 9), (12, 9, 10)],
    20: [(4, 6, 6), (5, 6, 7), (6, 6, 8), (7, 6, 9), (8, 6, 10), (9, 6, 11), (10, 6, 12), (11, 6, 13),
         (12, 6, 10), (13, 6, 7), (13, 10, 11), (14, 6, 6), (14, 11, 12), (15, 11, 12)],
}
# The yellow dot of the smallest icons: x, y, side.
SMALL_DOTS = {16: (11, 2, 3), 20: (13, 3, 4)}


def small_app_icon(size):
    """The program icon drawn for `size` pixels itself: a flat tile, the pointer in whole pixels."""
    rows = "".join(f'<rect x="{a}" y="{y}" width="{b - a + 1}" height="1"/>' for y, a, b in SMALL_POINTERS[size])
    x, y, side = SMALL_DOTS[size]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">'
            f'<rect x="0" y="0" width="{size}" height="{size}" rx="{size * 0.22:.1f}" fill="#3a79fb"/>'
            f'<g fill="#ffffff" shape-rendering="crispEdges">{rows}</g>'
            f'<rect x="{x}" y="{y}" width="{side}" height="{side}" rx="{side / 2 - 0.5:.1f}" fill="#ffc53d"/>'
            '</svg>\n')


def app_icon(size):
    """A rounded blue tile with a white pointer, as the tray's icon; drawn on a 256 grid, and by
    hand for the sizes too small for that drawing."""
    if size in SMALL_POINTERS:
        return small_app_icon(size)
    pointer = "M84,52 L84,200 L120,166 L146,222 L174,210 L148,156 L198,156 Z"
    outline = max(2.0, 256 / size * 1.0)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 256 256">'
            '<defs><linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#4a86ff"/><stop offset="1" stop-color="#2b6cf6"/></linearGradient></defs>'
            '<rect x="8" y="8" width="240" height="240" rx="56" fill="url(#tile)"/>'
            f'<path d="{pointer}" fill="#ffffff" stroke="#1f4fc2" stroke-width="{outline:.1f}" stroke-linejoin="round"/>'
            '<circle cx="190" cy="74" r="26" fill="#ffc53d" stroke="#ffffff" stroke-width="8"/>'
            '</svg>\n')
