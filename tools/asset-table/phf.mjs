// Hash-and-displace perfect hashing: buckets of about five keys share one displacement pair, the
// biggest buckets are placed first, and a new hash key is drawn until every bucket finds free slots.
import { phf_hashes } from './siphash.mjs';

export const LAMBDA = 5;

export function displace(f1, f2, d1, d2) {
    return (d2 + Math.imul(f1, d1) + f2) >>> 0;
}

function* hash_keys() {
    // A fixed splitmix64 sequence: the same input gives the same table, so builds are reproducible.
    let state = 0x7a6b3c1d5e4f2a19n;
    const mask = (1n << 64n) - 1n;
    for (;;) {
        state = (state + 0x9e3779b97f4a7c15n) & mask;
        let z = state;
        z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & mask;
        z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & mask;
        yield z ^ (z >> 31n);
    }
}

function try_key(hashes, n) {
    const d = Math.ceil(n / LAMBDA);
    const buckets = Array.from({ length: d }, (_, i) => ({ index: i, keys: [] }));
    hashes.forEach((h, i) => buckets[h.g % d].keys.push(i));
    buckets.sort((a, b) => b.keys.length - a.keys.length || a.index - b.index);
    const map = new Array(n).fill(-1);
    const disps = new Array(d).fill(null).map(() => [0, 0]);
    const tried = new Uint32Array(n);
    let generation = 0;
    for (const bucket of buckets) {
        let placed = false;
        search: for (let d1 = 0; d1 < n; d1++) {
            for (let d2 = 0; d2 < n; d2++) {
                generation++;
                const slots = [];
                let ok = true;
                for (const k of bucket.keys) {
                    const slot = displace(hashes[k].f1, hashes[k].f2, d1, d2) % n;
                    if (map[slot] !== -1 || tried[slot] === generation) { ok = false; break; }
                    tried[slot] = generation;
                    slots.push(slot);
                }
                if (!ok) continue;
                disps[bucket.index] = [d1, d2];
                bucket.keys.forEach((k, j) => { map[slots[j]] = k; });
                placed = true;
                break search;
            }
        }
        if (!placed) return null;
    }
    return { disps, map };
}

// keys: array of Buffers. Returns { key (BigInt), disps: [[d1, d2]], order: key index per slot }.
export function build_phf(keys) {
    const n = keys.length;
    if (n === 0) return { key: 0n, disps: [], order: [] };
    for (const key of hash_keys()) {
        const hashes = keys.map((k) => phf_hashes(key, k));
        const found = try_key(hashes, n);
        if (found) return { key, disps: found.disps, order: found.map };
    }
}
