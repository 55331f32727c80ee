// Once per WebKitGTK run: the fonts and icons copied into ui/, the static page server, an X
// server and the WebDriver server; the program build for the browser-shell tests. Tests get
// the addresses through inject().
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startXvfb, startDriver, findMiniBrowser, freePort } from './engine.js';
import e2eSetup from '../e2e/global-setup.js';

const root = fileURLToPath(new URL('../..', import.meta.url));

async function startPageServer() {
  const port = await freePort();
  const child = spawn(process.execPath, [path.join(root, 'tests/browser/server.js'), String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', (code) => reject(new Error(`the page server ended (${code})`)));
  });
  return { url: `http://127.0.0.1:${port}`, stop: () => child.kill('SIGTERM') };
}

export default async function setup({ provide }) {
  execFileSync(process.execPath, [path.join(root, 'scripts/copy-ui-assets')], { stdio: 'ignore' });
  const undo = [];
  const teardown = async () => {
    for (const fn of undo.reverse()) await fn();
  };
  try {
    const server = await startPageServer();
    undo.push(server.stop);
    const xvfb = await startXvfb();
    undo.push(xvfb.stop);
    const driver = await startDriver(xvfb.display);
    undo.push(driver.stop);
    provide('uiBaseURL', server.url);
    provide('driverUrl', driver.url);
    provide('miniBrowser', findMiniBrowser());
    // The browser-shell tests start the built program as the end-to-end suite does.
    const e2eTeardown = await e2eSetup();
    if (e2eTeardown) undo.push(e2eTeardown);
    provide('programExe', process.env.CANDLEWICK_EXE);
    if (!fs.existsSync(process.env.CANDLEWICK_EXE)) throw new Error('the program is not built');
  } catch (e) {
    await teardown();
    throw e;
  }
  return teardown;
}
