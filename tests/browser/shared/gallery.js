// The gallery of every component and sample stage, drawn and kept as pictures (under
// test-results/, not committed) so a person can lay one engine's beside the other's.
export async function showGallery(page, artefacts) {
  await page.setViewportSize({ width: 1500, height: 1000 });
  await page.goto('/dev/gallery.html');
  // The gallery marks itself ready once every module ran and the web fonts are in; drawing
  // every sample stage takes a while on a busy machine.
  await page.waitForFunction(() => document.body.dataset.ready === '1', null, { timeout: 60000 });
  await page.screenshot({ path: `${artefacts}/gallery.png`, fullPage: true });
  await page.locator('#stages').screenshot({ path: `${artefacts}/gallery-stages.png` });
}
