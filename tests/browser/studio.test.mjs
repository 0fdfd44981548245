// The studio in a real browser: a user's session of clicks, Ctrl-clicks, a
// rectangle, stamps and an undo, the files saved through the filter's buttons
// compared byte for byte with what `pelskari teach` makes of the same steps,
// the picture after each step, and the refusals that keep other sites out.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  clientPoint, findChromium, idle, launchBrowser, openStudioPage, pixelAt, press, readPng, run, scene, sceneFrames, shownPixels, startStudio,
  tempDir, writeY4m,
} from "./support.mjs";

const W = 160, H = 120, FRAMES = 3;
const BLUE = [0, 0, 255];  // mask colour 1, the default for keyed pixels

function near(actual, expected, tolerance = 6) {
  return actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance);
}

// Every keyed pixel of a rectangle; false when one is not.
function allKeyed(img, r) {
  for (let y = r.top; y <= r.bottom; y++)
    for (let x = r.left; x <= r.right; x++) if (!near(pixelAt(img, x, y), BLUE)) return false;
  return true;
}

function request(url, { method = "GET", headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve({ status: res.statusCode, body }));
    });
    req.on("error", reject);
    req.end(method === "POST" ? "{}" : undefined);
  });
}

describe("studio in chromium", () => {
  const dir = tempDir("pelskari-studio-");
  let studio, browser, page, plainFrames;

  before(async () => {
    writeY4m(path.join(dir, "clip.y4m"), W, H, sceneFrames(W, H, FRAMES));
    run(["render", "clip.y4m", "plain%d.png"], dir);
    plainFrames = [1, 2, 3].map((n) => readPng(path.join(dir, `plain${n}.png`)));
    studio = await startStudio(dir, ["clip.y4m"]);
    browser = await launchBrowser(findChromium());
    page = await openStudioPage(browser, studio.url);
    await page.selectOption("#zoom", "2");
  });

  after(async () => {
    if (browser) await browser.close();
    if (studio && studio.proc.exitCode === null) studio.proc.kill("SIGKILL");
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it("shows the first frame as the filter gives it, with the filter's own settings and buttons", async () => {
    const shown = await shownPixels(page);
    assert.equal(shown.w, W);
    assert.ok(shown.rgba.equals(plainFrames[0].rgba), "nothing taught yet: the frame as render gives it");
    const modes = await page.$$eval("#modes label .ja", (s) => s.map((e) => e.textContent));
    assert.deepEqual(modes, ["*マウス色指定記録", "*手動修正(ﾏｽｸ手書き)記録(ﾍﾟﾝ先１は塗潰し)", "*色抜きテーブル範囲指定＆確認"],
      "the three mode check boxes as one choice");
    const labels = await page.$$eval("#checks .check .ja", (s) => s.map((e) => e.textContent));
    assert.equal(labels.length, 12, "the other check boxes");
    assert.equal(labels[0], "*範囲指定時に画面の隅に吸着");
    assert.equal(await page.$$eval("#tracks .track", (t) => t.length), 11);
    assert.equal(await page.inputValue("#track-value-pen"), "5", "ペン先 starts at its default");
    const bounds = await page.$$eval("#tracks .bounds", (b) => b.map((e) => e.textContent));
    assert.deepEqual([bounds[0], bounds[3], bounds[10]], ["0–50, default 16", "0–999, default 0", "0–9999, default 0"],
      "ranges and defaults as the filter registers them");
    const buttons = await page.$$eval("#buttons button .ja", (b) => b.map((e) => e.textContent));
    assert.deepEqual(buttons.slice().sort(),
      ["手動修正LOAD", "手動修正SAVE", "手動修正Undo", "現ﾌﾚをchB先頭", "色抜LOAD", "色抜SAVE", "色抜抹消"].sort());
  });

  it("keys the colours under clicked background pixels and keeps the subject", async () => {
    await page.check("#mode-pick");
    await press(page, 10, 10);
    let shown = await shownPixels(page);
    assert.ok(near(pixelAt(shown, 10, 10), BLUE), "the clicked pixel is keyed");
    await press(page, 30, 100);
    shown = await shownPixels(page);
    assert.ok(allKeyed(shown, { left: 0, top: 40, right: 50, bottom: 119 }), "the green left of the subject is keyed");
    const s = scene.subject(0);
    assert.deepEqual(pixelAt(shown, 80, 60), pixelAt(plainFrames[0], 80, 60), "the subject stays");
    assert.ok(!near(pixelAt(shown, 140, 10), BLUE), "the other background colour is not taught yet");
    assert.ok(s.left > 50);
  });

  it("takes the colours out again with Ctrl held", async () => {
    await press(page, 10, 10, { keys: ["Control"] });
    let shown = await shownPixels(page);
    assert.ok(!near(pixelAt(shown, 10, 10), BLUE), "Ctrl removed the clicked pixel's colours");
    await press(page, 10, 10);
    shown = await shownPixels(page);
    assert.ok(near(pixelAt(shown, 10, 10), BLUE));
  });

  it("places table 1's rectangle with Ctrl and Shift drags in range mode and teaches it the corner", async () => {
    await page.check("#check-table-1");
    await page.check("#mode-ranges");
    await idle(page);
    await press(page, 150, 20, { keys: ["Control"], through: [[159, 29]] });
    await press(page, 125, 5, { keys: ["Shift"], through: [[120, 0]] });
    const rect = await page.evaluate(() => window.studio.view.state.rects[0]);
    assert.deepEqual([rect.left, rect.top, rect.right, rect.bottom], [120, 0, 159, 29]);
    assert.equal(await page.$$eval("#rects .rect", (r) => r.length), 1, "the rectangle is drawn over the frame");
    await page.check("#mode-pick");
    await press(page, 140, 15);
    const shown = await shownPixels(page);
    assert.ok(allKeyed(shown, { left: 121, top: 0, right: 159, bottom: 28 }), "the corner is keyed by table 1");
    assert.deepEqual(pixelAt(shown, 80, 60), pixelAt(plainFrames[0], 80, 60));
  });

  it("records two stamps, undoes one with U and shows the step count as the title", async () => {
    await page.fill("#track-value-pen", "3");
    await page.press("#track-value-pen", "Enter");
    await page.check("#mode-record");
    await idle(page);
    await press(page, 80, 60);
    await press(page, 70, 50);
    let shown = await shownPixels(page);
    assert.ok(near(pixelAt(shown, 80, 60), BLUE) && near(pixelAt(shown, 70, 50), BLUE), "both stamps key the subject");
    assert.equal(await page.textContent("#title-ja"), "ペルスカリ(手動修正Step数=2)");
    await page.locator("#stage").hover();
    await page.keyboard.press("u");
    await idle(page);
    shown = await shownPixels(page);
    assert.ok(near(pixelAt(shown, 80, 60), BLUE), "the first stamp stays");
    assert.deepEqual(pixelAt(shown, 70, 50), pixelAt(plainFrames[0], 70, 50), "the second is undone");
    assert.equal(await page.textContent("#title-ja"), "ペルスカリ(手動修正Step数=1)");
    assert.equal(await page.textContent("#title-en"), "PelsKari (hand correction steps = 1)");
  });

  it("saves both files through the filter's buttons, byte for byte as teach makes them", async () => {
    for (const [button, name] of [[40122, "studio.kari"], [40125, "studio.csv"]]) {
      await page.click(`#button-${button}`);
      await page.waitForSelector("#dialog-path");
      await page.fill("#dialog-path", name);
      await page.click("#dialog-ok");
      await idle(page);
    }
    run(["teach", "clip.y4m", "--click", "10,10,0", "--click", "30,100,0", "--click", "10,10,0,ctrl",
         "--click", "10,10,0", "--check", "4=1", "--rect", "1,120,0,159,29", "--click", "140,15,0",
         "--track", "2=3", "--stamp", "80,60,0", "--save", "teach.kari", "--save-corrections", "teach.csv"], dir);
    const file = (n) => fs.readFileSync(path.join(dir, n));
    assert.ok(file("studio.kari").equals(file("teach.kari")), "the table files are the same");
    assert.ok(file("studio.csv").equals(file("teach.csv")), "the correction files are the same");

    // The command the page offers repeats the session as well.
    const command = await page.textContent("#teach");
    const words = command.replace(/\\\n/g, " ").trim().split(/\s+/).slice(1)
      .map((w) => w === "studio.kari" ? "page.kari" : w === "studio.csv" ? "page.csv" : w);
    assert.ok(words.includes("--stamp") && words.includes("--rect"), command);
    run(words, dir);
    assert.ok(file("page.kari").equals(file("teach.kari")), "the page's command makes the same table file");
    assert.ok(file("page.csv").equals(file("teach.csv")), "and the same correction file");
  });

  it("shows what render makes of the saved files, on this frame and the next", async () => {
    run(["render", "clip.y4m", "keyed%d.png", "--tables", "studio.kari", "--corrections", "studio.csv"], dir);
    let shown = await shownPixels(page);
    assert.ok(shown.rgba.equals(readPng(path.join(dir, "keyed1.png")).rgba), "frame 0");
    await page.locator("#stage").hover();
    await page.keyboard.press("ArrowRight");
    await idle(page);
    shown = await shownPixels(page);
    assert.equal(await page.inputValue("#frame-number"), "1");
    assert.ok(shown.rgba.equals(readPng(path.join(dir, "keyed2.png")).rgba), "frame 1");
    await page.check("#plain");
    await idle(page);
    shown = await shownPixels(page);
    assert.ok(shown.rgba.equals(plainFrames[1].rgba), "the plain frame to compare with");
    await page.uncheck("#plain");
  });

  it("shows the keyed area as the matte and as the filter's tint", async () => {
    await page.click("#show-matte");
    await idle(page);
    let shown = await shownPixels(page);
    assert.equal(await page.inputValue("#track-value-mask-type"), "3");
    assert.ok(near(pixelAt(shown, 10, 10), [0, 0, 0]), "keyed black");
    assert.ok(near(pixelAt(shown, 85, 60), [255, 255, 255]), "kept white");
    await page.click("#show-tint");
    await idle(page);
    shown = await shownPixels(page);
    assert.ok(!near(pixelAt(shown, 10, 10), pixelAt(plainFrames[1], 10, 10), 2), "keyed tinted");
    assert.ok(!near(pixelAt(shown, 10, 10), [0, 0, 0]));
    assert.deepEqual(pixelAt(shown, 85, 60), pixelAt(plainFrames[1], 85, 60), "kept as it is");
    assert.equal(await page.inputValue("#track-value-mask-type"), "0");
    await page.click("#show-mask");
    await idle(page);
    shown = await shownPixels(page);
    assert.equal(await page.inputValue("#track-value-mask-type"), "1");
    assert.deepEqual(pixelAt(shown, 85, 60), pixelAt(plainFrames[1], 85, 60), "kept as it is under the mask");
    assert.ok(!near(pixelAt(shown, 10, 10), pixelAt(plainFrames[1], 10, 10), 2), "keyed painted");
  });

  it("shows the filter's messages in Japanese and English", async () => {
    await page.click("#button-40121");
    await page.waitForSelector("#dialog-path");
    await page.fill("#dialog-path", "no/such/file.kari");
    await page.click("#dialog-ok");
    await idle(page);
    const message = await page.textContent("#messages .message");
    assert.match(message, /色抜きテーブルデータ\(kari\)ファイルが開けません\[no\/such\/file\.kari\]/);
    assert.match(message, /Cannot open the colour table \(kari\) file \[no\/such\/file\.kari\]/);
    await page.click("#button-40125");
    await page.waitForSelector("#dialog-path");
    await page.fill("#dialog-path", "cancelled.csv");
    await page.click("#dialog-cancel");
    await idle(page);
    assert.ok(!fs.existsSync(path.join(dir, "cancelled.csv")), "a cancelled dialog saves nothing");
    await page.click("#button-40123");
    await page.waitForSelector("#dialog-no");
    assert.match(await page.textContent("#modal-box"), /色抜きテーブルのデータを初期化するの。/);
    await page.click("#dialog-no");
    await idle(page);
  });

  it("keeps a check box as clicked while a reply sent before the click is on its way", async () => {
    // The track's reply is held back a little and the box's own reply longer:
    // in between, the page has the state of the track's reply, which does
    // not know of the click yet.
    const settings = (url) => url.pathname.endsWith("/api/setting");
    let held = 0;
    await page.route(settings, async (route) => {
      await new Promise((r) => setTimeout(r, held++ === 0 ? 200 : 1500));
      await route.continue();
    });
    const track = Number(await page.inputValue("#track-value-pen"));
    const was = await page.isChecked("#check-snap");
    await page.fill("#track-value-pen", String(track + 1));
    await page.press("#track-value-pen", "Enter");
    await page.click("#check-snap");
    await page.waitForFunction((v) => window.studio.view.state.tracks.find((t) => t.name === "pen").value === v, track + 1);
    assert.equal(await page.isChecked("#check-snap"), !was, "the track's reply leaves the box as clicked");
    await idle(page);
    await page.unroute(settings);
    assert.equal(await page.isChecked("#check-snap"), !was);
    assert.equal(await page.evaluate(() => window.studio.view.state.checks.find((c) => c.name === "snap").value), was ? 0 : 1, "the filter has the click");
    // Back as it was.
    await page.click("#check-snap");
    await page.fill("#track-value-pen", String(track));
    await page.press("#track-value-pen", "Enter");
    await idle(page);
  });

  it("refuses requests without the token or from another site", async () => {
    const url = new URL(studio.url);
    const base = `${url.origin}`;
    assert.equal((await request(`${base}/`)).status, 403, "no token");
    assert.equal((await request(`${base}/?token=0123`)).status, 403, "a wrong token");
    assert.equal((await request(`${base}/api/hello${url.search}`, { method: "POST", headers: { Origin: "http://example.com" } })).status, 403,
      "another site's page");
    assert.equal((await request(`${base}/${url.search}`, { headers: { Host: "studio.example.com:" + url.port } })).status, 403,
      "a name that is not the loopback address");
    assert.equal((await request(`${base}/api/state${url.search}`)).status, 403, "the token without the page's own id");
  });

  it("is held by one page at a time: a newer page takes over, the older one is told", async () => {
    const second = await openStudioPage(browser, studio.url);
    assert.equal(await second.inputValue("#frame-number"), "1", "the newer page shows the same session");
    await press(page, 10, 10).catch(() => {});
    await page.waitForSelector("#fatal", { state: "visible" });
    assert.match(await page.textContent("#fatal"), /open in another page/);
    await page.close();  // the older page's goodbye does not end the studio
    await new Promise((r) => setTimeout(r, 3500));
    assert.equal(studio.proc.exitCode, null);
    page = second;
  });

  it("ends when its page is closed", async () => {
    await page.close();
    const end = await studio.exited;
    assert.equal(end.code, 0, end.err);
  });
});

// What a careful user expects around the work: no file lost, values kept in
// range, a word before unsaved work goes, a busy or failing studio shown.
describe("studio page's care for the work", () => {
  const dir = tempDir("pelskari-studio-");
  let studio, browser, page;

  before(async () => {
    writeY4m(path.join(dir, "clip.y4m"), W, H, sceneFrames(W, H, 1));
    studio = await startStudio(dir, ["clip.y4m"]);
    browser = await launchBrowser(findChromium());
    page = await openStudioPage(browser, studio.url);
  });

  after(async () => {
    if (browser) await browser.close();
    if (studio && studio.proc.exitCode === null) studio.proc.kill("SIGKILL");
    fs.rmSync(dir, { recursive: true, force: true });
  });

  async function answerDialog(button, name) {
    await page.click(`#button-${button}`);
    await page.waitForSelector("#dialog-path");
    await page.fill("#dialog-path", name);
    await page.click("#dialog-ok");
  }
  const newestMessage = () => page.textContent("#messages .message");

  it("refuses a save onto the clip, and replaces a file only after a yes", async () => {
    const clip = fs.readFileSync(path.join(dir, "clip.y4m"));
    await answerDialog(40122, "clip.y4m");
    await idle(page);
    assert.match(await newestMessage(), /clip\.y4m is the input itself/);
    assert.ok(fs.readFileSync(path.join(dir, "clip.y4m")).equals(clip), "the clip is as it was");
    assert.doesNotMatch(await page.textContent("#teach"), /--save clip\.y4m/);

    fs.writeFileSync(path.join(dir, "old.csv"), "old");
    await answerDialog(40125, "old.csv");
    await page.waitForSelector("#dialog-no");
    assert.match(await page.textContent("#modal-box"), /old\.csv exists already\. Replace it/);
    await page.click("#dialog-no");
    await idle(page);
    assert.equal(fs.readFileSync(path.join(dir, "old.csv"), "utf8"), "old", "no: the file stays");
    await answerDialog(40125, "old.csv");
    await page.click("#dialog-yes");
    await idle(page);
    assert.notEqual(fs.readFileSync(path.join(dir, "old.csv"), "utf8"), "old", "yes: the corrections are saved there");
    assert.match(await page.textContent("#teach"), /--save-corrections old\.csv/);
  });

  it("keeps a typed value within the bar's range and an emptied box as it was", async () => {
    const GRAIN = "grain";  // 1..999
    for (const [typed, expected] of [["4294967296", 999], ["0", 1], ["-5", 1], ["2.7", 3], ["", 3]]) {
      await page.fill(`#track-value-${GRAIN}`, typed);
      await page.press(`#track-value-${GRAIN}`, "Enter");
      await idle(page);
      assert.equal(await page.evaluate((n) => window.studio.view.state.tracks.find((t) => t.name === n).value, GRAIN),
        expected, typed);
      assert.equal(await page.inputValue(`#track-value-${GRAIN}`), String(expected), typed);
    }
  });

  it("says what the first Shift on a new rectangle does, as the filter does it", async () => {
    await page.selectOption("#zoom", "1");
    await page.check("#check-table-2");  // table 2
    await page.fill("#track-value-table-no", "2");
    await page.press("#track-value-table-no", "Enter");
    await page.check("#mode-ranges");
    await idle(page);
    await press(page, 30, 35, { keys: ["Shift"] });
    const rect = await page.evaluate(() => window.studio.view.state.rects[1]);
    assert.deepEqual([rect.left, rect.top, rect.right, rect.bottom], [0, 0, 30, 35]);
    assert.match(await page.textContent("#hint-keys"), /first Shift on a new rectangle \(all at 0,0\) sets its\s+bottom-right/);
    await page.check("#mode-none");
    await idle(page);
  });

  it("shows that it is working, and a request that fails or takes too long as an error", async () => {
    const settings = (url) => url.pathname.endsWith("/api/setting");
    await page.route(settings, async (route) => {
      await new Promise((r) => setTimeout(r, 1200));
      await route.continue();
    });
    await page.fill("#track-value-pen", "2");
    await page.press("#track-value-pen", "Enter");
    await page.waitForSelector("#busy", { state: "visible", timeout: 1000 });
    await idle(page);
    assert.ok(await page.isHidden("#busy"), "not working once answered");
    await page.unroute(settings);

    await page.route(settings, (route) => route.fulfill({ status: 500, contentType: "text/plain", body: "broken" }));
    await page.fill("#track-value-pen", "4");
    await page.press("#track-value-pen", "Enter");
    await idle(page);
    assert.match(await page.textContent("#messages .error"), /The studio answered 500.*broken/);
    await page.unroute(settings);

    await page.evaluate(() => { window.studio.requestTimeout = 300; });
    await page.route(settings, async (route) => {
      await new Promise((r) => setTimeout(r, 1000));
      await route.continue().catch(() => {});  // given up by then
    });
    await page.fill("#track-value-pen", "3");
    await page.press("#track-value-pen", "Enter");
    await idle(page);
    assert.match(await page.textContent("#messages .error"), /did not answer within 0\.3 s/);
    await page.unroute(settings);
    await page.evaluate(() => { window.studio.requestTimeout = 30000; });
    assert.ok(await page.isHidden("#busy"));
  });

  it("asks before the page goes while work is unsaved", async () => {
    await page.check("#mode-pick");
    await press(page, 10, 10);
    assert.match(await page.textContent("#unsaved"), /Not saved yet: the tables/);
    const asked = new Promise((resolve) => page.once("dialog", async (d) => { resolve(d.type()); await d.dismiss(); }));
    await page.close({ runBeforeUnload: true });
    assert.equal(await asked, "beforeunload");
    assert.ok(!page.isClosed(), "the user stayed");
    await answerDialog(40122, "work.kari");
    await idle(page);
    assert.equal(await page.textContent("#unsaved"), "");
    let prompted = false;
    page.on("dialog", (d) => { prompted = true; d.dismiss(); });
    await page.close({ runBeforeUnload: true });
    const end = await studio.exited;
    assert.ok(!prompted, "saved work goes without a question");
    assert.equal(end.code, 0, end.err);
    assert.match(end.err, /the page was closed/);
  });
});

describe("studio on the command line", () => {
  let dir;
  before(() => {
    dir = tempDir("pelskari-studio-");
    writeY4m(path.join(dir, "clip.y4m"), 32, 16, sceneFrames(32, 16, 1));
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  it("ends with status 130 on Ctrl-C", async () => {
    const s = await startStudio(dir, ["clip.y4m"]);
    s.proc.kill("SIGINT");
    const end = await s.exited;
    assert.equal(end.code, 130, end.err);
  });

  it("listens on the port asked for and opens the address with --open", async () => {
    // A free port, and an xdg-open that only notes what it was asked to open.
    const port = await new Promise((resolve) => {
      const probe = net.createServer().listen(0, "127.0.0.1", () => {
        const p = probe.address().port;
        probe.close(() => resolve(p));
      });
    });
    const bin = path.join(dir, "bin"), noted = path.join(dir, "opened.txt");
    fs.mkdirSync(bin, { recursive: true });
    fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\necho "$1" > '${noted}'\n`, { mode: 0o755 });
    const s = await startStudio(dir, ["clip.y4m", "--port", String(port), "--open"],
                                { PATH: bin + ":" + process.env.PATH });
    assert.equal(new URL(s.url).port, String(port));
    for (let i = 0; i < 50 && !fs.existsSync(noted); i++) await new Promise((r) => setTimeout(r, 100));
    assert.equal(fs.readFileSync(noted, "utf8").trim(), s.url);
    s.proc.kill("SIGINT");
    await s.exited;
  });
});

// What users of other keyers reach for: names they can read, one mouse mode,
// before and after, zoom and pan, playback, keys.
describe("studio page as a keyer", () => {
  const dir = tempDir("pelskari-studio-");
  const FRAMES_HERE = 4;
  let studio, browser, page, plainFrames;
  const state = () => page.evaluate(() => window.studio.view.state);
  // The canvas holds frame n's output: its subject where frame n has it.
  const showsFrame = async (n) => {
    const shown = await shownPixels(page), subject = scene.subject(n);
    for (let y = subject.top; y <= subject.bottom; y++)
      assert.deepEqual(pixelAt(shown, subject.left, y), pixelAt(plainFrames[n], subject.left, y), `frame ${n}'s subject at ${subject.left},${y}`);
    assert.notDeepEqual(pixelAt(shown, subject.left - 1, 60), pixelAt(plainFrames[n], subject.left, 60), "and not the frame before's");
  };
  const checkValue = async (name) => (await state()).checks.find((c) => c.name === name).value;

  before(async () => {
    writeY4m(path.join(dir, "clip.y4m"), W, H, sceneFrames(W, H, FRAMES_HERE));
    run(["render", "clip.y4m", "plain%d.png"], dir);
    plainFrames = [1, 2, 3, 4].map((n) => readPng(path.join(dir, `plain${n}.png`)));
    studio = await startStudio(dir, ["clip.y4m"]);
    browser = await launchBrowser(findChromium(), { width: 1920, height: 1080 });
    page = await openStudioPage(browser, studio.url);
  });

  after(async () => {
    if (browser) await browser.close();
    if (studio && studio.proc.exitCode === null) studio.proc.kill("SIGKILL");
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it("names every control in English, with the filter's Japanese label beside it, at 1920 x 1080", async () => {
    const unnamed = await page.evaluate(() => {
      const japanese = /[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]/;
      const english = (text) => /[A-Za-z]{2,}/.test(text.replace(/[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]+/g, ""));
      const visible = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
      const bad = [];
      // Every control has an English name: its text, its label or its aria-label.
      for (const e of document.querySelectorAll("button, input, select")) {
        if (!visible(e) || e.closest(".modal")) continue;
        let name = e.getAttribute("aria-label") || "";
        if (e.tagName === "BUTTON") name += e.textContent;
        else if (e.tagName === "SELECT") name += (e.closest("label") || {}).textContent || "";
        else {
          const label = e.closest("label") || (e.id && document.querySelector(`label[for="${e.id}"]`));
          if (label) name += label.textContent;
        }
        if (!english(name)) bad.push(`${e.tagName.toLowerCase()}#${e.id}: "${name}"`);
      }
      // Every Japanese text shown stands beside English in its control's row.
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const e = n.parentElement;
        if (!japanese.test(n.textContent) || !visible(e) || e.closest(".modal, #fatal, #teach")) continue;
        const row = e.closest("label, button, .track, .check, header, .message");
        if (!row || !english(row.textContent)) bad.push(`"${n.textContent}" in ${row ? row.className || row.tagName : "nothing"}`);
      }
      return bad;
    });
    assert.deepEqual(unnamed, []);
    assert.equal(await page.textContent("#buttons #button-40122 .en"), "Save tables");
    assert.equal(await page.textContent("label[for=track-value-mask-color1] .en"), "Mask colour 1 (keyed)");
    assert.equal(await page.textContent("label[for=track-value-mask-color1] .ja"), "ﾏｽｸ色1");
  });

  it("has one mouse mode that sets the filter's three mode boxes, says what clicks do and shows it beside the pointer", async () => {
    const boxes = async () => [await checkValue("pick-mode"), await checkValue("record-mode"), await checkValue("show-ranges")];
    assert.ok(await page.isChecked("#mode-none"));
    await page.locator("#stage").hover();
    for (const [key, mode, expected, hint] of [["1", "pick", [1, 0, 0], /Ctrl-click removes/], ["2", "record", [0, 1, 0], /stamps the pen/],
                                                ["3", "ranges", [0, 0, 1], /Shift moves the top-left corner/], ["0", "none", [0, 0, 0], /do nothing/]]) {
      await page.keyboard.press(key);
      await idle(page);
      assert.ok(await page.isChecked(`#mode-${mode}`), mode);
      assert.deepEqual(await boxes(), expected, mode);
      assert.match(await page.textContent("#hint-keys"), hint, mode);
    }
    await page.click("#mode-record");
    await idle(page);
    assert.deepEqual(await boxes(), [0, 1, 0]);
    const p = await clientPoint(page, 40, 40);
    await page.mouse.move(p.x, p.y);
    assert.equal(await page.textContent("#mode-badge"), "Correct");
    const badge = await page.locator("#mode-badge").boundingBox();
    assert.ok(Math.abs(badge.x - p.x) < 40 && Math.abs(badge.y - p.y) < 40, "beside the pointer");
    await page.click("#mode-none");
    await idle(page);
    assert.deepEqual(await boxes(), [0, 0, 0]);
  });

  it("shows the plain frame left of a draggable divider and the filter's output right of it", async () => {
    await page.selectOption("#zoom", "2");
    await page.click("#mode-pick");
    await idle(page);
    await press(page, 10, 10);
    await press(page, 150, 110);
    await page.click("#mode-none");
    await page.check("#split");
    await idle(page);
    const output = await shownPixels(page);
    assert.ok(near(pixelAt(output, 10, 10), BLUE) && near(pixelAt(output, 150, 110), BLUE), "both sides keyed in the output");
    async function onScreen() {
      const r = await page.locator("#picture").boundingBox();
      const shot = path.join(dir, "split.png");
      await page.screenshot({ path: shot, clip: { x: r.x, y: r.y, width: W * 2, height: H * 2 } });
      const img = readPng(shot);
      return (x, y) => pixelAt(img, 2 * x + 1, 2 * y + 1);
    }
    let at = await onScreen();
    assert.deepEqual(at(10, 10), pixelAt(plainFrames[0], 10, 10), "left: the plain frame");
    assert.deepEqual(at(150, 110), pixelAt(output, 150, 110), "right: the filter's output");
    // The divider dragged to a quarter of the width.
    const d = await page.locator("#divider").boundingBox();
    const q = await clientPoint(page, 40, 60);
    await page.mouse.move(d.x + d.width / 2, d.y + 20);
    await page.mouse.down();
    await page.mouse.move(q.x - 1, d.y + 20, { steps: 5 });
    await page.mouse.up();
    await idle(page);
    at = await onScreen();
    assert.deepEqual(at(30, 100), pixelAt(plainFrames[0], 30, 100), "left of the divider");
    assert.deepEqual(at(50, 100), pixelAt(output, 50, 100), "right of it now");
    assert.equal(await page.evaluate(() => window.studio.view.state.teach.command.split("--click").length - 1), 2,
      "dragging the divider sent no click");
    await page.keyboard.press("b");
    await idle(page);
    assert.ok(!(await page.isChecked("#split")) && (await page.isHidden("#divider")), "B turns it off");
  });

  it("zooms with the wheel about the pointer and pans with the middle button, the filter told the zoom", async () => {
    const under = (cx, cy) => page.evaluate(([cx, cy]) => {
      const r = document.getElementById("picture").getBoundingClientRect(), k = window.studio.view.scale;
      return { x: (cx - r.left) / k, y: (cy - r.top) / k, k };
    }, [cx, cy]);
    const p = await clientPoint(page, 50, 40);
    await page.mouse.move(p.x, p.y);
    for (const dy of [-100, -100, -300, 200]) {
      const before = await under(p.x, p.y);
      await page.mouse.wheel(0, dy);
      await page.waitForFunction((k) => window.studio.view.scale !== k, before.k);
      const now = await under(p.x, p.y);
      // Within the layout's rounding of a screen pixel.
      assert.ok(Math.floor(now.x) === 50 && Math.floor(now.y) === 40 &&
                Math.abs(now.x - before.x) * now.k < 0.05 && Math.abs(now.y - before.y) * now.k < 0.05,
        `the point under the pointer stays (${JSON.stringify(before)} -> ${JSON.stringify(now)})`);
      assert.ok(dy < 0 ? now.k > before.k : now.k < before.k);
    }
    assert.match(await page.locator("#zoom option:checked").textContent(), /^\d+%$/, "the zoom box shows the scale");
    // The pen's outline and the filter's zoom follow.
    await page.click("#mode-pick");
    await idle(page);
    const k = await page.evaluate(() => window.studio.view.scale);
    const q = await clientPoint(page, 52, 41);
    await page.mouse.move(q.x, q.y);
    const pen = await page.locator("#pen").boundingBox(), pic = await page.locator("#picture").boundingBox();
    const cells = (await state()).pens[(await state()).tracks.find((t) => t.name === "pen").value - 1];
    const minX = Math.min(...cells.map((c) => c[0])), minY = Math.min(...cells.map((c) => c[1]));
    assert.ok(Math.abs(pen.x - (pic.x + (52 + minX) * k - 1)) < 1.5 && Math.abs(pen.y - (pic.y + (41 + minY) * k - 1)) < 1.5,
      "the pen's outline at the new zoom");
    const zooms = [];
    page.on("request", (r) => { if (r.url().includes("/api/mouse")) zooms.push(JSON.parse(new URL(r.url()).searchParams.get("q")).zoom); });
    await press(page, 52, 41);
    assert.ok(zooms.length && zooms.every((z) => Math.abs(z - k) < 1e-9), "the mouse messages carry the zoom shown");
    // A middle-button drag moves the frame and sends nothing to the filter.
    const clicks = (await state()).teach.command;
    const from = await page.locator("#picture").boundingBox();
    await page.mouse.move(700, 500);
    await page.mouse.down({ button: "middle" });
    await page.mouse.move(640, 470, { steps: 4 });
    await page.mouse.up({ button: "middle" });
    await idle(page);
    const to = await page.locator("#picture").boundingBox();
    assert.ok(Math.abs(to.x - from.x + 60) < 0.5 && Math.abs(to.y - from.y + 30) < 0.5, "moved with the drag");
    assert.equal((await state()).teach.command, clicks, "no click reached the filter");
    await page.keyboard.press("f");
    assert.equal(await page.inputValue("#zoom"), "fit");
    await page.click("#mode-none");
    await idle(page);
  });

  it("plays the clip and a marked range in order, looping, and shows the rate", async () => {
    const playedFor = async (ms) => {
      await page.click("#play");
      await new Promise((r) => setTimeout(r, ms));
      await page.click("#play");
      await idle(page);
      return page.evaluate(() => window.studio.played.slice());
    };
    let played = await playedFor(1500);
    assert.ok(played.length > FRAMES_HERE, "loops: " + played);
    for (let i = 1; i < played.length; i++)
      assert.equal(played[i], (played[i - 1] + 1) % FRAMES_HERE, "in order: " + played);
    assert.match(await page.textContent("#fps"), /^\d+(\.\d)? fps$/);
    // The frame shown is the frame the filter made.
    const n = (await state()).frame;
    assert.equal(await page.inputValue("#frame-number"), String(n));
    await showsFrame(n);

    await page.fill("#frame-number", "1");
    await page.press("#frame-number", "Enter");
    await idle(page);
    await page.locator("#stage").hover();
    await page.keyboard.press("i");
    await page.keyboard.press("ArrowRight");
    await idle(page);
    await page.keyboard.press("o");
    assert.equal(await page.textContent("#marks"), "frames 1–2");
    played = await playedFor(800);
    assert.ok(played.length >= 3, String(played));
    for (let i = 1; i < played.length; i++) assert.equal(played[i], played[i - 1] === 2 ? 1 : 2, "within the range: " + played);
    await page.keyboard.press("x");
    assert.equal(await page.textContent("#marks"), "whole clip");
    // Space plays and pauses too.
    await page.keyboard.press(" ");
    await page.waitForFunction(() => window.studio.played.length >= 2);
    await page.keyboard.press(" ");
    await idle(page);
    assert.match(await page.textContent("#play"), /Play/);
  });

  it("pauses on the frame the filter holds, a frame still on its way shown before it is idle", async () => {
    // Each frame's reply is held back after the studio has made it, so the
    // pause comes while the frame after the one shown is made but not taken.
    const frames = (url) => url.pathname.endsWith("/api/frame");
    const holdBack = async (route) => {
      const response = await route.fetch();
      await new Promise((r) => setTimeout(r, 400));
      await route.fulfill({ response });
    };
    await page.route(frames, holdBack);
    await page.click("#play");
    await page.waitForFunction(() => window.studio.played.length >= 2);
    await page.click("#play");
    await idle(page);
    await page.unroute(frames);
    const played = await page.evaluate(() => window.studio.played.slice());
    const held = await page.evaluate(async () => (await (await fetch(api("state"))).json()).state.frame);
    const n = (await state()).frame;
    assert.equal(n, held, `the page's frame is the filter's (played ${played})`);
    assert.equal(n, (played[played.length - 1] + 1) % FRAMES_HERE, "the frame on its way, taken");
    assert.equal(await page.inputValue("#frame-number"), String(n));
    await showsFrame(n);
    // Played again at once after a pause: on from the frame that pause settles on.
    await page.route(frames, holdBack);
    await page.click("#play");
    await page.waitForFunction(() => window.studio.played.length >= 1);
    const before = await page.evaluate(() => {
      const played = window.studio.played.slice();
      document.getElementById("play").click();
      document.getElementById("play").click();
      return played;
    });
    await page.waitForFunction(() => window.studio.played.length >= 1);
    await page.click("#play");
    await idle(page);
    await page.unroute(frames);
    const after = await page.evaluate(() => window.studio.played.slice());
    assert.equal(after[0], (before[before.length - 1] + 2) % FRAMES_HERE, `no frame twice: ${before} then ${after}`);
    assert.equal((await state()).frame, (after[after.length - 1] + 1) % FRAMES_HERE);
  });

  it("saves both files with Ctrl+S, asking for the names only the first time", async () => {
    await page.locator("#stage").hover();
    await page.keyboard.press("Home");
    await page.click("#mode-pick");
    await idle(page);
    await press(page, 20, 20);
    await page.keyboard.press("Control+s");
    for (const name of ["ctrl-s.kari", "ctrl-s.csv"]) {
      await page.waitForSelector("#dialog-path");
      await page.fill("#dialog-path", name);
      await page.click("#dialog-ok");
    }
    await idle(page);
    const file = (n) => fs.readFileSync(path.join(dir, n));
    const firstTables = file("ctrl-s.kari");
    assert.ok(fs.existsSync(path.join(dir, "ctrl-s.csv")));
    assert.equal(await page.textContent("#unsaved"), "");
    await press(page, 140, 10);  // the other background colour
    assert.match(await page.textContent("#unsaved"), /the tables/);
    await page.keyboard.press("Control+s");
    await idle(page);
    assert.ok(await page.isHidden("#modal"), "no question the second time");
    assert.ok(!file("ctrl-s.kari").equals(firstTables), "the table file has the new colours");
    assert.equal(await page.textContent("#unsaved"), "");
    const command = await page.textContent("#teach");
    assert.match(command, /--save ctrl-s\.kari/);
    run(command.replace(/\\\n/g, " ").trim().split(/\s+/).slice(1).map((w) => (w === "ctrl-s.kari" ? "again.kari" : w === "ctrl-s.csv" ? "again.csv" : w)), dir);
    assert.ok(file("ctrl-s.kari").equals(file("again.kari")), "what teach makes of the same clicks");
    await page.click("#mode-none");
    await idle(page);
  });

  it("probes the pixel under the pointer: its RGB, the filter's YC and the tables that hold its colour", async () => {
    await page.selectOption("#zoom", "2");
    await page.locator("#stage").hover();
    await page.keyboard.press("Home");
    await idle(page);
    const tableFile = fs.readFileSync(path.join(dir, "ctrl-s.kari"));
    const COLORS_AT = 128 + 16 * 4;
    for (const [x, y, held] of [[20, 20, true], [80, 60, false], [140, 10, true]]) {
      const p = await clientPoint(page, x, y);
      await page.mouse.move(p.x, p.y);
      await page.waitForFunction(([x, y]) => window.studio.probe && window.studio.probe.x === x && window.studio.probe.y === y, [x, y]);
      const q = await page.evaluate(() => window.studio.probe);
      assert.deepEqual(q.rgb, pixelAt(plainFrames[0], x, y), `${x},${y}: the frame's RGB`);
      // The YC the filter takes, back to RGB by BT.601 on the editor's scale.
      const [Y, Cb, Cr] = q.yc, to8 = (v) => (v * 255) / 4096;
      const back = [to8(Y + 1.402 * Cr), to8(Y - 0.344 * Cb - 0.714 * Cr), to8(Y + 1.772 * Cb)];
      assert.ok(back.every((v, i) => Math.abs(v - q.rgb[i]) < 2.5), `${x},${y}: YC ${q.yc} is the pixel's (${back})`);
      const [r, g, b] = q.filter_rgb;
      const bits = tableFile[COLORS_AT + (b << 16 | g << 8 | r)];
      assert.deepEqual(q.tables, [0, 1, 2, 3, 4, 5, 6, 7].filter((t) => bits & (1 << t)), `${x},${y}: the table file's bits`);
      assert.equal(q.tables.includes(0), held, `${x},${y}`);
      assert.equal(q.keyed, held);
      assert.match(await page.textContent("#probe"), new RegExp(`RGB ${q.rgb.join(" ")} · Y ${Y} Cb ${Cb} Cr ${Cr}`));
    }
  });

  it("plots the colours a table holds on the Cb-Cr plane, by brightness", async () => {
    await page.waitForFunction(() => window.studio.plane.of === window.studio.view.state.tables_version && window.studio.plane.bins);
    const cellOf = (yc) => page.evaluate((yc) => {
      const pl = window.studio.plane, n = pl.size;
      const band = Math.min(pl.bands - 1, Math.floor((yc[0] * pl.bands) / 4097));
      const cell = (c) => Math.min(n - 1, Math.max(0, Math.floor(((c + 2048) * n) / 4097)));
      return pl.bins[(band * n + cell(yc[2])) * n + cell(yc[1])];
    }, yc);
    const probeAt = async (x, y) => {
      const p = await clientPoint(page, x, y);
      await page.mouse.move(p.x, p.y);
      await page.waitForFunction(([x, y]) => window.studio.probe && window.studio.probe.x === x && window.studio.probe.y === y, [x, y]);
      return page.evaluate(() => window.studio.probe);
    };
    assert.equal(await cellOf((await probeAt(20, 20)).yc), 1, "a picked colour is on table 0's plane");
    assert.equal(await cellOf((await probeAt(80, 60)).yc), 0, "the subject's is not");
    assert.match(await page.textContent("#plane-count"), /^[1-9]\d* of 16384 cells hold a colour of table 0/);
    await page.selectOption("#plane-table", "1");
    await page.waitForFunction(() => window.studio.plane.table === 1 && window.studio.plane.of !== -1);
    assert.equal(await cellOf((await probeAt(20, 20)).yc), 0, "table 1 holds none");
  });

  it("lists every key with ?", async () => {
    await page.locator("#stage").hover();
    await page.keyboard.press("?");
    await page.waitForSelector("#keys", { state: "visible" });
    const keys = await page.$$eval("#keys-list td:first-child", (t) => t.map((e) => e.textContent));
    for (const k of ["Ctrl+Z", "Ctrl+S", "U", "Left, Right", "Space", "Mouse wheel", "?"])
      assert.ok(keys.includes(k), k + " in " + keys);
    await page.keyboard.press("Escape");
    assert.ok(await page.isHidden("#keys"));
  });
});

// Undo and redo after each kind of step: the files then saved are those
// `pelskari teach` makes of the steps that remain.
describe("studio's undo and redo", () => {
  const dir = tempDir("pelskari-studio-");
  let studio, browser, page;
  const file = (n) => fs.readFileSync(path.join(dir, n));

  before(async () => {
    writeY4m(path.join(dir, "clip.y4m"), W, H, sceneFrames(W, H, 2));
    run(["teach", "clip.y4m", "--click", "140,10,0", "--save", "other.kari"], dir);
    studio = await startStudio(dir, ["clip.y4m"]);
    browser = await launchBrowser(findChromium());
    page = await openStudioPage(browser, studio.url);
    await page.selectOption("#zoom", "2");
  });

  after(async () => {
    if (browser) await browser.close();
    if (studio && studio.proc.exitCode === null) studio.proc.kill("SIGKILL");
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // The teach options of the steps made so far, each as teach takes it: the
  // filter's own undo drops the newest stamp, a clear the picked colours, a
  // table load what the table file keeps.
  function teachOf(steps) {
    let words = [], tables = [];
    for (const s of steps) {
      if (s.kind === "u") {
        const i = words.map((w) => w[0]).lastIndexOf("--stamp");
        if (i >= 0) words.splice(i, 1);
      } else if (s.kind === "clear") {
        words = words.filter((w) => w[0] !== "--click");
      } else if (s.kind === "load") {
        words = words.filter((w) => !["--click", "--rect"].includes(w[0]) && w[1] !== "4=1");
        tables = ["--tables", s.file];
      } else {
        words.push(s.teach);
      }
    }
    return [...tables, ...words.flat()];
  }
  async function savedMatch(steps, what) {
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await page.keyboard.press("Control+s");
    await idle(page);
    run(["teach", "clip.y4m", ...teachOf(steps), "--save", "teach.kari", "--save-corrections", "teach.csv"], dir);
    assert.ok(file("undo.kari").equals(file("teach.kari")), what + ": the table file is teach's");
    assert.ok(file("undo.csv").equals(file("teach.csv")), what + ": the correction file is teach's");
  }
  const setTrack = async (name, v) => {
    await page.fill(`#track-value-${name}`, String(v));
    await page.press(`#track-value-${name}`, "Enter");
    await idle(page);
  };
  const frame = async (n) => {
    await page.fill("#frame-number", String(n));
    await page.press("#frame-number", "Enter");
    await idle(page);
  };

  it("takes back each kind of step and makes it again, exactly", async () => {
    // Names for the files first, through the dialogs.
    await page.keyboard.press("Control+s");
    for (const name of ["undo.kari", "undo.csv"]) {
      await page.waitForSelector("#dialog-path");
      await page.fill("#dialog-path", name);
      await page.click("#dialog-ok");
    }
    await idle(page);
    assert.equal(await page.isDisabled("#undo"), true, "nothing to undo yet");

    const steps = [];
    const plan = [
      ["a pick", async () => { await page.check("#mode-pick"); await press(page, 10, 10); }, { teach: ["--click", "10,10,0"] }],
      ["a pick on another frame", async () => { await frame(1); await press(page, 30, 100); await frame(0); }, { teach: ["--click", "30,100,1"] }],
      ["a removal", () => press(page, 10, 10, { keys: ["Control"] }), { teach: ["--click", "10,10,0,ctrl"] }],
      ["a setting", () => setTrack("color-width", 30), { teach: ["--track", "0=30"] }],
      ["a table enabled", async () => { await page.check("#check-table-1"); await idle(page); }, { teach: ["--check", "4=1"] }],
      ["a rectangle's corner", async () => { await page.check("#mode-ranges"); await press(page, 150, 20, { keys: ["Control"], through: [[159, 29]] }); },
        { teach: ["--rect", "1,0,0,159,29"] }],
      ["the other corner", () => press(page, 125, 5, { keys: ["Shift"], through: [[120, 0]] }), { teach: ["--rect", "1,120,0,159,29"] }],
      ["a pick in the rectangle", async () => { await page.check("#mode-pick"); await press(page, 140, 15); }, { teach: ["--click", "140,15,0"] }],
      ["the pen", () => setTrack("pen", 3), { teach: ["--track", "2=3"] }],
      ["a stamp", async () => { await page.check("#mode-record"); await press(page, 80, 60); }, { teach: ["--stamp", "80,60,0"] }],
      ["a keeping stamp", () => press(page, 70, 50, { keys: ["Control"] }), { teach: ["--stamp", "70,50,0,ctrl"] }],
      ["the filter's undo", async () => { await page.locator("#stage").hover(); await page.keyboard.press("u"); await idle(page); }, { kind: "u" }],
      ["a clear", async () => {
        await page.click("#button-40123");
        await page.waitForSelector("#dialog-yes");
        await page.click("#dialog-yes");
        await idle(page);
      }, { kind: "clear" }],
      ["a table load", async () => {
        await page.click("#button-40121");
        await page.waitForSelector("#dialog-path");
        await page.fill("#dialog-path", "other.kari");
        await page.click("#dialog-ok");
        await idle(page);
      }, { kind: "load", file: "other.kari" }],
    ];
    for (const [what, act, step] of plan) {
      await act();
      steps.push(step);
      assert.ok(!(await page.isDisabled("#undo")), what + ": there is something to undo");
      await savedMatch(steps, what);
      // Undo with the button, then with the key, alternately.
      if (steps.length % 2) await page.click("#undo");
      else { await page.locator("#stage").hover(); await page.keyboard.press("Control+z"); }
      await idle(page);
      await savedMatch(steps.slice(0, -1), what + " undone");
      assert.ok(!(await page.isDisabled("#redo")), what + ": there is something to redo after the save");
      if (steps.length % 2) await page.click("#redo");
      else { await page.locator("#stage").hover(); await page.keyboard.press("Control+Shift+z"); }
      await idle(page);
      await savedMatch(steps, what + " redone");
    }
    // Everything back, step by step, to the start; then all again.
    for (let i = steps.length; i > 0; i--) await page.click("#undo");
    await idle(page);
    assert.ok(await page.isDisabled("#undo"));
    await savedMatch([], "all undone");
    assert.match(await page.textContent("#teach"), /^pelskari teach clip\.y4m \\\n  --save undo\.kari/);
    for (let i = steps.length; i > 0; i--) await page.click("#redo");
    await idle(page);
    assert.ok(await page.isDisabled("#redo"));
    await savedMatch(steps, "all redone");
  });

  it("tells when a step made again goes otherwise, as a load of a file gone since", async () => {
    fs.copyFileSync(path.join(dir, "other.kari"), path.join(dir, "gone.kari"));
    await page.click("#button-40121");
    await page.waitForSelector("#dialog-path");
    await page.fill("#dialog-path", "gone.kari");
    await page.click("#dialog-ok");
    await idle(page);
    await page.check("#mode-pick");
    await press(page, 60, 110);
    fs.rmSync(path.join(dir, "gone.kari"));
    await page.click("#undo");
    await idle(page);
    const said = await page.textContent("#messages");
    assert.match(said, /Making the steps again did not go as the first time/);
    assert.match(said, /Cannot open the colour table \(kari\) file \[gone\.kari\]/);
  });

  it("undoes a drag whole when its press went while a move was waiting its turn", async () => {
    // The reply to the mode's box is held back: the page still thinks it is
    // in pick mode and queues the move before the press, then the drag's
    // moves while that move still waits.
    await page.check("#check-table-1");
    await page.check("#mode-pick");
    await idle(page);
    const rects = async () => page.evaluate(() => JSON.stringify(window.studio.view.state.rects));
    const before = await rects(), undoTitle = await page.getAttribute("#undo", "title");
    const settings = (url) => url.pathname.endsWith("/api/setting");
    let release;
    const released = new Promise((r) => (release = r));
    await page.route(settings, async (route) => {
      await released;
      await route.continue();
    });
    await page.check("#mode-ranges");
    await page.keyboard.down("Control");
    const from = await clientPoint(page, 30, 30), to = await clientPoint(page, 45, 44);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up("Control");
    release();
    await idle(page);
    await page.unroute(settings);
    assert.notEqual(await rects(), before, "the drag placed a corner");
    await page.click("#undo");
    await idle(page);
    assert.equal(await rects(), before, "one undo takes the whole drag back");
    assert.equal(await page.getAttribute("#undo", "title"), undoTitle, "and leaves the step before it to undo");
    await page.check("#mode-pick");
    await idle(page);
  });

  it("forgets what was undone once a new step is made, and tells the unsaved work", async () => {
    await page.check("#check-table-1");
    await page.fill("#track-value-table-no", "1");
    await page.press("#track-value-table-no", "Enter");
    await idle(page);
    const undoTitle = await page.getAttribute("#undo", "title");
    await page.check("#mode-ranges");
    await press(page, 50, 50);
    await page.check("#mode-none");
    await press(page, 50, 50);
    await idle(page);
    assert.equal(await page.getAttribute("#undo", "title"), undoTitle, "a click that changes nothing is no step");
    await page.check("#mode-pick");
    await press(page, 40, 110);
    await page.click("#undo");
    await idle(page);
    assert.ok(!(await page.isDisabled("#redo")));
    await press(page, 20, 110);
    assert.ok(await page.isDisabled("#redo"), "a new step ends what could be redone");
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await page.keyboard.press("Control+s");
    await idle(page);
    assert.equal(await page.textContent("#unsaved"), "");
    await page.click("#undo");  // the pick saved just now
    await idle(page);
    assert.match(await page.textContent("#unsaved"), /the tables/, "the saved file has the pick the filter no longer has");
  });
});
