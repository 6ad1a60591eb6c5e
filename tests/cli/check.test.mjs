// Black-box tests of the check command: one line per finding, the JSON
// document, the exit status, and folders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { run, tempDir, writeFile, SOURCE_DIR } from './lib.mjs';

const FIXTURES = path.join(SOURCE_DIR, 'tests', 'check');
const CLEAN = fs.readFileSync(path.join(FIXTURES, 'smd_clean.kicad_mod'), 'utf8');
// Value text on the silkscreen (an error) and the reference 0.8 mm high.
const BROKEN = CLEAN.replace('(at 0 2.3) (layer "F.Fab")', '(at 0 2.3) (layer "F.SilkS")').replace(
  '(size 1 1) (thickness 0.15))))\n  (fp_text value',
  '(size 0.8 0.8) (thickness 0.15))))\n  (fp_text value',
);
// Only a warning: the value text 1.5 mm high.
const WARNED = CLEAN.replace('(size 1 1) (thickness 0.15))))\n  (fp_text user', '(size 1.5 1.5) (thickness 0.2))))\n  (fp_text user');

test('a clean footprint passes with status 0', () => {
  const r = run(['check', '--file', path.join(FIXTURES, 'smd_clean.kicad_mod')]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, 'OK: 0 errors, 0 warnings in 1 footprint\n');
  assert.equal(r.stderr, '');
});

test('each finding is one line; errors make the status 1', () => {
  const dir = tempDir();
  const file = writeFile(dir, 'Broken.kicad_mod', BROKEN);
  const r = run(['check', '--file', file]);
  assert.equal(r.status, 1);
  assert.equal(
    r.stdout,
    `${file}:6: error ref-size: reference text "REF**" at (0, -2.3): 0.8 × 0.8 mm, stroke 0.15 mm; wants 1 × 1 mm, stroke 0.15 mm\n` +
      `${file}:8: error value-on-fab: value text "Test_SMD4_Clean" at (0, 2.3): on F.SilkS; wants F.Fab\n`,
  );
  assert.equal(r.stderr, 'ERROR: 2 errors, 0 warnings in 1 footprint\n');
});

test('warnings alone keep the status 0', () => {
  const dir = tempDir();
  const file = writeFile(dir, 'Warned.kicad_mod', WARNED);
  const r = run(['check', '--file', file]);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^.*:8: warning value-size: value text "Test_SMD4_Clean" at \(0, 2.3\): 1.5 mm high; wants 0.5 to 1.0 mm\n/);
  assert.match(r.stdout, /OK: 0 errors, 1 warning in 1 footprint\n$/);
});

test('--json gives one document with every finding and the totals', () => {
  const dir = tempDir();
  writeFile(dir, 'a/Broken.kicad_mod', BROKEN);
  writeFile(dir, 'b/Clean.kicad_mod', CLEAN);
  writeFile(dir, 'b/notes.txt', 'not a footprint');
  const r = run(['check', '--file', dir, '--json']);
  assert.equal(r.status, 1);
  const doc = JSON.parse(r.stdout);
  assert.equal(doc.checked, 2);
  assert.equal(doc.errors, 2);
  assert.equal(doc.warnings, 0);
  assert.equal(doc.files.length, 1);
  assert.equal(doc.files[0].file, path.join(dir, 'a/Broken.kicad_mod'));
  assert.equal(doc.files[0].footprint, 'Test_SMD4_Clean');
  const value = doc.files[0].findings[1];
  assert.deepEqual(
    { rule: value.rule, severity: value.severity, line: value.line, x: value.x, y: value.y, area: value.area },
    { rule: 'value-on-fab', severity: 'error', line: 8, x: 0, y: 2.3, area: null },
  );
  assert.equal(value.message, 'error value-on-fab: value text "Test_SMD4_Clean" at (0, 2.3): on F.SilkS; wants F.Fab');
});

test('a folder is searched below for .kicad_mod files; unreadable ones are findings', () => {
  const dir = tempDir();
  writeFile(dir, 'lib.pretty/Clean.kicad_mod', CLEAN);
  writeFile(dir, 'lib.pretty/Bad.kicad_mod', Buffer.from([0xff, 0xfe, 0x28]));
  const r = run(['check', '--file', dir]);
  assert.equal(r.status, 1);
  assert.equal(
    r.stdout,
    `${path.join(dir, 'lib.pretty/Bad.kicad_mod')}: error file: file at (0, 0): reading ${path.join(dir, 'lib.pretty/Bad.kicad_mod')}: stream did not contain valid UTF-8; wants a readable UTF-8 footprint file\n`,
  );
  assert.equal(r.stderr, 'ERROR: 1 error, 0 warnings in 2 footprints\n');
});

test('a missing file fails like the other file commands', () => {
  const r = run(['check', '--file', '/nonexistent/x.kicad_mod']);
  assert.equal(r.status, 1);
  assert.equal(r.stdout, '');
  assert.match(r.stderr, /^ERROR: reading \/nonexistent\/x.kicad_mod: No such file or directory\n$/);
  assert.equal(run(['check']).status, 2);
});
