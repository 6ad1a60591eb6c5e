// The Checks layer of the live app: each finding of `check` marked on the
// canvas with its message as tooltip, the count beside the row, `ui checks`,
// and a fresh check after every text move.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {setUpLiveApp, tearDownLiveApp, pushFootprint, ui, waitUntil, BIN, SOURCE_DIR} from './lib.mjs';

let h, server, browser, page;

before(async () => {
  ({h, server, browser, page} = await setUpLiveApp());
});

after(() => tearDownLiveApp({h, server, browser}));

// A clean fixture with a silkscreen line over pad 1 and the value text on
// the silkscreen: two findings, one with an element's extent, one without.
const FAULTS = readFileSync(join(SOURCE_DIR, 'tests', 'check', 'smd_clean.kicad_mod'), 'utf8')
  .replace('(at 0 2.3) (layer "F.Fab")', '(at 0 2.3) (layer "F.SilkS")')
  .replace('  (pad "1"', '  (fp_line (start -1.5 -1) (end -1.5 0) (stroke (width 0.12) (type solid)) (layer "F.SilkS"))\n  (pad "1"');

// What the check command says of the same text.
function checkFindings(text) {
  const file = join(h.root, 'faults.kicad_mod');
  writeFileSync(file, text);
  let out;
  try {
    out = execFileSync(BIN, ['check', '--file', file, '--json'], {encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore']});
  } catch (e) {
    out = e.stdout;  // status 1: errors found
  }
  const doc = JSON.parse(out);
  return doc.files.length ? doc.files[0].findings : [];
}

const checksRow = () => page.locator('#layerRows .av-lrow[data-key="checks"]');
const markers = () => page.$$eval('#svgbox > svg .tovik-layer-checks .tovik-check',
  els => els.map(g => ({rule: g.getAttribute('data-rule'), tooltip: g.getAttribute('data-tooltip')})));

test('the Checks row counts the findings of check and each is marked with its message', async () => {
  const findings = checkFindings(FAULTS);
  assert.deepEqual(findings.map(f => f.rule), ['silk-over-pad', 'value-on-fab']);
  await pushFootprint(server, {kicadMod: FAULTS});
  await page.waitForFunction(() => document.getElementById('fpName').textContent === 'Test_SMD4_Clean');
  await checksRow().waitFor();
  assert.equal(await checksRow().locator('.meta').textContent(), `${findings.length} findings`);
  assert.deepEqual(await markers(), findings.map(f => ({rule: f.rule, tooltip: f.message})));

  // Resting on a marker's outline shows its message in the page's tooltip;
  // inside it the pad underneath keeps its own.
  await page.hover('.tovik-check[data-rule="silk-over-pad"] .tovik-check-hit', {position: {x: 1, y: 1}});
  await page.waitForFunction(() => document.getElementById('tip').classList.contains('show'));
  assert.equal(await page.textContent('#tip'), findings[0].message);
  await page.hover('#svgbox [data-pad="1"]');
  await page.waitForSelector('#tip .padttl');

  // `ui checks` lists them; the layer toggles like any other.
  const listed = await ui(server, 'checks');
  assert.equal(listed.code, 0, listed.stderr);
  assert.equal(listed.stdout, findings.map(f => `line ${f.line}: ${f.message}`).join('\n') + '\n');
  const off = await ui(server, 'layer', 'checks', 'off');
  assert.equal(off.stdout, 'Checks=false\n');
  assert.equal(await page.$eval('.tovik-layer-checks', g => g.style.display), 'none');
  await ui(server, 'layer', 'checks', 'on');
  assert.equal(await page.$eval('.tovik-layer-checks', g => g.style.display), '');
});

test('a text move is checked again at once: the reference over a pad is marked, moved back it is not', async () => {
  await pushFootprint(server, {kicadMod: FAULTS});
  await page.waitForFunction(() => document.getElementById('fpName').textContent === 'Test_SMD4_Clean');
  await checksRow().waitFor();
  const before = (await markers()).length;

  const moved = await ui(server, 'textSet', 'reference', '-1.5', '-1.2');
  assert.equal(moved.code, 0, moved.stderr);
  await waitUntil(async () => (await markers()).some(m => m.rule === 'silk-text-over-pad'),
                  {what: 'the moved reference to be marked'});
  assert.equal(await checksRow().locator('.meta').textContent(), `${before + 1} findings`);
  // The server's text is what check now reports.
  const state = await (await fetch(server.url + 'state')).json();
  assert.equal(state.checks.length, before + 1);

  await ui(server, 'textSet', 'reference', '0', '-2.3');
  await waitUntil(async () => !(await markers()).some(m => m.rule === 'silk-text-over-pad'),
                  {what: 'the marker to go'});
  assert.equal(await checksRow().locator('.meta').textContent(), `${before} findings`);
});
