#!/usr/bin/env python3
"""An independent SipHash (any c-d rounds, 64- or 128-bit output), written from the paper's
description. It first checks itself against the published SipHash-2-4 vectors, then prints
SipHash-1-3-128 vectors, one per line: k0 k1 message h1 h2 (hex; h1 is the first output word)."""
import struct
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def siphash(key, msg, c, d, out128):
    k0, k1 = struct.unpack("<QQ", key)
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    if out128:
        v[1] ^= 0xEE

    def sipround():
        v[0] = (v[0] + v[1]) & MASK
        v[1] = rotl(v[1], 13) ^ v[0]
        v[0] = rotl(v[0], 32)
        v[2] = (v[2] + v[3]) & MASK
        v[3] = rotl(v[3], 16) ^ v[2]
        v[0] = (v[0] + v[3]) & MASK
        v[3] = rotl(v[3], 21) ^ v[0]
        v[2] = (v[2] + v[1]) & MASK
        v[1] = rotl(v[1], 17) ^ v[2]
        v[2] = rotl(v[2], 32)

    tail = len(msg) % 8
    padded = msg[: len(msg) - tail] + msg[len(msg) - tail :] + bytes(7 - tail) + bytes([len(msg) & 0xFF])
    for i in range(0, len(padded), 8):
        (m,) = struct.unpack("<Q", padded[i : i + 8])
        v[3] ^= m
        for _ in range(c):
            sipround()
        v[0] ^= m
    v[2] ^= 0xEE if out128 else 0xFF
    for _ in range(d):
        sipround()
    h1 = v[0] ^ v[1] ^ v[2] ^ v[3]
    if not out128:
        return (h1,)
    v[1] ^= 0xDD
    for _ in range(d):
        sipround()
    return h1, v[0] ^ v[1] ^ v[2] ^ v[3]


def self_check():
    key = bytes(range(16))
    assert siphash(key, b"", 2, 4, False)[0] == 0x726FDB47DD0E0E31
    assert siphash(key, bytes(range(15)), 2, 4, False)[0] == 0xA129CA6149BE45E5
    h1, h2 = siphash(key, b"", 2, 4, True)
    assert struct.pack("<QQ", h1, h2) == bytes.fromhex("a3817f04ba25a8e66df67214c7550293")


def main():
    self_check()
    key = bytes(range(16))
    k0, k1 = struct.unpack("<QQ", key)
    rows = [(k0, k1, bytes(range(n))) for n in range(64)]
    for hk in (0, 1, 0x9E3779B97F4A7C15, MASK):
        for text in ("/index.html", "/assets/index-W21RtV6e.js", "/translations/中文.json", ""):
            rows.append((0, hk, text.encode("utf-8")))
    for a, b, msg in rows:
        h1, h2 = siphash(struct.pack("<QQ", a, b), msg, 1, 3, True)
        print(f"{a:016x} {b:016x} {msg.hex() or '-'} {h1:016x} {h2:016x}")


if __name__ == "__main__":
    sys.exit(main())
