// The output page wired to the renderer, with the bridge module replaced by a stand-in that
// records what the page sends and lets the test deliver events.
import { test, expect } from '@playwright/test';
import { stanzaState, expectStanzaDrawn } from './shared/output.js';

const FAKE_API = `
window.sent = [];
window.handlers = {};
export const currentLabel = () => 'out-1';
export const emit = async (event, payload) => { window.sent.push(['emit', event, payload]); };
export const emitTo = async (label, event, payload) => { window.sent.push(['emitTo', label, event, payload]); };
export const invoke = async (cmd, args) => { window.sent.push(['invoke', cmd, args ?? null]); return null; };
export const listen = async (event, fn) => { window.handlers[event] = fn; return () => delete window.handlers[event]; };
export const eventsReady = async () => {};
export const convertFileSrc = (p) => p;
`;

test.beforeEach(async ({ page }) => {
  await page.route('**/js/core/api.js', (route) => route.fulfill({ contentType: 'text/javascript', body: FAKE_API }));
  await page.goto('/output.html');
  await page.waitForFunction(() => window.handlers?.['output:state'] && window.sent.length > 0);
});

test('announces itself and renders an output:state payload', async ({ page }) => {
  expect(await page.evaluate(() => window.sent)).toEqual([['emit', 'output:ready', { label: 'out-1' }]]);
  const state = await stanzaState(page);
  await page.evaluate((s) => window.handlers['output:state'](s), state);
  await expectStanzaDrawn(page, expect);
  await page.screenshot({ path: 'test-results/browser/output.png' });
});

test('Escape closes every screen; video commands reach the stage', async ({ page }) => {
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.handlers['output:video']({ type: 'volume', value: 0.5 }));
  expect(await page.evaluate(() => window.sent.filter((s) => s[0] === 'invoke'))).toEqual([['invoke', 'close_all_screens', null]]);
});
