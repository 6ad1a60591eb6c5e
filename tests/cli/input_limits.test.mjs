// Black-box tests of the commands' input limit: files and standard input
// above 64 MiB, endless sources, and running out of memory all end in one
// ERROR line and status 1, never in an abort; a server that runs out of
// memory answers 503 and goes on serving.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

import { BIN, run, tempDir } from './lib.mjs';
import { get, rawExchange, startServer, stopServer } from './serve_lib.mjs';

test('an endless file or pipe is refused at 64 MiB with one ERROR line', () => {
  const dir = tempDir();
  const cases = [
    [['render', '--file', '/dev/zero', '--out', `${dir}/z.svg`], '', 'ERROR: reading /dev/zero: file is larger than 64 MiB\n'],
    [['placement', '--file', '/dev/zero'], '', 'ERROR: reading /dev/zero: file is larger than 64 MiB\n'],
    [['create', '--out', dir], Buffer.alloc((64 << 20) + 1, ' '), 'ERROR: standard input is larger than 64 MiB\n'],
  ];
  for (const [args, stdin, stderr] of cases) {
    const r = run(args, { stdin, cwd: dir });
    assert.deepEqual([r.status, r.signal, r.stderr, r.stdout], [1, null, stderr, ''], args.join(' '));
  }
  const piped = spawnSync('sh', ['-c', 'yes | "$0" create', BIN], { cwd: dir, encoding: 'utf8', timeout: 60000 });
  assert.deepEqual([piped.status, piped.stderr], [1, 'ERROR: standard input is larger than 64 MiB\n']);
});

test('running out of memory ends in one ERROR line, not an abort', () => {
  // 40 MB of blanks read from a pipe while the address space is capped at 48 MB.
  const r = spawnSync('sh', ['-c', 'ulimit -v 48000; exec "$0" create', BIN],
    { input: Buffer.alloc(40 << 20, ' '), cwd: tempDir(), encoding: 'utf8', timeout: 60000, maxBuffer: 1 << 20 });
  assert.deepEqual([r.status, r.signal, r.stderr], [1, null, 'ERROR: out of memory\n']);
});

test('a server short of memory answers 503 to a body it has no room for, and goes on serving', async () => {
  // Within 48 MB of address space the server runs, but a 30 MiB body does not fit.
  const s = await startServer(tempDir(), { launcher: ['sh', '-c', 'ulimit -v 48000; exec "$0" "$@"'] });
  const head = 'POST /load HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n' +
    `Content-Length: ${30 << 20}\r\n\r\n`;
  for (let i = 0; i < 3; i++) {
    const reply = await rawExchange(s.port, [head]);
    assert.match(reply, /^HTTP\/1\.1 503 /);
    assert.ok(reply.endsWith('\r\n\r\n{"error":"out of memory","ok":false}'), reply);
    const state = await get(s, '/state');
    assert.deepEqual([state.status, state.body], [200, '{}']);
  }
  assert.equal(s.proc.exitCode, null);
  await stopServer(s);
  assert.equal(await s.exited, 0);
});
