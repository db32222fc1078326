"""The drawings of the built-in skins and cursor packs, as SVG fragments.

Every object is drawn with its hot spot (the tip) at the origin. Long objects are drawn along +x
("axis" space, thickness along y) and turned 45 degrees so that they point to the top left; the
others are drawn in "box" space, already pointing that way. Parts carry only a fill: the composer
outlines them all in one dark colour and puts a white halo round the whole silhouette, which keeps
every skin readable on light and dark screens. A part that must not be outlined says stroke="none";
a part drawn as a thick line gives its width in data-w, so the halo can follow it.
"""

import math

INK = "#1f2433"
WHITE = "#ffffff"

PINK = "#ff5fa2"
RED = "#e5484d"
ORANGE = "#ff8a3d"
YELLOW = "#ffc53d"
GOLD = "#f2b705"
GREEN = "#30a46c"
TEAL = "#12a594"
BLUE = "#3e63dd"
SKY = "#2ea8e6"
PURPLE = "#8e4ec6"
WOOD = "#d9a066"
DARKWOOD = "#8a5530"
STEEL = "#d5dbe3"
STEELDARK = "#8a96a6"
NIGHT = "#2b3040"
SKIN = "#ffd2a6"


def f(v):
    return f"{v:.1f}".rstrip("0").rstrip(".")


def rect(x0, x1, hw, fill, rx=0, extra=""):
    return (f'<rect x="{f(x0)}" y="{f(-hw)}" width="{f(x1 - x0)}" height="{f(2 * hw)}" '
            f'rx="{f(rx)}" fill="{fill}"{extra}/>')


def poly(points, fill, extra=""):
    pts = " ".join(f"{f(x)},{f(y)}" for x, y in points)
    return f'<polygon points="{pts}" fill="{fill}"{extra}/>'


def circle(cx, cy, r, fill, extra=""):
    return f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fill="{fill}"{extra}/>'


def path(d, fill, extra=""):
    return f'<path d="{d}" fill="{fill}"{extra}/>'


def shine(x0, x1, y, width=14, opacity=0.55):
    """A highlight line along the axis, not outlined."""
    return (f'<line x1="{f(x0)}" y1="{f(y)}" x2="{f(x1)}" y2="{f(y)}" stroke="{WHITE}" '
            f'stroke-opacity="{opacity}" stroke-width="{f(width)}" stroke-linecap="round"/>')


def detail(d, width=10, color=INK, opacity=1.0):
    return (f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{f(width)}" '
            f'stroke-opacity="{opacity}" stroke-linecap="round"/>')


def star(cx, cy, outer, inner, fill, points=5, angle=180.0, extra=""):
    """A star with one point at `angle` degrees (180: towards -x)."""
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(angle + i * 180.0 / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return poly(pts, fill, extra)


def sparkle(cx, cy, r, fill=YELLOW):
    """A four-pointed twinkle."""
    k = r * 0.28
    d = (f"M{f(cx)},{f(cy - r)} Q{f(cx + k)},{f(cy - k)} {f(cx + r)},{f(cy)} "
         f"Q{f(cx + k)},{f(cy + k)} {f(cx)},{f(cy + r)} Q{f(cx - k)},{f(cy + k)} {f(cx - r)},{f(cy)} "
         f"Q{f(cx - k)},{f(cy - k)} {f(cx)},{f(cy - r)} Z")
    return path(d, fill)


# ---- the objects -------------------------------------------------------------------------------

def pencil():
    return "".join([
        rect(1060, 1180, 95, "#c9ced6"),
        detail("M1090,-95 L1090,95 M1120,-95 L1120,95 M1150,-95 L1150,95", 8, STEELDARK),
        rect(1180, 1310, 95, "#ff8fab", rx=40),
        rect(230, 1060, 95, YELLOW),
        rect(230, 1060, 30, "#ffd970", extra=' stroke="none"'),
        detail("M230,-32 L1060,-32 M230,32 L1060,32", 7, "#c98b00"),
        poly([(0, 0), (230, -95), (230, 95)], "#f3c99a"),
        path("M230,-95 Q215,-62 230,-32 Q215,0 230,32 Q215,62 230,95", "none",
             ' stroke-width="8"'),
        poly([(0, 0), (80, -33), (80, 33)], NIGHT),
    ])


def fountain_pen(barrel):
    return "".join([
        rect(360, 1230, 100, barrel, rx=90),
        rect(690, 735, 101, GOLD),
        rect(780, 1150, 22, GOLD, rx=20, extra=' transform="translate(0,-112)"'),
        circle(1130, -112, 30, GOLD),
        shine(420, 1180, -55, 18, 0.35),
        rect(250, 370, 78, NIGHT, rx=10),
        path("M0,0 L200,-72 Q235,-78 262,-70 L262,70 Q235,78 200,72 Z", GOLD),
        detail("M40,0 L170,0", 8),
        circle(175, 0, 14, INK, ' stroke="none"'),
        shine(70, 190, -30, 10, 0.6),
    ])


def pointer_stick():
    return "".join([
        path("M60,-18 L1060,-46 L1060,46 L60,18 Z", WOOD),
        shine(120, 1000, -14, 10, 0.5),
        rect(1060, 1340, 56, DARKWOOD, rx=50),
        rect(1060, 1100, 58, GOLD),
        path("M0,0 Q0,-24 40,-24 L72,-22 L72,22 L40,24 Q0,24 0,0 Z", RED),
    ])


def chalk():
    return "".join([
        rect(420, 760, 108, BLUE, rx=20),
        detail("M500,-108 L560,108 M620,-108 L680,108", 12, WHITE, 0.9),
        path("M150,-106 L420,-106 L420,106 L150,106 Z", "#f7f5ee"),
        path("M150,-106 Q70,-90 18,-22 Q0,0 12,24 Q70,96 150,106 Z", "#eeeae0"),
        shine(180, 400, -60, 16, 0.9),
        circle(-70, 40, 14, WHITE, ' stroke-width="6"'),
        circle(-40, 95, 10, WHITE, ' stroke-width="6"'),
        circle(-105, -20, 9, WHITE, ' stroke-width="6"'),
    ])


def note():
    return "".join([
        path("M50,0 C110,130 370,200 290,480 C320,310 190,240 50,200 Z", PURPLE),
        f'<rect x="0" y="0" width="60" height="700" rx="10" fill="{PURPLE}"/>',
        f'<ellipse cx="-95" cy="720" rx="165" ry="118" transform="rotate(-22 -95 720)" fill="{PURPLE}"/>',
        f'<ellipse cx="-140" cy="680" rx="55" ry="26" transform="rotate(-22 -140 680)" fill="{WHITE}" '
        'fill-opacity="0.55" stroke="none"/>',
        f'<rect x="14" y="60" width="14" height="560" rx="7" fill="{WHITE}" fill-opacity="0.4" stroke="none"/>',
    ])


def brush():
    return "".join([
        rect(380, 1290, 62, "#d8b26a", rx=30),
        detail("M700,-62 L700,62 M1000,-62 L1000,62", 10, "#9a7630"),
        shine(420, 1240, -28, 12, 0.45),
        rect(1250, 1320, 66, RED, rx=30),
        rect(300, 390, 74, RED, rx=8),
        rect(325, 345, 75, GOLD, extra=' stroke="none"'),
        path("M0,0 C80,-20 170,-95 300,-80 L300,80 C170,95 80,20 0,0 Z", "#f1e6cf"),
        path("M0,0 C60,-15 120,-55 190,-62 L190,62 C120,55 60,15 0,0 Z", NIGHT, ' stroke="none"'),
        detail("M210,-40 Q250,-10 290,-30 M210,35 Q250,10 290,28", 6, "#b8a67e"),
    ])


def dart():
    return "".join([
        poly([(700, 0), (900, -190), (1090, -190), (1010, 0), (1090, 190), (900, 190)], RED),
        poly([(790, 0), (920, -120), (990, -120), (940, 0), (990, 120), (920, 120)], "#b8262b",
             ' stroke="none"'),
        rect(520, 860, 24, NIGHT, rx=10),
        rect(200, 540, 58, STEELDARK, rx=28),
        detail("M270,-58 L270,58 M320,-58 L320,58 M370,-58 L370,58 M420,-58 L420,58", 9, NIGHT),
        shine(230, 500, -32, 12, 0.6),
        poly([(0, 0), (210, -17), (210, 17)], STEEL),
    ])


def feather():
    return "".join([
        path("M230,-8 C420,-190 900,-230 1300,-60 L1300,0 Z", SKY),
        path("M230,8 C420,150 900,180 1300,60 L1300,0 Z", "#1e7fb8"),
        detail("M560,-150 L640,-40 M860,-175 L920,-50 M700,145 L760,40 M1050,130 L1090,40", 12, WHITE, 0.9),
        path("M0,0 L40,-9 L1320,-6 L1320,6 L40,9 Z", "#f4efe2"),
    ])


def test_tube():
    return "".join([
        path("M100,-100 L1050,-100 L1050,100 L100,100 A100,100 0 0,1 100,-100 Z", "#eaf6fd"),
        path("M100,-74 L520,-74 L520,74 L100,74 A74,74 0 0,1 100,-74 Z", GREEN, ' stroke="none"'),
        detail("M520,-74 Q535,0 520,74", 8, "#1d7a4f"),
        circle(180, 20, 22, "#7ee0b0", ' stroke="none"'),
        circle(300, -30, 16, "#7ee0b0", ' stroke="none"'),
        circle(420, 25, 12, "#7ee0b0", ' stroke="none"'),
        shine(160, 1000, -62, 16, 0.9),
        rect(1040, 1100, 126, "#eaf6fd", rx=20),
    ])


def sword():
    return "".join([
        path("M0,0 L150,-58 L780,-58 L780,58 L150,58 Z", "#e3e8ee"),
        path("M150,-14 L780,-14 L780,14 L150,14 Z", "#aab4c2", ' stroke="none"'),
        shine(150, 760, -38, 10, 0.9),
        rect(780, 835, 195, GOLD, rx=26),
        rect(835, 1110, 44, "#7a2e2e", rx=10),
        detail("M870,-44 L900,44 M930,-44 L960,44 M990,-44 L1020,44 M1050,-44 L1080,44", 8, "#4a1717"),
        circle(1160, 0, 62, GOLD),
        circle(1145, -15, 18, WHITE, ' fill-opacity="0.7" stroke="none"'),
    ])


def syringe():
    return "".join([
        rect(930, 1160, 30, "#c9ced6"),
        rect(1150, 1195, 130, "#c9ced6", rx=14),
        rect(900, 935, 175, "#c9ced6", rx=14),
        rect(320, 905, 105, "#eef7fc", rx=16),
        rect(330, 620, 88, "#6fd3f5", extra=' stroke="none"'),
        rect(620, 650, 90, NIGHT, rx=6),
        detail("M400,-105 L400,-55 M480,-105 L480,-70 M560,-105 L560,-55 M640,-105 L640,-70 "
               "M720,-105 L720,-55 M800,-105 L800,-70", 8),
        shine(360, 880, 55, 14, 0.8),
        rect(250, 325, 44, STEELDARK, rx=8),
        path("M0,0 L255,-9 L255,9 Z", STEEL),
    ])


def microphone():
    return "".join([
        path("M380,-112 L1150,-74 Q1190,0 1150,74 L380,112 Z", NIGHT),
        shine(420, 1120, -50, 14, 0.3),
        rect(560, 660, 30, RED, rx=12, extra=' transform="translate(0,-88)"'),
        rect(330, 395, 132, "#c9ced6", rx=18),
        circle(170, 0, 170, "#5b6473"),
        detail("M40,-100 Q170,-60 300,-100 M10,-30 Q170,0 330,-30 M10,40 Q170,70 330,40 "
               "M45,110 Q170,140 295,110 M100,-155 Q70,0 100,155 M170,-170 L170,170 M240,-155 Q270,0 240,155",
               8, "#a7afbd"),
        f'<ellipse cx="110" cy="-90" rx="48" ry="26" transform="rotate(-30 110 -90)" fill="{WHITE}" '
        'fill-opacity="0.5" stroke="none"/>',
    ])


def dropper():
    return "".join([
        f'<ellipse cx="770" cy="0" rx="230" ry="128" fill="{RED}"/>',
        f'<ellipse cx="720" cy="-55" rx="90" ry="30" fill="{WHITE}" fill-opacity="0.45" stroke="none"/>',
        rect(480, 560, 92, "#b33238", rx=12),
        path("M20,-14 L480,-64 L480,64 L20,14 Q0,0 20,-14 Z", "#e2f3fb"),
        path("M26,-10 L250,-36 L250,36 L26,10 Z", ORANGE, ' stroke="none"'),
        shine(80, 450, -36, 10, 0.9),
        path("M-10,60 Q-40,120 -10,150 Q20,120 -10,60 Z", ORANGE, ' stroke-width="10"'),
    ])


def set_square():
    outer = [(0, 0), (1000, 400), (400, 1000)]
    cx = (0 + 1000 + 400) / 3
    cy = (0 + 400 + 1000) / 3
    inner = [(cx + (x - cx) * 0.42, cy + (y - cy) * 0.42) for x, y in outer]
    d = ("M" + " L".join(f"{f(x)},{f(y)}" for x, y in outer) + " Z M" +
         " L".join(f"{f(x)},{f(y)}" for x, y in inner) + " Z")
    ticks = []
    for i in range(1, 9):
        t = i / 9
        x, y = 1000 * t, 400 * t
        ln = 50 if i % 2 else 85
        ticks.append(f"M{f(x)},{f(y)} L{f(x - ln * 0.37)},{f(y + ln * 0.93)}")
    return "".join([
        path(d, ORANGE, ' fill-rule="evenodd"'),
        detail(" ".join(ticks), 9, "#9a4a12"),
        path("M60,40 L420,185", "none", f' stroke="{WHITE}" stroke-opacity="0.6" stroke-width="20" '
             'stroke-linecap="round"'),
    ])


def marker():
    return "".join([
        rect(1150, 1310, 118, "#d35f1c", rx=50),
        rect(220, 1160, 110, ORANGE, rx=30),
        rect(500, 820, 111, WHITE),
        detail("M540,20 Q580,-60 620,10 T700,0 T780,-10", 12, BLUE),
        rect(1180, 1280, 18, NIGHT, rx=9, extra=' transform="translate(0,-130)"'),
        shine(260, 1120, -60, 16, 0.4),
        rect(120, 230, 72, NIGHT, rx=10),
        path("M0,0 Q10,-40 60,-48 L130,-50 L130,50 L60,48 Q10,40 0,0 Z", BLUE),
    ])


def candied_hawthorn():
    balls = []
    for cx in (160, 370, 580, 790, 1000):
        balls.append(circle(cx, 0, 105, RED))
        balls.append(f'<ellipse cx="{cx - 35}" cy="-45" rx="38" ry="22" transform="rotate(-30 {cx - 35} -45)" '
                     f'fill="{WHITE}" fill-opacity="0.75" stroke="none"/>')
        balls.append(circle(cx + 70, 0, 10, "#7a1d1d", ' stroke="none"'))
    return "".join([
        path("M0,0 L60,-13 L1330,-13 L1330,13 L60,13 Z", WOOD),
        *balls,
        path("M60,-95 Q160,-135 260,-95 Q360,-135 470,-95 Q580,-135 680,-95 Q790,-135 890,-95 "
             "Q1000,-135 1100,-95", "none", f' stroke="{WHITE}" stroke-opacity="0.55" stroke-width="16" '
             'stroke-linecap="round"'),
    ])


def metal_wand():
    return "".join([
        rect(240, 1320, 30, "#c9d1dc", rx=28),
        rect(1080, 1320, 44, "#5b6473", rx=36),
        detail("M1120,-44 L1120,44 M1160,-44 L1160,44 M1200,-44 L1200,44 M1240,-44 L1240,44", 8, "#a7afbd"),
        rect(600, 640, 38, "#8a96a6", rx=6),
        rect(900, 940, 38, "#8a96a6", rx=6),
        shine(280, 1060, -12, 9, 0.9),
        rect(215, 260, 50, "#8a96a6", rx=10),
        poly([(0, 0), (110, -82), (225, 0), (110, 82)], "#5fd4f4"),
        path("M0,0 L225,0 M110,-82 L80,0 L110,82 M110,-82 L140,0 L110,82", "none",
             ' stroke-width="8"'),
        poly([(22, 0), (100, -60), (80, 0)], WHITE, ' fill-opacity="0.6" stroke="none"'),
        sparkle(120, -210, 60, WHITE),
        sparkle(-20, -150, 36, "#5fd4f4"),
    ])


def wooden_wand():
    return "".join([
        path("M30,-16 L1000,-36 L1000,36 L30,16 Q0,0 30,-16 Z", "#b07545"),
        detail("M200,-6 Q400,-20 600,-4 M300,10 Q500,0 760,16", 6, "#7a4b26"),
        path("M1000,-40 Q1040,-58 1080,-44 Q1130,-60 1180,-46 Q1230,-62 1280,-48 Q1330,-30 1330,0 "
             "Q1330,30 1280,48 Q1230,62 1180,46 Q1130,60 1080,44 Q1040,58 1000,40 Z", "#7a4b26"),
        shine(80, 960, -8, 8, 0.45),
        sparkle(60, -160, 70),
        sparkle(210, -120, 40),
        sparkle(-40, -80, 30),
    ])


def dragon():
    body = "M300,260 C520,240 520,520 700,560 C880,600 960,760 900,980"
    spikes = []
    for x, y, a in ((420, 215, -60), (560, 330, -25), (690, 470, -40), (850, 560, -20), (950, 720, 10)):
        r = math.radians(a)
        dx, dy = math.cos(r), math.sin(r)
        px, py = -dy, dx
        spikes.append(poly([(x - 40 * dx, y - 40 * dy), (x + 40 * dx, y + 40 * dy),
                            (x + 90 * px * -1, y + 90 * py * -1)], ORANGE))
    return "".join([
        *spikes,
        f'<path d="{body}" fill="none" stroke="{INK}" stroke-width="190" stroke-linecap="round" data-w="190"/>',
        f'<path d="{body}" fill="none" stroke="{GREEN}" stroke-width="150" stroke-linecap="round"/>',
        f'<path d="{body}" fill="none" stroke="#f6d365" stroke-width="50" stroke-linecap="round" '
        'stroke-dasharray="40 40" transform="translate(18,22)"/>',
        path("M250,60 C300,-60 380,-150 470,-190 C420,-110 400,-40 380,30 Z", GOLD),
        path("M170,70 C190,-30 230,-120 300,-170 C280,-90 270,-20 270,50 Z", GOLD),
        path("M0,0 C40,-60 160,-40 240,20 C330,-10 420,60 420,180 C420,290 320,330 240,300 "
             "C170,280 120,220 60,200 C20,170 -10,110 20,60 Z", GREEN),
        path("M20,120 C80,140 150,170 240,230 C200,270 120,260 60,200 C30,180 10,150 20,120 Z",
             "#f6d365"),
        circle(265, 110, 46, WHITE),
        circle(280, 110, 22, INK, ' stroke="none"'),
        circle(60, 45, 12, INK, ' stroke="none"'),
        detail("M30,70 C-40,120 -60,220 -20,300 M70,170 C40,250 60,330 120,380", 12, "#c98b00"),
    ])


def fairy_wand():
    return "".join([
        rect(230, 1320, 28, "#ffd1e6", rx=28),
        detail("M300,-28 L360,28 M420,-28 L480,28 M540,-28 L600,28 M660,-28 L720,28 M780,-28 L840,28 "
               "M900,-28 L960,28 M1020,-28 L1080,28 M1140,-28 L1200,28", 14, PINK),
        path("M250,10 C300,120 380,160 470,140 C400,200 300,190 250,10 Z", PINK),
        path("M250,-10 C320,-110 410,-130 480,-100 C420,-170 310,-160 250,-10 Z", "#c86bfa"),
        star(160, 0, 160, 66, YELLOW),
        star(160, 0, 70, 30, WHITE, extra=' fill-opacity="0.7" stroke="none"'),
        sparkle(110, -240, 55, "#ffd1e6"),
        sparkle(-40, -140, 34, YELLOW),
        sparkle(330, -190, 30, WHITE),
    ])


def rocket():
    return "".join([
        path("M900,-20 C1040,-80 1180,-40 1260,0 C1180,40 1040,80 900,20 Z", ORANGE),
        path("M900,-10 C1000,-40 1090,-20 1140,0 C1090,20 1000,40 900,10 Z", YELLOW, ' stroke="none"'),
        poly([(650, -115), (900, -250), (900, -100)], RED),
        poly([(650, 115), (900, 250), (900, 100)], RED),
        rect(840, 915, 80, NIGHT, rx=10),
        path("M0,0 C120,-110 300,-125 420,-122 L860,-122 L860,122 L420,122 C300,125 120,110 0,0 Z",
             "#f4f6fa"),
        path("M0,0 C70,-65 150,-95 250,-110 L250,110 C150,95 70,65 0,0 Z", RED),
        rect(640, 665, 123, "#c9ced6", extra=' stroke-width="8"'),
        circle(450, 0, 66, "#c9ced6"),
        circle(450, 0, 44, SKY),
        circle(435, -15, 14, WHITE, ' stroke="none"'),
        shine(300, 820, -80, 16, 0.7),
    ])


def light_saber():
    glow = "#35d0ff"
    return "".join([
        rect(-30, 960, 96, glow, rx=96, extra=' fill-opacity="0.28" stroke="none"'),
        rect(-10, 950, 64, glow, rx=64, extra=' fill-opacity="0.45" stroke="none"'),
        rect(0, 940, 36, WHITE, rx=36, extra=f' stroke="{glow}" stroke-width="16"'),
        rect(930, 1010, 72, "#c9ced6", rx=10),
        rect(1010, 1300, 60, "#3a4150", rx=16),
        detail("M1060,-60 L1060,60 M1110,-60 L1110,60 M1160,-60 L1160,60 M1210,-60 L1210,60", 12, "#a7afbd"),
        rect(1290, 1330, 66, "#c9ced6", rx=10),
        rect(1000, 1040, 20, RED, rx=6, extra=' transform="translate(0,-78)"'),
    ])


def pool_cue():
    return "".join([
        path("M90,-21 L900,-40 L900,40 L90,21 Z", "#f0d3a0"),
        shine(120, 880, -10, 8, 0.7),
        rect(900, 1110, 44, NIGHT, rx=6),
        detail("M930,-44 L960,44 M970,-44 L1000,44 M1010,-44 L1040,44 M1050,-44 L1080,44", 8, "#5b6473"),
        rect(1110, 1330, 48, "#7a4524", rx=40),
        poly([(1110, -48), (1200, 0), (1110, 48)], "#f0d3a0", ' stroke="none"'),
        rect(30, 92, 22, WHITE, rx=4),
        path("M0,0 Q0,-21 20,-21 L34,-21 L34,21 L20,21 Q0,21 0,0 Z", BLUE),
    ])


def jingu_bang():
    return "".join([
        rect(160, 1170, 50, "#c8352d"),
        shine(180, 1150, -22, 12, 0.45),
        rect(0, 170, 62, GOLD, rx=50),
        rect(1160, 1330, 62, GOLD, rx=50),
        detail("M50,-62 L50,62 M110,-62 L110,62 M1220,-62 L1220,62 M1280,-62 L1280,62", 9, "#a87800"),
        rect(140, 190, 66, GOLD, rx=8),
        rect(1140, 1190, 66, GOLD, rx=8),
        shine(20, 140, -30, 12, 0.7),
    ])


def arrow(fill, highlight=None):
    pts = [(0, 0), (0, 780), (190, 610), (320, 900), (450, 845), (320, 560), (560, 560)]
    parts = [poly(pts, fill)]
    if highlight:
        parts.append(poly([(60, 130), (60, 560), (170, 460), (330, 480)], highlight,
                          ' fill-opacity="0.55" stroke="none"'))
    return "".join(parts)


def hand(cuff=BLUE):
    """A hand pointing straight up, its fingertip at the origin."""
    return "".join([
        f'<rect x="-80" y="760" width="420" height="150" rx="24" fill="{cuff}"/>',
        path("M-65,60 A65,65 0 0,1 65,60 L65,360 L100,360 Q140,300 190,345 Q240,310 280,360 "
             "Q340,340 350,420 L350,690 Q350,780 260,780 L-20,780 Q-110,780 -130,690 L-180,520 "
             "Q-190,440 -120,430 Q-80,430 -65,500 Z", SKIN),
        detail("M65,360 L65,470 M190,345 L190,460 M280,360 L280,470", 10, "#c98b5f"),
        detail("M-40,90 Q0,80 40,90", 8, "#c98b5f"),
        path("M-30,110 L-30,330", "none", f' stroke="{WHITE}" stroke-opacity="0.5" stroke-width="18" '
             'stroke-linecap="round"'),
    ])


# name -> (space, builder, accent); axis objects turn 45 degrees.
OBJECTS = {
    "pink_arrow": ("box", lambda: arrow(PINK, "#ffc2dc"), PINK),
    "classic_arrow": ("box", lambda: arrow(WHITE), NIGHT),
    "hand": ("box", hand, "#f59e61"),
    "hand_tilted": ("tilt", hand, "#f59e61"),
    "pen": ("axis", lambda: fountain_pen("#2a3358"), "#2a3358"),
    "blue_pen": ("axis", lambda: fountain_pen("#1f8fbf"), "#1f8fbf"),
    "pointer": ("axis", pointer_stick, DARKWOOD),
    "pencil": ("axis", pencil, "#e0a100"),
    "chalk": ("axis", chalk, BLUE),
    "note": ("box", note, PURPLE),
    "brush": ("axis", brush, RED),
    "dart": ("axis", dart, RED),
    "feather": ("axis", feather, SKY),
    "test_tube": ("axis", test_tube, GREEN),
    "sword": ("axis", sword, "#b38600"),
    "syringe": ("axis", syringe, SKY),
    "microphone": ("axis", microphone, "#5b6473"),
    "dropper": ("axis", dropper, RED),
    "triangle": ("box", set_square, ORANGE),
    "marker": ("axis", marker, ORANGE),
    "hawthorn": ("axis", candied_hawthorn, RED),
    "metal_wand": ("axis", metal_wand, "#3aa7c9"),
    "wooden_wand": ("axis", wooden_wand, "#a0673a"),
    "dragon": ("box", dragon, GREEN),
    "fairy_wand": ("axis", fairy_wand, PINK),
    "rocket": ("axis", rocket, RED),
    "light_saber": ("axis", light_saber, "#1fa8d8"),
    "pool_cue": ("axis", pool_cue, BLUE),
    "jingu_bang": ("axis", jingu_bang, "#c8352d"),
}

# Extent of each drawing round its tip, in design units after turning: (x0, y0, x1, y1).
AXIS_LENGTH = 1340
AXIS_HALF = 130


AXIS_REACH = {  # parts that reach beyond the tip's side: (x0, y0) after turning
    "chalk": (-95, -100), "dropper": (-125, -40), "light_saber": (-100, -100),
    "metal_wand": (-60, -160), "wooden_wand": (-60, -160), "fairy_wand": (-60, -160),
}
# Objects that end in a point or a thin cap reach hardly past their tip.
for _name in ("pen", "blue_pen", "pointer", "pencil", "brush", "dart", "feather", "sword", "syringe",
              "pool_cue", "marker"):
    AXIS_REACH[_name] = (-22, -22)


def extent(name):
    space = OBJECTS[name][0]
    if space == "axis":
        c = AXIS_LENGTH / math.sqrt(2)
        w = AXIS_HALF / math.sqrt(2)
        x0, y0 = AXIS_REACH.get(name, (-50, -50))
        return (x0, y0, c + w, c + w)
    return {
        "pink_arrow": (0, 0, 560, 900),
        "classic_arrow": (0, 0, 560, 900),
        "hand": (-190, 0, 350, 910),
        "hand_tilted": (-70, -30, 540, 810),
        "note": (-270, 0, 330, 850),
        "triangle": (0, 0, 1000, 1000),
        "dragon": (-70, -200, 1000, 1080),
    }[name]


def turned(name):
    """The object's fragment in box space (turned when it is drawn along an axis)."""
    space, build, _ = OBJECTS[name]
    body = build()
    if space == "axis":
        return f'<g transform="rotate(45)">{body}</g>'
    if space == "tilt":
        return f'<g transform="rotate(-25)">{body}</g>'
    return body
