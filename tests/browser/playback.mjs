// Playback of a 1920 x 1080 clip in the studio, keying only (one picked
// colour, no grain removal or rounding): frames shown a second in the page,
// each asked for once the one before is on the screen. A measurement, not a
// test: run by hand or by `make bench-studio`.
//   node playback.mjs [SECONDS]
import fs from "node:fs";
import path from "node:path";

import { findChromium, idle, launchBrowser, openStudioPage, press, sceneFrames, startStudio, tempDir, writeY4m } from "./support.mjs";

const W = 1920, H = 1080, FRAMES = 12, seconds = Number(process.argv[2] || 6);
const chromium = findChromium();
if (!chromium) {
  console.log("skipped: no chromium on PATH");
  process.exit(0);
}
const dir = tempDir("pelskari-playback-");
writeY4m(path.join(dir, "clip.y4m"), W, H, sceneFrames(W, H, FRAMES));
const studio = await startStudio(dir, ["clip.y4m"]);
const browser = await launchBrowser(chromium, { width: 1920, height: 1080 });
try {
  const page = await openStudioPage(browser, studio.url);
  await page.check("#mode-pick");
  await idle(page);
  await press(page, 300, 300);
  await page.check("#mode-none");
  await idle(page);
  // Once round the clip first, so every frame has been read.
  await page.click("#play");
  await page.waitForFunction((n) => window.studio.played.length >= n, FRAMES);
  await page.click("#play");
  await idle(page);
  await page.click("#play");
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const fps = await page.evaluate(() => window.studio.fps);
  await page.click("#play");
  const played = await page.evaluate(() => window.studio.played.length);
  console.log(`studio playback, ${W}x${H}, keying only: ${fps.toFixed(1)} frames a second shown (${played} frames)`);
} finally {
  await browser.close();
  studio.proc.kill("SIGINT");
  fs.rmSync(dir, { recursive: true, force: true });
}
