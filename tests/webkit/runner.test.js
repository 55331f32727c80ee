// The locator assertions of the WebKitGTK runner must wait for the page as Playwright's do:
// a page that reaches the asserted state a moment later passes, one that never does fails.
// A stand-in locator answers from a script of states, so no browser is needed.
import { test, expect } from 'vitest';
import './runner.js';

function scriptedLocator(counts) {
  let looks = 0;
  return {
    isWebDriverLocator: true,
    describe: () => 'scripted',
    looks: () => looks,
    async state() {
      const count = counts[Math.min(looks, counts.length - 1)];
      looks += 1;
      return { count, className: null, text: null, visible: true };
    },
  };
}

test.each([
  { how: 'toHaveCount(1)', counts: [0, 0, 1], assert: (l) => expect(l).toHaveCount(1) },
  { how: 'not.toHaveCount(1)', counts: [1, 1, 0], assert: (l) => expect(l).not.toHaveCount(1) },
])('$how waits until the page reaches it', async ({ counts, assert }) => {
  const locator = scriptedLocator(counts);
  await assert(locator);
  expect(locator.looks()).toBe(3);
});

test('an assertion the page never reaches fails once its time is up', async () => {
  const locator = scriptedLocator([0]);
  await expect(expect(locator).toHaveCount(1, { timeout: 200 })).rejects.toThrow(/toHaveCount\(1\) after 200 ms; found/);
  expect(locator.looks()).toBeGreaterThan(1);
});
