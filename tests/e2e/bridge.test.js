// The command bridge and the event bus as pages use them.
import fs from 'node:fs';
import path from 'node:path';
import { test, expect, call, record, heard } from './fixtures.js';

test('the console shows the song library it fetched over the bridge', async ({ console: page }) => {
  const version = await call(page, 'get_app_version', {});
  expect(version).toEqual({ ok: true, value: expect.stringMatching(/^\d+\.\d+\.\d+/) });
  const library = await call(page, 'search_songs', { query: '', lang: null });
  expect(library.ok).toBe(true);
  expect(library.value.length).toBeGreaterThan(0);
  await page.keyboard.press('Control+2');
  const n = library.value.length;
  await expect(page.locator('#songs-count')).toHaveText(`${n} ${n === 1 ? 'song' : 'songs'}`);
  await expect(page.locator('.song-list .row').first()).toHaveText(library.value[0].title);
});

test('a command answers its result through the bridge', async ({ console: page }) => {
  expect(await call(page, 'list_monitors', {})).toEqual({
    ok: true,
    value: [{ index: 0, name: 'Browser output', width: 1920, height: 1080, x: 0, y: 0, primary: true }],
  });
});

test('bridge rejections are the backend text, as a string', async ({ app, console: page }) => {
  const cases = [
    { name: 'unknown command', cmd: 'no_such_command', args: {}, want: 'command no_such_command not found' },
    { name: 'wrong argument type', cmd: 'open_screen', args: { label: 5, x: 0, y: 0 }, mentions: ['label', 'open_screen'] },
    { name: 'missing argument', cmd: 'open_screen', args: { label: 'out-0', x: 0 }, mentions: ['y', 'open_screen'] },
    { name: 'integer given as text', cmd: 'open_screen', args: { label: 'out-0', x: '0', y: 0 }, mentions: ['x'] },
    { name: 'validation message', cmd: 'open_screen', args: { label: 'main', x: 0, y: 0 }, want: 'Invalid screen name.' },
  ];
  for (const c of cases) {
    await test.step(c.name, async () => {
      const got = await call(page, c.cmd, c.args);
      expect(got.ok).toBe(false);
      expect(got.type).toBe('string');
      if (c.want) expect(got.error).toBe(c.want);
      for (const word of c.mentions ?? []) expect(got.error).toContain(word);
      // Exactly what the backend answered, not a wrapped or reworded error.
      const raw = await page.request.post(`${app.origin}/__ipc/${c.cmd}`, { data: c.args });
      expect((await raw.json()).error).toBe(got.error);
    });
  }
});

test('the raw-bytes command gets bytes and the x-id header; a JSON body is no thumbnail', async ({
  app,
  console: page,
}) => {
  const bytes = [0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x0d, 0x0a, 0x80, 0xff];
  const send = (headers, body = bytes) =>
    page.evaluate(
      async ([b, h]) => {
        const api = await import('/js/core/api.js');
        try {
          return { ok: true, value: await api.invokeBytes('save_media_thumb', new Uint8Array(b), h) };
        } catch (error) {
          return { ok: false, error };
        }
      },
      [body, headers],
    );
  expect(await send({})).toEqual({ ok: false, error: 'Missing id' });
  expect(await send({ 'x-id': '' })).toEqual({ ok: false, error: 'Missing id' });
  expect(await send({ 'X-Id': '7' }, [0x89, 0x50, 0x4e, 0x47])).toEqual({ ok: false, error: 'Invalid thumbnail.' });
  expect(await call(page, 'save_media_thumb', {})).toEqual({
    ok: false,
    error: 'No thumbnail data was received.',
    type: 'string',
  });
  expect(await call(page, 'save_media_thumb', { bytes })).toMatchObject({ error: 'No thumbnail data was received.' });

  expect(await send({ 'x-id': '7' })).toEqual({ ok: true, value: null });
  // Every byte arrived unchanged (NUL, CR LF, bytes above 0x7f): the stored file, read
  // back through the asset URL, is the same.
  const files = fs.readdirSync(app.mediaDir);
  expect(files).toHaveLength(1);
  expect([...fs.readFileSync(path.join(app.mediaDir, files[0]))]).toEqual(bytes);
  const served = await page.evaluate(async (file) => {
    const api = await import('/js/core/api.js');
    const r = await fetch(api.convertFileSrc(file));
    return [...new Uint8Array(await r.arrayBuffer())];
  }, path.join(app.mediaDir, files[0]));
  expect(served).toEqual(bytes);
});

test('events reach every window or only the labelled one', async ({ app, console: page, context }) => {
  const other = await context.newPage();
  await other.goto(`${app.origin}/identify.html?label=id-9`);
  for (const p of [page, other]) {
    await record(p, 'test:all');
    await record(p, 'test:one');
  }
  await page.evaluate(async () => {
    const api = await import('/js/core/api.js');
    await api.emit('test:all', { n: 1, text: 'அமைதி' });
    await api.emitTo('id-9', 'test:one', 'only you');
    await api.emitTo('out-5', 'test:one', 'nobody');
    // Events to one window arrive in the order they were sent, so once this one is
    // heard, anything wrongly delivered to the console before it would have been too.
    await api.emitTo('main', 'test:one', 'the console');
  });
  await expect.poll(() => heard(other, 'test:all')).toEqual([{ n: 1, text: 'அமைதி' }]);
  await expect.poll(() => heard(page, 'test:all')).toEqual([{ n: 1, text: 'அமைதி' }]);
  await expect.poll(() => heard(other, 'test:one')).toEqual(['only you']);
  await expect.poll(() => heard(page, 'test:one')).toEqual(['the console']);
});

test('a listener stops hearing after its undo', async ({ console: page }) => {
  const got = await page.evaluate(async () => {
    const api = await import('/js/core/api.js');
    await api.eventsReady();
    const seen = [];
    // emit() resolves when the backend has taken the event, not when this page has heard
    // it (in the browser shell it still has the event stream to travel), so the undo
    // waits for event 1 itself.
    let heardFirst;
    const first = new Promise((resolve) => (heardFirst = resolve));
    const undo = api.listen('test:x', (p) => {
      seen.push(p);
      heardFirst();
    });
    const done = new Promise((resolve) => api.listen('test:done', resolve));
    await api.emit('test:x', 1);
    await first;
    undo();
    undo();
    await api.emit('test:x', 2);
    await api.emit('test:done', null);
    await done;
    return seen;
  });
  expect(got).toEqual([1]);
});

test('a page cannot send a malformed event', async ({ app, console: page }) => {
  const post = (data) => page.request.post(`${app.origin}/__shell/emit`, { data });
  expect(await (await post({ payload: 1 })).json()).toEqual({ ok: false, error: 'The event has no valid name.' });
  expect(await (await post({ event: 'a b', payload: 1 })).json()).toMatchObject({ ok: false });
  expect(await (await post({ event: 'x:y', target: '../main' })).json()).toMatchObject({ ok: false });
});

test('bodies nested too deep are refused and the program keeps answering', async ({ app, console: page }) => {
  // A hundred thousand levels once overflowed a server thread's stack and ended the program.
  const deep = (n) => '['.repeat(n) + ']'.repeat(n);
  const post = (url, body) =>
    page.request.post(`${app.origin}${url}`, { data: body, headers: { 'content-type': 'application/json' } });
  const emitted = await post('/__shell/emit', `{"event":"test:deep","payload":${deep(100000)}}`);
  expect(await emitted.json()).toEqual({ ok: false, error: 'The event nests deeper than 256 levels.' });
  const invoked = await post('/__ipc/log_frontend_error', `{"message":${deep(100000)},"source":"x"}`);
  expect(await invoked.json()).toEqual({
    ok: false,
    error: 'invalid args for command `log_frontend_error`: the arguments nest deeper than 256 levels',
  });
  const shallow = await post('/__shell/emit', `{"event":"test:deep","payload":${deep(200)}}`);
  expect(await shallow.json()).toEqual({ ok: true, value: null });
  expect(await call(page, 'get_app_version', {})).toMatchObject({ ok: true });
});
