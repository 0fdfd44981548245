// Click to updated picture in the studio at 1920 x 1080: 50 clicks on the
// background in picking mode, each timed in the page from the pointer press to
// the first animation frame after the new picture was put on the canvas.
// Prints the median and the worst. A measurement, not a test: run by hand or
// by `make bench-studio`. With PELSKARI_STUDIO_TIMING=1 it also prints the
// median of each part: the page's stages and the studio's own timing lines.
//   node latency.mjs [CLICKS]
import fs from "node:fs";
import path from "node:path";

import { findChromium, idle, launchBrowser, openStudioPage, press, sceneFrames, startStudio, tempDir, writeY4m } from "./support.mjs";

function median(list) {
  const sorted = list.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
}
// The medians of each part of the studio's timing lines for the requests
// named that brought a picture.
function studioParts(stderr, what) {
  const parts = new Map();
  for (const line of stderr.split("\n")) {
    if (!line.startsWith("studio timing:") || !line.includes(" " + what + ",") || !line.includes(" bytes,")) continue;
    for (const m of line.matchAll(/ ([a-z]+) ([0-9.]+)( ms|,)/g)) {
      if (!parts.has(m[1])) parts.set(m[1], []);
      parts.get(m[1]).push(Number(m[2]));
    }
    const bytes = line.match(/ ([0-9]+) bytes,/);
    if (bytes) { if (!parts.has("bytes")) parts.set("bytes", []); parts.get("bytes").push(Number(bytes[1])); }
  }
  return [...parts].map(([k, v]) => `${k} ${median(v).toFixed(k === "bytes" ? 0 : 2)}`).join(", ");
}

const W = 1920, H = 1080, clicks = Number(process.argv[2] || 50);
const chromium = findChromium();
if (!chromium) {
  console.log("skipped: no chromium on PATH");
  process.exit(0);
}
const dir = tempDir("pelskari-latency-");
writeY4m(path.join(dir, "clip.y4m"), W, H, sceneFrames(W, H, 1));
const studio = await startStudio(dir, ["clip.y4m"]);
const browser = await launchBrowser(chromium, { width: 1920, height: 1080 });
try {
  const page = await openStudioPage(browser, studio.url);
  await page.check("#mode-pick");
  await idle(page);
  const scale = await page.evaluate(() => window.studio.view.scale);
  for (let i = 0; i < clicks; i++) {
    // Background points spread over the frame, left of the subject's corner.
    const x = 200 + ((i * 331) % 1500), y = 150 + ((i * 197) % 850);
    await press(page, x, y);
  }
  const ms = await page.evaluate(() => window.studio.latencies.slice());
  const sorted = ms.slice().sort((a, b) => a - b);
  const middle = sorted[Math.floor(sorted.length / 2)];
  console.log(`studio click to picture, ${W}x${H} at zoom ${scale.toFixed(3)}, ${ms.length} clicks: ` +
              `median ${middle.toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms, ` +
              `best ${sorted[0].toFixed(1)} ms`);
  if (process.env.PELSKARI_STUDIO_TIMING) {
    const parts = await page.evaluate(() => window.studio.clickParts.slice());
    const stages = ["at", "sent", "answered", "body", "decoded", "drawn", "painted"];
    console.log("in the page, median ms: " + stages.slice(1).map((s, i) =>
      `${stages[i]}->${s} ${median(parts.map((p) => p[s] - p[stages[i]])).toFixed(2)}`).join(", "));
    console.log("in the studio, median ms of the presses (POST /api/mouse with a picture): " +
                studioParts(studio.stderr, "POST /api/mouse"));
  }
} finally {
  await browser.close();
  studio.proc.kill("SIGINT");
  fs.rmSync(dir, { recursive: true, force: true });
}
