// SipHash-1-3 with the 128-bit output, on BigInt lanes. Build-time only, so clarity beats speed.
const MASK = (1n << 64n) - 1n;

function rotl(x, b) {
    return ((x << b) | (x >> (64n - b))) & MASK;
}

export function siphash13_128(k0, k1, bytes) {
    const buf = Buffer.from(bytes);
    let v0 = 0x736f6d6570736575n ^ k0;
    let v1 = 0x646f72616e646f6dn ^ k1;
    let v2 = 0x6c7967656e657261n ^ k0;
    let v3 = 0x7465646279746573n ^ k1;
    v1 ^= 0xeen;
    const round = () => {
        v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13n); v1 ^= v0; v0 = rotl(v0, 32n);
        v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16n); v3 ^= v2;
        v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21n); v3 ^= v0;
        v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17n); v1 ^= v2; v2 = rotl(v2, 32n);
    };
    const end = buf.length - (buf.length % 8);
    for (let i = 0; i < end; i += 8) {
        const m = buf.readBigUInt64LE(i);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    let last = BigInt(buf.length & 0xff) << 56n;
    for (let j = 0; j < buf.length - end; j++) last |= BigInt(buf[end + j]) << BigInt(8 * j);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xeen;
    round(); round(); round();
    const h1 = v0 ^ v1 ^ v2 ^ v3;
    v1 ^= 0xddn;
    round(); round(); round();
    const h2 = v0 ^ v1 ^ v2 ^ v3;
    return [h1, h2];
}

// The three numbers a key contributes to the perfect-hash lookup.
export function phf_hashes(key, bytes) {
    const [h1, h2] = siphash13_128(0n, key, bytes);
    return {
        g: Number(h1 >> 32n),
        f1: Number(h1 & 0xffffffffn),
        f2: Number(h2 & 0xffffffffn),
    };
}
