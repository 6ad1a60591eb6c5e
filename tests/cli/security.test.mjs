// Black-box tests of who may talk to the live server and how much any client
// can make it hold: the names a request may use, the access token for other
// machines, deadlines and bounds for slow or crowding clients, the bounds of
// the eval bridge, and stopping on SIGTERM and SIGINT.
//
// Every server listens on 127.0.0.1 only. A peer on another machine is played
// from 127.0.0.2, which TOVIK_TREAT_AS_REMOTE tells the server to trust no
// more than any other machine.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { run, startServe, tempDir, writeFile } from './lib.mjs';

const REMOTE = '127.0.0.2';
const OK = '{"ok":true}';
const TOKEN_REQUIRED = '{"error":"token required: open the address with ?token= that serve printed","ok":false}';
const WRONG_TOKEN = '{"error":"wrong token","ok":false}';
const refusedHost = (name) => JSON.stringify({ error: `host not allowed: ${name} (serve --allow-host adds names)`, ok: false });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * A server in a fresh folder `root` with its own home, holding `files`
 * (name -> text). `env(root)` is added to the test's environment;
 * `descriptors` limits the server's open files.
 */
async function serve(args = [], { env = () => ({}), files = {}, descriptors } = {}) {
  const root = tempDir('tovik-security-');
  fs.mkdirSync(path.join(root, 'home'));
  for (const [name, text] of Object.entries(files)) writeFile(root, name, text);
  const server = await startServe(args, {
    cwd: root,
    env: { ...process.env, HOME: path.join(root, 'home'), TMPDIR: root, ...env(root) },
    descriptors,
  });
  return { ...server, root };
}

/** Stops the server by its own process id when /shutdown is not enough. */
async function stop(server) {
  if (!server || server.proc.exitCode !== null || server.proc.signalCode !== null) return;
  await send(server.port, { method: 'POST', target: '/shutdown' }).catch(() => {});
  const outcome = await Promise.race([server.exited, sleep(3000).then(() => null)]);
  if (!outcome) process.kill(server.proc.pid, 'SIGKILL');
  await server.exited;
}

/**
 * One request on its own connection. `host` replaces the Host header (null:
 * none at all); `from` is the local address to connect from. Resolves with
 * status, headers and body text.
 */
function send(port, { method = 'GET', target = '/state', host, headers = {}, body, from } = {}) {
  return new Promise((resolve, reject) => {
    const all = { ...headers };
    if (host) all.Host = host;
    const req = http.request(
      { host: '127.0.0.1', port, method, path: target, agent: false, headers: all, localAddress: from, setHost: host !== null },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('utf8') }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

/**
 * Opens a raw connection (from `from`) and writes `head`; resolves with the
 * socket and a promise of everything the server sent until it closed.
 */
async function openRaw(port, head, { from } = {}) {
  const socket = net.connect({ port, host: '127.0.0.1', localAddress: from });
  socket.on('error', () => {});
  let received = '';
  socket.on('data', (d) => (received += d));
  const closed = new Promise((resolve) => socket.on('close', () => resolve(received)));
  await new Promise((r) => socket.on('connect', r));
  socket.write(head);
  return { socket, closed, received: () => received };
}

/** Waits until `condition()` holds, at most `ms`; returns whether it did. */
async function waitFor(condition, ms) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20)) if (condition()) return true;
  return condition();
}

describe('the names a request may use', () => {
  let server;
  before(async () => (server = await serve()));
  after(() => stop(server));

  test('only this machine, its names and its addresses are served', async () => {
    const p = server.port;
    const cases = [
      [`127.0.0.1:${p}`, 200],
      [`localhost:${p}`, 200],
      [`LocalHost.:${p}`, 200],
      [`[::1]:${p}`, 200],
      [`127.0.0.2:${p}`, 200],
      ['127.0.0.1', 200],
      [`${os.hostname()}:${p}`, 200],
      [`evil.example:${p}`, 403, refusedHost('evil.example')],
      [`localhost.evil.example:${p}`, 403, refusedHost('localhost.evil.example')],
      [`127.0.0.1.evil.example:${p}`, 403, refusedHost('127.0.0.1.evil.example')],
      [`0.0.0.0:${p}`, 403, refusedHost('0.0.0.0')],
      ['evil.example:x', 403, '{"error":"malformed Host header","ok":false}'],
      [null, 403, '{"error":"Host header missing","ok":false}'],
    ];
    for (const [host, status, body] of cases) {
      const reply = await send(p, { host });
      assert.equal(reply.status, status, host);
      assert.equal(reply.headers['content-type'], 'application/json', host);
      if (body) assert.equal(reply.body, body, host);
    }
  });

  test('--allow-host adds names and addresses', async () => {
    const allowing = await serve(['--allow-host', 'Tools.Example', '--allow-host', '10.9.8.7']);
    try {
      const p = allowing.port;
      const cases = [
        [`tools.example:${p}`, 200],
        [`TOOLS.example.`, 200],
        [`10.9.8.7:${p}`, 200],
        [`localhost:${p}`, 200],
        [`10.9.8.6:${p}`, 403],
        [`more.tools.example:${p}`, 403],
      ];
      for (const [host, status] of cases) assert.equal((await send(p, { host })).status, status, host);
      const fromItsPage = await send(p, { host: `tools.example:${p}`, headers: { Origin: `http://tools.example:${p}` } });
      assert.equal(fromItsPage.status, 200);
      const bad = run(['serve', '--port', '0', '--allow-host', 'a b'], { timeout: 10000 });
      assert.deepEqual([bad.status, bad.stdout], [2, '']);
      assert.match(bad.stderr, /--allow-host: not a host name or address: a b/);
    } finally {
      await stop(allowing);
    }
  });

  test('a page on a rebound name cannot queue script for the open tab', async () => {
    const p = server.port;
    const reply = await send(p, {
      method: 'POST', target: '/eval', body: '{"code":"1"}',
      host: `evil.example:${p}`, headers: { Origin: `http://evil.example:${p}` },
    });
    assert.deepEqual([reply.status, reply.body], [403, refusedHost('evil.example')]);
    assert.equal((await send(p, { target: '/eval/pending' })).body, '{}');
  });

  test('an Origin must be the page that the Host names', async () => {
    const p = server.port;
    const cases = [
      [`localhost:${p}`, `http://localhost:${p}`, 200],
      [`localhost:${p}`, `http://127.0.0.1:${p}`, 403],
      [`localhost:${p}`, `http://evil.example:${p}`, 403],
      [`localhost:${p}`, 'null', 403],
    ];
    for (const [host, origin, status] of cases) {
      const reply = await send(p, { method: 'POST', target: '/console', body: '{"msg":"x"}', host, headers: { Origin: origin } });
      assert.equal(reply.status, status, `${host} ${origin}`);
      if (status === 403) assert.equal(reply.body, '{"error":"cross-origin request refused","ok":false}');
    }
  });

  test('a refused request is answered on its header, without waiting for its body', async () => {
    const raw = await openRaw(server.port,
      'POST /load HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 33554432\r\n\r\n' + ' '.repeat(1 << 20));
    const answered = await waitFor(() => raw.received().includes('host not allowed'), 4000);
    raw.socket.destroy();
    assert.ok(answered, `no answer while the body was still coming: ${JSON.stringify(raw.received())}`);
    assert.match(raw.received(), /^HTTP\/1\.1 403 /);
  });
});

describe('the access token for other machines', () => {
  let server;
  before(async () => (server = await serve([], { env: () => ({ TOVIK_TREAT_AS_REMOTE: REMOTE }) })));
  after(() => stop(server));

  test('start-up prints the address with a fresh random token', async () => {
    assert.match(server.token, /^[0-9a-f]{32}$/);
    const other = await serve();
    try {
      assert.match(other.token, /^[0-9a-f]{32}$/);
      assert.notEqual(other.token, server.token);
    } finally {
      await stop(other);
    }
  });

  test('a loopback peer needs none; another machine needs the token', async () => {
    const { port, token } = server;
    const cookie = `tovik-token-${port}`;
    const cases = [
      ['loopback', {}, 200],
      ['loopback with a wrong token', { target: '/state?token=nope' }, 200],
      ['remote', { from: REMOTE }, 401, TOKEN_REQUIRED],
      ['remote, wrong token', { from: REMOTE, target: '/state?token=nope' }, 403, WRONG_TOKEN],
      ['remote, token of another length', { from: REMOTE, target: `/state?token=${token}0` }, 403, WRONG_TOKEN],
      ['remote, token', { from: REMOTE, target: `/state?token=${token}` }, 200, '{}'],
      ['remote, token, POST', { from: REMOTE, method: 'POST', target: `/console?token=${token}`, body: '{}' }, 200, OK],
      ['remote, cookie', { from: REMOTE, headers: { Cookie: `a=b; ${cookie}=${token}` } }, 200, '{}'],
      ['remote, wrong cookie', { from: REMOTE, headers: { Cookie: `${cookie}=${'0'.repeat(32)}` } }, 403, WRONG_TOKEN],
      ['remote, cookie of another port', { from: REMOTE, headers: { Cookie: `tovik-token-1=${token}` } }, 401, TOKEN_REQUIRED],
      ['remote, token, rebound name', { from: REMOTE, target: `/state?token=${token}`, host: 'evil.example' }, 403,
        refusedHost('evil.example')],
    ];
    for (const [what, request, status, body] of cases) {
      const reply = await send(port, request);
      assert.equal(reply.status, status, what);
      if (body) assert.equal(reply.body, body, what);
    }
  });

  test('a browser that opens the address keeps the token in a cookie and goes on to the clean address', async () => {
    const { port, token } = server;
    const accept = 'text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8';
    const opened = await send(port, { from: REMOTE, target: `/?mpn=X&token=${token}`, headers: { Accept: accept } });
    assert.equal(opened.status, 303);
    assert.equal(opened.headers.location, '/?mpn=X');
    assert.deepEqual(opened.headers['set-cookie'], [`tovik-token-${port}=${token}; Path=/; HttpOnly; SameSite=Strict`]);
    const cookie = opened.headers['set-cookie'][0].split(';')[0];
    const page = await send(port, { from: REMOTE, target: '/?mpn=X', headers: { Accept: accept, Cookie: cookie } });
    assert.equal(page.status, 200);
    assert.match(page.body, /^<!doctype html>/i);
    const state = await send(port, { from: REMOTE, target: '/state', headers: { Cookie: cookie } });
    assert.deepEqual([state.status, state.body], [200, '{}']);
  });

  test('a peer without the token is answered before its body arrives', async () => {
    const raw = await openRaw(server.port,
      'POST /load HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 33554432\r\n\r\n' + ' '.repeat(1 << 20), { from: REMOTE });
    const answered = await waitFor(() => raw.received().includes('token required'), 4000);
    raw.socket.destroy();
    assert.ok(answered, `no answer while the body was still coming: ${JSON.stringify(raw.received())}`);
    assert.match(raw.received(), /^HTTP\/1\.1 401 /);
  });

  test('--no-token serves other machines without it and prints no token', async () => {
    const open = await serve(['--no-token'], { env: () => ({ TOVIK_TREAT_AS_REMOTE: REMOTE }) });
    try {
      assert.equal(open.stderr(), `[tovik-footprint] serving on http://127.0.0.1:${open.port}\n`);
      assert.equal(open.token, undefined);
      assert.equal((await send(open.port, { from: REMOTE })).status, 200);
      assert.equal((await send(open.port, { from: REMOTE, host: 'evil.example' })).status, 403);
    } finally {
      await stop(open);
    }
  });
});

describe('slow and crowding clients', () => {
  let server;
  before(async () => (server = await serve()));
  after(() => stop(server));

  test('a body must arrive whole within its time, a header too, however steadily the bytes come', async () => {
    // 100 bytes may take 10 s; one byte a second keeps the connection from
    // ever falling silent.
    const body = await openRaw(server.port, 'POST /console HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n');
    const header = await openRaw(server.port, 'GET /state HTTP/1.1\r\n');
    const started = Date.now();
    const drip = setInterval(() => {
      body.socket.write('x');
      header.socket.write('X-Drip: 1\r\n');
    }, 1000);
    const closedAfter = (raw) => raw.closed.then(() => Date.now() - started);
    const timeout = sleep(15000).then(() => Infinity);
    const [bodyTime, headerTime] = await Promise.all([closedAfter(body), closedAfter(header)].map((p) => Promise.race([p, timeout])));
    clearInterval(drip);
    body.socket.destroy();
    header.socket.destroy();
    assert.ok(headerTime >= 4000 && headerTime < 9000, `header dropped after ${headerTime} ms`);
    assert.ok(bodyTime >= 9000 && bodyTime < 14000, `body dropped after ${bodyTime} ms`);
    assert.equal((await send(server.port)).status, 200);
  });

  test('a crowd of slow clients at the usual descriptor limit does not lock the page out', async (t) => {
    const crowdSize = 1100;
    const limits = fs.readFileSync('/proc/self/limits', 'utf8');
    const ours = Number(/Max open files\s+(\d+)/.exec(limits)?.[1] ?? 0);
    if (ours < crowdSize + 200) return t.skip(`this test process may open only ${ours} files`);
    const crowded = await serve([], { descriptors: 1024 });
    const crowd = [];
    let drip;
    try {
      // Each sends a header and then a byte of its body every 2 s: never
      // silent long enough to be dropped for it.
      for (let i = 0; i < crowdSize; i++) {
        crowd.push(openRaw(crowded.port, 'POST /console HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n{'));
      }
      const clients = await Promise.all(crowd);
      drip = setInterval(() => clients.forEach((c) => c.socket.destroyed || c.socket.write(' ')), 2000);
      await sleep(500);
      const reply = await Promise.race([send(crowded.port), sleep(5000).then(() => null)]);
      assert.ok(reply, 'the page got no answer within 5 s');
      assert.deepEqual([reply.status, reply.body], [200, '{}']);
      await sleep(300);
      const open = clients.filter((c) => !c.socket.destroyed && c.socket.readyState === 'open').length;
      assert.ok(open <= 512, `${open} slow clients still connected`);
    } finally {
      clearInterval(drip);
      for (const c of await Promise.all(crowd)) c.socket.destroy();
      await stop(crowded);
    }
  });
});

describe('what the eval bridge and the console keep', () => {
  let server;
  before(async () => (server = await serve()));
  after(() => stop(server));

  const post = (target, body) => send(server.port, { method: 'POST', target, body });
  const get = async (target) => (await send(server.port, { target })).body;

  test('the oldest results, queued expressions and console lines go beyond their counts', async () => {
    for (let id = 1; id <= 300; id++) await post(`/eval/${id}/result`, String(id));
    assert.equal(await get('/eval/44'), '{"done":false}');
    assert.equal(await get('/eval/45'), '{"done":true,"result":45}');
    assert.equal(await get('/eval/300'), '{"done":true,"result":300}');

    for (let i = 0; i < 300; i++) await post('/eval', JSON.stringify({ code: `c${i}` }));
    const handedOut = [];
    for (let pending; (pending = JSON.parse(await get('/eval/pending'))).id;) handedOut.push(pending.code);
    assert.equal(handedOut.length, 256);
    assert.deepEqual([handedOut[0], handedOut[255]], ['c44', 'c299']);
  });

  test('console lines are cut, and the log is bounded in bytes', async () => {
    const message = 'é'.repeat(50000);  // 100,000 bytes
    for (let i = 0; i < 80; i++) await post('/console', JSON.stringify({ msg: message }));
    const lines = JSON.parse(await get('/console')).lines;
    const bytes = lines.map((l) => Buffer.byteLength(l));
    assert.ok(bytes.every((b) => b <= 65536), String(bytes));
    assert.ok(lines.every((l) => l.startsWith('[log] éé') && l.endsWith('é…')));
    assert.ok(bytes.reduce((a, b) => a + b) <= 4 << 20);
    assert.equal(lines.length, 64);
  });

  test('results are bounded in bytes', async () => {
    const big = JSON.stringify('r'.repeat(12 << 20));
    for (const id of [1001, 1002, 1003]) assert.equal((await post(`/eval/${id}/result`, big)).body, OK);
    assert.equal(await get('/eval/1001'), '{"done":false}');
    assert.equal((await get('/eval/1003')).length, big.length + '{"done":true,"result":}'.length);
  });
});

// One pad, the reference at (1 2) and the value at (0 3).
const FOOTPRINT = `(footprint "R1" (version 20240108) (generator "test") (layer "F.Cu")
  (fp_text reference "REF**" (at 1 2) (layer "F.SilkS") (effects (font (size 1 1) (thickness 0.15))))
  (fp_text value "R1" (at 0 3) (layer "F.Fab") (effects (font (size 1 1) (thickness 0.15))))
  (pad "1" smd rect (at 0 0) (size 1 0.8) (layers "F.Cu" "F.Paste" "F.Mask"))
)
`;

// A desktop bridge that takes half a second to answer.
const SLOW_DESKTOP = `#!/bin/sh
sleep 0.5
echo '{"ok":true,"bridgeConnected":true}'
`;

describe('stopping on a signal', () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    test(`${signal} lets the reply being made go out, leaves no temporary file and exits with 0`, async () => {
      const part = path.join('lib', 'R1');
      const server = await serve(['--file', path.join(part, 'R1.kicad_mod')], {
        files: { [path.join(part, 'R1.kicad_mod')]: FOOTPRINT, 'bin/tovik-desktop': SLOW_DESKTOP },
        env: (root) => ({ PATH: `${path.join(root, 'bin')}:${process.env.PATH}` }),
      });
      try {
        fs.chmodSync(path.join(server.root, 'bin', 'tovik-desktop'), 0o755);
        const moved = await send(server.port, {
          method: 'POST', target: '/text', body: '{"reference":{"x":5,"y":5},"value":{"x":6,"y":6}}',
        });
        assert.equal(moved.status, 200);
        assert.equal((await send(server.port, { method: 'POST', target: '/save', body: '{}' })).status, 200);
        const delivering = send(server.port, { method: 'POST', target: '/deliver', body: '{"target":"kicad"}' });
        await sleep(200);
        process.kill(server.proc.pid, signal);
        const delivered = await delivering;
        assert.equal(delivered.status, 200);
        assert.equal(JSON.parse(delivered.body).ok, true, delivered.body);
        const outcome = await Promise.race([server.exited, sleep(5000).then(() => 'still running')]);
        assert.deepEqual(outcome, { code: 0, signal: null });
        assert.deepEqual(fs.readdirSync(path.join(server.root, part)).sort(), ['R1.kicad_mod', 'R1.kicad_mod.orig']);
        assert.equal(server.stderr().split('\n').length, 3, server.stderr());
      } finally {
        if (server.proc.exitCode === null && server.proc.signalCode === null) process.kill(server.proc.pid, 'SIGKILL');
      }
    });
  }
});
