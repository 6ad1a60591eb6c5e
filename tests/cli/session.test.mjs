// Black-box tests of editing and saving the footprint file through a real
// `serve --file`: what "/text" accepts and what "/save" leaves on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { tempDir, writeFile, readFile } from './lib.mjs';
import { get, post, startServer } from './serve_lib.mjs';

// A KiCad 7 footprint whose reference property has a quoted atom in its
// position and whose value is rotated by 90°.
const KICAD7 = `(footprint "X" (version 20221018) (generator "test") (layer "F.Cu")
  (property "Reference" "REF**" (at "a" 5 6) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
  (property "Value" "X" (at 0 3 90) (layer "F.Fab") (effects (font (size 1 1) (thickness 0.15))))
  (pad "1" smd rect (at 0 0) (size 1 0.8) (layers "F.Cu" "F.Paste" "F.Mask"))
)
`;

/** A server on a copy of `text` at root/lib/X/X.kicad_mod: { s, file }. */
async function serveFile(text = KICAD7) {
  const root = tempDir('tovik-session-');
  const file = writeFile(root, 'lib/X/X.kicad_mod', text);
  return { s: await startServer(root, { args: ['--file', file] }), file };
}

test('a move changes only x and y of each text, whatever stands in its position', async () => {
  const { s, file } = await serveFile();
  const r = await post(s, '/text', { reference: { x: 1.5, y: -2 }, value: { x: -1, y: 4 } });
  assert.equal(r.status, 200, r.body);
  assert.deepEqual(JSON.parse(r.body).text.reference, { hidden: false, size: 1, x: 1.5, y: -2 });
  assert.equal((await post(s, '/save', {})).status, 200);
  assert.equal(readFile(file), KICAD7.replace('(at "a" 5 6)', '(at 1.5 -2 6)').replace('(at 0 3 90)', '(at -1 4 90)'));
});

test('places and sizes a footprint cannot take are refused, and nothing moves', async () => {
  const { s, file } = await serveFile();
  const cases = [
    [{ reference: { x: 1e308, y: 0 }, value: { x: 0, y: 0 } }, 'reference: x must be a number from -10000 to 10000 mm'],
    [{ reference: { x: 0, y: 0 }, value: { x: -1e308, y: 0 } }, 'value: x must be a number from -10000 to 10000 mm'],
    [{ reference: { x: 1e300, y: 1 }, value: { x: 0, y: 0 } }, 'reference: x must be a number from -10000 to 10000 mm'],
    [{ reference: { x: 0, y: 0 }, value: { x: 0, y: 0, size: -5 } }, 'value: size must be a number from 0.01 to 1000 mm'],
  ];
  for (const [body, error] of cases) {
    const r = await post(s, '/text', body);
    assert.deepEqual([r.status, JSON.parse(r.body)], [400, { error, ok: false }], JSON.stringify(body));
  }
  const text = JSON.parse((await get(s, '/state')).body).text;
  assert.deepEqual([text.reference.y, text.value.x, text.value.size], [5, 0, 1]);
  assert.equal((await post(s, '/save', {})).status, 200);
  assert.equal(readFile(file), KICAD7);
});

/** KICAD7 with `pads` more pads, about 90 bytes each. */
const manyPads = (pads) => KICAD7.replace('  (pad "1"', Array.from({ length: pads },
  (_, i) => `  (pad "${i + 2}" smd rect (at ${i} 1) (size 1 0.8) (layers "F.Cu" "F.Paste" "F.Mask"))\n`).join('') + '  (pad "1"');
const MOVE = { reference: { x: 1, y: -3 }, value: { x: 0, y: 3 } };

test('a backup that cannot be written whole fails the save and leaves no .orig; an empty one is made again', async () => {
  const text = manyPads(40);
  assert.ok(text.length > 3000);
  const root = tempDir('tovik-session-');
  const file = writeFile(root, 'lib/X/X.kicad_mod', text);
  // Files may grow to 2048 bytes only, as on a nearly full disk.
  const full = await startServer(root, { args: ['--file', file], launcher: ['sh', '-c', 'trap "" XFSZ; ulimit -f 4; exec "$0" "$@"'] });
  assert.equal((await post(full, '/text', MOVE)).status, 200);
  const r = await post(full, '/save', {});
  assert.deepEqual([r.status, JSON.parse(r.body)], [500, { error: `writing ${file}.orig: File too large`, ok: false }]);
  assert.equal(readFile(file), text);
  assert.deepEqual(fs.readdirSync(path.dirname(file)), ['X.kicad_mod']);

  // An empty backup, as a full disk left it before, is not a backup.
  writeFile(root, 'lib/X/X.kicad_mod.orig', '');
  const s = await startServer(root, { args: ['--file', file] });
  assert.equal((await post(s, '/text', MOVE)).status, 200);
  assert.equal((await post(s, '/save', {})).status, 200);
  assert.equal(readFile(`${file}.orig`), text);
  assert.match(readFile(file), /\(property "Reference" "REF\*\*" \(at 1 -3 6\)/);
});

test('a save honours what the user set: read-only files, hard links, the mode', async () => {
  const { s, file } = await serveFile();
  fs.chmodSync(file, 0o444);
  assert.equal((await post(s, '/text', MOVE)).status, 200);
  let r = await post(s, '/save', {});
  assert.deepEqual([r.status, JSON.parse(r.body)], [500, { error: `writing ${file}: Permission denied`, ok: false }]);
  assert.equal(readFile(file), KICAD7);
  assert.deepEqual(fs.readdirSync(path.dirname(file)), ['X.kicad_mod']);

  fs.chmodSync(file, 0o640);
  const other = path.join(path.dirname(file), 'other-name.kicad_mod');
  fs.linkSync(file, other);
  r = await post(s, '/save', {});
  assert.equal(r.status, 200, r.body);
  assert.match(readFile(other), /\(at 1 -3 6\)/);
  const st = fs.statSync(file);
  assert.deepEqual([st.nlink, st.mode & 0o777, st.ino], [2, 0o640, fs.statSync(other).ino]);
  assert.equal(readFile(`${file}.orig`), KICAD7);
  assert.deepEqual(fs.readdirSync(path.dirname(file)).sort(), ['X.kicad_mod', 'X.kicad_mod.orig', 'other-name.kicad_mod']);
});

test('a writable file in a folder that takes no new file is saved in place', async () => {
  const root = tempDir('tovik-session-');
  const file = writeFile(root, 'lib/X/X.kicad_mod', KICAD7);
  writeFile(root, 'lib/X/X.kicad_mod.orig', KICAD7);
  // Root may write into any folder: the server then runs as nobody, who owns
  // the file but not its folder.
  let launcher = [];
  if (process.geteuid() === 0) {
    launcher = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'];
    fs.chmodSync(root, 0o755);
    for (const dir of ['home', 'tmp']) fs.mkdirSync(path.join(root, dir));
    for (const owned of [file, path.join(root, 'home'), path.join(root, 'tmp')]) fs.chownSync(owned, 65534, 65534);
  }
  fs.chmodSync(path.dirname(file), 0o555);
  const s = await startServer(root, { args: ['--file', file], launcher });
  assert.equal((await post(s, '/text', MOVE)).status, 200);
  const r = await post(s, '/save', {});
  assert.equal(r.status, 200, r.body);
  assert.equal(readFile(file), KICAD7.replace('(at "a" 5 6)', '(at 1 -3 6)'));
  assert.equal(readFile(`${file}.orig`), KICAD7);
  assert.deepEqual(fs.readdirSync(path.dirname(file)).sort(), ['X.kicad_mod', 'X.kicad_mod.orig']);
});

test('a server killed while it rewrites a hard-linked file in place loses nothing: the next start puts the old contents back', async () => {
  // A `descr` pads the file to 2045 bytes; the move below makes it longer
  // than 2048, the most that the killed server may write to one file.
  const base = KICAD7.replace('(layer "F.Cu")', '(layer "F.Cu") (descr "")');
  const text = base.replace('(descr "")', `(descr "${'d'.repeat(2045 - base.length)}")`);
  assert.equal(text.length, 2045);
  const root = tempDir('tovik-session-');
  const file = writeFile(root, 'lib/X/X.kicad_mod', text);
  const other = path.join(root, 'other-name.kicad_mod');
  fs.linkSync(file, other);
  // No trap: the write past the limit kills the server (SIGXFSZ) midway.
  const doomed = await startServer(root, { args: ['--file', file], launcher: ['sh', '-c', 'ulimit -f 4; exec "$0" "$@"'] });
  assert.equal((await post(doomed, '/text', { reference: { x: 1.25, y: -3.75 }, value: { x: 0, y: 3 } })).status, 200);
  await assert.rejects(post(doomed, '/save', {}));
  assert.equal(await doomed.exited, null);
  assert.equal(doomed.proc.signalCode, 'SIGXFSZ');
  const torn = readFile(file);
  assert.equal(torn.length, 2048);
  assert.notEqual(torn, text);
  assert.equal(readFile(`${file}.before-save`), text);

  const s = await startServer(root, { args: ['--file', file] });
  assert.equal(readFile(file), text);
  assert.equal(readFile(other), text);
  assert.deepEqual(fs.readdirSync(path.dirname(file)).sort(), ['X.kicad_mod', 'X.kicad_mod.orig']);
  assert.equal((await post(s, '/save', {})).status, 200);
  assert.equal(readFile(other), text);
});
