// The access token in a real browser: a browser on another machine opens the
// address that `serve` printed, is sent on to the clean address with the
// token kept in an HttpOnly cookie, and the page then works as usual. The
// server is told to treat 127.0.0.1 as another machine (TOVIK_TREAT_AS_REMOTE),
// so that Chromium plays one without leaving this machine.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {BIN, makeHome, launchBrowser, newPage, waitLive, QFN} from './lib.mjs';

let h, server, browser;

/** Starts the server as another machine sees it; resolves with {port, token, proc}. */
function startRemoteServer() {
  const env = {...process.env, HOME: h.home, TMPDIR: h.tmp, TOVIK_TREAT_AS_REMOTE: '127.0.0.1'};
  const proc = spawn(BIN, ['serve', '--port', '0', '--file', h.partFile(QFN)], {cwd: h.root, env, stdio: ['ignore', 'ignore', 'pipe']});
  let stderr = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { proc.kill('SIGKILL'); reject(new Error(`server did not start: ${stderr}`)); }, 10000);
    proc.stderr.on('data', chunk => {
      stderr += chunk;
      const m = /serving on http:\/\/127\.0\.0\.1:(\d+)\n.*\?token=([0-9a-f]+)\n/.exec(stderr);
      if (m) {
        clearTimeout(timer);
        resolve({port: Number(m[1]), token: m[2], proc});
      }
    });
    proc.on('exit', code => { clearTimeout(timer); reject(new Error(`server exited with ${code}: ${stderr}`)); });
  });
}

before(async () => {
  h = makeHome();
  server = await startRemoteServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  if (server && server.proc.exitCode === null) {
    const exited = new Promise(r => server.proc.once('exit', r));
    process.kill(server.proc.pid, 'SIGTERM');
    await exited;
  }
  h?.cleanup();
});

test('without the token the page is refused', async () => {
  const page = await newPage(browser);
  const response = await page.goto(`http://127.0.0.1:${server.port}/`);
  assert.equal(response.status(), 401);
  assert.match(await page.textContent('body'), /token required/);
  await page.context().close();
});

test('the address with the token opens the page at the clean address and keeps the token from scripts', async () => {
  const page = await newPage(browser);
  const base = `http://127.0.0.1:${server.port}/`;
  await page.goto(`${base}?token=${server.token}`);
  await waitLive(page);
  assert.equal(page.url(), base);
  await page.waitForSelector('#svgbox > svg');
  assert.equal(await page.textContent('#fpName'), QFN);
  assert.equal(await page.evaluate(() => document.cookie), '');
  const cookies = await page.context().cookies();
  assert.deepEqual(cookies.map(c => [c.name, c.value, c.httpOnly, c.sameSite, c.path]),
                   [[`tovik-token-${server.port}`, server.token, true, 'Strict', '/']]);
  // The page's own requests carry the cookie: its eval bridge works.
  const queued = await page.evaluate(async () => (await fetch('/eval', {method: 'POST', body: '{"code":"1+1"}'})).json());
  assert.ok(queued.id);
  await page.context().close();
});
