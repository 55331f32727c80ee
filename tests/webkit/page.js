// The part of Playwright's `page` that the shared browser tests use, over W3C WebDriver, so
// one test body runs in Chromium (Playwright) and in WebKitGTK (WebKitWebDriver +
// MiniBrowser). Input goes through WebDriver actions: real key and pointer events that the
// engine dispatches itself, not events made up by script.
import fs from 'node:fs';
import path from 'node:path';
import { Builder, Capabilities, Key, Origin } from 'selenium-webdriver';

const KEYS = {
  Tab: Key.TAB,
  Enter: Key.ENTER,
  Escape: Key.ESCAPE,
  Backspace: Key.BACK_SPACE,
  Delete: Key.DELETE,
  Space: ' ',
  ArrowDown: Key.ARROW_DOWN,
  ArrowUp: Key.ARROW_UP,
  ArrowLeft: Key.ARROW_LEFT,
  ArrowRight: Key.ARROW_RIGHT,
  PageDown: Key.PAGE_DOWN,
  PageUp: Key.PAGE_UP,
  Home: Key.HOME,
  End: Key.END,
  Shift: Key.SHIFT,
  Control: Key.CONTROL,
  Alt: Key.ALT,
  Meta: Key.META,
};

function keyOf(name) {
  if (name in KEYS) return KEYS[name];
  if ([...name].length === 1) return name;
  throw new Error(`no WebDriver key for ${JSON.stringify(name)}`);
}

// Runs a function given as source in the page and waits for its promise. The source goes
// into the script text itself: the page's content-security policy forbids eval, while the
// driver's own script is exempt. Errors come back as values: a rejected WebDriver script
// would lose the page's own message.
const runScript = (source) => `
const done = arguments[arguments.length - 1];
Promise.resolve().then(() => (${source})(arguments[0])).then(
  (value) => done({ value: value === undefined ? null : value }),
  (e) => done({ error: String(e) + (e && e.stack ? ' | ' + e.stack : '') }),
);`;

// Finds the elements a locator stands for, in the page. Roles cover what the tests ask for.
const RESOLVE = `(query) => {
  const IMPLICIT = { button: 'button,input[type=button],input[type=submit]', dialog: 'dialog', listbox: 'select', option: 'option' };
  const nameOf = (e) => (e.getAttribute('aria-label') || e.textContent || '').trim();
  if (query.css) return [...document.querySelectorAll(query.css)];
  const sel = '[role="' + query.role + '"]' + (IMPLICIT[query.role] ? ',' + IMPLICIT[query.role] : '');
  return [...document.querySelectorAll(sel)].filter((e) => query.name == null || nameOf(e) === query.name);
}`;

const STATE = `(query) => {
  const found = (${RESOLVE})(query);
  const e = found[0];
  const visible = (n) => {
    if (!n || !n.isConnected) return false;
    const r = n.getBoundingClientRect();
    const s = getComputedStyle(n);
    return r.width > 0 && r.height > 0 && s.visibility !== 'hidden';
  };
  return {
    count: found.length,
    className: e ? e.getAttribute('class') || '' : null,
    text: e ? e.textContent : null,
    visible: visible(e),
  };
}`;

function createLocator(page, query) {
  const run = (body, extra) => page.evaluate(`(a) => { const e = (${RESOLVE})(a.query)[0]; if (!e) return null; ${body} }`, { query, extra });
  async function waitAttached() {
    const deadline = Date.now() + 5000;
    for (;;) {
      const s = await page.evaluate(STATE, query);
      if (s.visible) return;
      if (Date.now() > deadline) throw new Error(`${describe()} is not visible`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  function describe() {
    return query.css ? `locator(${JSON.stringify(query.css)})` : `getByRole(${query.role}, ${JSON.stringify(query.name)})`;
  }
  return {
    isWebDriverLocator: true,
    describe,
    state: () => page.evaluate(STATE, query),
    async click() {
      await waitAttached();
      const box = await run(`e.scrollIntoView({ block: 'center', inline: 'center' }); const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`);
      await page.mouse.click(box.x, box.y);
    },
    async focus() {
      await waitAttached();
      await run('e.focus(); return true;');
    },
    async boundingBox() {
      return run('const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };');
    },
    async screenshot({ path: file }) {
      await waitAttached();
      const el = await page.driver.executeScript(`return (${RESOLVE})(arguments[0])[0];`, query);
      writePng(file, await el.takeScreenshot(true));
    },
  };
}

function writePng(file, base64) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
}

export async function openPage({ driverUrl, binary, baseURL, viewport = { width: 1280, height: 800 } }) {
  const caps = new Capabilities({
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': { binary, args: ['--automation'] },
  });
  const driver = await new Builder().usingServer(driverUrl).withCapabilities(caps).build();
  await driver.manage().setTimeouts({ script: 60000, pageLoad: 30000 });
  let pointer = { x: 0, y: 0 };
  let size = viewport;

  const actions = () => driver.actions({ async: true });

  const page = {
    driver,
    async goto(url) {
      await driver.get(new URL(url, baseURL).href);
    },
    url: () => driver.getCurrentUrl(),
    async evaluate(fn, arg) {
      // Vitest compiles test files for Node and turns import() into a helper call; the page
      // has no such helper, so the page function gets its import() back.
      const source = (typeof fn === 'function' ? fn.toString() : fn).replaceAll('__vite_ssr_dynamic_import__(', 'import(');
      const out = await driver.executeAsyncScript(runScript(source), arg === undefined ? null : arg);
      if (out && 'error' in out) throw new Error(`in the page: ${out.error}`);
      return out?.value;
    },
    async waitForFunction(fn, arg, { timeout = 10000 } = {}) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const v = await page.evaluate(fn, arg);
        if (v) return v;
        if (Date.now() > deadline) throw new Error('waitForFunction timed out');
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    // The window has a frame and, in MiniBrowser, a toolbar: size it so that the page
    // itself gets the asked size, as Playwright's viewport does.
    async setViewportSize({ width, height }, { force = false } = {}) {
      if (!force && width === size.width && height === size.height) return;
      const win = driver.manage().window();
      let want = { width, height };
      for (let i = 0; i < 3; i += 1) {
        await win.setRect(want);
        const got = await driver.executeScript('return [innerWidth, innerHeight];');
        if (got[0] === width && got[1] === height) break;
        want = { width: want.width + width - got[0], height: want.height + height - got[1] };
      }
      size = { width, height };
    },
    viewportSize: () => size,
    locator: (css) => createLocator(page, { css }),
    getByRole: (role, { name } = {}) => createLocator(page, { role, name }),
    async screenshot({ path: file, fullPage = false }) {
      if (fullPage) {
        // WebDriver pictures only what is in view: make the view as tall as the page for
        // the picture, then put it back.
        const full = await driver.executeScript('return Math.ceil(document.documentElement.scrollHeight);');
        const kept = size;
        await page.setViewportSize({ width: kept.width, height: Math.min(full, 8000) });
        writePng(file, await driver.takeScreenshot());
        await page.setViewportSize(kept);
      } else {
        writePng(file, await driver.takeScreenshot());
      }
    },
    keyboard: {
      async press(combo) {
        const keys = combo.split('+').map(keyOf);
        let a = actions();
        for (const k of keys) a = a.keyDown(k);
        for (const k of [...keys].reverse()) a = a.keyUp(k);
        await a.perform();
      },
      async type(text) {
        let a = actions();
        for (const ch of text) a = a.keyDown(ch).keyUp(ch);
        await a.perform();
      },
    },
    mouse: {
      async move(x, y, { steps = 1 } = {}) {
        let a = actions();
        const from = pointer;
        for (let i = 1; i <= steps; i += 1) {
          const px = Math.round(from.x + ((x - from.x) * i) / steps);
          const py = Math.round(from.y + ((y - from.y) * i) / steps);
          a = a.move({ x: px, y: py, origin: Origin.VIEWPORT, duration: 0 });
        }
        await a.perform();
        pointer = { x, y };
      },
      async down() {
        await actions().press().perform();
      },
      async up() {
        await actions().release().perform();
      },
      async click(x, y) {
        await actions().move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT, duration: 0 }).press().release().perform();
        pointer = { x, y };
      },
    },
    // Windows: the handle of the current one, every handle, a switch, and a new window on a
    // page (as a person opening an address would).
    window: () => driver.getWindowHandle(),
    windows: () => driver.getAllWindowHandles(),
    switchTo: (handle) => driver.switchTo().window(handle),
    async openWindow(url) {
      await driver.switchTo().newWindow('window');
      await page.setViewportSize(size, { force: true });
      await page.goto(url);
      return driver.getWindowHandle();
    },
    // Lets go of keys and buttons a failed test may have left pressed.
    async resetInput() {
      await driver.actions().clear();
    },
    async close() {
      await driver.quit();
    },
  };
  await page.setViewportSize(viewport, { force: true });
  return page;
}
