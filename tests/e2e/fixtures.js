// The `app` fixture: one program in its browser shell per test, on a port it chooses
// itself, with a fresh data folder; `console` is the console page opened through the
// address (and token) the program printed.
import { test as base, expect } from '@playwright/test';
import { startProgram } from './program.js';

export const test = base.extend({
  displays: [null, { option: true }],
  // More command-line flags for the program, e.g. the addresses of a local test server. By
  // default the daily update check goes to a closed local port, so no test reaches the internet.
  programArgs: [['--update-host', '127.0.0.1:9'], { option: true }],
  // The program's resource folder (shipped Bibles, seed songs); by default the run's own.
  resource: [null, { option: true }],
  app: async ({ displays, programArgs, resource }, use) => {
    const app = await startProgram({
      exe: process.env.CANDLEWICK_EXE,
      resource,
      displays,
      extraArgs: programArgs,
    });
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
      const api = await import('/js/core/api.js');
      try {
        return { ok: true, value: await api.invoke(c, a) };
      } catch (error) {
        return { ok: false, error, type: typeof error };
      }
    },
    [cmd, args],
  );
}

// Clicks a button that opens the browser's own file chooser (Import in the browser shell) and
// chooses `paths` there, as the operator would; the page sends the files to the program.
export async function chooseFiles(page, button, paths) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button.click()]);
  await chooser.setFiles(paths);
}

// Collects the payloads of an event in the page (read them with heard()).
export async function record(page, event) {
  await page.evaluate(async (name) => {
    const api = await import('/js/core/api.js');
    window.__heard ??= {};
    window.__heard[name] = [];
    api.listen(name, (payload) => window.__heard[name].push(payload));
    await api.eventsReady();
  }, event);
}

export function heard(page, event) {
  return page.evaluate((name) => window.__heard?.[name] ?? [], event);
}
