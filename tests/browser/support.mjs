// What the studio's browser tests share: clips made here, the studio started
// on a free port, Debian's chromium driven by playwright-core, and a reader
// for the PNG pictures pelskari writes.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export const pelskari = path.resolve(process.env.PELSKARI || path.join(here, "../../build/tools/pelskari"));

// The chromium on PATH (Debian's), or null.
export function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    const r = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" });
    if (r.status === 0 && r.stdout.trim()) return r.stdout.trim();
  }
  return null;
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// RGB pictures (one Uint8Array of w*h*3 per frame) as a 4:4:4 YUV4MPEG2 clip,
// limited range BT.601.
export function writeY4m(file, w, h, frames) {
  const parts = [Buffer.from(`YUV4MPEG2 W${w} H${h} F25:1 Ip A1:1 C444\n`)];
  for (const rgb of frames) {
    const plane = w * h;
    const yuv = Buffer.alloc(plane * 3);
    for (let i = 0; i < plane; i++) {
      const r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
      const y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
      const u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
      const v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
      yuv[i] = Math.round(y);
      yuv[plane + i] = Math.round(u);
      yuv[2 * plane + i] = Math.round(v);
    }
    parts.push(Buffer.from("FRAME\n"), yuv);
  }
  fs.writeFileSync(file, Buffer.concat(parts));
}

// A green screen with uneven light and grain, another background colour in
// the top-right corner, and a red subject that moves right by 4 pixels a frame.
export const scene = {
  corner: { left: 120, top: 0, right: 159, bottom: 29 },
  subject: (frame) => ({ left: 60 + 4 * frame, top: 40, right: 99 + 4 * frame, bottom: 79 }),
};
export function sceneFrames(w, h, count) {
  const frames = [];
  let seed = 12345;
  const noise = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 16) % 7 - 3;
  for (let f = 0; f < count; f++) {
    const rgb = new Uint8Array(w * h * 3);
    const s = scene.subject(f);
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++) {
        let c;
        if (x >= s.left && x <= s.right && y >= s.top && y <= s.bottom) c = [200, 40, 50];
        else if (x >= scene.corner.left && y <= scene.corner.bottom) c = [60, 90, 200];
        else c = [40, 150 + Math.round((20 * x) / w), 60];
        const n = noise();
        const i = 3 * (w * y + x);
        rgb[i] = c[0] + n;
        rgb[i + 1] = c[1] + n;
        rgb[i + 2] = c[2] + n;
      }
    frames.push(rgb);
  }
  return frames;
}

// Starts `pelskari studio` in cwd and waits for the address it prints.
export async function startStudio(cwd, args, env = {}) {
  const proc = spawn(pelskari, ["studio", ...args], { cwd, stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
  let out = "", err = "";
  proc.stderr.on("data", (d) => (err += d));
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal, err })));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the studio printed no address: " + out + err)), 20000);
    proc.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/open (http:\/\/\S+)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    proc.on("exit", () => reject(new Error("the studio ended at once: " + out + err)));
  });
  return { proc, url, exited, get stderr() { return err; } };
}

// Debian's chromium, headless, with a fresh profile.
export async function launchBrowser(chromiumPath, viewport = { width: 1400, height: 900 }) {
  const { chromium } = await import("playwright-core");
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const profile = tempDir("pelskari-chromium-");
  const context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath, headless: true, args, viewport });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new page of the browser on the studio at url, its first picture drawn.
export async function openStudioPage(browser, url) {
  const page = await browser.context.newPage();
  await page.goto(url);
  await page.evaluate(() => window.studio.ready);
  await idle(page);
  return page;
}

// Waits until the page's requests are answered and its picture drawn.
export async function idle(page) {
  await page.evaluate(() => window.studio.idle());
}

// Client coordinates of the centre of frame pixel (x, y) on the page.
export async function clientPoint(page, x, y) {
  return page.evaluate(([x, y]) => {
    const r = document.getElementById("picture").getBoundingClientRect();
    const k = window.studio.view.scale;
    return { x: r.left + (x + 0.5) * k, y: r.top + (y + 0.5) * k };
  }, [x, y]);
}

// Presses the left button at frame pixel (x, y), holding the given keys,
// optionally dragging through more points before letting go.
export async function press(page, x, y, { keys = [], through = [] } = {}) {
  for (const k of keys) await page.keyboard.down(k);
  const p = await clientPoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  for (const [tx, ty] of through) {
    const q = await clientPoint(page, tx, ty);
    await page.mouse.move(q.x, q.y, { steps: 4 });
  }
  await page.mouse.up();
  for (const k of keys.slice().reverse()) await page.keyboard.up(k);
  await idle(page);
}

// The RGBA of the picture shown on the page.
export async function shownPixels(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById("picture");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let s = "";
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return { w: c.width, h: c.height, b64: btoa(s) };
  });
  return { w: data.w, h: data.h, rgba: Buffer.from(data.b64, "base64") };
}

export function pixelAt(img, x, y) {
  const i = 4 * (img.w * y + x);
  return [img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]];
}

// 8-bit RGB or RGBA PNG, not interlaced, as pelskari writes them; to RGBA.
export function readPng(file) {
  const buf = fs.readFileSync(file);
  let at = 8, w = 0, h = 0, channels = 3;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), type = buf.toString("ascii", at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (type === "IHDR") {
      w = data.readUInt32BE(0);
      h = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error(file + ": not an 8-bit, non-interlaced PNG");
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels) throw new Error(file + ": colour type " + data[9]);
    }
    if (type === "IDAT") idat.push(data);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = w * channels, out = Buffer.alloc(w * h * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < w; x++) {
      out[4 * (w * y + x)] = line[channels * x];
      out[4 * (w * y + x) + 1] = line[channels * x + 1];
      out[4 * (w * y + x) + 2] = line[channels * x + 2];
      out[4 * (w * y + x) + 3] = 255;
    }
    prev = line;
  }
  return { w, h, rgba: out };
}

export function run(args, cwd) {
  const r = spawnSync(pelskari, args, { cwd, encoding: "utf8" });
  if (r.status !== 0) throw new Error(`pelskari ${args.join(" ")} failed (${r.status}): ${r.stderr}`);
  return r;
}
