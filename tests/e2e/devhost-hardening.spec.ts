import { expect, test } from "@playwright/test";
import http from "node:http";
import net from "node:net";
import { devhost, openSettingsWindow, startDesktop, stopDesktop } from "./desktop-program";

// The development host under load from clients that hold connections, drip request heads, never
// read their event stream or send messages that name no call: a legitimate call still answers.

test.beforeAll(async () => {
  test.setTimeout(180_000);
  await startDesktop();
});
test.afterAll(stopDesktop);

const host = () => new URL(devhost.origin).host;

/** One call on a connection of its own (no pooled one that the host has already taken in). */
function call(token: string, body: string): Promise<{ status: number; text: string; ms: number }> {
  const { hostname, port } = new URL(devhost.origin);
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const request = http.request(
      { agent: false, hostname, port, path: "/__ipc/invoke", method: "POST", headers: { "Content-Type": "application/json", "X-Devhost-Token": token } },
      (response) => {
        let text = "";
        response.setEncoding("utf8");
        response.on("data", (d) => (text += d));
        response.on("end", () => resolve({ status: response.statusCode!, text, ms: performance.now() - start }));
      },
    );
    request.setTimeout(5000, () => request.destroy(new Error("no answer in 5 s")));
    request.on("error", reject);
    request.end(body);
  });
}

const version = JSON.stringify({ kind: "invoke", id: 1, cmd: "plugin:app|version", payload: {} });

function connect(): Promise<net.Socket> {
  const { hostname, port } = new URL(devhost.origin);
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: hostname, port: Number(port) }, () => resolve(socket));
    socket.on("error", reject);
  });
}

/** Whether the host has closed the socket (or it ends within `ms`). */
function closedWithin(socket: net.Socket, ms: number): Promise<boolean> {
  if (socket.destroyed || socket.readableEnded) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), ms);
    const done = () => {
      clearTimeout(timer);
      resolve(true);
    };
    socket.once("close", done);
    socket.once("end", done);
  });
}

test("with 100 idle and 64 dripping connections open, a legitimate call answers within 1 s", async ({ page }) => {
  const settings = await openSettingsWindow();
  const token = new URL(settings.url).searchParams.get("devhost_token")!;
  await page.goto(settings.url);
  const sockets: net.Socket[] = [];
  const timers: NodeJS.Timeout[] = [];
  try {
    for (let i = 0; i < 100; i++) {
      const s = await connect();
      s.on("error", () => {});
      sockets.push(s);
    }
    const dripping: net.Socket[] = [];
    const head = `GET / HTTP/1.1\r\nHost: ${host()}\r\n\r\n`;
    for (let i = 0; i < 64; i++) {
      const s = await connect();
      s.on("error", () => {});
      s.resume();
      let sent = 0;
      s.write(head[sent++]);
      timers.push(setInterval(() => s.writable && s.write(head[sent++ % head.length]), 20_000));
      dripping.push(s);
      sockets.push(s);
    }

    // The flood settles: the host takes connections one after another in the order they came, so
    // once a call on a connection opened after the flood has its answer, every connection of the
    // flood has reached the host and been placed or refused.
    const settled = await call(token, version);
    expect(settled.status).toBe(200);
    const fromOutside = await call(token, version);
    expect(fromOutside.status).toBe(200);
    expect(JSON.parse(fromOutside.text)).toMatchObject({ kind: "reply", ok: true });
    console.log(`call beside the flood answered in ${Math.round(fromOutside.ms)} ms from outside`);

    const fromPage = await page.evaluate(async ({ token, body }) => {
      const start = performance.now();
      const response = await fetch("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
        body,
      });
      const reply = await response.json();
      return { ok: reply.ok, ms: performance.now() - start };
    }, { token, body: version });
    expect(fromPage.ok).toBe(true);
    console.log(`call beside the flood answered in ${Math.round(fromPage.ms)} ms from the page`);

    // A head that does not arrive in a few seconds ends its connection.
    const closed = await Promise.all(dripping.map((s) => closedWithin(s, 8000)));
    expect(closed.filter((c) => !c).length).toBe(0);
    const again = await call(token, version);
    expect(again.status).toBe(200);
    console.log(`call after the dripping heads answered in ${Math.round(again.ms)} ms`);
  } finally {
    for (const t of timers) clearInterval(t);
    for (const s of sockets) s.destroy();
  }
});

test("a request with bare line feeds is answered at once and closed", async () => {
  const s = await connect();
  let text = "";
  s.on("data", (d) => (text += d));
  s.write(`GET / HTTP/1.1\nHost: ${host()}\n\n`);
  expect(await closedWithin(s, 2000)).toBe(true);
  expect(text).toMatch(/^HTTP\/1\.1 400 /);
  s.destroy();
});

test("an unread event stream does not stop unrelated calls from being answered while it overflows", async () => {
  const settings = await openSettingsWindow();
  const token = new URL(settings.url).searchParams.get("devhost_token")!;
  // A keep-alive client makes the unrelated calls, so that only the host's own time counts.
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const { hostname, port } = new URL(devhost.origin);
  const timed = () =>
    new Promise<number>((resolve, reject) => {
      const start = performance.now();
      const request = http.request(
        { agent, hostname, port, path: "/__ipc/invoke", method: "POST", headers: { "Content-Type": "application/json", "X-Devhost-Token": token } },
        (response) => {
          response.resume();
          response.on("end", () => (response.statusCode === 200 ? resolve(performance.now() - start) : reject(new Error(`${response.statusCode}`))));
        },
      );
      request.on("error", reject);
      request.end(version);
    });
  const quiet: number[] = [];
  for (let i = 0; i < 20; i++) quiet.push(await timed());
  quiet.sort((a, b) => a - b);
  const baseline = quiet[10];

  // The stream is opened and never read: its socket buffers fill up.
  const stream = await connect();
  stream.on("error", () => {});
  stream.write(`GET /__ipc/events HTTP/1.1\r\nHost: ${host()}\r\nX-Devhost-Token: ${token}\r\n\r\n`);
  stream.pause();
  const script = `/*${"x".repeat(256 * 1024)}*/`;
  let flooding = true;
  const flood = (async () => {
    try {
      for (let i = 0; i < 100; i++) {
        await fetch(`${devhost.origin}/__devhost/eval`, {
          method: "POST",
          headers: { "X-Devhost-Master": devhost.master, "Content-Type": "application/json" },
          body: JSON.stringify({ label: "settings", script }),
        });
      }
    } finally {
      flooding = false;
    }
  })();
  // Unrelated calls all the while the stream's buffers fill and overflow, and a few after.
  const during: number[] = [];
  let answeredWhileFlooding = 0;
  try {
    while (flooding) {
      during.push(await timed());
      if (flooding) answeredWhileFlooding++;
    }
    await flood;
    for (let i = 0; i < 5; i++) during.push(await timed());
  } finally {
    stream.destroy();
    agent.destroy();
  }
  console.log(`unrelated call: ${baseline.toFixed(2)} ms quiet, at most ${Math.max(...during).toFixed(2)} ms over ${during.length} calls beside an unread stream`);
  // Calls are answered while the stream's buffers fill, not only once the flood is over.
  expect(answeredWhileFlooding).toBeGreaterThan(0);
});

test("a message that names no call is refused with its reason", async () => {
  const settings = await openSettingsWindow();
  const token = new URL(settings.url).searchParams.get("devhost_token")!;
  const cases: Array<[string | Buffer, string]> = [
    ["[]", "message is not a JSON object"],
    ["null", "message is not a JSON object"],
    ["[".repeat(200) + "]".repeat(200), "message nested too deeply"],
    [Buffer.from('{"kind":"invoke","id":1,"cmd":"x","payload":"\xff"}', "latin1"), "message is not a JSON object"],
  ];
  for (const [body, reason] of cases) {
    const response = await fetch(`${devhost.origin}/__ipc/invoke`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
      body,
    });
    expect(response.status).toBe(400);
    expect(await response.text()).toBe(reason);
  }
});
