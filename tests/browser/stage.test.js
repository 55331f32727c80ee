// The stage renderer with real layout in Chromium: the shared bodies (also run in WebKitGTK)
// plus the widget tick and videos, which need Playwright's clock and a muted console.
import { test, expect } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { setupStage, stageTests } from './shared/stage.js';

stageTests({ test, expect });

test.describe('widget and live tick', () => {
  test('a countdown item shows full size, ticks each second and turns done at zero', async ({ page }) => {
    await page.clock.install({ time: new Date('2024-05-12T09:00:00') });
    await setupStage(page);
    await page.clock.pauseAt(new Date('2024-05-12T10:00:00'));
    await page.evaluate(async () => {
      const now = Date.now();
      const widget = { type: 'timer', mode: 'down', title: 'Starts in', running: true, endsAt: now + 2000, remainingMs: 2000 };
      await draw(S.makeState({ theme: S.themeNamed('Boxed'), widget }));
    });
    await expect(page.locator('.theme-area')).toBeVisible();
    await expect(page.locator('.widget-title')).toHaveText('Starts in');
    await expect(page.locator('.widget-time')).toHaveText('00:02');
    const font = await page.evaluate(() => parseFloat(document.querySelector('.content').style.fontSize));
    expect(font).toBeGreaterThan(60);
    await page.clock.runFor(1000);
    await expect(page.locator('.widget-time')).toHaveText('00:01');
    await page.clock.runFor(1000);
    await expect(page.locator('.widget-time')).toHaveText('00:00');
    await expect(page.locator('.widget-time')).toHaveClass(/done/);
  });

  test('clock layers tick; a black screen stops the tick', async ({ page }) => {
    await page.clock.install({ time: new Date('2024-05-12T09:00:00') });
    await setupStage(page);
    await page.clock.pauseAt(new Date('2024-05-12T09:59:59.500'));
    await page.evaluate(async () => {
      await draw(S.makeState({ theme: S.themeNamed('Stage display'), columns: [] }));
    });
    await expect(page.locator('.layer-clock')).toHaveText('09:59');
    await page.clock.runFor(600);
    await expect(page.locator('.layer-clock')).toHaveText('10:00');
    await page.evaluate(async () => {
      await draw(S.makeState({ theme: S.themeNamed('Stage display'), columns: [], black: true }));
    });
    await page.clock.runFor(120000);
    await expect(page.locator('.layer-clock')).toHaveText('10:00');
  });
});

test.describe('videos', () => {
  test('a preview shows a video background as its still frame', async ({ page }) => {
    await page.evaluate(() => {
      window.useVideo = false;
    });
    await setupStage(page);
    const r = await page.evaluate(async () => {
      window.stage = window.R.createStage(document.getElementById('stage'), document.querySelector('#stage .content') ?? document.createElement('div'), document.body, { video: false });
      const poster = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==';
      await draw(S.makeState({ theme: S.themeNamed('Default'), background: { kind: 'video', url: '/media/loop.webm', poster, dim: 30, fit: 'cover' } }));
      return { videos: document.querySelectorAll('video').length, img: document.querySelector('.bg-layer img')?.getAttribute('src') === poster, dim: document.querySelector('.bg-dim')?.style.opacity };
    });
    expect(r).toEqual({ videos: 0, img: true, dim: '0.3' });
  });

  test('video item controls act on the newest background; removing it reports it gone', async ({ page }) => {
    page.on('console', () => {}); // the video file does not exist; only the element matters here
    const r = await page.evaluate(async () => {
      const theme = S.themeNamed('Default');
      await draw(S.makeState({ theme, background: { kind: 'video', url: '/media/none.webm', once: true, loop: false, autoplay: false, mediaId: 7 } }));
      const v = document.querySelector('video');
      stage.control({ type: 'volume', value: 1.7 });
      const loud = [v.volume, v.muted];
      stage.control({ type: 'volume', value: 0 });
      const silent = [v.volume, v.muted];
      stage.control({ type: 'loop', value: true });
      stage.control({ type: 'mute', muted: false });
      const after = [v.loop, v.muted, v.paused];
      await draw(S.makeState({ theme, background: { kind: 'color', color: '#000000' }, display: { bgTransition: 'none' } }));
      return { loud, silent, after, gone: window.videoReports.some((rep) => rep.gone === true), left: document.querySelectorAll('video').length, src: v.hasAttribute('src') };
    });
    expect(r.loud).toEqual([1, false]);
    expect(r.silent).toEqual([0, true]);
    expect(r.after).toEqual([true, false, true]);
    expect(r.gone).toBe(true);
    expect(r.left).toBe(0);
    expect(r.src).toBe(false);
  });
});

test.describe('taking a stage down', () => {
  // The leak watch of the unit tests, loaded into the page before its own scripts run.
  const watchSource = readFileSync(new URL('../ui/leaks.js', import.meta.url), 'utf8').replace(/^export /gm, '');

  test('dispose() removes its font and visibility listeners, its tick, its videos and a cross-fade under way', async ({ page }) => {
    page.on('console', () => {}); // the video file does not exist; only the element matters here
    await page.addInitScript({ content: `${watchSource}\nwindow.watchLeaks = watchLeaks;` });
    await setupStage(page);
    const r = await page.evaluate(async () => {
      const watch = window.watchLeaks();
      const stageEl = document.createElement('div');
      stageEl.className = 'stage';
      Object.assign(stageEl.style, { position: 'absolute', left: '0px', top: '0px', width: '960px', height: '540px' });
      const content = document.createElement('div');
      stageEl.append(content);
      document.body.append(stageEl);
      const stage = R.createStage(stageEl, content, null, {});
      const theme = { ...S.themeNamed('Default'), layers: [R.blankLayer('c1', 'clock', { x: 0, y: 0, w: 50, h: 20, size: 10 })] };
      stage.render(S.makeState({ theme, background: { kind: 'video', url: '/media/none.webm', once: true, mediaId: 7 } }));
      // A second background starts a cross-fade, whose end is listened for.
      stage.render(S.makeState({ theme, background: { kind: 'color', color: '#203040' }, display: { bgTransition: 'fade', bgTransitionMs: 60000 } }));
      await document.fonts.ready;
      const before = watch.leaks().join('\n');
      const video = stageEl.querySelector('video');
      stage.dispose();
      return { before, after: watch.leaks(), paused: video.paused, src: video.hasAttribute('src'), children: stageEl.children.length };
    });
    for (const live of ['FontFaceSet loadingdone', 'document visibilitychange', 'timeout', '<video.bg-media> timeupdate', 'Animation finish']) {
      expect(r.before).toContain(live);
    }
    expect(r.after).toEqual([]);
    expect([r.paused, r.src, r.children]).toEqual([true, false, 0]);
  });
});
