import { useWebKitPage, ARTEFACTS } from './runner.js';
import { showGallery } from '../browser/shared/gallery.js';

const { test } = useWebKitPage();

test('the gallery shows every component and sample stage', async ({ page }) => {
  await showGallery(page, ARTEFACTS);
});
