// Click to updated picture in the studio at 1920 x 1080: 50 clicks on the
// background in picking mode, each timed in the page from the pointer press to
// the first animation frame after the new picture was put on the canvas.
// Prints the median and the worst. A measurement, not a test: run by hand or
// by `make bench-studio`.
//   node latency.mjs [CLICKS]
import fs from "node:fs";
import path from "node:path";

import { findChromium, idle, launchBrowser, openStudioPage, press, sceneFrames, startStudio, tempDir, writeY4m } from "./support.mjs";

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
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`studio click to picture, ${W}x${H} at zoom ${scale.toFixed(3)}, ${ms.length} clicks: ` +
              `median ${median.toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms, ` +
              `best ${sorted[0].toFixed(1)} ms`);
} finally {
  await browser.close();
  studio.proc.kill("SIGINT");
  fs.rmSync(dir, { recursive: true, force: true });
}
