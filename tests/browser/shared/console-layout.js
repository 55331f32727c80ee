// Layout rules of the console's panes that only real layout can check: what stays on one line,
// what lines up with its neighbour, what fits its box. The parts are the console's own
// modules, drawn in the harness page with the console's style sheets. The bodies run in
// Chromium (Playwright) and in WebKitGTK (WebDriver), each runner passing its own `test` and
// `expect`; they use only what both runners' pages offer.
const SHEETS = ['console', 'events', 'media', 'settings', 'themes'].map((name) => `/css/${name}.css`);

export function consoleLayoutTests({ test, expect }) {
  test.beforeEach(async ({ page }) => {
    await page.goto('/dev/harness.html');
    await page.evaluate(async (sheets) => {
      await Promise.all(
        sheets.map(
          (href) =>
            new Promise((resolve, reject) => {
              const link = Object.assign(document.createElement('link'), { rel: 'stylesheet', href });
              link.onload = resolve;
              link.onerror = () => reject(new Error(`${href} did not load`));
              document.head.append(link);
            }),
        ),
      );
      await document.fonts.ready;
    }, SHEETS);
  });

  test('the run sheet head keeps its buttons on one line each, in the same place for a short and a long event name', async ({ page }) => {
    const seen = await page.evaluate(async () => {
      const { createStore } = await import('/js/core/store.js');
      const { createRunSheet } = await import('/js/events/run-sheet.js');
      const nothing = () => {};
      const sheet = createRunSheet({
        store: createStore({ display: {}, media: {} }),
        view: { event: null, items: [], shown: -1 },
        show: nothing,
        showNothing: nothing,
        forgetSlides: nothing,
        keepLiveInStep: nothing,
        markLive: nothing,
        focusSlides: nothing,
      });
      // The run sheet sits in the list pane, at its usual width.
      const pane = Object.assign(document.createElement('div'), { className: 'pane' });
      pane.style.cssText = 'width: 340px; height: 400px';
      pane.append(sheet.el);
      document.body.append(pane);
      const title = sheet.el.querySelector('#run-sheet-title');
      const visible = [...sheet.el.querySelectorAll('button')].filter((b) => b.offsetParent !== null);
      const place = () => visible.map((b) => {
        const r = b.getBoundingClientRect();
        return { text: b.textContent, top: Math.round(r.top), left: Math.round(r.left), line: b.parentElement.className };
      });
      title.textContent = 'Eve';
      const short = place();
      title.textContent = 'Sunday morning family service with baptisms and the harvest thanksgiving';
      const long = place();
      const titleBox = title.getBoundingClientRect();
      const out = { short, long, titleCut: title.scrollWidth > title.clientWidth, titleTop: Math.round(titleBox.top), titleRight: Math.round(titleBox.right) };
      sheet.dispose?.();
      pane.remove();
      return out;
    });
    expect(seen.long).toEqual(seen.short);
    // Each line of buttons is one line box: every button of it has the same top.
    for (const line of new Set(seen.short.map((b) => b.line))) {
      expect(new Set(seen.short.filter((b) => b.line === line).map((b) => b.top)).size, line).toBe(1);
    }
    // The long name is cut short beside the event's buttons, not pushed above them.
    expect(seen.titleCut).toBe(true);
    const headButtons = seen.long.filter((b) => b.line.includes('sheet-head'));
    expect(headButtons.length).toBeGreaterThan(0);
    expect(headButtons.every((b) => b.left >= seen.titleRight)).toBe(true);
  });

  test('the player keeps its volume slider on the line of its other controls in a slide pane', async ({ page }) => {
    const tops = await page.evaluate(async () => {
      const { createAudioPlayer } = await import('/js/media/media-player.js');
      const player = createAudioPlayer({ id: 9001, name: 'Hymn tune', kind: 'audio', path: '/nothing-here.mp3' });
      // A slide row in the slides pane at its usual width (400 px less the row's padding).
      const box = document.createElement('div');
      box.style.cssText = 'width: 367px';
      box.append(player.el);
      document.body.append(box);
      const controls = [...player.el.children].filter((c) => !c.classList.contains('player-error'));
      const out = controls.map((c) => {
        const r = c.getBoundingClientRect();
        return [c.className, Math.round(r.top), Math.round(r.bottom)];
      });
      player.dispose();
      box.remove();
      return out;
    });
    expect(tops.map(([name]) => name)).toContain('player-volume');
    // One line: every control starts above the bottom of every other (they are centred, so
    // their tops differ by their heights).
    expect(Math.max(...tops.map(([, top]) => top)), JSON.stringify(tops)).toBeLessThan(Math.min(...tops.map(([, , bottom]) => bottom)));
  });

  test('a passage in two versions shows them side by side, their first lines level', async ({ page }) => {
    const cols = await page.evaluate(async () => {
      const { renderSlideRow } = await import('/js/live/slide-view.js');
      const list = Object.assign(document.createElement('div'), { className: 'listbox slide-list' });
      list.style.width = '400px';
      const row = Object.assign(document.createElement('div'), { className: 'row' });
      list.append(row);
      document.body.append(list);
      renderSlideRow(
        row,
        {
          verse: 16,
          lang: 'en',
          song: null,
          columns: [
            { text: 'For God so loved the world', lang: 'en', ref: 'John 3:16' },
            { text: 'ദൈവം ലോകത്തെ ഇത്രയും സ്നേഹിച്ചു', lang: 'ml', ref: 'യോഹന്നാൻ 3:16' },
          ],
        },
        0,
        { translit: 'off' },
        false,
      );
      const out = [...row.querySelectorAll('.slide-col')].map((c) => {
        const r = c.getBoundingClientRect();
        return { top: Math.round(r.top), left: Math.round(r.left), width: Math.round(r.width) };
      });
      list.remove();
      return out;
    });
    expect(cols).toHaveLength(2);
    expect(cols[1].top).toBe(cols[0].top);
    expect(cols[1].left).toBeGreaterThan(cols[0].left + cols[0].width - 1);
  });

  test('the language picker search field spans the dialog and shows its whole placeholder', async ({ page }) => {
    const seen = await page.evaluate(async () => {
      const { openLanguagePicker } = await import('/js/components/language-select.js');
      const close = openLanguagePicker();
      const search = document.getElementById('lang-search');
      const list = document.querySelector('.modal .lang-list');
      const style = getComputedStyle(search);
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const room = search.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const out = { search: Math.round(search.getBoundingClientRect().width), list: Math.round(list.getBoundingClientRect().width), text: ctx.measureText(search.placeholder).width, room };
      close();
      return out;
    });
    expect(seen.search).toBe(seen.list);
    expect(seen.text).toBeLessThanOrEqual(seen.room);
  });

  test('the font hint never breaks inside "Settings → Fonts", at any width of the properties', async ({ page }) => {
    const broken = await page.evaluate(async () => {
      const { FONT_HINT } = await import('/js/themes/theme-props.js');
      const p = Object.assign(document.createElement('p'), { className: 'prop-hint', textContent: FONT_HINT });
      document.body.append(p);
      const text = p.firstChild;
      const from = FONT_HINT.indexOf('Settings');
      const range = document.createRange();
      range.setStart(text, from);
      range.setEnd(text, FONT_HINT.indexOf('Fonts') + 'Fonts'.length);
      const bad = [];
      for (let width = 140; width <= 420; width += 4) {
        p.style.width = `${width}px`;
        const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        if (lines.size !== 1) bad.push(width);
      }
      p.remove();
      return bad;
    });
    expect(broken).toEqual([]);
  });

  test('"Add to this group" buttons wrap into equal columns at every width of the properties', async ({ page }) => {
    const bad = await page.evaluate(async () => {
      const { buttonsRow } = await import('/js/themes/theme-fields.js');
      const { KIND_NAMES } = await import('/js/themes/theme-model.js');
      const bag = { add: (x) => x };
      const labels = ['Box', ...['lyrics', 'translit', 'reference', 'title', 'text'].map((k) => KIND_NAMES[k])];
      const row = buttonsRow(bag, { label: 'Add to this group', even: true, buttons: labels.map((l) => [l, () => {}]) });
      const host = Object.assign(document.createElement('div'), { className: 'pane-props' });
      host.append(row.el);
      document.body.append(host);
      const out = [];
      // The properties pane is 260 to 620 px wide, less its padding.
      for (let width = 240; width <= 600; width += 10) {
        host.style.width = `${width}px`;
        const boxes = [...row.el.querySelectorAll('button')].map((b) => b.getBoundingClientRect());
        const widths = new Set(boxes.map((r) => Math.round(r.width)));
        const firstTop = Math.round(boxes[0].top);
        const firstLine = boxes.filter((r) => Math.round(r.top) === firstTop).map((r) => Math.round(r.left));
        // Every button starts at a column of the first line, and no label is cut.
        const aligned = boxes.every((r) => firstLine.includes(Math.round(r.left)));
        const cut = [...row.el.querySelectorAll('button')].some((b) => b.scrollWidth > b.clientWidth + 1);
        if (widths.size !== 1 || !aligned || cut) out.push({ width, widths: [...widths], aligned, cut });
      }
      host.remove();
      return out;
    });
    expect(bad).toEqual([]);
  });

  test('font cards side by side keep their rows in line when one sample is taller', async ({ page }) => {
    const rows = await page.evaluate(() => {
      const list = Object.assign(document.createElement('div'), { className: 'settings-cards' });
      list.style.width = '640px';
      const card = (title, sampleHtml) => {
        const el = Object.assign(document.createElement('div'), { className: 'settings-card' });
        el.innerHTML = `<h4>${title}</h4><div class="settings-sample stage-lines">${sampleHtml}</div>${['Font', 'Weight', 'Line spacing', 'Size']
          .map((l) => `<div class="display-row"><span class="display-label">${l}</span><button class="btn">Same as theme</button></div>`)
          .join('')}`;
        return el;
      };
      // A script whose lines stand taller than Latin ones, and a sample on two lines.
      list.append(card('English (en)', '<div>Amazing grace</div>'), card('Malayalam (ml)', '<div lang="ml">ദൈവം സ്നേഹം</div><div lang="ml">കൃപ</div>'));
      document.body.append(list);
      const [a, b] = [...list.children].map((c) => [...c.querySelectorAll('.display-row')].map((r) => Math.round(r.getBoundingClientRect().top)));
      list.remove();
      return { a, b };
    });
    expect(rows.a).toHaveLength(4);
    expect(rows.b).toEqual(rows.a);
  });

  test('the themes list keeps its height however many layers there are', async ({ page }) => {
    const heights = await page.evaluate(() => {
      const pane = Object.assign(document.createElement('div'), { className: 'pane pane-list theme-pane' });
      pane.style.cssText = 'width: 340px; height: 680px';
      const rows = (cls, n) => Array.from({ length: n }, (_, i) => `<div class="${cls}"><span class="${cls === 'theme-row' ? 'theme-name' : 'layer-name'}">Row ${i + 1}</span></div>`).join('');
      const draw = (layers) => {
        pane.innerHTML = `<div class="pane-head"><h2 class="pane-title">Themes</h2></div><div class="theme-list">${rows('theme-row', 12)}</div><div class="pane-sub"><button class="btn small">Import…</button></div><div class="layers-host"><div class="layers-head">Layers</div><div class="layers-list">${rows('layer-row', layers)}</div></div>`;
        const list = pane.querySelector('.theme-list');
        return { list: Math.round(list.getBoundingClientRect().height), bottom: Math.round(list.getBoundingClientRect().bottom), bar: Math.round(pane.querySelector('.pane-sub').getBoundingClientRect().top) };
      };
      document.body.append(pane);
      const out = [2, 12, 40].map(draw);
      pane.remove();
      return out;
    });
    expect(heights[1]).toEqual(heights[0]);
    expect(heights[2]).toEqual(heights[0]);
    // Nothing of the list runs under the Import…/Export… bar.
    expect(heights[0].bottom).toBeLessThanOrEqual(heights[0].bar);
  });

  test('a long unbroken word in the release notes stays inside the update box', async ({ page }) => {
    const seen = await page.evaluate(() => {
      const box = Object.assign(document.createElement('div'), { className: 'settings-update' });
      box.style.width = '360px';
      box.innerHTML = '<p class="settings-update-title">Version 9.1.0 is available</p><p class="settings-update-notes"></p>';
      box.lastChild.textContent = `See https://example.org/releases/${'x'.repeat(120)} for details.`;
      document.body.append(box);
      const inner = box.getBoundingClientRect();
      const notes = box.lastChild.getBoundingClientRect();
      const out = { boxRight: Math.round(inner.right), notesRight: Math.round(notes.right), overflow: box.scrollWidth > box.clientWidth };
      box.remove();
      return out;
    });
    expect(seen.overflow).toBe(false);
    expect(seen.notesRight).toBeLessThanOrEqual(seen.boxRight);
  });
}
