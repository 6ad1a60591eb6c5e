// Frame times of the live app on a 2000-pad footprint, in headless Chromium:
// the p95 of the intervals between animation frames while the page sits idle,
// while the canvas is panned, zoomed with the wheel (and rests, when the
// drawing is painted again at the new scale) and while the reference label
// is dragged; the share of frames longer than 20 ms in each; and the bytes
// the page fetches per idle minute.
// Usage: TOVIK_BIN=$PWD/build/tovik-footprint TOVIK_SOURCE_DIR=$PWD node bench/live-app-frames.mjs
// (the server runs in a temporary folder, so the paths are absolute)
// (IDLE_SECONDS, DRAG_SECONDS and RUNS change the lengths; the summary gives
// the median of the runs.)
import {launchBrowser, makeHome, openApp, startServer} from '../tests/browser/lib.mjs';

const IDLE_SECONDS = Number(process.env.IDLE_SECONDS || 10);
const DRAG_SECONDS = Number(process.env.DRAG_SECONDS || 4);
const RUNS = Number(process.env.RUNS || 3);
const ZOOM_REST_MS = 600;
const MPN = 'BENCH2000';

// A 50 x 40 grid of SMD pads with paste, a courtyard and the two texts.
function bigFootprint() {
  const lines = [`(footprint "${MPN}" (version 20240108) (generator "bench") (layer "F.Cu")`,
    '  (fp_text reference "REF**" (at 0 -24) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))',
    `  (fp_text value "${MPN}" (at 0 24) (layer "F.Fab") (effects (font (size 1 1) (thickness 0.15))))`,
    '  (fp_rect (start -27 -22) (end 27 22) (stroke (width 0.05) (type solid)) (fill none) (layer "F.CrtYd"))'];
  for (let i = 0; i < 2000; i++) {
    const x = (-24.5 + (i % 50)).toFixed(2), y = (-19.5 + Math.floor(i / 50)).toFixed(2);
    lines.push(`  (pad "${i + 1}" smd roundrect (at ${x} ${y}) (size 0.6 0.6) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))`);
  }
  lines.push(')');
  return lines.join('\n') + '\n';
}

const percentile = (values, p) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.min(v.length - 1, Math.floor(p * v.length))] : NaN;
};
const median = v => percentile(v, 0.5);
const SLOW_MS = 20;
const slowShare = v => v.length ? v.filter(d => d > SLOW_MS).length / v.length : NaN;

// Collects the intervals between animation frames until stopped.
async function startFrames(page) {
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    window.__frameStop = false;
    const tick = t => {
      window.__frames.push(t - last);
      last = t;
      if (!window.__frameStop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(t => { last = t; requestAnimationFrame(tick); });
  });
}

async function stopFrames(page) {
  return page.evaluate(() => { window.__frameStop = true; return window.__frames; });
}

// Moves the mouse from (x, y) by (dx, dy) back and forth for `seconds`, one
// step a frame or so, with the button held.
async function dragFor(page, x, y, seconds) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  const end = Date.now() + seconds * 1000;
  let i = 0;
  while (Date.now() < end) {
    const phase = (i++ % 60) / 60;
    const off = Math.sin(phase * 2 * Math.PI) * 40;
    await page.mouse.move(x + off, y + off / 2);
    await page.waitForTimeout(16);
  }
  await page.mouse.up();
}

// Turns the wheel over the canvas, in and out, for `seconds`.
async function wheelFor(page, seconds) {
  const end = Date.now() + seconds * 1000;
  let i = 0;
  while (Date.now() < end) {
    await page.mouse.wheel(0, i++ % 40 < 20 ? -40 : 40);
    await page.waitForTimeout(16);
  }
}

async function oneRun(browser, url) {
  const page = await openApp(browser, url);
  await page.waitForSelector('#svgbox svg .fp-textlabel.ref', {timeout: 60000});
  await page.waitForTimeout(2000);
  let bytes = 0;
  page.on('requestfinished', async req => {
    try {
      const s = await req.sizes();
      bytes += s.responseBodySize + s.responseHeadersSize;
    } catch (_) { /* page gone */ }
  });
  await startFrames(page);
  await page.waitForTimeout(IDLE_SECONDS * 1000);
  const idle = await stopFrames(page);
  const idleBytes = bytes;

  const box = await page.locator('#svgbox').boundingBox();
  await startFrames(page);
  await dragFor(page, box.x + 30, box.y + box.height - 30, DRAG_SECONDS);
  const pan = await stopFrames(page);

  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await startFrames(page);
  await wheelFor(page, DRAG_SECONDS);
  await page.waitForTimeout(ZOOM_REST_MS);
  const zoom = await stopFrames(page);

  await page.click('#fpFit');
  const label = await page.locator('#svgbox .fp-textlabel.ref rect').boundingBox();
  await startFrames(page);
  await dragFor(page, label.x + label.width / 2, label.y + label.height / 2, DRAG_SECONDS);
  const drag = await stopFrames(page);
  await page.close();
  const phases = {idle, pan, zoom, drag};
  const r = {bytesPerMinute: idleBytes * 60 / IDLE_SECONDS};
  for (const [name, v] of Object.entries(phases)) {
    r[name] = percentile(v, 0.95);
    r[`${name}Slow`] = slowShare(v);
  }
  return r;
}

function summary(get) {
  const ms = k => `${get(k).toFixed(1)} ms`, pc = k => `${(100 * get(`${k}Slow`)).toFixed(0)}%`;
  return `frame p95 idle ${ms('idle')}, pan ${ms('pan')}, zoom ${ms('zoom')}, label drag ${ms('drag')}; ` +
         `frames over ${SLOW_MS} ms: idle ${pc('idle')}, pan ${pc('pan')}, zoom ${pc('zoom')}, drag ${pc('drag')}; ` +
         `${Math.round(get('bytesPerMinute'))} bytes per idle minute`;
}

const h = makeHome();
h.addPart(MPN, {[`${MPN}.kicad_mod`]: bigFootprint()});
const server = await startServer(h, {file: h.partFile(MPN)});
const browser = await launchBrowser();
try {
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const r = await oneRun(browser, server.url);
    console.log(`run ${i + 1}: ${summary(k => r[k])}`);
    runs.push(r);
  }
  console.log(`median of ${RUNS}: ${summary(k => median(runs.map(r => r[k])))}`);
} finally {
  await browser.close();
  await server.stop();
  h.cleanup();
}
