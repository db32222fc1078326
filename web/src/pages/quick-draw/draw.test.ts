import { describe, expect, it } from "vitest";
import {
  acceptsTyped,
  countOf,
  cryptoRandom32,
  itemLook,
  pickNumber,
  rejectionLimit,
  shiftAt,
  stepCount,
  storedCount,
  wheelEasing,
  wheelNumbers,
  wrap,
} from "./draw";

/** A random32 that answers the given values in turn. */
const sequence = (...values: number[]) => {
  let i = 0;
  return () => values[i++]!;
};

describe("the unbiased pick", () => {
  it.each([
    [1, 2 ** 32],
    [3, 4294967295],
    [7, 4294967292],
    [9999, 4294960461],
  ])("the rejection limit for %i is the largest multiple of it up to 2^32", (n, limit) => {
    expect(rejectionLimit(n)).toBe(limit);
    expect(limit % n).toBe(0);
    expect(2 ** 32 - limit).toBeLessThan(n);
  });

  it("draws again for a value at or above the limit and maps the rest to value mod n + 1", () => {
    expect(pickNumber(3, sequence(4294967295, 4))).toBe(2);
    expect(pickNumber(7, sequence(4294967292, 4294967294, 4294967291))).toBe((4294967291 % 7) + 1);
    expect(pickNumber(3, sequence(0))).toBe(1);
    expect(pickNumber(1, sequence(2 ** 32 - 1))).toBe(1);
  });

  // Wilson-Hilferty: the chi-square value that k degrees of freedom exceed about once in 3.5 million runs.
  const criticalChiSquare = (k: number, z = 5) => k * (1 - 2 / (9 * k) + z * Math.sqrt(2 / (9 * k))) ** 3;

  it.each([3, 7, 9999])("100,000 picks from the cryptographic source for n = %i are uniform within the chi-square bound", (n) => {
    const draws = 100_000;
    const counts = new Array<number>(n + 1).fill(0);
    let outside = 0;
    for (let i = 0; i < draws; i++) {
      const p = pickNumber(n);
      if (Number.isInteger(p) && p >= 1 && p <= n) counts[p]!++;
      else outside++;
    }
    expect(outside).toBe(0);
    const expected = draws / n;
    let chi = 0;
    for (let v = 1; v <= n; v++) chi += (counts[v]! - expected) ** 2 / expected;
    expect(chi).toBeLessThan(criticalChiSquare(n - 1));
  });

  it("takes 32-bit values from the browser's cryptographic source", () => {
    const seen = new Set(Array.from({ length: 64 }, cryptoRandom32));
    for (const v of seen) expect(Number.isInteger(v) && v >= 0 && v < 2 ** 32).toBe(true);
    expect(seen.size).toBeGreaterThan(60);
  });
});

describe("the wheel", () => {
  it("for n = 3 and pick 3 reads 2, 3, 1, 2, 3 … with the pick as item 1", () => {
    const wheel = wheelNumbers(3, 3);
    expect(wheel).toHaveLength(27);
    expect(wheel.slice(0, 7)).toEqual([2, 3, 1, 2, 3, 1, 2]);
    expect(wheel[1]).toBe(3);
  });

  it.each([
    [1, 5, [5, 1, 2]],
    [5, 5, [4, 5, 1]],
    [1, 1, [1, 1, 1]],
    [9999, 9999, [9998, 9999, 1]],
  ])("pick %i of %i starts %j", (pick, n, first) => {
    expect(wheelNumbers(pick, n).slice(0, 3)).toEqual(first);
  });

  it.each([
    [0, 3, 3],
    [-1, 3, 2],
    [4, 3, 1],
    [27, 9999, 27],
  ])("wrap(%i) for n = %i is %i", (a, n, w) => expect(wrap(a, n)).toBe(w));

  it("items are scaled and faded by their distance from the centre band", () => {
    expect(itemLook(1, 0)).toEqual({ scale: 1, opacity: 1 });
    const next = itemLook(0, 0);
    expect(next.scale).toBeCloseTo(0.76);
    expect(next.opacity).toBeCloseTo(0.42);
    expect(itemLook(3, 0)).toEqual({ scale: 0.64, opacity: 0 });
    // At the start item 25 is in the centre band.
    expect(itemLook(25, -24 * 68)).toEqual({ scale: 1, opacity: 1 });
    expect(itemLook(1, -34).opacity).toBeCloseTo(0.71);
  });

  it("moves from 1632 px up to rest over 1000 ms on the easing curve", () => {
    expect(shiftAt(0)).toBe(-1632);
    expect(shiftAt(1000)).toBe(0);
    expect(shiftAt(5000)).toBe(0);
    // cubic-bezier(0.23, 1, 0.32, 1) is well past half way at a quarter of the time.
    expect(wheelEasing(0.25)).toBeGreaterThan(0.75);
    expect(wheelEasing(0.25)).toBeLessThan(0.9);
    let last = -Infinity;
    for (let t = 0; t <= 1000; t += 16) {
      const y = shiftAt(t);
      expect(y).toBeGreaterThanOrEqual(last);
      last = y;
    }
  });
});

describe("the count field", () => {
  it.each([
    ["0", 10],
    ["abc", 10],
    ["10000", 10],
    ["-3", 10],
    ["2.5", 10],
    [null, 10],
    ["1", 1],
    ["42", 42],
    ["9999", 9999],
  ])("a stored %j starts the field at %i", (stored, count) => expect(storedCount(stored)).toBe(count));

  it.each([
    ["", true],
    ["1234", true],
    ["0", true],
    ["12345", false],
    ["12a", false],
    [" 1", false],
  ])("typing %j is %s", (text, accepted) => expect(acceptsTyped(text)).toBe(accepted));

  it.each([
    ["", 1, 11],
    ["", -1, 9],
    ["0", 1, 11],
    ["1", -1, 1],
    ["9999", 1, 9999],
    ["41", 1, 42],
  ])("the stepper on %j by %i gives %i", (text, step, count) => expect(stepCount(text, step)).toBe(count));

  it.each([
    ["", null],
    ["0", null],
    ["10000", null],
    ["1", 1],
    ["0042", 42],
  ])("%j counts as %j", (text, count) => expect(countOf(text)).toBe(count));
});
