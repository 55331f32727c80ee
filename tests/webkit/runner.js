// Lets the shared browser test bodies run under Vitest in WebKitGTK: a `test` that hands each
// body the WebDriver page, and the Playwright locator assertions they use, which wait for
// the page like Playwright's do.
import { describe, it, beforeAll, afterAll, beforeEach, afterEach, expect, inject } from 'vitest';
import { openPage } from './page.js';

export const ARTEFACTS = 'test-results/webkit';
const DEFAULT_VIEWPORT = { width: 1280, height: 800 };
const EXPECT_TIMEOUT = 5000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const normalise = (t) => String(t ?? '').replace(/\s+/g, ' ').trim();
const textMatches = (got, want, partial) => {
  if (got == null) return false;
  if (want instanceof RegExp) return want.test(got);
  return partial ? normalise(got).includes(normalise(want)) : normalise(got) === normalise(want);
};

const CHECKS = {
  toHaveCount: (s, n) => s.count === n,
  toHaveClass: (s, want) => s.className != null && (want instanceof RegExp ? want.test(s.className) : s.className === want),
  toHaveText: (s, want) => textMatches(s.text, want, false),
  toContainText: (s, want) => textMatches(s.text, want, true),
  toBeVisible: (s) => s.visible,
};

function pollingMatcher(name, check) {
  return async function matcher(locator, expected, { timeout = EXPECT_TIMEOUT } = {}) {
    if (!locator?.isWebDriverLocator) throw new TypeError(`${name} needs a page locator`);
    // Vitest leaves isNot undefined (not false) on an assertion without .not: compared as it
    // stands, every first look that failed would end the wait at once.
    const negated = this.isNot === true;
    const deadline = Date.now() + timeout;
    let state;
    let pass;
    for (;;) {
      state = await locator.state();
      pass = check(state, expected);
      // Keep waiting while the page has not reached what is asserted (or, under .not, left it).
      if (pass !== negated || Date.now() > deadline) break;
      await sleep(50);
    }
    return {
      pass,
      message: () => `${locator.describe()} ${negated ? 'not ' : ''}${name}(${String(expected ?? '')}) after ${timeout} ms; found ${JSON.stringify(state)}`,
    };
  };
}

expect.extend(Object.fromEntries(Object.entries(CHECKS).map(([name, check]) => [name, pollingMatcher(name, check)])));

// One MiniBrowser per test file; every test starts from a blank page at the default size
// with no key or button held.
export function useWebKitPage({ baseURL = inject('uiBaseURL'), viewport = DEFAULT_VIEWPORT } = {}) {
  let page;
  beforeAll(async () => {
    page = await openPage({ driverUrl: inject('driverUrl'), binary: inject('miniBrowser'), baseURL, viewport });
  });
  afterAll(async () => {
    await page?.close();
  });
  beforeEach(async () => {
    await page.goto('about:blank');
    await page.setViewportSize(viewport);
  });
  afterEach(async () => {
    await page?.resetInput();
  });
  // Playwright's in-body `test.skip(condition, why)` maps onto the running Vitest test.
  let running = null;
  const test = (name, body) =>
    it(name, (context) => {
      running = context;
      return body({ page });
    });
  test.skip = (condition, why) => {
    if (condition) running?.skip(why);
  };
  test.describe = describe;
  test.beforeEach = (fn) => beforeEach(() => fn({ page }));
  return { test, expect, page: () => page };
}
