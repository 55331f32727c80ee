// Output, stream and identify windows in the browser shell: a window is open from the
// command until its page's event stream closes.
import { test, expect, call, record, heard } from './fixtures.js';

async function openScreen(page, label, x, y) {
  const [answer, popup] = await Promise.all([
    call(page, 'open_screen', { label, x, y }),
    page.waitForEvent('popup'),
  ]);
  expect(answer).toEqual({ ok: true, value: null });
  await popup.waitForLoadState();
  return popup;
}

test('open_screen refuses bad labels and positions no display has', async ({ console: page }) => {
  const cases = [
    { label: 'main', x: 0, y: 0, error: 'Invalid screen name.' },
    { label: 'id-0', x: 0, y: 0, error: 'Invalid screen name.' },
    { label: 'out-', x: 0, y: 0, error: 'Invalid screen name.' },
    { label: 'out-1x', x: 0, y: 0, error: 'Invalid screen name.' },
    { label: 'out-0', x: 1, y: 0, error: 'That screen is not connected any more. Refresh the list.' },
    { label: 'out-0', x: 0, y: -1080, error: 'That screen is not connected any more. Refresh the list.' },
  ];
  let popups = 0;
  page.on('popup', () => (popups += 1));
  for (const c of cases) {
    await test.step(`${c.label} at ${c.x},${c.y}`, async () => {
      expect(await call(page, 'open_screen', { label: c.label, x: c.x, y: c.y })).toEqual({
        ok: false,
        error: c.error,
        type: 'string',
      });
    });
  }
  expect(popups).toBe(0);
});

test('an output window opens, announces itself and draws what the console sends', async ({ console: page }) => {
  // The console answers output:ready with the state for that window, as the screen
  // manager does.
  await page.evaluate(async () => {
    const api = await import('/js/core/api.js');
    window.__ready = [];
    api.listen('output:ready', ({ label }) => {
      window.__ready.push(label);
      api.emitTo(label, 'output:state', {
        columns: [{ lines: [{ text: 'Amazing grace, how sweet the sound', lang: 'en' }], ref: null }],
        widget: null,
        black: false,
        display: { bg: '#000000' },
      });
    });
    await api.eventsReady();
  });
  const popup = await openScreen(page, 'out-0', 0, 0);
  expect(new URL(popup.url()).searchParams.get('label')).toBe('out-0');
  await expect.poll(() => page.evaluate(() => window.__ready)).toEqual(['out-0']);
  await expect(popup.locator('#stage')).toContainText('Amazing grace, how sweet the sound');
  await expect(popup).toHaveTitle('Candlewick Output');
  const look = await popup.evaluate(() => {
    const s = getComputedStyle(document.body);
    return { background: s.backgroundColor, cursor: s.cursor };
  });
  expect(look).toEqual({ background: 'rgb(0, 0, 0)', cursor: 'none' });
});

test('open_screen twice on one label keeps one window', async ({ console: page, context }) => {
  let popups = 0;
  page.on('popup', () => (popups += 1));
  await openScreen(page, 'out-0', 0, 0);
  expect(await call(page, 'open_screen', { label: 'out-0', x: 0, y: 0 })).toEqual({ ok: true, value: null });
  expect(popups).toBe(1);
  const outputs = context.pages().filter((p) => p.url().includes('label=out-0'));
  expect(outputs).toHaveLength(1);
});

test('screen:closed reaches the console however an output closes', async ({ console: page }) => {
  await record(page, 'screen:closed');

  await test.step('the operator closes the window', async () => {
    const popup = await openScreen(page, 'out-0', 0, 0);
    await popup.close();
    await expect.poll(() => heard(page, 'screen:closed')).toEqual(['out-0']);
  });

  await test.step('close_screen', async () => {
    const popup = await openScreen(page, 'out-0', 0, 0);
    const closed = popup.waitForEvent('close');
    expect(await call(page, 'close_screen', { label: 'out-0' })).toEqual({ ok: true, value: null });
    await closed;
    await expect.poll(() => heard(page, 'screen:closed')).toEqual(['out-0', 'out-0']);
  });

  await test.step('a page that connects after its window was closed is told to close', async () => {
    // Stop pressed right after Start: the output page may connect only after the window
    // was closed. Its stream must say shell:close and end, or the page stays open with no
    // window behind it.
    // The commands go out bare, so that no page opens for the window before it closes.
    const before = (await heard(page, 'screen:closed')).length;
    const stream = await page.evaluate(async () => {
      const run = (cmd, args) =>
        fetch(`/__ipc/${cmd}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(args) }).then((r) => r.json());
      const answers = [await run('open_screen', { label: 'out-3', x: 0, y: 0 }), await run('close_screen', { label: 'out-3' })];
      const response = await fetch('/__events?label=out-3');
      return { answers, text: await response.text() };
    });
    expect(stream.answers.map((a) => a.ok)).toEqual([true, true]);
    expect(stream.text).toContain('"event":"shell:close"');
    await expect.poll(async () => (await heard(page, 'screen:closed')).slice(before)).toEqual(['out-3']);
  });

  await test.step('close_screen of something that is not a screen does nothing', async () => {
    for (const label of ['main', 'id-0', 'out-9', '../x']) {
      expect(await call(page, 'close_screen', { label })).toEqual({ ok: true, value: null });
    }
    expect(await call(page, 'get_app_version', {})).toMatchObject({ ok: true });
  });
});

test('Escape in an output closes every output and stream window and leaves the console', async ({
  console: page,
}) => {
  await record(page, 'screen:closed');
  const output = await openScreen(page, 'out-0', 0, 0);
  const [, stream] = await Promise.all([call(page, 'open_stream_window', {}), page.waitForEvent('popup')]);
  await stream.waitForLoadState();
  const gone = [output.waitForEvent('close'), stream.waitForEvent('close')];
  // The key closes this very page, so by the key-up it may be gone: the key-down is what
  // counts, and what it did is checked below.
  await output.keyboard.down('Escape').catch((error) => {
    if (!output.isClosed()) throw error;
  });
  await Promise.all(gone);
  await expect.poll(async () => (await heard(page, 'screen:closed')).sort()).toEqual(['out-0', 'out-stream']);
  expect(page.isClosed()).toBe(false);
  expect(await call(page, 'get_app_version', {})).toMatchObject({ ok: true });
});

test('close_all_screens leaves the console and identify windows alone', async ({ console: page }) => {
  await record(page, 'screen:closed');
  const output = await openScreen(page, 'out-0', 0, 0);
  const closed = output.waitForEvent('close');
  expect(await call(page, 'close_all_screens', {})).toEqual({ ok: true, value: null });
  await closed;
  await expect.poll(() => heard(page, 'screen:closed')).toEqual(['out-0']);
  expect(page.isClosed()).toBe(false);
  expect(await call(page, 'list_monitors', {})).toMatchObject({ ok: true });
});

test.describe('with two displays', () => {
  test.use({ displays: '1920x1080+0+0,1280x720+1920+0' });

  // What the program told the page to open for a command.
  // The windows a command opened, as the program tells the page (X-Candlewick-Open). The
  // list rides on whichever answer the program finishes next, which can be another
  // command's that the console sent at the same moment, so every answer's list counts;
  // `count` waits for that many windows.
  async function opened(page, cmd, args, count = 0) {
    const opens = [];
    const onResponse = (r) => {
      if (r.url().includes('/__ipc/')) opens.push(...JSON.parse(r.headers()['x-candlewick-open'] ?? '[]'));
    };
    page.on('response', onResponse);
    try {
      await call(page, cmd, args);
      if (count) await expect.poll(() => opens.length).toBeGreaterThanOrEqual(count);
      return opens;
    } finally {
      page.off('response', onResponse);
    }
  }

  test('the display list comes from --displays', async ({ console: page }) => {
    expect(await call(page, 'list_monitors', {})).toEqual({
      ok: true,
      value: [
        { index: 0, name: 'Display 1', width: 1920, height: 1080, x: 0, y: 0, primary: true },
        { index: 1, name: 'Display 2', width: 1280, height: 720, x: 1920, y: 0, primary: false },
      ],
    });
  });

  test('an output covers the display at the position asked for', async ({ console: page }) => {
    const popup = page.waitForEvent('popup');
    expect(await opened(page, 'open_screen', { label: 'out-1', x: 1920, y: 0 }, 1)).toEqual([
      {
        label: 'out-1',
        url: '/output.html?label=out-1',
        title: 'Candlewick Output',
        left: 1920,
        top: 0,
        width: 1280,
        height: 720,
        fullscreen: true,
      },
    ]);
    await popup;
  });

  test('identify shows each display its number, centred at a third of its size, then closes', async ({
    console: page,
    context,
  }) => {
    // What each identify page showed, reported by the page itself as it loads: the windows
    // close by themselves, so reading them afterwards would race their timer.
    const seen = [];
    await context.exposeBinding('__identifySeen', (_, shown) => seen.push(shown));
    await context.addInitScript(() => {
      addEventListener('load', () => {
        if (!location.pathname.endsWith('/identify.html')) return;
        window.__identifySeen({
          label: new URLSearchParams(location.search).get('label'),
          number: document.querySelector('.identify-number')?.textContent,
          caption: document.querySelector('.identify-caption')?.textContent,
          background: getComputedStyle(document.body).backgroundColor,
        });
      });
    });
    const popups = [];
    page.on('popup', (p) => popups.push(p));
    const list = await opened(page, 'identify_screens', {}, 2);
    expect(list.map(({ label, left, top, width, height }) => ({ label, left, top, width, height }))).toEqual([
      { label: 'id-0', left: 640, top: 360, width: 640, height: 360 },
      { label: 'id-1', left: 2347, top: 240, width: 426, height: 240 },
    ]);
    await expect.poll(() => popups.length).toBe(2);
    await expect.poll(() => [...seen].sort((a, b) => a.label.localeCompare(b.label))).toEqual([
      { label: 'id-0', number: '1', caption: 'Screen', background: 'rgb(11, 29, 58)' },
      { label: 'id-1', number: '2', caption: 'Screen', background: 'rgb(11, 29, 58)' },
    ]);
    // A second press while they show opens nothing more.
    expect(await opened(page, 'identify_screens', {})).toEqual([]);
    // They close by themselves, and no screen:closed is sent for them.
    await Promise.all(popups.map((p) => (p.isClosed() ? null : p.waitForEvent('close', { timeout: 10000 }))));
    expect(context.pages()).toEqual([page]);
  });

  test('the stream window is 1920x1080 on a display without the console, titled for capture', async ({ console: page }) => {
    const popup = page.waitForEvent('popup');
    const list = await opened(page, 'open_stream_window', {}, 1);
    // The console is on the first display, so the stream window goes to the second (at its
    // left edge: it is wider than that display), where it covers nothing the operator uses.
    expect(list).toEqual([
      {
        label: 'out-stream',
        url: '/output.html?label=out-stream',
        title: 'Candlewick stream 1920×1080',
        left: 1920,
        top: 0,
        width: 1920,
        height: 1080,
        fullscreen: false,
      },
    ]);
    await expect(await popup).toHaveTitle('Candlewick stream 1920×1080');
  });
});
