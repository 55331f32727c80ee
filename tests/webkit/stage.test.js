// The stage renderer's fitting, black and transitions in WebKitGTK; the bodies are Chromium's.
// Besides them, what only this engine can show: a background video whose player stops
// while it says it plays is brought back (Chromium shares one loader per address among its
// elements, so a fresh element there waits on the stopped one's request; WebKitGTK's
// players each ask for the file themselves, as the screens' do).
import { useWebKitPage } from './runner.js';
import { setupStage, stageTests } from '../browser/shared/stage.js';

const { test, expect } = useWebKitPage();
stageTests({ test, expect });

test.describe('a background video that stops while it says it plays', () => {
  // The test server answers the first request for this clip with 40 % of it and then sends
  // nothing more, so its player stands as a stuck one does: not paused, the same time from
  // then on. Pausing and playing it again cannot help; a fresh element gets the whole file.
  test('gets a fresh element behind it that takes over once it plays, and the screen always has a video', async ({ page }) => {
    await setupStage(page);
    const url = `/__media/stall-once/watch-${Date.now()}.webm`;
    await page.evaluate(async (src) => {
      await draw(S.makeState({ theme: S.themeNamed('Default'), background: { kind: 'video', url: src, fit: 'cover' } }));
      const host = document.querySelector('#stage');
      window.firstVideo = host.querySelector('video');
      // Every change below the stage: whether a video was still there, and the order of
      // the videos (a fresh one comes first, behind the one it is to replace).
      window.seen = [];
      new MutationObserver(() => {
        const videos = [...host.querySelectorAll('video')];
        window.seen.push({ count: videos.length, firstIsOld: videos[0] === window.firstVideo });
      }).observe(host, { childList: true, subtree: true });
    }, url);
    // It says it plays and has the file's head, but stands (at the start: the engine waits
    // for more before it moves, as the screens' players stand after the loop's seek).
    await page.waitForFunction(() => !window.firstVideo.paused && window.firstVideo.readyState >= 1);
    await page.waitForFunction(() => !window.firstVideo.isConnected, undefined, { timeout: 45000 });
    const r = await page.evaluate(() => {
      const videos = [...document.querySelectorAll('#stage video')];
      return {
        count: videos.length,
        seen: window.seen,
        oldSrc: window.firstVideo.hasAttribute('src'),
        oldPaused: window.firstVideo.paused,
        fresh: { src: videos[0]?.getAttribute('src'), loop: videos[0]?.loop, muted: videos[0]?.muted, paused: videos[0]?.paused },
        time: videos[0]?.currentTime,
      };
    });
    expect(r.count).toBe(1);
    expect(r.seen.every((s) => s.count >= 1)).toBe(true);
    // While both were in the page, the fresh one lay behind the old one.
    expect(r.seen.filter((s) => s.count === 2).every((s) => !s.firstIsOld)).toBe(true);
    expect(r.seen.some((s) => s.count === 2)).toBe(true);
    expect([r.oldSrc, r.oldPaused]).toEqual([false, true]);
    expect(r.fresh).toEqual({ src: url, loop: true, muted: true, paused: false });
    // And it moves.
    await page.waitForFunction((t) => document.querySelector('#stage video').currentTime !== t, r.time);
  });
});

