// Controls that need real layout and real focus: dialogs, lists, grids, splitters, popups.
// The bodies run in Chromium (Playwright) and in WebKitGTK (WebDriver), each runner passing
// its own `test` and `expect`; they use only what both runners' pages offer.
export function componentTests({ test, expect }) {
  test.beforeEach(async ({ page }) => {
    await page.goto('/dev/harness.html');
    await page.evaluate(async () => {
      const { initShortcuts } = await import('/js/core/shortcuts.js');
      initShortcuts();
    });
  });

  const focusedId = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.className || '');

  test.describe('modal dialogs', () => {
    test('Tab and Shift+Tab cycle over the enabled, visible controls in page order; focus returns on close', async ({ page }) => {
      await page.evaluate(async () => {
        const { openModal } = await import('/js/components/modal.js');
        const opener = document.createElement('button');
        opener.id = 'opener';
        document.body.append(opener);
        opener.focus();
        window.closeDialog = openModal({
          title: 'Trap',
          build(body) {
            const mk = (tag, id, extra = {}) => {
              const n = document.createElement(tag);
              n.id = id;
              Object.assign(n, extra);
              body.append(n);
              return n;
            };
            mk('input', 'first');
            mk('button', 'disabled', { disabled: true, textContent: 'off' });
            mk('input', 'hidden').style.display = 'none';
            mk('div', 'tabstop', { tabIndex: 0, textContent: 'a list' });
            mk('textarea', 'notes');
          },
          actions: [
            { label: 'Cancel', onClick: (c) => c() },
            { label: 'Save', primary: true, onClick: (c) => c() },
          ],
        });
      });
      expect(await focusedId(page)).toBe('first');
      const order = [];
      for (let i = 0; i < 5; i += 1) {
        await page.keyboard.press('Tab');
        order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent));
      }
      expect(order).toEqual(['tabstop', 'notes', 'Cancel', 'Save', 'first']);
      await page.keyboard.press('Shift+Tab');
      expect(await page.evaluate(() => document.activeElement.textContent)).toBe('Save');
      await page.keyboard.press('Escape');
      await expect(page.locator('.modal-backdrop')).toHaveCount(0);
      expect(await focusedId(page)).toBe('opener');
    });

    test('Escape closes the innermost thing first and never reaches what lies below', async ({ page }) => {
      await page.evaluate(async () => {
        const { on } = await import('/js/core/shortcuts.js');
        const { openModal } = await import('/js/components/modal.js');
        const { createSelect } = await import('/js/components/select.js');
        window.consoleEscapes = 0;
        on('escape', () => {
          window.consoleEscapes += 1;
        });
        openModal({
          title: 'Editor',
          build(body) {
            const s = createSelect({ label: 'Format' });
            s.setOptions([
              { value: '24h', label: '24-hour' },
              { value: '12h', label: '12-hour' },
            ]);
            s.el.id = 'format';
            body.append(s.el);
          },
          actions: [{ label: 'Close', onClick: (c) => c() }],
        });
      });
      await page.locator('#format').click();
      await expect(page.locator('.select-popup')).toHaveCount(1);
      await page.keyboard.press('Escape');
      await expect(page.locator('.select-popup')).toHaveCount(0);
      await expect(page.locator('.modal')).toHaveCount(1);
      expect(await focusedId(page)).toBe('format');
      await page.keyboard.press('Escape');
      await expect(page.locator('.modal')).toHaveCount(0);
      await page.keyboard.press('Escape');
      expect(await page.evaluate(() => window.consoleEscapes)).toBe(1);
    });

    test('with canClose false, Escape and a backdrop press leave it open; the buttons still close it', async ({ page }) => {
      await page.evaluate(async () => {
        const { on } = await import('/js/core/shortcuts.js');
        const { openModal } = await import('/js/components/modal.js');
        window.below = 0;
        on('escape', () => {
          window.below += 1;
        });
        openModal({ title: 'Busy', canClose: () => false, build() {}, actions: [{ label: 'Done', onClick: (c) => c() }] });
      });
      await page.keyboard.press('Escape');
      await page.mouse.click(5, 5);
      await expect(page.locator('.modal')).toHaveCount(1);
      expect(await page.evaluate(() => window.below)).toBe(0);
      await page.getByRole('button', { name: 'Done' }).click();
      await expect(page.locator('.modal')).toHaveCount(0);
    });

    test('a backdrop press closes a dialog that may close; a press inside does not', async ({ page }) => {
      await page.evaluate(async () => {
        const { openModal } = await import('/js/components/modal.js');
        openModal({ title: 'Plain', build: (b) => b.append('Body text'), actions: [] });
      });
      await page.locator('.modal-body').click();
      await expect(page.locator('.modal')).toHaveCount(1);
      await page.mouse.click(5, 5);
      await expect(page.locator('.modal')).toHaveCount(0);
    });
  });

  test.describe('lists and grids', () => {
    test('a windowed list keeps only the rows in view plus six each side, and follows the keyboard', async ({ page }) => {
      await page.evaluate(async () => {
        const { createListbox } = await import('/js/components/listbox.js');
        window.picks = [];
        const list = createListbox({
          label: 'Songs',
          rowHeight: 30,
          getLabel: (n) => `Song ${n}`,
          renderRow: (row, n) => row.append(`Song ${n}`),
          onPick: (n) => window.picks.push(n),
        });
        list.el.style.height = '300px';
        list.el.id = 'list';
        document.body.append(list.el);
        list.setItems(Array.from({ length: 5000 }, (_, i) => i));
        window.list = list;
      });
      const rowState = () =>
        page.evaluate(() => {
          const rows = [...document.querySelectorAll('#list .row')].map((r) => Number(r.dataset.index));
          const el = document.getElementById('list');
          return { count: rows.length, min: Math.min(...rows), max: Math.max(...rows), top: el.scrollTop, active: el.getAttribute('aria-activedescendant') };
        });
      expect(await rowState()).toMatchObject({ count: 17, min: 0, max: 16 });
      await page.locator('#list').focus();
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('PageDown');
      expect(await page.evaluate(() => window.list.selectedIndex)).toBe(9);
      await page.keyboard.press('End');
      const end = await rowState();
      expect(end.max).toBe(4999);
      expect(end.count).toBeLessThanOrEqual(17);
      expect(end.top).toBe(5000 * 30 - 300);
      expect(end.active).toMatch(/^lb\d+-4999$/);
      await page.keyboard.press('PageUp');
      expect(await page.evaluate(() => window.list.selectedIndex)).toBe(4990);
      // Scrolling away and back draws the rows of the new range.
      await page.evaluate(() => {
        document.getElementById('list').scrollTop = 30 * 2000;
      });
      await expect.poll(async () => (await rowState()).min).toBe(1994);
      await page.keyboard.press('Home');
      expect(await rowState()).toMatchObject({ min: 0, top: 0 });
      expect(await page.evaluate(() => window.picks)).toEqual([0, 9, 4999, 4990, 0]);
      // Type-ahead finds a row far away and scrolls it into view.
      await page.keyboard.type('Song 3210');
      expect(await page.evaluate(() => window.list.selectedIndex)).toBe(3210);
      const s = await rowState();
      expect(s.top).toBeLessThanOrEqual(3210 * 30);
      expect(s.top + 300).toBeGreaterThanOrEqual(3211 * 30);
    });

    test('the selection is muted without focus and strong with it', async ({ page }) => {
      await page.evaluate(async () => {
        const { createListbox } = await import('/js/components/listbox.js');
        const list = createListbox({ label: 'L', renderRow: (r, t) => r.append(t) });
        list.el.id = 'list';
        document.body.append(list.el);
        list.setItems(['a', 'b']);
        list.select(1);
      });
      const bg = () => page.evaluate(() => getComputedStyle(document.querySelector('#list .row[aria-selected="true"]')).backgroundColor);
      expect(await bg()).toBe('rgb(218, 221, 228)');
      await page.locator('#list').focus();
      expect(await bg()).toBe('rgb(47, 111, 220)');
    });

    test('grid arrows move by card and by row, clamped at the edges', async ({ page }) => {
      await page.evaluate(async () => {
        const { createGrid } = await import('/js/components/grid.js');
        const grid = createGrid({
          label: 'Media',
          renderCell: (c, n) => {
            c.style.height = '96px';
            c.append(String(n));
          },
        });
        grid.el.style.width = '520px';
        grid.el.style.height = '240px';
        grid.el.id = 'grid';
        document.body.append(grid.el);
        grid.setItems(Array.from({ length: 30 }, (_, i) => i));
        window.grid = grid;
      });
      // 520 px less 2 × 8 px padding: four columns of at least 104 px with 8 px gaps. A page is
      // 4 × max(1, floor(240 / (96 + 8)) − 1) = 4 cards.
      const sel = () => page.evaluate(() => window.grid.selectedIndex);
      await page.locator('#grid').focus();
      const steps = [
        ['ArrowDown', 0],
        ['ArrowDown', 4],
        ['ArrowRight', 5],
        ['ArrowUp', 1],
        ['ArrowUp', 0],
        ['End', 29],
        ['ArrowDown', 29],
        ['ArrowLeft', 28],
        ['Home', 0],
        ['PageDown', 4],
      ];
      const got = [];
      for (const [key] of steps) {
        await page.keyboard.press(key);
        got.push([key, await sel()]);
      }
      expect(got).toEqual(steps);
      const scrolled = await page.evaluate(() => {
        window.grid.select(29);
        const g = document.getElementById('grid');
        const cell = g.querySelector('#' + g.getAttribute('aria-activedescendant'));
        return cell.offsetTop + cell.offsetHeight <= g.scrollTop + g.clientHeight && cell.offsetTop >= g.scrollTop;
      });
      expect(scrolled).toBe(true);
    });
    test('grid cards keep one size, drawn or skipped, and show their whole picture', async ({ page }) => {
      const r = await page.evaluate(async () => {
        const { createGrid } = await import('/js/components/grid.js');
        // Cards shaped like the media library's: a picture and a name under it.
        const grid = createGrid({
          label: 'Media',
          renderCell: (c, n) => {
            const picture = document.createElement('div');
            Object.assign(picture.style, { height: '58px', background: '#2f6fdc' });
            const name = document.createElement('div');
            name.textContent = `Background ${n}`;
            c.append(picture, name);
          },
        });
        grid.el.style.width = '520px';
        grid.el.style.height = '240px';
        document.body.append(grid.el);
        grid.setItems(Array.from({ length: 40 }, (_, i) => i));
        const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        const view = () => grid.el.getBoundingClientRect();
        const measure = () => {
          const v = view();
          return [...grid.el.querySelectorAll('.cell')].map((c) => {
            const b = c.getBoundingClientRect();
            const p = c.firstChild.getBoundingClientRect();
            const inView = b.bottom > v.top && b.top < v.bottom;
            return { size: `${b.width}x${b.height}`, inView, whole: p.top >= b.top && p.bottom <= b.bottom, top: c.offsetTop };
          });
        };
        await frames();
        const first = measure();
        grid.el.scrollTop = grid.el.scrollHeight;
        await frames();
        const last = measure();
        const cs = getComputedStyle(grid.el);
        return {
          sizes: [...new Set([...first, ...last].map((m) => m.size))],
          cut: [...first, ...last].filter((m) => m.inView && !m.whole).length,
          inView: first.filter((m) => m.inView).length,
          rows: new Set(first.map((m) => m.top)).size,
          scrollHeight: grid.el.scrollHeight,
          cardHeight: parseFloat(cs.getPropertyValue('--card-height')),
          gap: parseFloat(cs.rowGap),
          pad: parseFloat(cs.paddingTop) + parseFloat(cs.paddingBottom),
        };
      });
      expect(r.sizes).toHaveLength(1);
      const [width, height] = r.sizes[0].split('x').map(Number);
      expect(height).toBe(r.cardHeight);
      expect(width).toBeGreaterThanOrEqual(104);
      expect(r.inView).toBeGreaterThan(0);
      expect(r.cut).toBe(0);
      // Skipped cards take the same room as drawn ones, so the scroll range is exact.
      expect(r.scrollHeight).toBe(r.rows * r.cardHeight + (r.rows - 1) * r.gap + r.pad);
    });
  });

  test.describe('splitters', () => {
    test('keys and dragging resize the pane within its limits and remember the size', async ({ page }) => {
      await page.evaluate(async () => {
        localStorage.clear();
        const { initSplitter } = await import('/js/components/splitter.js');
        const box = document.createElement('div');
        box.id = 'box';
        box.style.cssText = '';
        box.style.display = 'flex';
        box.style.width = '900px';
        box.style.height = '200px';
        box.style.setProperty('--w', '300px');
        const left = document.createElement('div');
        left.style.width = 'var(--w)';
        left.style.flex = 'none';
        const handle = document.createElement('div');
        handle.className = 'splitter';
        handle.id = 'handle';
        const right = document.createElement('div');
        right.style.flex = '1';
        box.append(left, handle, right);
        document.body.append(box);
        window.maxW = 500;
        initSplitter(handle, { container: box, variable: '--w', min: 200, max: () => window.maxW, storageKey: 'w-test' });
      });
      const width = () => page.evaluate(() => document.getElementById('box').style.getPropertyValue('--w'));
      await page.locator('#handle').focus();
      await page.keyboard.press('ArrowRight');
      expect(await width()).toBe('316px');
      await page.keyboard.press('Shift+ArrowLeft');
      expect(await width()).toBe('268px');
      for (let i = 0; i < 10; i += 1) await page.keyboard.press('Shift+ArrowRight');
      expect(await width()).toBe('500px');
      await page.evaluate(() => {
        window.maxW = 100;
      });
      await page.keyboard.press('ArrowLeft');
      expect(await width()).toBe('200px');
      expect(await page.evaluate(() => localStorage.getItem('w-test'))).toBe('200');
      await page.evaluate(() => {
        window.maxW = 800;
      });
      const h = await page.locator('#handle').boundingBox();
      await page.mouse.move(h.x + 0.5, h.y + 50);
      await page.mouse.down();
      await expect(page.locator('#handle.dragging')).toHaveCount(1);
      await page.mouse.move(h.x + 120.5, h.y + 60, { steps: 4 });
      await page.mouse.up();
      expect(await width()).toBe('320px');
      await expect(page.locator('#handle.dragging')).toHaveCount(0);
      expect(await page.evaluate(() => localStorage.getItem('w-test'))).toBe('320');
    });
  });

  test.describe('popups', () => {
    async function selectAt(page, { bottom, right, count }) {
      await page.evaluate(
        async ({ bottom, right, count }) => {
          const { createSelect } = await import('/js/components/select.js');
          const s = createSelect({ label: 'Pick' });
          s.setOptions(Array.from({ length: count }, (_, i) => ({ value: String(i), label: `Option ${i}` })));
          s.el.id = 'sel';
          s.el.style.position = 'fixed';
          s.el.style.bottom = `${bottom}px`;
          s.el.style.right = `${right}px`;
          document.body.append(s.el);
        },
        { bottom, right, count },
      );
      await page.locator('#sel').click();
      return page.evaluate(() => {
        const p = document.querySelector('.select-popup').getBoundingClientRect();
        const b = document.getElementById('sel').getBoundingClientRect();
        const list = document.querySelector('.select-popup .listbox');
        return { p: { top: p.top, bottom: p.bottom, left: p.left, right: p.right }, b: { top: b.top, bottom: b.bottom }, listH: list.getBoundingClientRect().height, W: innerWidth, H: innerHeight };
      });
    }

    test('Tab and Shift+Tab close an open select and move on', async ({ page }) => {
      await page.evaluate(async () => {
        const { createSelect } = await import('/js/components/select.js');
        const before = document.createElement('input');
        before.id = 'before';
        const s = createSelect({ label: 'Pick' });
        s.setOptions([{ value: 'a', label: 'A' }, { value: 'b', label: 'B' }]);
        s.el.id = 'sel';
        const after = document.createElement('input');
        after.id = 'after';
        document.body.append(before, s.el, after);
      });
      for (const [key, lands] of [['Tab', 'after'], ['Shift+Tab', 'before']]) {
        await page.locator('#sel').click();
        await expect(page.locator('.select-popup')).toHaveCount(1);
        await page.keyboard.press(key);
        await expect(page.locator('.select-popup'), key).toHaveCount(0);
        await expect.poll(() => focusedId(page), { message: key }).toBe(lands);
      }
    });

    test('a select near the bottom opens upwards and keeps 8 px from the window edge', async ({ page }) => {
      const r = await selectAt(page, { bottom: 10, right: 0, count: 5 });
      expect(r.p.bottom).toBeLessThanOrEqual(r.b.top);
      expect(r.p.right).toBeLessThanOrEqual(r.W - 8 + 0.5);
    });

    test('a popup taller than the room shrinks its list instead of leaving the window', async ({ page }) => {
      await page.setViewportSize({ width: 800, height: 300 });
      const r = await selectAt(page, { bottom: 140, right: 300, count: 40 });
      expect(r.p.top).toBeGreaterThanOrEqual(8);
      expect(r.p.bottom).toBeLessThanOrEqual(r.H);
      expect(r.listH).toBeGreaterThanOrEqual(60);
      expect(r.listH).toBeLessThan(300);
    });
  });
}
