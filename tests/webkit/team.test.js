// The band's page in WebKitGTK (the engine of the phones' Safari), at a phone's width: a
// device joins with the join code, its chords reflow to 360 px with nothing past the edge
// and no chord over another, its own transpose stays across a song change and a reload, the
// Lyrics view draws Malayalam with Latin under each line, and Remove sends it back to the
// join form. The program's devices' server listens on 127.0.0.1 only; the live state is
// published as the console publishes it.
import { describe } from 'vitest';
import { useWebKitPage, ARTEFACTS } from './runner.js';
import { useTeamProgram } from './team-program.js';

const { test, expect } = useWebKitPage({ viewport: { width: 360, height: 740 } });

const line = (...pairs) => ({ segments: pairs.map(([chord, text]) => ({ chord, text })) });

const HYMN = {
  id: 1,
  title: 'Lanterns Hymn',
  key: 'G',
  lang: 'en',
  slide: {
    label: 'Verse 1',
    lang: 'en',
    text: '',
    lines: [
      line(['G', 'Amazing '], ['G7', 'grace how '], ['C', 'sweet the '], ['G', 'sound, that '], ['Em', 'saved a '], ['D', 'wretch like '], ['G', 'me, I once was lost but '], ['C', 'now am '], ['G', 'found']),
      line(['Em', 'Was blind but '], ['D/F#', 'now I '], ['G', 'see']),
    ],
  },
};
const VISION = { id: 2, title: 'Vision Hymn', key: 'D', lang: 'en', slide: { label: 'Verse 1', lang: 'en', text: '', lines: [line(['D', 'Be thou my '], ['A', 'vision'])] } };

function payload(song, seq) {
  return { seq, kind: 'song', title: song.title, black: false, logo: false, clear: false, song: { id: song.id, title: song.title, key: song.key, lang: song.lang }, index: 0, slide: song.slide, next: null, slides: [song.slide] };
}

describe('the team page in WebKitGTK', () => {
  const team = useTeamProgram();
  const ipc = (cmd, args) => team.ipc(cmd, args);
  let seq = 0;
  // A device that joined in an earlier test keeps its token; a fresh page joins here.
  const joinIfAsked = async (page) => {
    await page.waitForFunction(() => document.querySelector('#team-code, #team-view'), undefined, { timeout: 10000 });
    if (!(await page.evaluate(() => !!document.querySelector('#team-code')))) return;
    await page.locator('#team-code').click();
    await page.keyboard.type(team.code);
    await page.locator('.join .btn.primary').click();
    await page.waitForFunction(() => document.querySelector('#team-view'), undefined, { timeout: 10000 });
  };
  const publish = (song) => ipc('publish_team_state', { state: payload(song, (seq += 1)) });

  test('a phone joins, reflows the chords to 360 px and keeps its own key across songs and a reload', async ({ page }) => {
    await publish(HYMN);
    await page.goto(`${team.origin}/team/`);
    await page.locator('#team-code').click();
    await page.keyboard.type(team.code === '000000' ? '111111' : '000000');
    await page.locator('.join .btn.primary').click();
    await expect(page.locator('#team-join-error')).toContainText('join code is not right');
    await page.evaluate(() => (document.querySelector('#team-code').value = ''));
    await page.locator('#team-code').click();
    await page.keyboard.type(team.code);
    await page.locator('.join .btn.primary').click();
    await expect(page.locator('.slide.live')).toContainText('Amazing');

    // The MiniBrowser window may not shrink below its toolbar's width; the page is then held
    // to a phone's 360 px, which is what it must reflow to.
    const boxes = await page.evaluate(() => {
      if (window.innerWidth > 360) document.documentElement.style.width = '360px';
      const width = Math.min(window.innerWidth, 360);
      const chords = [...document.querySelectorAll('.slide .chord')].filter((c) => c.textContent).map((c) => {
        const r = c.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      });
      const right = Math.max(...[...document.querySelectorAll('main *')].map((e) => e.getBoundingClientRect().right));
      const scroll = Math.max(document.body.scrollWidth, document.querySelector('main').scrollWidth);
      return { chords, right, scroll, width };
    });
    expect(boxes.scroll).toBeLessThanOrEqual(boxes.width);
    expect(boxes.right).toBeLessThanOrEqual(boxes.width);
    const overlapping = boxes.chords.filter((a, i) =>
      boxes.chords.some((b, j) => j > i && a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5),
    );
    expect(overlapping).toEqual([]);
    expect(new Set(boxes.chords.map((c) => Math.round(c.top))).size).toBeGreaterThan(2);

    await page.getByRole('button', { name: 'Transpose up' }).click();
    await page.getByRole('button', { name: 'Transpose up' }).click();
    await expect(page.locator('.slide.live .chord')).toContainText('A');
    await expect(page.locator('#team-key')).toHaveText('Key of A');
    await page.screenshot({ path: `${ARTEFACTS}/team-chords-360.png` });

    await publish(VISION);
    await expect(page.locator('.slide.live')).toContainText('vision');
    await expect(page.locator('#team-key')).toHaveText('Key of E');
    await page.goto(`${team.origin}/team/`);
    await expect(page.locator('#team-transpose')).toHaveText('2');
    await expect(page.locator('#team-key')).toHaveText('Key of E');
  });

  test('the Lyrics view draws Malayalam with Latin under each line, and Remove sends the device back to the join form', async ({ page }) => {
    await ipc('publish_team_state', {
      state: { seq: (seq += 1), kind: 'song', title: 'Malayalam', slide: { label: '', lang: 'ml', text: 'യേശു നല്ലവൻ\nഅവൻ എന്നെ സ്നേഹിക്കുന്നു', translit: null, lines: null }, next: { label: '', lang: 'ta', text: 'இயேசு நல்லவர்', translit: null, lines: null } },
    });
    await page.goto(`${team.origin}/team/`);
    await joinIfAsked(page);
    await page.evaluate(() => {
      const view = document.querySelector('#team-view');
      view.value = 'lyrics';
      view.dispatchEvent(new Event('change'));
      const modes = document.querySelector('#team-translit');
      modes.value = 'under';
      modes.dispatchEvent(new Event('change'));
    });
    await expect(page.locator('.lyrics-view .slide .line.sub')).toHaveCount(2);
    await expect(page.locator('.lyrics-view .slide')).toContainText('യേശു നല്ലവൻ');
    await expect(page.locator('.lyrics-view .next-line')).toContainText('இயேசு நல்லவர்');
    await page.screenshot({ path: `${ARTEFACTS}/team-lyrics-under-360.png` });

    const devices = (await ipc('team_sharing')).devices;
    await ipc('remove_team_device', { id: devices[0].id });
    await expect(page.locator('#team-join-error')).toContainText('removed');
  });

  test('the Remote view asks for the PIN, then fits its run sheet, slides and buttons into 360 px', async ({ page }) => {
    await ipc('set_remote_pin', { pin: '4321' });
    const items = ['Welcome to worship', 'Lanterns Hymn', 'John 3:16-17', 'Clock'];
    await ipc('publish_team_state', {
      state: {
        seq: (seq += 1),
        kind: 'event',
        title: 'Lanterns Hymn',
        black: true,
        logo: false,
        clear: false,
        slide: null,
        next: null,
        sheet: { name: 'Sunday morning', items: items.map((title, index) => ({ index, title, kind: ['slide', 'song', 'bible', 'clock'][index], lang: 'en' })), live: 1 },
        itemSlides: {
          item: 1,
          live: 1,
          slides: [
            { label: 'Verse 1', line: 'Amazing grace how sweet the sound, that saved a wretch like me, I once was lost but now am found', lang: 'en' },
            { label: 'Chorus', line: 'My chains are gone', lang: 'en' },
          ],
        },
      },
    });
    await page.goto(`${team.origin}/team/`);
    await joinIfAsked(page);
    await page.evaluate(() => {
      const view = document.querySelector('#team-view');
      view.value = 'remote';
      view.dispatchEvent(new Event('change'));
    });
    await page.locator('#team-pin').click();
    await page.keyboard.type('1111');
    await page.locator('.remote-pin .btn.primary').click();
    await expect(page.locator('#team-pin-error')).toHaveText('That PIN is not right.');
    await page.evaluate(() => (document.querySelector('#team-pin').value = ''));
    await page.locator('#team-pin').click();
    await page.keyboard.type('4321');
    await page.locator('.remote-pin .btn.primary').click();
    await expect(page.locator('#remote-sheet .remote-row')).toHaveCount(4);
    await expect(page.locator('#remote-sheet .remote-row.is-live')).toContainText('Lanterns Hymn');
    await expect(page.locator('#remote-black[aria-pressed="true"]')).toHaveCount(1);

    const fit = await page.evaluate(() => {
      if (window.innerWidth > 360) document.documentElement.style.width = '360px';
      const width = Math.min(window.innerWidth, 360);
      const right = Math.max(...[...document.querySelectorAll('main *')].map((e) => e.getBoundingClientRect().right));
      const scroll = Math.max(document.body.scrollWidth, document.querySelector('main').scrollWidth);
      const small = [...document.querySelectorAll('main button')].filter((b) => b.getBoundingClientRect().height < 44).length;
      // The presenting buttons stay on screen at the bottom, over the lists.
      const pad = document.querySelector('.remote-pad').getBoundingClientRect();
      return { right, scroll, width, small, padBottom: pad.bottom, height: window.innerHeight };
    });
    expect(fit.scroll).toBeLessThanOrEqual(fit.width);
    expect(fit.right).toBeLessThanOrEqual(fit.width);
    expect(fit.small).toBe(0);
    expect(fit.padBottom).toBeLessThanOrEqual(fit.height + 1);
    await page.screenshot({ path: `${ARTEFACTS}/team-remote-360.png` });
    await ipc('set_remote_pin', { pin: '' });
    await expect(page.locator('.remote-note')).toContainText("Remote control is off in the program's Settings.");
  });
});
