// Opens alg-replay's pages in Debian's chromium, headless, from file://, and checks what a
// reader sees: no console error or failed request, the summary as the JSON has it, every
// chart drawn, zooming, the study table's sorting and links, printing.
//   node pages.mjs check FOLDER ARTEFACTS   the pages the test script made (see page_test.sh)
//   node pages.mjs ready PAGE...           for each page: its load-to-ready time in ms
import { chromium } from "playwright-core";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

// Chromium as Debian installs it, or ALG_CHROMIUM; sandboxed unless we are root.
async function browser() {
  const executablePath = process.env.ALG_CHROMIUM || "chromium";
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "alg-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: executablePath.includes("/") ? executablePath : which(executablePath),
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
    args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
    viewport: { width: 1280, height: 900 },
  });
  return { context, close: async () => { await context.close(); fs.rmSync(profile, { recursive: true, force: true }); } };
}

function which(name) {
  for (const dir of (process.env.PATH || "").split(":")) {
    const p = path.join(dir, name);
    if (fs.existsSync(p)) return p;
  }
  throw new Error(name + " not found on PATH");
}

let failures = 0, passes = 0;
function check(ok, what) {
  if (ok) ++passes;
  else { ++failures; console.log("FAILED: " + what); }
}

// A page opened from disk, with every console error, page error, failed request, request
// off the disk and dialog (a script that got in) counted as a problem.
async function open(context, file) {
  const page = await context.newPage();
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error") problems.push("console: " + m.text()); });
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("requestfailed", (r) => problems.push("request failed: " + r.url()));
  page.on("request", (r) => { if (!r.url().startsWith("file:") && !r.url().startsWith("data:")) problems.push("request: " + r.url()); });
  page.on("dialog", async (d) => { problems.push("dialog: " + d.message()); await d.dismiss(); });
  await page.goto(pathToFileURL(file).href);
  await page.waitForSelector("html[data-ready=true]", { timeout: 60000 });
  return { page, problems };
}

// Whether every chart has something drawn: a canvas pixel that is not blank, an SVG with
// marks of a size.
async function chartsDrawn(page) {
  return page.evaluate(() => {
    const out = {};
    document.querySelectorAll(".chart").forEach((div) => {
      const canvases = [...div.querySelectorAll("canvas")];
      out[div.id] = canvases.some((c) => {
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        for (let i = 3; i < d.length; i += 4) if (d[i] !== 0) return true;
        return false;
      });
    });
    document.querySelectorAll("svg.plot").forEach((s, i) => {
      const marks = [...s.querySelectorAll("rect, path, circle, line")];
      out[s.id || "svg" + i] = marks.some((m) => { const b = m.getBBox(); return b.width > 0 || b.height > 0; });
    });
    return out;
  });
}

async function summaryRows(page) {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll("#summary-table tr")]
    .map((tr) => [tr.dataset.label, tr.querySelector("td").textContent])));
}

const fixed = (v, d) => Number(v).toFixed(d);

async function checkRecording(context, html, json, artefact) {
  const { page, problems } = await open(context, html);
  const doc = JSON.parse(fs.readFileSync(json, "utf8"));
  const rec = doc.recordings[0], rep = rec.report;
  const rows = await summaryRows(page);
  // The summary's cells against the JSON's numbers, as the summary rounds them.
  const expected = [
    ["file", path.basename(rec.file)],
    ["windows evaluated", String(rep.windows)],
    ["mean focus", fixed(rep.mean.focus, 3)],
    ["mean stress", fixed(rep.mean.stress, 3)],
    ["rel. alpha % (good windows)", fixed(rep.relative_good_windows.alpha, 2)],
    ["sleep point", rep.sleep_time_s === null ? "none" : fixed(rep.sleep_time_s, 1) + " s"],
  ];
  for (const [label, value] of expected)
    check(rows[label] === value, `${html}: summary "${label}" is "${rows[label]}", the JSON gives "${value}"`);
  check(String(rows["windows with good signal"]).startsWith(String(rep.valid) + " "),
        `${html}: good windows ${rows["windows with good signal"]} against ${rep.valid}`);
  const drawn = await chartsDrawn(page);
  for (const id of ["chart-indices", "chart-quality", "chart-bands", "sleep-plot"])
    check(drawn[id] === true, `${html}: ${id} drew nothing (${JSON.stringify(drawn)})`);
  if (rep.coherence !== "too short") check(drawn["coherence-plot"] === true, `${html}: coherence plot`);
  // One line per detection matched to the first scorer's spindles.
  const matches = rec.matches || [];
  const pairs = matches.filter((m) => m.scorer === (matches[0] || {}).scorer &&
                                      m.source === "detected" && m.status === "TP").length;
  const lines = await page.locator("#sleep-plot line.match").count();
  check(lines === pairs, `${html}: ${lines} matched pairs drawn, the JSON has ${pairs}`);
  if (rep.tbr !== "too short") check(drawn["tbr-plot"] === true, `${html}: ratio plot`);
  // The page's windows decode to the JSON's, within half a quantisation step.
  const windows = await page.evaluate(() => {
    const g = window.algCharts["chart-indices"];
    return { n: g.numRows(), first: [g.getValue(0, 0), g.getValue(0, 2)],
             last: [g.getValue(g.numRows() - 1, 0), g.getValue(g.numRows() - 1, 2)] };
  });
  check(windows.n === rep.windows, `${html}: ${windows.n} windows drawn, the JSON has ${rep.windows}`);
  if (rec.windows.length) {
    const w0 = rec.windows[0], wl = rec.windows[rec.windows.length - 1];
    const data = await page.evaluate(() => JSON.parse(document.getElementById("alg-data").textContent).windows.curves[1]);
    check(Math.abs(windows.first[0] - w0.time) < 1e-9 && Math.abs(windows.last[0] - wl.time) < 1e-9,
          `${html}: window times ${windows.first[0]}..${windows.last[0]} against ${w0.time}..${wl.time}`);
    check(Math.abs(windows.first[1] - w0.focus) <= data.step / 2 + 1e-12 &&
          Math.abs(windows.last[1] - wl.focus) <= data.step / 2 + 1e-12,
          `${html}: focus ${windows.first[1]}, ${windows.last[1]} against ${w0.focus}, ${wl.focus}`);
  }
  // A drag across the middle of the index chart zooms it, and the other charts follow.
  await page.locator("#chart-indices").scrollIntoViewIfNeeded();
  const box = await page.locator("#chart-indices").boundingBox();
  const before = await page.evaluate(() => window.algCharts["chart-indices"].xAxisRange());
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  const after = await page.evaluate(() => [window.algCharts["chart-indices"].xAxisRange(),
                                           window.algCharts["chart-bands"].xAxisRange()]);
  check(after[0][1] - after[0][0] < (before[1] - before[0]) / 2,
        `${html}: zoom left the time range ${before} as ${after[0]}`);
  check(after[1][0] === after[0][0] && after[1][1] === after[0][1], `${html}: band chart did not follow the zoom`);
  await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
  const reset = await page.evaluate(() => window.algCharts["chart-indices"].xAxisRange());
  check(reset[0] === before[0] && reset[1] === before[1], `${html}: a double click left ${reset}`);
  if (artefact) await page.screenshot({ path: artefact, fullPage: true });
  const pdf = await page.pdf({ format: "A4" });
  check(pdf.subarray(0, 5).toString() === "%PDF-" && pdf.length > 10000, `${html}: printed no PDF`);
  check(problems.length === 0, `${html}: ${problems.join("; ")}`);
  // A phone's width: nothing wider than the screen but the tables that scroll.
  await page.setViewportSize({ width: 390, height: 800 });
  await page.reload();
  await page.waitForSelector("html[data-ready=true]");
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  check(wide <= 390, `${html}: ${wide} px wide on a 390 px screen`);
  await page.close();
  return rep;
}

async function checkStudy(context, folder, artefact) {
  const index = path.join(folder, "index.html");
  const { page, problems } = await open(context, index);
  const csv = fs.readFileSync(path.join(folder, "study.csv"), "utf8").trim().split("\n");
  const names = await page.$$eval("#study-table tbody tr td:first-child", (tds) => tds.map((t) => t.textContent));
  check(names.length === csv.length - 1, `study: ${names.length} rows, study.csv has ${csv.length - 1}`);
  const errors = await page.$$eval("#study-table tbody tr.failed td.error", (tds) => tds.map((t) => t.textContent));
  check(errors.length >= 1 && errors.every((e) => e.length > 0), `study: failed rows show no error (${errors})`);
  // Sorting by the good-window share: ascending, then descending on a second click.
  const column = "good_share_pct";
  const at = await page.$$eval("#study-table thead th", (ths, c) => ths.findIndex((t) => t.dataset.column === c), column);
  const values = async () => (await page.$$eval(`#study-table tbody tr td:nth-child(${at + 1})`,
                                                 (tds) => tds.map((t) => t.textContent))).filter((v) => v !== "").map(Number);
  await page.click(`#study-table th[data-column=${column}]`);
  const up = await values();
  check(up.length >= 2 && up.every((v, i) => i === 0 || up[i - 1] <= v), `study: not ascending: ${up}`);
  await page.click(`#study-table th[data-column=${column}]`);
  const down = await values();
  check(down.every((v, i) => i === 0 || down[i - 1] >= v), `study: not descending: ${down}`);
  const drawn = await chartsDrawn(page);
  check(Object.keys(drawn).length >= 8 && Object.values(drawn).every(Boolean), `study: distributions ${JSON.stringify(drawn)}`);
  // Every link of the table and of the distributions opens a recording's page.
  const links = await page.$$eval("#study-table a, svg.distribution a", (as) =>
    [...new Set(as.map((a) => new URL(a.getAttribute("href"), document.baseURI).href))]);
  check(links.length >= 2, `study: ${links.length} links`);
  for (const href of links) {
    const target = new URL(href).pathname;
    check(fs.existsSync(decodeURIComponent(target)), `study: link ${href} names no file`);
  }
  if (artefact) await page.screenshot({ path: artefact, fullPage: true });
  const pdf = await page.pdf({ format: "A4" });
  check(pdf.subarray(0, 5).toString() === "%PDF-", "study: printed no PDF");
  check(problems.length === 0, `study: ${problems.join("; ")}`);
  await page.locator("#study-table tbody a").first().scrollIntoViewIfNeeded();
  await Promise.all([page.waitForURL(/\.html$/), page.click("#study-table tbody a >> nth=0")]);
  await page.waitForSelector("html[data-ready=true]");
  check(/\.html$/.test(page.url()) && !page.url().endsWith("index.html") &&
        (await page.$("#summary-table")) !== null, `study: the first link opened ${page.url()}`);
  await page.close();
}

async function main() {
  const [mode, ...args] = process.argv.slice(2);
  const b = await browser();
  try {
    if (mode === "ready") {
      for (const file of args) {
        const { page, problems } = await open(b.context, file);
        const ms = await page.evaluate(() => window.algReadyMs);
        console.log(`${path.basename(file)}\t${fs.statSync(file).size}\t${ms.toFixed(0)}\t${problems.length}`);
        await page.close();
      }
      return;
    }
    const [folder, artefacts] = args;
    fs.mkdirSync(artefacts, { recursive: true });
    await checkRecording(b.context, path.join(folder, "short.html"), path.join(folder, "short.json"), null);
    await checkRecording(b.context, path.join(folder, "night.html"), path.join(folder, "night.json"),
                         path.join(artefacts, "recording.png"));
    await checkStudy(b.context, path.join(folder, "study"), path.join(artefacts, "study.png"));
    console.log(`${passes} passed, ${failures} failed`);
    process.exitCode = failures ? 1 : 0;
  } finally {
    await b.close();
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
