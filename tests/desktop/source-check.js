// Opens a browser source address in headless Chromium as OBS would (its own browser, a
// transparent default background) and checks what source.sh needs: the lyrics drawn, the
// pixels away from them transparent and theirs opaque.
//   node tests/desktop/source-check.js URL TEXT PNG
import { chromium } from '@playwright/test';
import { decodePng } from '../e2e/png.js';

const [url, text, shotPath] = process.argv.slice(2);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--headless', '--disable-gpu'] });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const answer = await page.goto(url);
  if (answer.status() !== 200) throw new Error(`the address answered ${answer.status()}`);
  await page.locator('#stage', { hasText: text }).waitFor({ timeout: 30000 });
  // Waits for the slide to have faded in: its text fully opaque.
  let alpha = null;
  for (let i = 0; i < 300; i += 1) {
    const shot = decodePng(await page.screenshot({ omitBackground: true, path: shotPath }));
    const rect = await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector('.layer-host'));
      const r = range.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    let inText = 0;
    for (let y = Math.floor(rect.top); y < rect.bottom; y += 1) for (let x = Math.floor(rect.left); x < rect.right; x += 1) inText = Math.max(inText, shot.alpha(x, y));
    alpha = { corner: shot.alpha(4, 4), middleTop: shot.alpha(640, 10), inText };
    if (inText === 255) break;
  }
  if (alpha.inText !== 255) throw new Error(`the text is not opaque: ${JSON.stringify(alpha)}`);
  if (alpha.corner !== 0 || alpha.middleTop !== 0) throw new Error(`the ground is not transparent: ${JSON.stringify(alpha)}`);
  console.log(`source-check: ok ${JSON.stringify(alpha)}`);
} finally {
  await browser.close();
}
