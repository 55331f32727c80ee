// The real program in its browser shell, in WebKitGTK: the pages the desktop program shows,
// talking to the backend through the real bridge and event stream. Tests of the console
// (search a song, put a slide live, the output follows) belong in this file.
import { describe, beforeAll, afterAll, inject } from 'vitest';
import { useWebKitPage, ARTEFACTS } from './runner.js';
import { startProgram } from '../e2e/program.js';
import { stanzaState, expectStanzaDrawn } from '../browser/shared/output.js';

const { test, expect } = useWebKitPage();

describe('through the browser shell', () => {
  let app;
  beforeAll(async () => {
    app = await startProgram({ exe: inject('programExe'), resource: inject('programResource') || null });
  });
  afterAll(async () => {
    if (app) expect(await app.stop(), 'the program ends cleanly on SIGTERM').toBe(0);
  });

  // Opens the console through the token address, as the desktop program's user would.
  async function openConsole(page) {
    await page.goto(app.url);
    await expect.poll(() => page.url()).toBe(`${app.origin}/index.html`);
  }

  test('the console opens and is kept as a picture', async ({ page }) => {
    await openConsole(page);
    await expect(page.locator('body')).toBeVisible();
    await page.screenshot({ path: `${ARTEFACTS}/console.png` });
  });

  test('an output window draws the state the console pushes to it', async ({ page }) => {
    await openConsole(page);
    const state = await stanzaState(page);
    // The console answers output:ready with the state for that window, as the screen
    // manager does.
    await page.evaluate(async (s) => {
      const api = await import('/js/api.js');
      window.__ready = [];
      api.listen('output:ready', ({ label }) => {
        window.__ready.push(label);
        api.emitTo(label, 'output:state', s);
      });
      await api.eventsReady();
    }, state);
    const consoleWindow = await page.window();
    // The window is opened by its address, as a capture program or a second browser would,
    // so the console's own window.open is answered as a popup blocker would. A popup from
    // window.open in WebKitGTK's MiniBrowser keeps Malayalam that was laid out before its web
    // font arrived as empty boxes — an engine quirk the desktop shell does not have (its
    // output windows are real windows, checked under Xvfb).
    const answer = await page.evaluate(async () => {
      window.open = () => null;
      return (await import('/js/api.js')).invoke('open_screen', { label: 'out-0', x: 0, y: 0 });
    });
    expect(answer).toBe(null);
    await page.openWindow(`${app.origin}/output.html?label=out-0`);
    await expect.poll(() => page.url()).toContain('/output.html?label=out-0');
    await expectStanzaDrawn(page, expect);
    await page.screenshot({ path: `${ARTEFACTS}/output.png` });
    await page.switchTo(consoleWindow);
    expect(await page.evaluate(() => window.__ready)).toEqual(['out-0']);
  });
});
