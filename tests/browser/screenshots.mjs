// The README's pictures of the studio, taken in chromium on the demo's clip:
// a session of a few clicks with the keyed area shown in mask colour and the
// probe under the pointer, range setting with table 1's rectangle over the
// blue panel, and the split view zoomed in on the figure.
//   node screenshots.mjs OUTDIR
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { findChromium, idle, launchBrowser, openStudioPage, press, run, startStudio, tempDir } from "./support.mjs";

const out = path.resolve(process.argv[2] || "../../docs");
// The filter's labels are Japanese: without a font for them they show as boxes.
const japanese = spawnSync("fc-list", [":lang=ja", "family"], { encoding: "utf8" });
if (japanese.status !== 0 || !japanese.stdout.trim())
  console.error("screenshots: no Japanese font (tools/install-deps.sh browser installs IPA Gothic); the labels show as boxes");
const dir = tempDir("pelskari-shots-");
run(["demo", "demo"], dir);
const studio = await startStudio(dir, ["demo/clip.y4m", "--color-width", "20"]);
const browser = await launchBrowser(findChromium(), { width: 1440, height: 1240 });
try {
  const page = await openStudioPage(browser, studio.url);
  await page.check("#mode-pick");
  for (const [x, y] of [[60, 60], [330, 30], [40, 250], [600, 330]]) await press(page, x, y);
  await page.check("#check-table-1");
  await page.check("#mode-ranges");
  await idle(page);
  await press(page, 639, 99, { keys: ["Control"] });
  await press(page, 480, 0, { keys: ["Shift"] });
  await page.mouse.move(20, 20);
  await page.waitForFunction(() => window.studio.plane.of === window.studio.view.state.tables_version);
  await page.screenshot({ path: path.join(out, "studio-range.png") });
  await page.check("#mode-pick");
  await press(page, 530, 40);
  const p = await page.evaluate(() => {
    const r = document.getElementById("picture").getBoundingClientRect(), k = window.studio.view.scale;
    return { x: r.left + 300.5 * k, y: r.top + 200.5 * k };
  });
  await page.mouse.move(p.x, p.y);  // the pen's outline and the probe under the pointer
  await page.waitForFunction(() => window.studio.probe && window.studio.plane.of === window.studio.view.state.tables_version);
  await idle(page);
  await page.screenshot({ path: path.join(out, "studio.png") });
  // Before and after, zoomed in with the wheel about the figure's edge.
  await page.check("#mode-none");
  await page.check("#split");
  const q = await page.evaluate(() => {
    const r = document.getElementById("picture").getBoundingClientRect(), k = window.studio.view.scale;
    return { x: r.left + 236 * k, y: r.top + 200 * k };
  });
  await page.mouse.move(q.x, q.y);
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -100);
  await idle(page);
  await page.screenshot({ path: path.join(out, "studio-split.png") });
  console.log("wrote studio.png, studio-range.png and studio-split.png in", out);
} finally {
  await browser.close();
  studio.proc.kill("SIGINT");
  fs.rmSync(dir, { recursive: true, force: true });
}
