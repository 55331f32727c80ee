// The Themes tab through the browser shell: editing on the canvas, the save that follows by
// itself, grouping, undo, and the theme list's default, delete, export and import.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { test, expect, call, chooseFiles } from './fixtures.js';

const SHOTS = 'test-results/themes';

async function openThemes(page) {
  await expect(page.locator('body[data-ready="true"]')).toBeAttached();
  await page.locator('#tab-themes').click();
  await expect(page.getByRole('listbox', { name: 'Themes' }).getByRole('option').first()).toBeVisible();
  await expect(page.locator('.canvas-editor')).toBeVisible();
}

async function openTheme(page, name) {
  await page.getByRole('listbox', { name: 'Themes' }).getByRole('option', { name }).click();
  await expect(page.getByRole('listbox', { name: 'Themes' }).getByRole('option', { name, selected: true })).toBeVisible();
}

// The stored theme as list_themes gives it.
async function stored(page, name) {
  const result = await call(page, 'list_themes', {});
  expect(result.ok).toBe(true);
  return result.value.find((row) => row.name === name);
}

// Picks a kind in the Add layer dropdown the page draws itself.
async function addLayer(page, label) {
  await page.getByRole('button', { name: 'Add a layer' }).click();
  await page.locator('.select-popup').getByRole('option', { name: label, exact: true }).click();
  await expect(page.locator('.select-popup')).toHaveCount(0);
}

const layerById = (theme, id) => theme.layers.flatMap((l) => [l, ...(l.children ?? [])]).find((l) => l.id === id);
const canvasBox = (page, id) => page.locator(`.canvas-item[data-id="${id}"]`);
const rectOf = (l) => ({ x: l.x, y: l.y, w: l.w, h: l.h });

async function dragBy(page, locator, dx, dy) {
  const box = await locator.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  // Several steps, as a hand would; the last one lands exactly.
  await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 4 });
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
}

test('a text layer: add, drag, resize from a corner, nudge; every step saved', async ({ console: page }) => {
  await openThemes(page);
  await openTheme(page, 'Default');

  // With the Text group selected a text layer would join it: select nothing first.
  await page.locator('.canvas-editor').click({ position: { x: 3, y: 3 } });
  await expect(page.locator('.canvas-item.selected')).toHaveCount(0);
  await addLayer(page, 'Text');
  const row = page.getByRole('listbox', { name: 'Layers' }).getByRole('option', { name: 'Text: Your text' });
  await expect(row).toHaveAttribute('aria-selected', 'true');
  await expect(canvasBox(page, 'l1')).toHaveClass(/selected/);
  await expect.poll(async () => layerById((await stored(page, 'Default')).theme, 'l1')?.text).toBe('Your text');

  // Drag it down and right: about a tenth of the canvas each way (snapping may round it).
  const frame = await page.locator('.canvas-editor').boundingBox();
  await dragBy(page, canvasBox(page, 'l1'), frame.width * 0.1, frame.height * 0.2);
  await expect.poll(async () => layerById((await stored(page, 'Default')).theme, 'l1').y).toBeGreaterThan(20);
  const moved = layerById((await stored(page, 'Default')).theme, 'l1');
  expect(moved.x).toBeGreaterThan(35);
  expect(moved.w).toBe(40);

  // Resize from the south-east corner: the width and height grow, the corner stays.
  await dragBy(page, canvasBox(page, 'l1').locator('.canvas-handle.se'), frame.width * 0.1, frame.height * 0.1);
  await expect.poll(async () => layerById((await stored(page, 'Default')).theme, 'l1').w).toBeGreaterThan(45);
  const resized = layerById((await stored(page, 'Default')).theme, 'l1');
  expect(rectOf(resized)).toMatchObject({ x: moved.x, y: moved.y });
  expect(resized.h).toBeGreaterThan(moved.h);
  await page.getByRole('tab', { name: 'Position' }).click();
  await expect(page.getByRole('textbox', { name: 'Width' })).toHaveValue(String(resized.w));
  await expect(page.getByRole('textbox', { name: 'Left' })).toHaveValue(String(resized.x));

  // Nudge with the arrow keys: ArrowRight held for three steps, then Shift+ArrowDown once.
  await page.locator('.canvas-editor').focus();
  for (let i = 0; i < 3; i += 1) await page.keyboard.down('ArrowRight'); // repeats while held
  await page.keyboard.up('ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  const nudged = { x: Math.round((resized.x + 0.75) * 100) / 100, y: Math.round((resized.y + 2) * 100) / 100 };
  await expect.poll(async () => rectOf(layerById((await stored(page, 'Default')).theme, 'l1'))).toMatchObject(nudged);

  // Undo: the Shift step, then the whole held run in one step, then the resize.
  await page.keyboard.press('Control+z');
  await expect.poll(async () => rectOf(layerById((await stored(page, 'Default')).theme, 'l1'))).toEqual({ ...rectOf(resized), x: nudged.x });
  await page.keyboard.press('Control+z');
  await expect.poll(async () => rectOf(layerById((await stored(page, 'Default')).theme, 'l1'))).toEqual(rectOf(resized));
  await page.keyboard.press('Control+z');
  await expect.poll(async () => rectOf(layerById((await stored(page, 'Default')).theme, 'l1'))).toEqual(rectOf(moved));
});

test('group two layers, then undo back to the start', async ({ console: page }) => {
  await openThemes(page);
  await openTheme(page, 'Default');
  const start = await stored(page, 'Default');
  await page.locator('.canvas-editor').click({ position: { x: 3, y: 3 } });
  await addLayer(page, 'Text');
  await addLayer(page, 'Clock');
  const layersList = page.getByRole('listbox', { name: 'Layers' });
  await layersList.getByRole('option', { name: 'Text: Your text' }).click({ modifiers: ['Control'] });
  await expect(page.locator('.prop-banner')).toHaveText('2 layers selected');
  await page.locator('.layer-tools').getByRole('button', { name: 'Group', exact: true }).click();
  await expect.poll(async () => {
    const theme = (await stored(page, 'Default')).theme;
    const group = theme.layers.find((l) => l.kind === 'group' && l.id !== 'g1');
    return group && { children: group.children.map((m) => m.id), rect: rectOf(group) };
  }).toEqual({ children: ['l2', 'l1'], rect: { x: 30, y: 3, w: 67, h: 11 } }); // the clock is higher, so it flows first
  await expect(layersList.getByRole('option', { name: 'Group', exact: true })).toHaveAttribute('aria-selected', 'true');

  // Undo everything: the stored theme is the one we started from.
  const undo = page.getByRole('button', { name: 'Undo' });
  while (await undo.isEnabled()) await undo.click();
  await expect.poll(async () => (await stored(page, 'Default')).theme).toEqual(start.theme);
  await expect(page.locator('.canvas-item')).toHaveCount(2); // the Text group and the copyright line
  await expect(page.getByRole('button', { name: 'Redo' })).toBeEnabled();
});

test('dragging a layer row into a group and out again', async ({ console: page }) => {
  await openThemes(page);
  await openTheme(page, 'Default');
  await addLayer(page, 'Ellipse');
  const layers = page.getByRole('listbox', { name: 'Layers' });
  const ellipse = layers.getByRole('option', { name: 'Ellipse' });
  const group = layers.getByRole('option', { name: 'Text', exact: true });
  await ellipse.dragTo(group, { targetPosition: { x: 40, y: (await group.boundingBox()).height / 2 } });
  await expect.poll(async () => layerById((await stored(page, 'Default')).theme, 'g1').children.map((m) => m.id)).toEqual(['t1', 't2', 't3', 'l1']);
  await expect(ellipse).toHaveAttribute('aria-selected', 'true');
  // Out again, below the group's last row: it takes the group's rectangle.
  const last = layers.getByRole('option', { name: 'Ellipse' });
  await last.dragTo(group, { targetPosition: { x: 40, y: 2 } });
  await expect.poll(async () => (await stored(page, 'Default')).theme.layers.map((l) => l.id)).toEqual(['g1', 'l1', 'c1']);
  expect(rectOf(layerById((await stored(page, 'Default')).theme, 'l1'))).toEqual({ x: 5, y: 4, w: 90, h: 92 });
});

test('after a row is dragged and dropped, the first click on the list counts', async ({ console: page }) => {
  await openThemes(page);
  await openTheme(page, 'Default');
  await addLayer(page, 'Ellipse');
  const layers = page.getByRole('listbox', { name: 'Layers' });
  const ellipse = layers.getByRole('option', { name: 'Ellipse' });
  const group = layers.getByRole('option', { name: 'Text', exact: true });
  await ellipse.dragTo(group, { targetPosition: { x: 40, y: (await group.boundingBox()).height / 2 } });
  await expect.poll(async () => layerById((await stored(page, 'Default')).theme, 'g1').children.map((m) => m.id)).toEqual(['t1', 't2', 't3', 'l1']);
  // One click on the group's row selects it; one on the ellipse's eye hides it.
  await group.locator('.layer-name').click();
  await expect(group).toHaveAttribute('aria-selected', 'true');
  await ellipse.getByRole('button', { name: 'Hide' }).click();
  await expect(ellipse.getByRole('button', { name: 'Show' })).toBeVisible();
  await expect.poll(async () => layerById((await stored(page, 'Default')).theme, 'l1').visible).toBe(false);
});

test('limits are refused with their message and change nothing', async ({ console: page }) => {
  await openThemes(page);
  await openTheme(page, 'Boxed');
  // The Text group of "Boxed" holds four members; four more fill it. The copyright line is
  // the theme's other layer.
  await page.getByRole('listbox', { name: 'Layers' }).getByRole('option', { name: 'Text' }).click();
  for (let i = 0; i < 4; i += 1) await addLayer(page, 'Title');
  await expect.poll(async () => layerById((await stored(page, 'Boxed')).theme, 'g1').children.length).toBe(8);
  await addLayer(page, 'Title');
  await expect(page.locator('.theme-status.error')).toHaveText('A group can hold at most 8 layers.');
  await expect(page.getByRole('listbox', { name: 'Layers' }).getByRole('option')).toHaveCount(10);
});

// The colour the output shows; null while its document is still being built (a poll can
// catch the new window before it has a body).
const outputBackground = (output) =>
  output.evaluate(() => {
    const el = document.querySelector('#stage .stage-bg .bg-layer:last-child') ?? document.body;
    return el ? getComputedStyle(el).backgroundColor : null;
  });
const GREEN = 'rgb(0, 177, 64)';
const NAVY = 'rgb(11, 29, 58)';

test('"Use as default" and edits reach the open output; delete asks and falls back', async ({ console: page }) => {
  await openThemes(page);
  const [output] = await Promise.all([page.waitForEvent('popup'), page.locator('#btn-output').click()]);
  await expect(output.locator('#stage')).toBeAttached();
  await openTheme(page, 'Lower third on green screen');
  await expect.poll(() => outputBackground(output)).not.toBe(GREEN);

  await page.getByRole('button', { name: 'Use as default' }).click();
  await expect(page.getByRole('option', { name: /green screen.*default/ })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Use as default' })).toBeDisabled();
  await expect.poll(() => outputBackground(output)).toBe(GREEN);

  // An edit of the default theme reaches the screen after the save.
  await page.getByRole('button', { name: 'Whole theme' }).click();
  await page.getByRole('button', { name: 'Background colour: Navy' }).click();
  await expect.poll(() => outputBackground(output)).toBe(NAVY);
  await expect.poll(async () => (await stored(page, 'Lower third on green screen')).theme.background.color).toBe('#0b1d3a');

  await page.locator('.theme-pane > .pane-head').getByRole('button', { name: 'Delete' }).click();
  const dialog = page.getByRole('dialog', { name: 'Delete theme' });
  await expect(dialog).toContainText('Delete Lower third on green screen? Events and items that use it go back to the default theme.');
  await dialog.getByRole('button', { name: 'Delete' }).click();
  const themes = page.getByRole('listbox', { name: 'Themes' });
  await expect(themes.getByRole('option', { name: /green screen/ })).toHaveCount(0);
  await expect(themes.getByRole('option', { name: /^Default/ })).toHaveAttribute('aria-selected', 'true');
  await expect(themes.getByRole('option', { name: /^Default/ })).toContainText('default');
  await expect.poll(() => outputBackground(output)).not.toBe(NAVY);
  expect((await call(page, 'list_themes', {})).value.map((r) => r.name)).not.toContain('Lower third on green screen');
});

test('export a theme with a picture and import it back', async ({ console: page }) => {
  await openThemes(page);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cw-theme-'));
  // A real picture in the library, made at test time.
  const png = path.join(dir, 'sunrise.png');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=orange:s=64x36', '-frames:v', '1', png]);
  const [imported] = (await call(page, 'import_media_paths', { paths: [png] })).value;
  const mediaId = imported.item.id;
  // The picture layer is set through the bridge: choosing pictures in the editor comes with the Media tab.
  const boxed = await stored(page, 'Boxed');
  const picture = { id: 'p1', kind: 'image', media_id: mediaId, x: 3, y: 3, w: 16, h: 16 };
  const theme = { ...boxed.theme, layers: [...boxed.theme.layers, picture] };
  expect((await call(page, 'update_theme', { id: boxed.id, name: 'Boxed', theme })).ok).toBe(true);
  await page.reload(); // the console reads the themes at start-up
  await openThemes(page);
  await openTheme(page, 'Boxed');
  await expect(page.getByRole('listbox', { name: 'Layers' }).getByRole('option', { name: /^Image: / })).toBeVisible();

  const target = path.join(dir, 'boxed');
  // The browser shell asks for the path to save to with a prompt: no extension (it is added).
  page.once('dialog', (d) => d.accept(target));
  await page.getByRole('button', { name: 'Export…' }).click();
  await expect(page.locator('.theme-status')).toHaveText('Saved "Boxed" as a theme file.');
  expect(fs.existsSync(`${target}.cwtheme`)).toBe(true);
  // Opening one, the browser's own file chooser.
  await chooseFiles(page, page.getByRole('button', { name: 'Import…' }), [`${target}.cwtheme`]);
  await expect(page.locator('.theme-status')).toHaveText('Added "Boxed".');

  const rows = (await call(page, 'list_themes', {})).value.filter((r) => r.name === 'Boxed');
  expect(rows).toHaveLength(2);
  const copy = rows[1].theme;
  const strip = (layers) => layers.map(({ media_id: _, ...rest }) => rest);
  expect(strip(copy.layers)).toEqual(strip(rows[0].theme.layers));
  const copied = copy.layers.find((l) => l.kind === 'image');
  const library = (await call(page, 'list_media', {})).value;
  const item = library.find((m) => m.id === copied.media_id);
  expect(item?.kind).toBe('image');
  expect(fs.existsSync(item.path)).toBe(true);
  await expect(page.getByRole('listbox', { name: 'Themes' }).getByRole('option', { selected: true })).toHaveAttribute('data-id', String(rows[1].id));
  fs.rmSync(dir, { recursive: true, force: true });
});

test('screenshots of the editor', async ({ console: page }) => {
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.setViewportSize({ width: 1600, height: 900 });
  await openThemes(page);
  await openTheme(page, 'Stage display');
  const layers = page.getByRole('listbox', { name: 'Layers' });
  await layers.getByRole('option', { name: 'Clock' }).click();
  await layers.getByRole('option', { name: 'Service timer' }).click({ modifiers: ['Control'] });
  await layers.getByRole('option', { name: 'Next slide' }).click({ modifiers: ['Control'] });
  await expect(page.locator('.prop-banner')).toHaveText('3 layers selected');
  await page.screenshot({ path: `${SHOTS}/stage-three-selected.png` });
  await page.locator('.layer-tools').getByRole('button', { name: 'Group', exact: true }).click();
  await expect(layers.getByRole('option', { name: 'Group', exact: true })).toHaveAttribute('aria-selected', 'true');
  await page.screenshot({ path: `${SHOTS}/stage-grouped.png` });
  // A free text layer (nothing selected, so it does not join the group).
  await page.locator('.canvas-editor').click({ position: { x: 3, y: 3 } });
  await addLayer(page, 'Text');
  await expect(page.getByRole('tab', { name: 'Content' })).toHaveAttribute('aria-selected', 'true');
  await page.screenshot({ path: `${SHOTS}/text-layer-content.png` });
  await page.getByRole('tab', { name: 'Style' }).click();
  await expect(page.getByRole('button', { name: 'Text colour: Yellow' })).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/text-layer-style.png` });
  // The console follows the system's dark look while its setting is "Match system".
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  await page.screenshot({ path: `${SHOTS}/text-layer-style-dark.png` });
  await page.getByRole('button', { name: 'Whole theme' }).click();
  await expect(page.getByRole('button', { name: 'Font', exact: true })).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/whole-theme-dark.png` });
});
