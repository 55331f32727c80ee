// The browser shell's guards: only this computer, only with the run's token, only the
// program's own pages and the media folder.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { test, expect } from './fixtures.js';

// A raw request, so the test chooses every header (browsers do not let a page set Host).
function get(app, target, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port: app.port, path: target, method: headers.method ?? 'GET', headers },
      (res) => {
        let body = '';
        res.on('data', (c) => (body += c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
      },
    );
    req.on('error', reject);
    req.end(headers.body ?? undefined);
  });
}

const cookieOf = (app) => `candlewick_${app.port}=${app.token}`;

test('no token, a wrong token or a cookie of another run is refused', async ({ app }) => {
  const cases = [
    { name: 'no token', target: '/index.html', headers: {} },
    { name: 'no token, bridge', target: '/__ipc/get_app_version', headers: { method: 'POST', body: '{}' } },
    { name: 'no token, events', target: '/__events?label=main', headers: {} },
    { name: 'wrong token in the address', target: `/?token=${'0'.repeat(64)}`, headers: {} },
    { name: 'token one digit short', target: `/?token=${app.token.slice(0, 63)}`, headers: {} },
    { name: 'wrong cookie', target: '/index.html', headers: { cookie: `candlewick_${app.port}=${'f'.repeat(64)}` } },
    { name: 'cookie of another port', target: '/index.html', headers: { cookie: `candlewick_1=${app.token}` } },
  ];
  for (const c of cases) {
    await test.step(c.name, async () => {
      const r = await get(app, c.target, c.headers);
      expect(r.status).toBe(403);
      expect(r.headers['set-cookie']).toBeUndefined();
      expect(r.headers['access-control-allow-origin']).toBeUndefined();
    });
  }
});

test('the token in the first address becomes a cookie', async ({ app }) => {
  const first = await get(app, `/?token=${app.token}`);
  expect(first.status).toBe(303);
  expect(first.headers.location).toBe('/index.html');
  expect(first.headers['set-cookie'][0]).toMatch(new RegExp(`^candlewick_${app.port}=${app.token}; .*HttpOnly`));
  expect(first.headers['set-cookie'][0]).toContain('SameSite=Strict');
  const page = await get(app, '/index.html', { cookie: cookieOf(app) });
  expect(page.status).toBe(200);
  expect(page.headers['content-type']).toBe('text/html; charset=utf-8');
  expect(page.headers['content-security-policy']).toContain("connect-src 'self'");
  expect(page.headers['content-security-policy']).toContain("object-src 'none'");
  expect(page.headers['access-control-allow-origin']).toBeUndefined();
});

test('a Host that is not this computer is refused, even with the token', async ({ app }) => {
  for (const host of [`evil.example:${app.port}`, `127.0.0.1.evil.example:${app.port}`, `127.0.0.1:${app.port + 1}`]) {
    await test.step(host, async () => {
      const r = await get(app, '/index.html', { host, cookie: cookieOf(app) });
      expect(r.status).toBe(403);
    });
  }
  for (const host of [`127.0.0.1:${app.port}`, `localhost:${app.port}`]) {
    await test.step(host, async () => {
      expect((await get(app, '/index.html', { host, cookie: cookieOf(app) })).status).toBe(200);
    });
  }
});

test('a request from another origin is refused', async ({ app }) => {
  const r = await get(app, '/__ipc/get_app_version', {
    method: 'POST',
    body: '{}',
    cookie: cookieOf(app),
    origin: 'http://evil.example',
    'content-type': 'application/json',
  });
  expect(r.status).toBe(403);
});

test('only files below the media folder are served as assets', async ({ app }) => {
  fs.mkdirSync(path.join(app.mediaDir, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(app.mediaDir, 'pic.png'), 'png bytes');
  fs.writeFileSync(path.join(app.dataDir, 'secret.txt'), 'secret');
  fs.symlinkSync(path.join(app.dataDir, 'secret.txt'), path.join(app.mediaDir, 'link.txt'));
  const asset = (p) => `/__asset/${encodeURIComponent(p)}`;
  const cases = [
    { name: 'a media file', target: asset(path.join(app.mediaDir, 'pic.png')), status: 200 },
    { name: 'a missing media file', target: asset(path.join(app.mediaDir, 'nope.png')), status: 404 },
    { name: 'dot-dot out of media', target: asset(`${app.mediaDir}/../secret.txt`), status: 403 },
    { name: 'dot-dot through a sub folder', target: asset(`${app.mediaDir}/sub/../../secret.txt`), status: 403 },
    { name: 'encoded dots', target: `/__asset/${encodeURIComponent(app.mediaDir)}%2F%2e%2e%2Fsecret.txt`, status: 403 },
    { name: 'a link leading out', target: asset(path.join(app.mediaDir, 'link.txt')), status: 403 },
    { name: 'the data folder', target: asset(path.join(app.dataDir, 'secret.txt')), status: 403 },
    { name: 'a system file', target: asset('/etc/passwd'), status: 403 },
    { name: 'a relative path', target: asset('pic.png'), status: 403 },
    { name: 'the database', target: asset(path.join(app.dataDir, 'events.db')), status: 403 },
  ];
  for (const c of cases) {
    await test.step(c.name, async () => {
      const r = await get(app, c.target, { cookie: cookieOf(app) });
      expect(r.status).toBe(c.status);
      if (c.status === 200) expect(r.body).toBe('png bytes');
      else expect(r.body).not.toContain('secret');
    });
  }
});

test('pages cannot reach files outside the pages folder', async ({ app }) => {
  for (const target of ['/../../etc/passwd', '/js/%2e%2e/%2e%2e/%2e%2e/etc/passwd', '/%2e%2e/CMakeLists.txt', '/.git/config']) {
    await test.step(target, async () => {
      const r = await get(app, target, { cookie: cookieOf(app) });
      expect([403, 404]).toContain(r.status);
      expect(r.body).not.toContain('root:');
    });
  }
});
