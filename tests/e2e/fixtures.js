// The `app` fixture: one program in its browser shell per test, on a port it chooses
// itself, with a fresh data folder; `console` is the console page opened through the
// address (and token) the program printed.
import { test as base, expect } from '@playwright/test';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

async function startProgram(displays) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'candlewick-e2e-'));
  const args = ['--data-dir', dataDir, '--serve'];
  if (process.env.CANDLEWICK_E2E_RESOURCE) args.push('--resource-dir', process.env.CANDLEWICK_E2E_RESOURCE);
  if (displays) args.push('--displays', displays);
  const child = spawn(process.env.CANDLEWICK_EXE, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the program printed no address:\n${output}`)), 15000);
    const onData = (chunk) => {
      output += chunk;
      const m = /http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64}/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve(m[0]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the program ended (${code}) before serving:\n${output}`));
    });
  });
  const { origin, searchParams } = new URL(url);
  return {
    url,
    origin,
    port: Number(new URL(url).port),
    token: searchParams.get('token'),
    dataDir,
    mediaDir: path.join(dataDir, 'media'),
    async stop() {
      let code = child.exitCode;
      if (code === null) {
        const ended = new Promise((resolve) => child.once('exit', (c) => resolve(c)));
        child.kill('SIGTERM');
        // A program that does not end within 5 s is killed (and the test fails on it).
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        code = await ended;
        clearTimeout(timer);
      }
      fs.rmSync(dataDir, { recursive: true, force: true });
      return code;
    },
  };
}

export const test = base.extend({
  displays: [null, { option: true }],
  app: async ({ displays }, use) => {
    const app = await startProgram(displays);
    await use(app);
    expect(await app.stop(), 'the program ends cleanly on SIGTERM').toBe(0);
  },
  console: async ({ app, page }, use) => {
    await page.goto(app.url);
    await expect(page).toHaveURL(`${app.origin}/index.html`);
    await use(page);
  },
});

export { expect };

// Runs a command from a page through its bridge: { ok: true, value } or
// { ok: false, error, type } with the rejection exactly as the page sees it.
export function call(page, cmd, args) {
  return page.evaluate(
    async ([c, a]) => {
      const api = await import('/js/api.js');
      try {
        return { ok: true, value: await api.invoke(c, a) };
      } catch (error) {
        return { ok: false, error, type: typeof error };
      }
    },
    [cmd, args],
  );
}

// Collects the payloads of an event in the page (read them with heard()).
export async function record(page, event) {
  await page.evaluate(async (name) => {
    const api = await import('/js/api.js');
    window.__heard ??= {};
    window.__heard[name] = [];
    api.listen(name, (payload) => window.__heard[name].push(payload));
    await api.eventsReady();
  }, event);
}

export function heard(page, event) {
  return page.evaluate((name) => window.__heard?.[name] ?? [], event);
}
