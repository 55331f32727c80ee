// What an output page must show for a pushed state: a long Malayalam stanza with its
// transliteration, fitted inside the screen once the web fonts are in. Used with a stand-in
// bridge in Chromium and through the real browser shell in WebKitGTK.

// The state, made in a page that can load the samples (any page of ours).
export function stanzaState(page) {
  return page.evaluate(async () => {
    const S = await import('/dev/samples.js');
    const state = S.makeState({ theme: S.themeNamed('Songs with transliteration'), columns: [{ text: S.MALAYALAM_STANZA, lang: 'ml', ref: '' }], mode: 'both' });
    return JSON.parse(JSON.stringify(state));
  });
}

export async function expectStanzaDrawn(page, expect, { checkGlyphs = true } = {}) {
  await expect(page.locator('#stage')).not.toHaveClass(/hidden/);
  await expect(page.locator('.layer-lyrics .line')).toHaveCount(3);
  await expect(page.locator('.layer-translit .line.tl-first')).toHaveText('yahova ente idayanaakunnu; enikku muttundaakayilla.');
  // Once the web fonts are in, the text is fitted again and lies inside the screen.
  await page.evaluate(() => document.fonts.ready);
  await expect
    .poll(() =>
      page.evaluate(() => {
        const lines = [...document.querySelectorAll('.layer-group .line')];
        return lines.length > 0 && lines.every((l) => l.getBoundingClientRect().bottom <= innerHeight);
      }),
    )
    .toBe(true);
  if (!checkGlyphs) return expectCoversViewport(page, expect);
  // The Malayalam is drawn in its web font, not in the fallback's "no glyph" boxes: the
  // first word of the first line is as wide on screen as the same word in a new element
  // that can only use the web font (a line laid out before the font came in, and never
  // redrawn, is not).
  await expect
    .poll(() =>
      page.evaluate(async () => {
        const line = document.querySelector('.layer-lyrics .line');
        const text = line.firstChild;
        const word = text.data.split(' ')[0];
        const cs = getComputedStyle(line);
        const webFont = `${cs.fontWeight} ${cs.fontSize} "Noto Sans Malayalam"`;
        await document.fonts.load(webFont, word);
        const range = document.createRange();
        range.setStart(text, 0);
        range.setEnd(text, word.length);
        const probe = document.createElement('span');
        probe.style.cssText = `position: absolute; white-space: pre; font: ${webFont}`;
        probe.textContent = word;
        document.body.append(probe);
        const widths = [range.getBoundingClientRect().width, probe.getBoundingClientRect().width];
        probe.remove();
        return Math.abs(widths[0] - widths[1]) < 0.5;
      }),
    )
    .toBe(true);
  await expectCoversViewport(page, expect);
}

// Measured against the window's own size, read in the page: a window just opened on a busy
// machine may still be taking the size it was asked for, and the stage follows it.
async function expectCoversViewport(page, expect) {
  await expect
    .poll(() =>
      page.evaluate(() => {
        const box = document.querySelector('#stage').getBoundingClientRect();
        return [box.width - innerWidth, box.height - innerHeight];
      }),
    )
    .toEqual([0, 0]);
}
