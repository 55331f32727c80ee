// The page bridge in the browser shell's configuration: requests it makes, how answers
// and failures come back, events, windows the program asks it to open, files.
import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';

// One event stream per page; the test pushes messages into it.
class FakeEventSource {
  static last = null;
  constructor(url) {
    this.url = url;
    this.closed = false;
    FakeEventSource.last = this;
  }
  close() {
    this.closed = true;
  }
  open() {
    this.onopen?.();
  }
  send(event, payload) {
    this.onmessage?.({ data: JSON.stringify({ event, payload }) });
  }
}

function answer(body, { status = 200, headers = {} } = {}) {
  return {
    ok: status >= 200 && status < 300,
    status,
    statusText: status === 403 ? 'Forbidden' : 'OK',
    headers: new Headers(headers),
    text: async () => (typeof body === 'string' ? body : JSON.stringify(body)),
  };
}

let fetchMock;
let api;

async function loadApi(search = '') {
  vi.resetModules();
  window.history.replaceState(null, '', `/index.html${search}`);
  FakeEventSource.last = null;
  api = await import('../../../ui/js/core/api.js');
  return api;
}

beforeEach(async () => {
  fetchMock = vi.fn(async () => answer({ ok: true, value: null }));
  vi.stubGlobal('fetch', fetchMock);
  vi.stubGlobal('EventSource', FakeEventSource);
  window.open = vi.fn();
  window.close = vi.fn();
  window.prompt = vi.fn();
  await loadApi();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('invoke', () => {
  it('posts the arguments as JSON to the command and resolves its value', async () => {
    fetchMock.mockResolvedValueOnce(answer({ ok: true, value: [{ index: 0, name: 'Stage' }] }));
    await expect(api.invoke('list_monitors', { a: 'ത', b: null })).resolves.toEqual([{ index: 0, name: 'Stage' }]);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/__ipc/list_monitors');
    expect(init.method).toBe('POST');
    expect(init.headers['content-type']).toBe('application/json');
    expect(JSON.parse(init.body)).toEqual({ a: 'ത', b: null });
  });

  it('sends an empty object when no arguments are given', async () => {
    await api.invoke('get_app_version');
    expect(fetchMock.mock.calls[0][1].body).toBe('{}');
  });

  it.each([
    ['a command error, verbatim', answer({ ok: false, error: 'Title is required' }), 'Title is required'],
    ['an error with quotes and markup', answer({ ok: false, error: '<b>"x"</b>' }), '<b>"x"</b>'],
    ['a refusal by the shell', answer('Forbidden: open the address the program printed', { status: 403 }),
      'Forbidden: open the address the program printed'],
    ['a refusal without a body', answer('', { status: 403 }), '403 Forbidden'],
    ['an answer that is not JSON', answer('<html>'), 'The program sent an answer that could not be read.'],
  ])('rejects with a string: %s', async (_name, response, expected) => {
    fetchMock.mockResolvedValueOnce(response);
    const error = await api.invoke('x').catch((e) => e);
    expect(typeof error).toBe('string');
    expect(error).toBe(expected);
  });

  it('rejects with a string when the program cannot be reached', async () => {
    fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    const error = await api.invoke('x').catch((e) => e);
    expect(error).toBe('The program is not answering (Failed to fetch).');
  });

  it('encodes the command name into the path', async () => {
    await api.invoke('a/../b?c');
    expect(fetchMock.mock.calls[0][0]).toBe('/__ipc/a%2F..%2Fb%3Fc');
  });
});

describe('invokeBytes', () => {
  it('sends the bytes as they are, as octet-stream, with lower-cased headers', async () => {
    const bytes = new Uint8Array([0xff, 0xd8, 0xff, 0]);
    await api.invokeBytes('save_media_thumb', bytes, { 'X-Id': 12, 'Content-Type': 'application/json' });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/__ipc/save_media_thumb');
    expect(init.body).toBe(bytes);
    expect(init.headers).toEqual({ 'x-id': '12', 'content-type': 'application/octet-stream' });
  });
});

describe('events', () => {
  it('starts one event stream for this window as the page loads', async () => {
    await loadApi('?label=out-3');
    expect(FakeEventSource.last.url).toBe('/__events?label=out-3');
  });

  it('delivers events by name until the undo, and each undo removes only its own listener', async () => {
    const a = vi.fn();
    const b = vi.fn();
    const undoA = api.listen('output:state', a);
    api.listen('output:state', b);
    api.listen('other', b);
    FakeEventSource.last.send('output:state', { n: 1 });
    undoA();
    undoA();
    FakeEventSource.last.send('output:state', { n: 2 });
    expect(a.mock.calls).toEqual([[{ n: 1 }, 'output:state']]);
    expect(b.mock.calls).toEqual([
      [{ n: 1 }, 'output:state'],
      [{ n: 2 }, 'output:state'],
    ]);
  });

  it('keeps delivering when one listener throws, and reports the error', () => {
    const reportError = vi.fn();
    vi.stubGlobal('reportError', reportError);
    const good = vi.fn();
    const broken = new Error('broken listener');
    api.listen('x', () => {
      throw broken;
    });
    api.listen('x', good);
    FakeEventSource.last.send('x', 1);
    expect(good).toHaveBeenCalledWith(1, 'x');
    expect(reportError).toHaveBeenCalledWith(broken);
  });

  it('ignores messages that are not events', () => {
    const fn = vi.fn();
    api.listen('x', fn);
    FakeEventSource.last.onmessage({ data: 'not json' });
    FakeEventSource.last.onmessage({ data: '{"payload":1}' });
    expect(fn).not.toHaveBeenCalled();
  });

  it('is ready once the stream is open', async () => {
    let ready = false;
    api.eventsReady().then(() => (ready = true));
    await Promise.resolve();
    expect(ready).toBe(false);
    FakeEventSource.last.open();
    await api.eventsReady();
    expect(ready).toBe(true);
  });

  it.each([
    ['to every window', () => api.emit('output:ready', { label: 'out-0' }), { event: 'output:ready', payload: { label: 'out-0' } }],
    ['to one window', () => api.emitTo('out-1', 'output:state', { black: true }),
      { event: 'output:state', payload: { black: true }, target: 'out-1' }],
    ['without a payload', () => api.emit('menu:new-song'), { event: 'menu:new-song', payload: null }],
  ])('sends an event %s', async (_name, send, body) => {
    await send();
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/__shell/emit');
    expect(JSON.parse(init.body)).toEqual(body);
  });

  it('sends events one after another, so a window hears them in the order they were sent', async () => {
    let accept;
    fetchMock.mockImplementationOnce(() => new Promise((resolve) => (accept = resolve)));
    fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    const first = api.emitTo('out-0', 'output:state', { n: 1 });
    // With nothing in flight it leaves at once, before the caller goes on.
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const second = api.emitTo('out-0', 'output:state', { n: 2 });
    const third = api.emitTo('out-0', 'output:state', { n: 3 });
    await Promise.resolve();
    expect(fetchMock).toHaveBeenCalledTimes(1); // the second waits for the first's answer
    accept(answer({ ok: true, value: null }));
    await first;
    // A failed event does not hold back the ones after it.
    await expect(second).rejects.toMatch('not answering');
    await third;
    expect(fetchMock.mock.calls.map(([, init]) => JSON.parse(init.body).payload.n)).toEqual([1, 2, 3]);
    // All answered: the next one leaves at once again.
    await Promise.resolve();
    api.emitTo('out-0', 'output:state', { n: 4 });
    expect(fetchMock).toHaveBeenCalledTimes(4);
  });
});

describe('events for a window this page opened', () => {
  // The output page and the console as two module instances in the test's one window: the
  // output's hook is what the console reaches through the window it opened.
  async function openedOutput() {
    const out = await loadApi('?label=out-1');
    const hook = vi.fn(window.__candlewickDeliver);
    const opened = { closed: false, __candlewickDeliver: hook };
    const main = await loadApi();
    window.open = vi.fn(() => opened);
    const open = [{ label: 'out-1', url: '/output.html?label=out-1', left: 0, top: 0, width: 10, height: 10 }];
    fetchMock.mockResolvedValueOnce(answer({ ok: true, value: null }, { headers: { 'x-candlewick-open': JSON.stringify(open) } }));
    await main.invoke('open_screen', { label: 'out-1', x: 0, y: 0 });
    fetchMock.mockClear();
    const heard = vi.fn();
    out.listen('output:state', heard);
    return { main, opened, hook, heard };
  }

  const sentToProgram = () => fetchMock.mock.calls.map(([url, init]) => [url, JSON.parse(init.body)]);

  it('go straight to its page, as a copy, with no request', async () => {
    const { main, hook, heard } = await openedOutput();
    const state = { columns: [{ lines: [{ text: 'ഒന്ന്' }] }] };
    await expect(main.emitTo('out-1', 'output:state', state)).resolves.toBeNull();
    state.columns[0].lines[0].text = 'changed after sending';
    await main.emitTo('out-1', 'output:state', { n: 2 });
    await vi.waitFor(() => expect(heard).toHaveBeenCalledTimes(2));
    expect(heard.mock.calls).toEqual([
      [{ columns: [{ lines: [{ text: 'ഒന്ന്' }] }] }, 'output:state'],
      [{ n: 2 }, 'output:state'],
    ]);
    expect(hook).toHaveBeenCalledTimes(2);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('are heard before emitTo returns, and a listener that throws there stays there', async () => {
    const { main, heard } = await openedOutput();
    const reported = vi.fn();
    vi.stubGlobal('reportError', reported);
    heard.mockImplementationOnce(() => {
      throw new Error('broken output listener');
    });
    const sent = main.emitTo('out-1', 'output:state', { n: 1 });
    expect(heard).toHaveBeenCalledTimes(1);
    await expect(sent).resolves.toBeNull();
    expect(reported.mock.calls[0][0].message).toBe('broken output listener');
    main.emitTo('out-1', 'output:state', { n: 2 });
    expect(heard.mock.calls.at(-1)).toEqual([{ n: 2 }, 'output:state']);
  });

  it.each([
    ['a window whose page has no bridge yet', (opened) => delete opened.__candlewickDeliver, 'out-1', { n: 1 }],
    ['a window that has closed', (opened) => (opened.closed = true), 'out-1', { n: 1 }],
    ['a window this page did not open', () => {}, 'out-2', { n: 1 }],
    ['a payload that cannot be copied', () => {}, 'out-1', { n: 1, f: () => 1 }],
  ])('go through the program for %s', async (_name, change, target, payload) => {
    const { main, opened, heard } = await openedOutput();
    change(opened);
    await main.emitTo(target, 'output:state', payload);
    expect(sentToProgram()).toEqual([['/__shell/emit', { event: 'output:state', payload: expect.anything(), target }]]);
    expect(heard).not.toHaveBeenCalled();
  });
});

describe('what the program asks of the page', () => {
  it('opens the windows a command made, named by label, where the program put them', async () => {
    const open = [
      { label: 'out-1', url: '/output.html?label=out-1', title: 'Candlewick Output', left: 1920, top: 0, width: 1280, height: 720 },
      { label: 'bad label', url: '/output.html', left: 0, top: 0, width: 1, height: 1 },
      { label: 'out-2', url: 'https://evil.example/', left: 0, top: 0, width: 1, height: 1 },
    ];
    fetchMock.mockResolvedValueOnce(answer({ ok: true, value: null }, { headers: { 'x-candlewick-open': JSON.stringify(open) } }));
    await api.invoke('open_screen', { label: 'out-1', x: 1920, y: 0 });
    expect(window.open.mock.calls).toEqual([
      ['/output.html?label=out-1', 'out-1', 'popup,left=1920,top=0,width=1280,height=720'],
    ]);
  });

  it('opens the windows before a failing command rejects (they were made before it failed)', async () => {
    const open = [{ label: 'out-0', url: '/output.html?label=out-0', left: 0, top: 0, width: 10, height: 10 }];
    fetchMock.mockResolvedValueOnce(
      answer({ ok: false, error: 'window system says no' }, { headers: { 'x-candlewick-open': JSON.stringify(open) } }),
    );
    await expect(api.invoke('open_screen', {})).rejects.toBe('window system says no');
    expect(window.open).toHaveBeenCalledTimes(1);
  });

  it('closes the page and stops listening when its window is closed', () => {
    const stream = FakeEventSource.last;
    stream.send('shell:close', null);
    expect(stream.closed).toBe(true);
    expect(window.close).toHaveBeenCalled();
  });

  it('takes the title the program gives the window', () => {
    FakeEventSource.last.send('shell:window', { title: 'Candlewick Stream', left: 0, top: 0, width: 1920, height: 1080 });
    expect(document.title).toBe('Candlewick Stream');
  });
});

describe('labels and files', () => {
  it.each([
    ['', 'main'],
    ['?label=out-0', 'out-0'],
    ['?label=out-stream&x=1', 'out-stream'],
    ['?label=id-2', 'id-2'],
    ['?label=..%2Fmain', 'main'],
    ['?label=%3Cscript%3E', 'main'],
  ])('the label of %j is %j', async (search, label) => {
    await loadApi(search);
    expect(api.currentLabel()).toBe(label);
  });

  it.each([
    ['/srv/church/.local/share/app/media/pic.jpg', '/__asset/%2Fsrv%2Fchurch%2F.local%2Fshare%2Fapp%2Fmedia%2Fpic.jpg'],
    ['/m/a b#c?.png', '/__asset/%2Fm%2Fa%20b%23c%3F.png'],
    ['/m/100%.png', '/__asset/%2Fm%2F100%25.png'],
    ['/m/ഗാനം.mp4', `/__asset/${encodeURIComponent('/m/ഗാനം.mp4')}`],
  ])('convertFileSrc(%j)', (path, url) => {
    expect(api.convertFileSrc(path)).toBe(url);
  });

  it('saveFileDialog in a browser proposes the name and gives null when cancelled', async () => {
    window.prompt.mockReturnValueOnce('/srv/church/Run sheet.txt');
    await expect(api.saveFileDialog({ defaultName: 'Run sheet.txt' })).resolves.toBe('/srv/church/Run sheet.txt');
    expect(window.prompt.mock.calls[0][1]).toBe('Run sheet.txt');
    window.prompt.mockReturnValueOnce(null);
    await expect(api.saveFileDialog({})).resolves.toBeNull();
  });

  it('reports dropped files from the shell and from file URLs, until the undo', () => {
    const fn = vi.fn();
    const undo = api.onFileDrop(fn);
    FakeEventSource.last.send('shell:file-drop', { paths: ['/m/a.jpg', 5] });
    const drop = new Event('drop');
    drop.dataTransfer = {
      getData: (type) =>
        type === 'text/uri-list' ? '# comment\r\nfile:///srv/church/My%20Song.mp3\r\nhttps://x.example/a\r\nfile://other/x' : '',
    };
    window.dispatchEvent(drop);
    undo();
    FakeEventSource.last.send('shell:file-drop', { paths: ['/m/b.jpg'] });
    window.dispatchEvent(drop);
    expect(fn.mock.calls).toEqual([[{ paths: ['/m/a.jpg'] }], [{ paths: ['/srv/church/My Song.mp3'] }]]);
  });
});

// The browser shell's side of bringing files in: a stand-in for its upload routes that keeps
// what each file was sent as, piece by piece.
// The pieces of the file named `hold` wait until release() (to see the page while one goes).
function fakeUploads({ refuse = {}, hold = null } = {}) {
  const files = new Map(); // id → { name, size, pieces: [[offset, bytes]] }
  const cancelled = [];
  let release;
  const gate = new Promise((resolve) => {
    release = resolve;
  });
  fetchMock.mockImplementation(async (url, init) => {
    if (url === '/__shell/upload') {
      const { name, size } = JSON.parse(init.body);
      if (refuse[name]) return answer(refuse[name], { status: 413 });
      const id = String(files.size + 1).padStart(32, '0');
      files.set(id, { name, size, pieces: [] });
      return answer({ ok: true, value: { id } });
    }
    const cancel = /^\/__shell\/upload\/(\d{32})\/cancel$/.exec(url);
    if (cancel) {
      cancelled.push(files.get(cancel[1]).name);
      return answer({ ok: true, value: null });
    }
    const piece = /^\/__shell\/upload\/(\d{32})\?offset=(\d+)$/.exec(url);
    if (piece) {
      const file = files.get(piece[1]);
      if (file.name === hold) await gate;
      const bytes = new Uint8Array(init.body);
      file.pieces.push([Number(piece[2]), bytes.length]);
      if (init.headers['content-type'] !== 'application/octet-stream') return answer('wrong type', { status: 415 });
      const received = Number(piece[2]) + bytes.length;
      const value = received >= file.size ? { received, path: `/data/uploads/${piece[1]}/${file.name}` } : { received };
      return answer({ ok: true, value });
    }
    return answer({ ok: true, value: null });
  });
  return { files, cancelled, release };
}

// The chooser the bridge opened; `choose` answers it as the operator would.
function chooser() {
  const input = document.querySelector('input[type=file]');
  return {
    input,
    choose(files) {
      Object.defineProperty(input, 'files', { configurable: true, value: files });
      input.dispatchEvent(new Event('change'));
    },
  };
}

const fileOf = (name, size) => new File([new Uint8Array(size).fill(7)], name);
const statusLine = () => document.querySelector('.upload-status');
const statusText = () => statusLine()?.querySelector('.upload-status-text').textContent;

describe('bringing files into the browser shell', () => {
  afterEach(() => {
    statusLine()?.querySelector('button')?.click();
    delete window.navigator.userActivation;
  });

  it('opens the browser\'s chooser, sends each chosen file in pieces and answers their paths', async () => {
    const { files, release } = fakeUploads({ hold: 'Sunrise clip.mp4' });
    const filters = [{ name: 'Images, Videos', extensions: ['jpg', 'mp4'] }];
    const paths = api.openFileDialog({ multiple: true, filters });
    const { input, choose } = chooser();
    expect(input.multiple).toBe(true);
    expect(input.accept).toBe('.jpg,.mp4');
    const big = (4 << 20) + 10;
    choose([fileOf('Cross.jpg', 300), fileOf('Sunrise clip.mp4', big)]);
    // While a file goes, the foot of the page says which and how far along it is.
    await vi.waitFor(() => expect(statusText()).toBe('Bringing in Sunrise clip.mp4 (2 of 2)… 0%'));
    expect(statusLine().querySelector('progress').value).toBe(0);
    release();
    await expect(paths).resolves.toEqual([
      `/data/uploads/${'1'.padStart(32, '0')}/Cross.jpg`,
      `/data/uploads/${'2'.padStart(32, '0')}/Sunrise clip.mp4`,
    ]);
    expect([...files.values()]).toEqual([
      { name: 'Cross.jpg', size: 300, pieces: [[0, 300]] },
      { name: 'Sunrise clip.mp4', size: big, pieces: [[0, 4 << 20], [4 << 20, 10]] },
    ]);
    expect(window.prompt).not.toHaveBeenCalled();
    expect(statusLine()).toBeNull();
    expect(document.querySelector('input[type=file]')).toBeNull();
  });

  it('answers no paths and sends nothing when the chooser is closed', async () => {
    fakeUploads();
    const paths = api.openFileDialog({});
    const { input } = chooser();
    expect(input.multiple).toBe(false);
    input.dispatchEvent(new Event('cancel'));
    await expect(paths).resolves.toEqual([]);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(document.querySelector('input[type=file]')).toBeNull();
  });

  it('says in words what could not be sent, and still answers the files that arrived', async () => {
    const { cancelled } = fakeUploads({ refuse: { 'Recording.mp4': '"Recording.mp4" is too large to bring in: files up to 4 GB can be imported here.' } });
    const paths = api.openFileDialog({ multiple: true });
    chooser().choose([fileOf('Recording.mp4', 10), fileOf('Hymn.mp3', 10)]);
    await expect(paths).resolves.toEqual([`/data/uploads/${'1'.padStart(32, '0')}/Hymn.mp3`]);
    expect(statusLine().getAttribute('role')).toBe('alert');
    expect(statusText()).toBe('"Recording.mp4" is too large to bring in: files up to 4 GB can be imported here.');
    expect(cancelled).toEqual([]);
  });

  it('gives up a file whose piece was refused, so nothing half-sent stays behind', async () => {
    const { cancelled } = fakeUploads();
    const base = fetchMock.getMockImplementation();
    fetchMock.mockImplementation(async (url, init) =>
      /\?offset=/.test(url) ? answer('"Song.xml" could not be saved: No space left on device', { status: 500 }) : base(url, init));
    const paths = api.openFileDialog({});
    chooser().choose([fileOf('Song.xml', 10)]);
    await expect(paths).resolves.toEqual([]);
    expect(cancelled).toEqual(['Song.xml']);
    expect(statusText()).toBe('"Song.xml" could not be saved: No space left on device');
  });

  it('asks for another click when the browser would not open its chooser', async () => {
    Object.defineProperty(window.navigator, 'userActivation', { configurable: true, value: { isActive: false } });
    await expect(api.openFileDialog({})).rejects.toBe(
      'The browser opens its file chooser only right after a click. Click the button again.',
    );
    expect(document.querySelector('input[type=file]')).toBeNull();
  });

  it('sends dropped files and hands their paths over; what no place takes is given back', async () => {
    const { files, cancelled } = fakeUploads();
    const taken = [];
    let takes = true;
    api.onFileDrop(({ paths }) => {
      taken.push(paths);
      return takes;
    });
    const drop = (list) => {
      const e = new Event('drop');
      e.dataTransfer = { getData: () => '', files: list };
      window.dispatchEvent(e);
    };
    drop([fileOf('Lantern.xml', 20)]);
    await vi.waitFor(() => expect(taken).toHaveLength(1));
    expect(taken[0]).toEqual([`/data/uploads/${'1'.padStart(32, '0')}/Lantern.xml`]);
    takes = false;
    drop([fileOf('Elsewhere.png', 5)]);
    await vi.waitFor(() => expect(cancelled).toEqual(['Elsewhere.png']));
    expect(statusText()).toBe('Nothing here takes dropped files, so they were not imported.');
    expect([...files.values()].map((f) => f.name)).toEqual(['Lantern.xml', 'Elsewhere.png']);
  });
});

describe('in the desktop window', () => {
  beforeEach(async () => {
    vi.resetModules();
    vi.doMock('../../../ui/js/core/shell-config.js', () => ({
      default: { shell: 'desktop', ipc: '/__ipc/', emit: '/__shell/emit', dialog: '/__shell/dialog',
        asset: 'asset://localhost/', events: null, trace: false },
    }));
    FakeEventSource.last = null;
    api = await import('../../../ui/js/core/api.js');
  });
  afterEach(() => vi.doUnmock('../../../ui/js/core/shell-config.js'));

  it('hears the events the program dispatches into the page, with no stream', async () => {
    const fn = vi.fn();
    const undo = api.listen('screen:closed', fn);
    await api.eventsReady();
    expect(FakeEventSource.last).toBeNull();
    window.dispatchEvent(new CustomEvent('candlewick:event', { detail: { event: 'screen:closed', payload: 'out-0' } }));
    undo();
    window.dispatchEvent(new CustomEvent('candlewick:event', { detail: { event: 'screen:closed', payload: 'out-1' } }));
    expect(fn.mock.calls).toEqual([['out-0', 'screen:closed']]);
  });

  it('asks the program for file dialogs', async () => {
    fetchMock.mockResolvedValueOnce(answer({ ok: true, value: ['/a/x.cwtheme'] }));
    const filters = [{ name: 'Candlewick theme', extensions: ['cwtheme'] }];
    await expect(api.openFileDialog({ filters })).resolves.toEqual(['/a/x.cwtheme']);
    expect(fetchMock.mock.calls[0][0]).toBe('/__shell/dialog');
    expect(JSON.parse(fetchMock.mock.calls[0][1].body)).toEqual({ kind: 'open', multiple: false, title: '', filters });
    fetchMock.mockResolvedValueOnce(answer({ ok: true, value: [] }));
    await expect(api.saveFileDialog({ defaultName: 'a.txt' })).resolves.toBeNull();
    expect(window.prompt).not.toHaveBeenCalled();
  });

  it('shows media through the asset scheme', () => {
    expect(api.convertFileSrc('/m/a b.png')).toBe('asset://localhost/%2Fm%2Fa%20b.png');
  });
});
