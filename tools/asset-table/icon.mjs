// The default window and tray icon, 32 x 32 RGBA: a rounded blue tile with a white pointer.
const SIZE = 32;

function inside_polygon(x, y, points) {
    let inside = false;
    for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
        const [xi, yi] = points[i];
        const [xj, yj] = points[j];
        if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

function inside_tile(x, y) {
    const r = 7;
    const cx = Math.min(Math.max(x, r), SIZE - r);
    const cy = Math.min(Math.max(y, r), SIZE - r);
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

export function default_icon() {
    const pointer = [[10, 6], [10, 25], [15, 20.5], [18.5, 27], [21.5, 25.5], [18, 19], [24, 19]];
    const out = Buffer.alloc(SIZE * SIZE * 4);
    for (let y = 0; y < SIZE; y++) {
        for (let x = 0; x < SIZE; x++) {
            const px = x + 0.5;
            const py = y + 0.5;
            const o = (y * SIZE + x) * 4;
            if (!inside_tile(px, py)) continue;
            const white = inside_polygon(px, py, pointer);
            out[o] = white ? 255 : 0x2b;
            out[o + 1] = white ? 255 : 0x6c;
            out[o + 2] = white ? 255 : 0xf6;
            out[o + 3] = 255;
        }
    }
    return out;
}
