// Black-box tests of render, preview and embed given a folder of footprints:
// one output per footprint, the same bytes as one-file runs, and every bad
// file reported without stopping the others.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const BIN = process.env.TOVIK_BIN;
const CORPUS = path.join(process.env.TOVIK_SOURCE_DIR, 'tests', 'corpus');

const TWO_PADS = `(footprint "R_Test" (version 20240108) (generator "test") (layer "F.Cu")
  (fp_line (start -1 -1) (end 1 -1) (stroke (width 0.12) (type solid)) (layer "F.SilkS"))
  (pad "1" smd rect (at -1 0) (size 1 0.5) (layers "F.Cu" "F.Paste" "F.Mask"))
  (pad "2" smd rect (at 1 0) (size 1 0.5) (layers "F.Cu" "F.Paste" "F.Mask"))
)
`;
const OLD_MODULE = `(module R_Old (layer F.Cu) (tedit 0)
  (pad 1 smd rect (at 0 0) (size 1 1) (layers F.Cu F.Paste F.Mask))
)
`;

const made = [];
after(() => { for (const dir of made) fs.rmSync(dir, { recursive: true, force: true }); });

// A library folder of two `.pretty` libraries: three good footprints (two
// of them real ones), a link whose target is gone and a file that is not
// UTF-8. Files that are no footprints sit beside them.
function fixture() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovik-batch-'));
  made.push(dir);
  const lib = path.join(dir, 'lib');
  const real = fs.readdirSync(path.join(CORPUS, 'kicad9')).filter((f) => f.endsWith('.kicad_mod')).sort()[0];
  const files = {
    'A.pretty/R_Test.kicad_mod': TWO_PADS,
    'A.pretty/R_Old.kicad_mod': OLD_MODULE,
    'A.pretty/notes.txt': 'not a footprint',
    'B.pretty/Real.kicad_mod': fs.readFileSync(path.join(CORPUS, 'kicad9', real)),
    'B.pretty/Bad.kicad_mod': Buffer.from([0x28, 0x66, 0xff, 0xfe, 0x29]),
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(lib, name)), { recursive: true });
    fs.writeFileSync(path.join(lib, name), text);
  }
  fs.symlinkSync(path.join(dir, 'gone'), path.join(lib, 'A.pretty/Gone.kicad_mod'));
  return dir;
}

const GOOD = ['A.pretty/R_Old', 'A.pretty/R_Test', 'B.pretty/Real'];

function run(cwd, args) {
  const r = spawnSync(BIN, args, { cwd, encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

function listFiles(dir) {
  return fs.readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => path.relative(dir, path.join(e.parentPath ?? e.path, e.name)))
    .sort();
}

const read = (dir, name) => fs.readFileSync(path.join(dir, name), 'utf8');

// The lines on standard error after a batch over the fixture, with the
// timing of the summary line blanked.
function expectFailures(stderr, verb) {
  assert.deepEqual(stderr.replace(/ in [0-9.]+ s \([0-9]+\/s\)/, ' in T'), [
    `5 files in T: 3 ${verb}, 2 failed`,
    'ERROR: reading lib/A.pretty/Gone.kicad_mod: No such file or directory',
    'ERROR: reading lib/B.pretty/Bad.kicad_mod: stream did not contain valid UTF-8',
    'ERROR: 2 of 5 footprints failed',
    '',
  ].join('\n'));
}

test('render of a folder writes one SVG per footprint, equal to one-file runs, and reports both bad files', () => {
  const dir = fixture();
  const r = run(dir, ['render', '--file', 'lib', '--out', 'out/svg']);
  assert.equal(r.status, 1);
  assert.equal(r.stdout, 'OK: rendered 3 of 5 footprints → out/svg\n');
  expectFailures(r.stderr, 'rendered');
  assert.deepEqual(listFiles(path.join(dir, 'out/svg')), GOOD.map((f) => `${f}.svg`));
  for (const f of GOOD) {
    const one = run(dir, ['render', '--file', `lib/${f}.kicad_mod`, '--out', 'one.svg']);
    assert.equal(one.status, 0, f);
    assert.equal(read(dir, `out/svg/${f}.svg`), read(dir, 'one.svg'), f);
  }
});

test('preview and embed of a folder write one page per footprint, equal to one-file runs', () => {
  const cases = [
    { command: 'preview', ending: '-viewer.html', line: 'viewer 3 of 5 pages → out' },
    { command: 'embed', ending: '-embed.html', line: 'OK: interactive embed of 3 of 5 footprints → out' },
  ];
  for (const c of cases) {
    const dir = fixture();
    const r = run(dir, [c.command, '--file', 'lib', '--out', 'out']);
    assert.equal(r.status, 1, c.command);
    assert.equal(r.stdout, `${c.line}\n`, c.command);
    expectFailures(r.stderr, 'rendered');
    assert.deepEqual(listFiles(path.join(dir, 'out')), GOOD.map((f) => `${f}${c.ending}`), c.command);
    for (const f of GOOD) {
      fs.rmSync(path.join(dir, 'one'), { recursive: true, force: true });
      fs.mkdirSync(path.join(dir, 'one'));
      const out = c.command === 'preview' ? ['--out', 'one'] : ['--out', 'one/page.html'];
      assert.equal(run(dir, [c.command, '--file', `lib/${f}.kicad_mod`, ...out]).status, 0, f);
      const [page] = fs.readdirSync(path.join(dir, 'one'));
      assert.equal(read(dir, `out/${f}${c.ending}`), read(dir, `one/${page}`), `${c.command} ${f}`);
    }
  }
});

test('preview of a folder without --out writes each page beside its footprint', () => {
  const dir = fixture();
  fs.rmSync(path.join(dir, 'lib/B.pretty/Bad.kicad_mod'));
  fs.rmSync(path.join(dir, 'lib/A.pretty/Gone.kicad_mod'));
  const r = run(dir, ['preview', '--file', 'lib']);
  assert.deepEqual({ status: r.status, stdout: r.stdout }, { status: 0, stdout: 'viewer 3 of 3 pages → lib\n' });
  assert.match(r.stderr, /^3 files in [0-9.]+ s \([0-9]+\/s\): 3 rendered, 0 failed\n$/);
  const pages = listFiles(path.join(dir, 'lib')).filter((f) => f.endsWith('-viewer.html'));
  assert.deepEqual(pages, GOOD.map((f) => `${f}-viewer.html`));
});

test('a folder without footprints, or an output folder that cannot be made, fails before any work', () => {
  const dir = fixture();
  fs.mkdirSync(path.join(dir, 'empty'));
  fs.writeFileSync(path.join(dir, 'file'), '');
  assert.deepEqual(run(dir, ['render', '--file', 'empty', '--out', 'out']),
    { status: 1, stdout: '', stderr: 'ERROR: no footprint files (*.kicad_mod) in empty\n' });
  const r = run(dir, ['render', '--file', 'lib', '--out', 'file']);
  assert.equal(r.status, 1);
  assert.match(r.stderr, /^ERROR: creating file[^\n]*\n$/);
  assert.equal(r.stdout, '');
});
