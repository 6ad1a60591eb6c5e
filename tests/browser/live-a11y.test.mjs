// Keyboard and assistive technology: axe-core finds no critical or serious
// violation in the default view or with the library rail open, a layer and a
// library part can be switched and opened from the keyboard alone, and pad
// details are reached from the keyboard.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {setUpLiveApp, tearDownLiveApp, waitUntil, getJson, QFN} from './lib.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let h, server, browser, page;

before(async () => {
  ({h, server, browser, page} = await setUpLiveApp({mpn: QFN, waitFor: '#layerRows .av-lrow'}));
});

after(() => tearDownLiveApp({h, server, browser}));

// The critical and serious violations, each with the elements it names.
async function severeViolations() {
  if (!await page.evaluate(() => 'axe' in window)) await page.addScriptTag({path: AXE});
  const result = await page.evaluate(() => window.axe.run(document, {resultTypes: ['violations']}));
  return result.violations.filter(v => v.impact === 'critical' || v.impact === 'serious')
    .map(v => `${v.id}: ${v.nodes.map(n => n.target.join(' ')).join(', ')}`);
}

test('axe-core finds nothing critical or serious, with the rail closed and open', async () => {
  await page.click('#btnText');
  assert.deepEqual(await severeViolations(), [], 'default view');
  await page.click('#railTab');
  await page.waitForSelector('#chipList .chip-item');
  assert.deepEqual(await severeViolations(), [], 'library rail open');
  await page.click('#railClose');
});

// Presses Tab until `selector` has the focus; fails after `limit` presses.
async function tabTo(selector, limit = 80) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(s => document.activeElement?.matches(s) ?? false, selector)) return;
  }
  assert.fail(`Tab never reached ${selector}`);
}

test('a layer is switched with the keyboard, its row focused with a visible ring', async () => {
  await page.evaluate(() => document.activeElement?.blur());
  await tabTo('#layerRows .av-lrow');
  const row = page.locator('#layerRows .av-lrow:focus');
  const name = await row.locator('.ln').textContent();
  assert.equal(await row.getAttribute('role'), 'switch');
  assert.equal(await row.getAttribute('aria-checked'), 'true');
  assert.notEqual(await row.evaluate(r => getComputedStyle(r).outlineStyle), 'none');
  await page.keyboard.press('Space');
  assert.equal(await row.getAttribute('aria-checked'), 'false');
  assert.match(await row.getAttribute('class'), /\boff\b/);
  await page.keyboard.press('Enter');
  assert.equal(await row.getAttribute('aria-checked'), 'true', name);
});

test('the zoom buttons show a focus ring', async () => {
  await page.evaluate(() => document.activeElement?.blur());
  await tabTo('#fpZin');
  assert.notEqual(await page.locator('#fpZin').evaluate(b => getComputedStyle(b).outlineStyle), 'none');
  await page.keyboard.press('Enter');
  assert.ok(Math.abs(await page.evaluate(() => _fpScale) - 1.2) < 1e-9);
});

test('pad details are stepped through from the keyboard, shown and announced', async () => {
  await page.evaluate(() => window.ui.library('on'));
  await page.waitForFunction(() => document.activeElement.id === 'chipFilter');
  await tabTo('#svgbox');
  assert.notEqual(await page.locator('#svgbox').evaluate(b => getComputedStyle(b).outlineStyle), 'none');
  assert.match(await page.textContent('#' + await page.getAttribute('#svgbox', 'aria-describedby')), /Arrow keys/);
  const shown = async () => [await page.textContent('#tip .padttl'), await page.textContent('#tip .padsub'),
                             await page.textContent('#padLive'),
                             await page.locator('#svgbox [data-pad].kbd').evaluateAll(ps => ps.map(p => p.dataset.pad))];
  await page.keyboard.press('ArrowRight');
  assert.ok(await page.locator('#tip').isVisible());
  assert.deepEqual(await shown(), ['Pad 1', 'roundrect · 0.800x0.250 mm · smd',
                                   'Pad 1, 1 of 21: roundrect · 0.800x0.250 mm · smd', ['1']]);
  await page.keyboard.press('End');
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await shown(), ['Pad 20', 'roundrect · 0.250x0.800 mm · smd',
                                   'Pad 20, 20 of 21: roundrect · 0.250x0.800 mm · smd', ['20']]);
  // The arrows are the drawing's here: the library does not move to another part.
  assert.equal(await page.getAttribute('#chipList .chip-item.current', 'data-mpn'), QFN);
  assert.deepEqual(await severeViolations(), [], 'a pad stepped to');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#tip').isVisible(), false);
  assert.equal(await page.locator('#svgbox [data-pad].kbd').count(), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'svgbox');
  // A hidden layer's pads are skipped: with the copper off there are none.
  await page.evaluate(() => window.layers.toggle('copper', false));
  await page.keyboard.press('Home');
  assert.equal(await page.textContent('#padLive'), 'No pads are shown.');
  await page.evaluate(() => { window.layers.toggle('copper', true); window.ui.library('off'); });
});

test('a library part is opened with the keyboard alone', async () => {
  await page.evaluate(() => document.activeElement?.blur());
  await tabTo('#railTab');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#chipList .chip-item');
  await tabTo('#chipList .chip-item[data-mpn="MMBT3904"]');
  assert.notEqual(await page.locator('.chip-item:focus').evaluate(i => getComputedStyle(i).outlineStyle), 'none');
  await page.keyboard.press('Enter');
  await waitUntil(async () => (await getJson(server, 'state')).mpn === 'MMBT3904', {what: 'load'});
  await page.waitForFunction(() => document.getElementById('fpName').textContent === 'MMBT3904');
});
