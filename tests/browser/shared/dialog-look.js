// How dialogs and buttons of the console look and where the focus starts, with the console's
// own style sheets in real layout: lists as tall as their rows, the media picker's first
// focus, pressed buttons, the background picker's preview label. The bodies run in Chromium
// (Playwright) and in WebKitGTK (WebDriver), each runner passing its own `test` and `expect`.
const SHEETS = ['/css/console.css', '/css/media.css'];

export function dialogLookTests({ test, expect }) {
  test.beforeEach(async ({ page }) => {
    await page.goto('/dev/harness.html');
    await page.evaluate(async (sheets) => {
      const { initShortcuts } = await import('/js/core/shortcuts.js');
      initShortcuts();
      await Promise.all(
        sheets.map(
          (href) =>
            new Promise((resolve, reject) => {
              const link = document.createElement('link');
              link.rel = 'stylesheet';
              link.href = href;
              link.onload = resolve;
              link.onerror = () => reject(new Error(`${href} did not load`));
              document.head.append(link);
            }),
        ),
      );
    }, SHEETS);
  });

  const setTheme = (page, theme) =>
    page.evaluate((t) => {
      if (t === 'dark') document.documentElement.dataset.theme = 'dark';
      else delete document.documentElement.dataset.theme;
    }, theme);

  // Files for the media picker: `count` images.
  const images = (count) => Array.from({ length: count }, (_, i) => ({ id: i + 1, kind: 'image', name: `Picture ${i + 1}.png`, path: `/media/p${i + 1}.png`, width: 1920, height: 1080 }));

  test.describe('lists in dialogs', () => {
    test('are as tall as their rows, up to 220 px, and scroll past that', async ({ page }) => {
      const heights = await page.evaluate(async () => {
        const { openModal } = await import('/js/components/modal.js');
        const { createListbox } = await import('/js/components/listbox.js');
        const out = {};
        // [name, class the console gives it, row height of a windowed list or null, rows]
        for (const [name, cls, rowHeight, count] of [
          ['chooser, 1 row', 'chooser-list', null, 1],
          ['chooser, 3 rows', 'chooser-list', null, 3],
          ['chooser, 40 rows', 'chooser-list', null, 40],
          ['windowed, 2 rows', 'media-picker-list', 52, 2],
          ['windowed, 40 rows', 'media-picker-list', 52, 40],
          ['empty', 'chooser-list', null, 0],
        ]) {
          let list;
          const close = openModal({
            title: name,
            build(body, bag) {
              list = bag.add(createListbox({ label: name, rowHeight: rowHeight ?? undefined, renderRow: (row, n) => row.append(`Row ${n}`) }));
              list.el.classList.add(cls);
              body.append(list.el);
              list.setItems(Array.from({ length: count }, (_, i) => i));
            },
          });
          const rect = list.el.getBoundingClientRect();
          const rows = [...list.el.querySelectorAll('.row, .listbox-empty')].map((r) => r.getBoundingClientRect().height);
          out[name] = { height: Math.round(rect.height), rows: Math.round(rows.reduce((a, b) => a + b, 0)), scrolls: list.el.scrollHeight > list.el.clientHeight };
          close();
        }
        return out;
      });
      const border = 2;
      // An empty list is as tall as its "Nothing to show" line.
      for (const name of ['chooser, 1 row', 'chooser, 3 rows', 'windowed, 2 rows', 'empty']) {
        expect(heights[name].height, name).toBe(heights[name].rows + border);
        expect(heights[name].scrolls, name).toBe(false);
      }
      for (const name of ['chooser, 40 rows', 'windowed, 40 rows']) {
        expect(heights[name].height, name).toBe(220);
        expect(heights[name].scrolls, name).toBe(true);
      }
      expect(heights['chooser, 3 rows'].height).toBeGreaterThan(heights['chooser, 1 row'].height);
    });
  });

  test.describe('the media picker', () => {
    test('opens with the focus on its list of files, or on Import while there are none', async ({ page }) => {
      const focus = await page.evaluate(async (files) => {
        const { createStore } = await import('/js/core/store.js');
        const { openMediaPicker } = await import('/js/media/media-picker.js');
        const out = [];
        for (const mediaList of [files, []]) {
          const close = openMediaPicker({ store: createStore({ mediaList, media: {} }), kind: 'image', title: 'Choose a picture', onPick: () => {} });
          const a = document.activeElement;
          out.push({ role: a.getAttribute('role'), text: a.textContent, selected: a.querySelector('[aria-selected="true"]')?.textContent ?? null });
          close();
        }
        return out;
      }, images(3));
      expect(focus[0].role).toBe('listbox');
      expect(focus[0].selected).toContain('Picture 1.png');
      expect(focus[1]).toMatchObject({ role: null, text: 'Import' });
    });

    test('takes the arrows at once: Down and Enter pick the second file', async ({ page }) => {
      await page.evaluate(async (files) => {
        const { createStore } = await import('/js/core/store.js');
        const { openMediaPicker } = await import('/js/media/media-picker.js');
        window.picked = null;
        openMediaPicker({ store: createStore({ mediaList: files, media: {} }), kind: 'image', title: 'Choose a picture', onPick: (m) => (window.picked = m.name) });
      }, images(3));
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.picked !== null);
      expect(await page.evaluate(() => window.picked)).toBe('Picture 2.png');
    });
  });

  test.describe('pressed buttons', () => {
    for (const theme of ['light', 'dark']) {
      test(`look like primary ones (${theme})`, async ({ page }) => {
        await setTheme(page, theme);
        const looks = await page.evaluate(() => {
          const make = (html) => {
            const box = document.createElement('div');
            box.innerHTML = html;
            document.body.append(box);
            return box.querySelector('button');
          };
          const look = (b) => {
            const s = getComputedStyle(b);
            return { background: s.backgroundColor, color: s.color, border: s.borderTopColor };
          };
          return {
            primary: look(make('<button class="btn small primary">Save</button>')),
            // The Media tab's List/Grid switch and the player's Repeat, as the console builds them.
            viewSwitch: look(make('<div class="view-switch"><button class="btn small icon-btn" aria-pressed="true">List</button></div>')),
            repeat: look(make('<button class="btn small player-repeat" aria-pressed="true">Repeat</button>')),
            plain: look(make('<button class="btn small" aria-pressed="true">On</button>')),
            off: look(make('<div class="view-switch"><button class="btn small icon-btn" aria-pressed="false">Grid</button></div>')),
          };
        });
        for (const name of ['viewSwitch', 'repeat', 'plain']) expect(looks[name], name).toEqual(looks.primary);
        expect(looks.off.background).not.toBe(looks.primary.background);
      });
    }
  });

  test.describe('the background picker', () => {
    for (const theme of ['light', 'dark']) {
      test(`"Same as the item above" reads clearly on its preview (${theme})`, async ({ page }) => {
        await setTheme(page, theme);
        const colours = await page.evaluate(async () => {
          const { createStore } = await import('/js/core/store.js');
          const { openBackgroundPicker } = await import('/js/live/background-picker.js');
          openBackgroundPicker({ store: createStore({ mediaList: [], media: {}, themeList: [], themes: {} }), title: 'Item background', inheritLabel: 'Same as the item above', current: { mode: 'inherit' }, onPick: () => {} });
          const label = document.querySelector('.bg-preview-inherit');
          return { text: label.textContent, fg: getComputedStyle(label).color, bg: getComputedStyle(document.querySelector('.bg-preview')).backgroundColor };
        });
        expect(colours.text).toBe('Same as the item above');
        expect(contrast(colours.fg, colours.bg), `${colours.fg} on ${colours.bg}`).toBeGreaterThanOrEqual(4.5);
      });
    }
  });
}

// WCAG contrast of two computed colours ("rgb(r, g, b)" or "rgba(…, 1)").
function contrast(a, b) {
  const lum = (css) => {
    const [r, g, bl, alpha = 1] = css.match(/[\d.]+/g).map(Number);
    if (alpha !== 1) throw new Error(`${css} is not opaque`);
    const ch = (v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * ch(r) + 0.7152 * ch(g) + 0.0722 * ch(bl);
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
