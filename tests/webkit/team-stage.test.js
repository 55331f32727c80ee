// The band's page in WebKitGTK at a phone's width: the Stage view draws the stage screen
// the console publishes, inside 360 px at the screen's aspect, and the banner says when the
// program is gone and when it is back, after a restart on the same data folder (the device
// keeps its token, so it is not asked for the join code again). The devices' server listens
// on 127.0.0.1 only.
import { describe } from 'vitest';
import { useWebKitPage, ARTEFACTS } from './runner.js';
import { useTeamProgram } from './team-program.js';

const { test, expect } = useWebKitPage({ viewport: { width: 360, height: 740 } });

// What the console publishes for the Stage view: the built-in stage display's layout.
const STAGE = {
  columns: [{ lines: [{ text: 'യേശു നല്ലവൻ', lang: 'ml' }, { text: 'അവൻ എന്നെ സ്നേഹിക്കുന്നു', lang: 'ml' }] }],
  widget: null,
  background: { kind: 'color', color: '#000000', text: null },
  theme: {
    font: 'sans',
    layers: [
      { id: 't1', kind: 'lyrics', x: 4, y: 14, w: 92, h: 58, size_mode: 'auto', fill_mode: 'none' },
      { id: 'n1', kind: 'next', text: 'Next', x: 4, y: 74, w: 92, h: 22, size: 4, fill_mode: 'none', align: 'left', valign: 'top' },
      { id: 'l2', kind: 'clock', x: 78, y: 3, w: 19, h: 8, size: 5, fill_mode: 'none', align: 'right' },
    ],
  },
  info: { title: 'Nalla Yesu', next: { lines: [{ text: 'இயேசு நல்லவர்', lang: 'ta' }] }, timer: null },
  black: false,
  logo: null,
  display: { bg: '#000000', translit: 'off' },
  aspect: 16 / 9,
};
const STATE = { seq: 1, kind: 'song', title: 'Nalla Yesu', black: false, logo: false, clear: false, slide: { label: '', lang: 'ml', text: 'യേശു നല്ലവൻ', translit: null, lines: null }, next: null, stage: STAGE };

describe('the Stage view and the connection banner in WebKitGTK', () => {
  const team = useTeamProgram();

  test('the Stage view fits 360 px at the screen’s aspect, and the banner follows a restart of the program', async ({ page }) => {
    await team.ipc('publish_team_state', { state: STATE });
    await page.goto(`${team.origin}/team/`);
    await page.locator('#team-code').click();
    await page.keyboard.type(team.code);
    await page.locator('.join .btn.primary').click();
    await page.waitForFunction(() => document.querySelector('#team-view'), undefined, { timeout: 10000 });
    await page.evaluate(() => {
      const view = document.querySelector('#team-view');
      view.value = 'stage';
      view.dispatchEvent(new Event('change'));
    });
    await expect(page.locator('.team-stage .layer-lyrics')).toContainText('യേശു നല്ലവൻ');
    await expect(page.locator('.team-stage .layer-next')).toContainText('இயேசு நல்லவர்');
    // The MiniBrowser window may not shrink below its toolbar's width; the page is then held
    // to a phone's 360 px, which is what it must fit.
    const box = await page.evaluate(async () => {
      if (window.innerWidth > 360) document.documentElement.style.width = '360px';
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const stage = document.querySelector('.team-stage').getBoundingClientRect();
      const texts = [...document.querySelectorAll('.team-stage .layer-text')].map((t) => t.getBoundingClientRect());
      return {
        right: stage.right,
        ratio: stage.width / stage.height,
        inside: texts.every((r) => r.width === 0 || (r.left >= stage.left - 1 && r.right <= stage.right + 1 && r.bottom <= stage.bottom + 1)),
        scroll: Math.max(document.body.scrollWidth, document.querySelector('main').scrollWidth),
      };
    });
    expect(box.right).toBeLessThanOrEqual(360);
    expect(box.ratio).toBeGreaterThan(1.7);
    expect(box.ratio).toBeLessThan(1.85);
    expect(box.inside).toBe(true);
    expect(box.scroll).toBeLessThanOrEqual(360);
    await page.screenshot({ path: `${ARTEFACTS}/team-stage-360.png` });

    // The program ends and starts again on the same data folder (team.json keeps the device).
    await team.stop();
    await expect(page.locator('.banner')).toHaveText('Connection lost. Trying again…');
    await team.start();
    await expect
      .poll(() => page.evaluate(() => document.querySelector('.banner').textContent), { timeout: 15000 })
      .toBe('Connection is back.');
    expect(await page.evaluate(() => !!document.querySelector('#team-code'))).toBe(false);
  });
});
