import { describe, expect, it } from "vitest";
import { md5Bytes, md5Hex } from "./md5";

describe("MD5", () => {
  it("computes MD5 as the RFC 1321 test suite gives it", () => {
    const suite: Array<[string, string]> = [
      ["", "d41d8cd98f00b204e9800998ecf8427e"],
      ["a", "0cc175b9c0f1b6a831c399e269772661"],
      ["abc", "900150983cd24fb0d6963f7d28e17f72"],
      ["message digest", "f96b697d7cb7938d525a2f31aaf161d0"],
      ["abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"],
      ["ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"],
      ["12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"],
    ];
    for (const [input, digest] of suite) expect(md5Hex(input), input).toBe(digest);
  });

  it("digests bytes that are no UTF-8 text, as file contents are", () => {
    // Digest from md5sum over the bytes 0xff 0x00 0x80.
    expect(md5Bytes(new Uint8Array([0xff, 0x00, 0x80]))).toBe("60cdccd4000580a3c394b8ad6ea9b899");
  });
});
