// Helpers of the black-box tests that run a real `serve --port 0` in a
// temporary root: HOME = root/home, working directory = root, TMPDIR =
// root/tmp. Servers still running when the test file ends are stopped.
import { after } from 'node:test';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

import { BIN } from './lib.mjs';

export const JSON_TYPE = 'application/json';
const BUILD = process.env.TOVIK_BINARY_DIR;
// The stand-in programs that delivery runs.
export const TOOLS_PATH = [path.join(BUILD, 'tools/tovik-lbr'), path.join(BUILD, 'tools/tovik-desktop')].join(':');

/** A footprint named `name` with the two texts at (0 -2) and (0 2) and `pads` pads in a row. */
export const footprint = (name, pads = 2) => `(footprint "${name}" (version 20240108) (generator "test") (layer "F.Cu")
  (fp_text reference "REF**" (at 0 -2) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
  (fp_text value "${name}" (at 0 2) (layer "F.Fab") (effects (font (size 1 1) (thickness 0.15))))
${Array.from({ length: pads }, (_, i) => `  (pad "${i + 1}" smd rect (at ${i} 0) (size 0.6 0.8) (layers "F.Cu" "F.Paste" "F.Mask"))`).join('\n')}
)
`;

const servers = [];
after(async () => {
  for (const s of servers) await stopServer(s);
});

/**
 * Starts the server in `root`. `args` are added after `serve --port 0`;
 * `launcher` (an argv whose program execs "$0" "$@") runs the executable
 * in a changed setting, such as a file-size limit.
 */
export function startServer(root, { args = [], pathEnv = process.env.PATH, launcher = [] } = {}) {
  fs.mkdirSync(path.join(root, 'home'), { recursive: true });
  fs.mkdirSync(path.join(root, 'tmp'), { recursive: true });
  const env = { ...process.env, HOME: path.join(root, 'home'), TMPDIR: path.join(root, 'tmp'), PATH: pathEnv };
  const argv = [...launcher, BIN, 'serve', '--port', '0', ...args];
  const proc = spawn(argv[0], argv.slice(1), { cwd: root, env, stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  return new Promise((resolve, reject) => {
    let stderr = '';
    const timer = setTimeout(() => reject(new Error(`server did not start: ${stderr}`)), 10000);
    proc.stderr.on('data', (chunk) => {
      stderr += chunk;
      const m = /serving on http:\/\/127\.0\.0\.1:(\d+)\n/.exec(stderr);
      if (m) {
        clearTimeout(timer);
        const server = { port: Number(m[1]), proc, exited, root };
        servers.push(server);
        resolve(server);
      }
    });
    exited.then((code) => reject(new Error(`server exited with ${code}: ${stderr}`)));
  });
}

/** Asks the server to stop, then makes sure by its process id. */
export async function stopServer(server) {
  if (server.proc.exitCode !== null || server.proc.signalCode !== null) return;
  await request(server.port, 'POST', '/shutdown').catch(() => {});
  const done = await Promise.race([server.exited.then(() => true), new Promise((r) => setTimeout(r, 3000, false))]);
  if (!done) process.kill(server.proc.pid, 'SIGKILL');
  await server.exited;
}

/** One request on its own connection: { status, type, bytes, body }. `timeout` (ms) rejects a reply that does not come. */
export function request(port, method, target, body, { timeout = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, agent: false, timeout }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        resolve({ status: res.statusCode, type: res.headers['content-type'], bytes, body: bytes.toString('utf8') });
      });
    });
    req.on('timeout', () => req.destroy(new Error(`no answer to ${method} ${target} within ${timeout} ms`)));
    req.on('error', reject);
    if (body !== undefined) req.setHeader('Content-Type', JSON_TYPE);
    req.end(body);
  });
}

export const get = (s, target, options) => request(s.port, 'GET', target, undefined, options);
export const post = (s, target, body, options) =>
  request(s.port, 'POST', target, typeof body === 'string' ? body : JSON.stringify(body), options);

/** Writes raw bytes on a fresh connection and collects everything until the server closes it. */
export function rawExchange(port, chunks, { endAfterWrite = false } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let received = '';
    socket.on('data', (d) => (received += d));
    socket.on('error', reject);
    // The server's end of the reply; it may linger to swallow unread bytes.
    socket.on('end', () => {
      resolve(received);
      socket.destroy();
    });
    socket.on('close', () => resolve(received));
    socket.on('connect', () => {
      for (const c of chunks) socket.write(c);
      if (endAfterWrite) socket.end();
    });
  });
}
