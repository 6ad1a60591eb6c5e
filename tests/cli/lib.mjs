// Shared helpers of the black-box tests: run the real executable as a user
// would and look at what it printed and wrote.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const BIN = process.env.TOVIK_BIN;
export const SOURCE_DIR = process.env.TOVIK_SOURCE_DIR;
// Real footprints kept beside the repository (see its README).
export const CORPUS = SOURCE_DIR ? path.join(SOURCE_DIR, 'tests', 'corpus') : undefined;

if (!BIN) throw new Error('TOVIK_BIN must name the built tovik-footprint');

// Runs the executable with `args` and waits for it. `stdin` is a string or a
// Buffer (empty when not given); `cwd` and `env` as for child_process.
// Returns { status, signal, stdout, stderr } with the outputs as UTF-8 text.
export function run(args, { stdin = '', cwd, env, timeout = 30000 } = {}) {
  const result = spawnSync(BIN, args, { input: stdin, cwd, env: env ?? process.env, timeout, maxBuffer: 1 << 28 });
  if (result.error) throw result.error;
  return {
    status: result.status,
    signal: result.signal,
    stdout: result.stdout.toString('utf8'),
    stderr: result.stderr.toString('utf8'),
  };
}

const tempDirs = [];
process.on('exit', () => {
  for (const dir of tempDirs) fs.rmSync(dir, { recursive: true, force: true });
});

// A new empty directory, removed when the test process ends.
export function tempDir(prefix = 'tovik-test-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

// Writes `contents` to `dir/name` (creating parent folders) and returns the path.
export function writeFile(dir, name, contents) {
  const file = path.join(dir, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, contents);
  return file;
}

// The file's text, or undefined when it does not exist.
export function readFile(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : undefined;
}

// Every file below `dir`, as sorted paths relative to it.
export function listFiles(dir) {
  const out = [];
  const walk = (sub) => {
    for (const entry of fs.readdirSync(path.join(dir, sub), { withFileTypes: true })) {
      const rel = path.join(sub, entry.name);
      if (entry.isDirectory()) walk(rel);
      else out.push(rel);
    }
  };
  walk('');
  return out.sort();
}

// Starts `serve --port 0` followed by `args`, with `env` as its whole
// environment and, when `descriptors` is given, that limit on open files.
// Resolves once the start-up lines are out with { port, token (undefined
// without one), proc, exited (resolves with { code, signal }), stderr(),
// stdout() }; rejects when it exits or stays silent for 10 s.
export function startServe(args, { cwd, env = process.env, descriptors } = {}) {
  const command = [BIN, 'serve', '--port', '0', ...args];
  // The shell sets the limit and then becomes the server (same process id).
  if (descriptors) command.unshift('/bin/sh', '-c', `ulimit -n ${Number(descriptors)} && exec "$0" "$@"`);
  const proc = spawn(command[0], command.slice(1), { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  let stdout = '';
  proc.stdout.on('data', (c) => (stdout += c));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      proc.kill('SIGKILL');
      reject(new Error(`server did not start: ${stderr}`));
    }, 10000);
    proc.stderr.on('data', (chunk) => {
      stderr += chunk;
      // Both lines are written at once.
      const m = /serving on http:\/\/127\.0\.0\.1:(\d+)\n/.exec(stderr);
      if (m && timer) {
        clearTimeout(timer);
        const token = /\?token=([0-9a-f]+)\n/.exec(stderr)?.[1];
        resolve({ port: Number(m[1]), token, proc, exited, stderr: () => stderr, stdout: () => stdout });
      }
    });
    exited.then(({ code }) => {
      clearTimeout(timer);
      reject(new Error(`server exited with ${code}: ${stderr}`));
    });
  });
}
