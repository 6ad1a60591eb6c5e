// No edit is lost: a placement made while the server is away stays pending
// and visible and is sent and saved once it is back; a failed save says why
// and where until a save succeeds; a move keeps the text's rotation, and the
// label is drawn turned; auto-layout on open leaves a part `create` just made
// as it is.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {existsSync, mkdirSync, readFileSync, renameSync, statSync, writeFileSync} from 'node:fs';
import {makeHome, startServer, launchBrowser, openApp, reopen, createFootprint, fixtureMod, textAt, waitUntil,
        waitLive, sleep} from './lib.mjs';

let h, server, browser, page;

before(async () => {
  h = makeHome();
  h.addPart('EDITS', {'EDITS.kicad_mod': fixtureMod('EDITS')});
  const rotated = fixtureMod('TURNED').replace('(at 0 0)', '(at -3 0 90)').replace('(at 0 1)', '(at 3 0 90)');
  h.addPart('TURNED', {'TURNED.kicad_mod': rotated});
  server = await startServer(h, {file: h.partFile('EDITS')});
  browser = await launchBrowser();
  page = await openApp(browser, server.url);
  await page.waitForSelector('#svgbox .fp-textlabel');
});

after(async () => {
  await browser?.close();
  await server?.stop();
  h?.cleanup();
});

const chip = () => page.textContent('#saveChip');
const onDisk = (mpn, kind) => textAt(readFileSync(h.partFile(mpn), 'utf8'), kind);

test('an edit made while the server is away is kept, shown as pending, and saved once it is back', async () => {
  const port = server.port;
  await server.stop();
  await page.waitForFunction(() => document.getElementById('connText').textContent === 'offline');
  await page.evaluate(() => { window.ui.textSet('value', 1.5, 2.5); window.ui.textSet('reference', -1, -2.25); });
  await page.waitForFunction(() => document.getElementById('saveChip').textContent.startsWith('Not saved — offline'));
  assert.equal(await chip(), 'Not saved — offline (2 pending edits)');
  assert.ok(await page.locator('#saveChip').isVisible());
  assert.deepEqual(onDisk('EDITS', 'value'), [0, 1]);

  server = await startServer(h, {file: h.partFile('EDITS'), port});
  await waitLive(page);
  await waitUntil(() => String(onDisk('EDITS', 'value')) === '1.5,2.5', {what: 'the pending edit saved'});
  assert.deepEqual(onDisk('EDITS', 'reference'), [-1, -2.25]);
  await page.waitForFunction(() => document.getElementById('saveChip').textContent === '✓ Saved automatically');
});

test('a failed save shows its reason and the file until a later save succeeds', async () => {
  const dir = h.partDir('EDITS'), away = dir + '-away';
  renameSync(dir, away);
  await page.evaluate(() => window.ui.textSet('value', 0.5, 3));
  await page.waitForFunction(() => document.getElementById('saveChip').textContent.startsWith('✕ Not saved: '));
  const failed = await chip();
  assert.ok(failed.includes(h.partFile('EDITS')), failed);
  assert.equal(await page.locator('#saveChip').isDisabled(), false, 'a click tries again');
  // A later failure keeps saying so; nothing claims to be saving.
  await sleep(1500);
  assert.equal(await chip(), failed);

  renameSync(away, dir);
  await page.click('#saveChip');
  await page.waitForFunction(() => document.getElementById('saveChip').textContent === '✓ Saved automatically');
  assert.deepEqual(onDisk('EDITS', 'value'), [0.5, 3]);
});

test('moving a turned label keeps its rotation in the file; the label is drawn turned', async () => {
  await page.evaluate(() => window.ui.loadChip('TURNED'));
  await page.waitForFunction(() => document.getElementById('fpName').textContent === 'TURNED');
  const label = page.locator('#svgbox .fp-textlabel.ref');
  assert.equal(await label.getAttribute('transform'), 'rotate(-90 -3 0)');
  // Drawn turned: the label is taller than wide on the screen.
  const box = await label.boundingBox();
  assert.ok(box.height > box.width, JSON.stringify(box));

  await page.evaluate(() => window.ui.textSet('reference', -3.5, 0.25));
  await waitUntil(() => readFileSync(h.partFile('TURNED'), 'utf8').includes('(at -3.5 0.25 90)'), {what: 'moved with its angle'});
  assert.ok(readFileSync(h.partFile('TURNED'), 'utf8').includes('(at 3 0 90)'), 'the value keeps its angle too');
  assert.equal(await label.getAttribute('transform'), 'rotate(-90 -3.5 0.25)');
});

test('auto-layout on open leaves a part that create has just made as it is', async () => {
  const input = {footprintName: 'FRESH', pads: [{number: '1', x: -0.8, y: 0, dx: 0.9, dy: 1.25},
                                                {number: '2', x: 0.8, y: 0, dx: 0.9, dy: 1.25}],
                 body: {x1: -1.6, y1: -1.245, x2: 1.6, y2: 1.245}, courtyard: {x1: -2.1, y1: -1.5, x2: 2.1, y2: 1.5}};
  const text = await createFootprint(h, input);
  mkdirSync(h.partDir('FRESH'), {recursive: true});
  writeFileSync(h.partFile('FRESH'), text);
  await page.evaluate(() => window.ui.loadChip('FRESH'));
  await page.waitForFunction(() => document.getElementById('fpName').textContent === 'FRESH');
  const before = statSync(h.partFile('FRESH'));
  await reopen(page, server.url, {storage: {tovikFpAutoOpen: '1'}});
  await page.waitForFunction(() => document.getElementById('fpName').textContent === 'FRESH');
  await sleep(1500);  // past the send and save delays
  const after = statSync(h.partFile('FRESH'));
  assert.equal(readFileSync(h.partFile('FRESH'), 'utf8'), text);
  assert.deepEqual([after.mtimeMs, after.ctimeMs], [before.mtimeMs, before.ctimeMs]);
  assert.equal(existsSync(h.partFile('FRESH') + '.orig'), false);
  assert.ok(await page.isChecked('#autoOpen'));
});
