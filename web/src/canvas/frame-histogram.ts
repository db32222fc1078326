export const FRAME_BUCKETS = 251;
export const SLOW_FRAME_MS = 32;

/** Frame times in 1 ms buckets; the last bucket holds everything of 250 ms and longer. */
export class FrameHistogram {
  private readonly buckets = new Uint32Array(FRAME_BUCKETS);
  frames = 0;
  slowFrames = 0;
  maxFrameMs = 0;

  add(ms: number): void {
    if (!Number.isFinite(ms) || ms < 0) return;
    this.buckets[Math.min(FRAME_BUCKETS - 1, Math.floor(ms))]! += 1;
    this.frames += 1;
    if (ms >= SLOW_FRAME_MS) this.slowFrames += 1;
    if (ms > this.maxFrameMs) this.maxFrameMs = ms;
  }

  /** The first bucket at which 95 % of the frames are reached (null without frames); capped when it is the last. */
  p95(): { p95Ms: number | null; p95Capped: boolean } {
    if (this.frames === 0) return { p95Ms: null, p95Capped: false };
    const target = Math.ceil(this.frames * 0.95);
    let seen = 0;
    for (let i = 0; i < FRAME_BUCKETS; i++) {
      seen += this.buckets[i]!;
      if (seen >= target) return { p95Ms: i, p95Capped: i === FRAME_BUCKETS - 1 };
    }
    return { p95Ms: FRAME_BUCKETS - 1, p95Capped: true };
  }

  reset(): void {
    this.buckets.fill(0);
    this.frames = 0;
    this.slowFrames = 0;
    this.maxFrameMs = 0;
  }
}
