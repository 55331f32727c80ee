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

export async function expectStanzaDrawn(page, expect) {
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
  const box = await page.locator('#stage').boundingBox();
  const viewport = page.viewportSize();
  expect([box.width, box.height]).toEqual([viewport.width, viewport.height]);
}
