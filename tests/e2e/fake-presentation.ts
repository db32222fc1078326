import { expect } from "@playwright/test";
import { spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { env, root, wine } from "./desktop-program";

// The fake presentation program under Wine, presenting a 12-slide deck, and its control port.

export const fakeDir = process.env.TAMBERLO_FAKE_DIR ?? join(root, "build/windows/tests/fakes/presentation/bin");
export const fakeExe = join(fakeDir, "powerpnt.exe");

const toWindows = (path: string) => "Z:" + path.replace(/\//g, "\\");

/** The fake's control port: one JSON line out, one JSON line back. */
export class FakeControl {
  private buffer = "";
  private waiting: ((reply: Record<string, unknown>) => void)[] = [];
  private closed = false;
  constructor(private socket: Socket) {
    socket.setEncoding("utf8");
    socket.on("data", (chunk: string) => {
      this.buffer += chunk;
      let end: number;
      while ((end = this.buffer.indexOf("\n")) >= 0) {
        const line = this.buffer.slice(0, end);
        this.buffer = this.buffer.slice(end + 1);
        this.waiting.shift()?.(JSON.parse(line));
      }
    });
    // A port that closes answers every request still waiting: none of them gets a line now.
    socket.on("close", () => {
      this.closed = true;
      for (const done of this.waiting.splice(0)) done({ ok: false, error: "control port closed" });
    });
    socket.on("error", () => {});
  }
  static open(port: number): Promise<FakeControl> {
    return new Promise((done, fail) => {
      const socket = connect(port, "127.0.0.1", () => done(new FakeControl(socket)));
      socket.once("error", fail);
    });
  }
  async must(request: Record<string, unknown>): Promise<Record<string, unknown>> {
    const reply = await new Promise<Record<string, unknown>>((done) => {
      if (this.closed) return done({ ok: false, error: "control port closed" });
      this.waiting.push(done);
      this.socket.write(JSON.stringify(request) + "\n");
    });
    expect(reply.ok, `${JSON.stringify(request)}: ${JSON.stringify(reply)}`).not.toBe(false);
    return reply;
  }
  close() {
    this.socket.destroy();
  }
}

export const slides = Array.from({ length: 12 }, (_, i) => ({ id: 256 + i, colour: [20 * i, 200 - 10 * i, 90] }));
export const deck = { op: "deck", key: "talk", slides, name: "Talk.pptx", path: "C:\\Decks", full_name: "C:\\Decks\\Talk.pptx" };

export type FakeProgram = { control: FakeControl; stop: () => Promise<void> };

/** Registers the fake, starts it presenting the deck and opens its control port. */
export async function startFake(): Promise<FakeProgram> {
  const registered = spawnSync(join(root, "scripts/wine-run"), [fakeExe, "--register", "PowerPoint.Application"], {
    env,
    encoding: "utf8",
    timeout: 60_000,
  });
  expect(registered.status, registered.stdout + registered.stderr).toBe(0);
  const scratch = mkdtempSync(join(tmpdir(), "tamberlo-fake-presentation-"));
  const setup = join(scratch, "setup.jsonl");
  const controlFile = join(scratch, "control.json");
  writeFileSync(
    setup,
    [
      { op: "presenter" },
      { op: "register_active", object: "app", progid: "PowerPoint.Application" },
      deck,
      { op: "show", deck: "talk" },
    ]
      .map((line) => JSON.stringify(line))
      .join("\n") + "\n",
  );
  const fake: ChildProcess = wine([fakeExe, "--control-file", toWindows(controlFile), "--setup", toWindows(setup)]);
  await expect.poll(() => existsSync(controlFile), { timeout: 60_000 }).toBe(true);
  const { port } = JSON.parse(readFileSync(controlFile, "utf8")) as { port: number };
  const control = await FakeControl.open(port);
  return {
    control,
    stop: async () => {
      try {
        await control.must({ op: "quit" });
      } catch {
        // already gone
      }
      control.close();
      if (fake.pid) {
        try {
          process.kill(-fake.pid);
        } catch {
          // already gone
        }
      }
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}
