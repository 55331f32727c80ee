// The one bridge between a page and the program. Every other module calls the backend,
// hears events and asks for files through here; only this module knows which shell the
// page runs in (the desktop window or the browser shell), from ./shell-config.js, which
// each shell serves itself.
//
//   invoke(cmd, args)             → Promise of the command's result; rejects with the
//                                   backend's error text (a string, shown verbatim)
//   invokeBytes(cmd, bytes, hdrs) → the same for the one raw-bytes command
//   listen(event, fn)             → fn(payload, event) for each event; returns its undo
//   eventsReady()                 → Promise: resolved once events addressed to this
//                                   window can arrive (wait for it before announcing
//                                   yourself, e.g. output:ready)
//   emit(event, payload), emitTo(label, event, payload), emitToSource(label, event, payload)
//   currentLabel(), convertFileSrc(path)
//   openFileDialog(options), saveFileDialog(options), onFileDrop(fn), printPage()
import shellConfig from './shell-config.js';
import { h, listen as listenDom } from './dom.js';
import { hideUploadStatus, showUploadProblems, showUploadProgress } from './upload-status.js';

const LABEL_RE = /^[A-Za-z0-9_-]{1,64}$/;

// Listeners by event name. Changed only by listen() and the undo it returns.
const listeners = new Map();
// The event transport of this page, started once on first use.
let transport = null;

export function currentLabel() {
  const label = new URLSearchParams(globalThis.location?.search ?? '').get('label');
  return label && LABEL_RE.test(label) ? label : 'main';
}

// ---- commands -------------------------------------------------------------------------

// With tracing on (CANDLEWICK_TRACE), every answer and event is written to the page's
// console, which the desktop shell copies to its output for the smoke test.
function trace(what, detail) {
  if (shellConfig.trace) console.info(`[candlewick ${currentLabel()}] ${what} ${JSON.stringify(detail ?? null)}`);
}

async function post(path, body, headers) {
  let response;
  try {
    response = await fetch(path, { method: 'POST', headers, body, credentials: 'same-origin', cache: 'no-store' });
  } catch (error) {
    throw `The program is not answering (${error?.message ?? error}).`;
  }
  const text = await response.text();
  if (!response.ok) throw text || `${response.status} ${response.statusText}`;
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    throw 'The program sent an answer that could not be read.';
  }
  openRequestedWindows(response.headers.get('x-candlewick-open'));
  trace(`answer ${path}`, answer);
  if (!answer.ok) throw String(answer.error);
  return answer.value;
}

export function invoke(cmd, args = {}) {
  return post(shellConfig.ipc + encodeURIComponent(cmd), JSON.stringify(args ?? {}), {
    'content-type': 'application/json',
  });
}

// The body goes out as raw bytes (application/octet-stream), with the given headers
// (for example { 'x-id': '12' }).
export function invokeBytes(cmd, bytes, headers = {}) {
  const h = {};
  for (const [k, v] of Object.entries(headers ?? {})) h[k.toLowerCase()] = String(v);
  h['content-type'] = 'application/octet-stream';
  return post(shellConfig.ipc + encodeURIComponent(cmd), bytes, h);
}

// ---- events ---------------------------------------------------------------------------

function deliver(message) {
  if (!message || typeof message.event !== 'string') return;
  trace(`event ${message.event}`, message.payload);
  handleShellEvent(message.event, message.payload);
  const set = listeners.get(message.event);
  if (!set) return;
  for (const fn of [...set]) {
    try {
      fn(message.payload, message.event);
    } catch (error) {
      // One broken listener must not stop the others from hearing the event; the error
      // still reaches the page's error handlers (and so the log).
      if (typeof globalThis.reportError === 'function') globalThis.reportError(error);
      else setTimeout(() => {
        throw error;
      });
    }
  }
}

function startTransport() {
  if (transport) return transport;
  if (!shellConfig.events) {
    // Desktop: the program runs a script in this page that dispatches this DOM event.
    const onEvent = (e) => deliver(e.detail);
    transport = { ready: Promise.resolve(), stop: listenDom(window, 'candlewick:event', onEvent) };
    return transport;
  }
  // Browser: one event stream per page; while it is open the program counts this
  // window as open.
  let resolveReady;
  const ready = new Promise((resolve) => {
    resolveReady = resolve;
  });
  const source = new EventSource(`${shellConfig.events}?label=${encodeURIComponent(currentLabel())}`);
  source.onopen = () => resolveReady();
  source.onmessage = (e) => {
    let message;
    try {
      message = JSON.parse(e.data);
    } catch {
      return;
    }
    deliver(message);
  };
  transport = { ready, stop: () => source.close() };
  return transport;
}

export function listen(event, fn) {
  startTransport();
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  // Wrapped so the same function can listen twice and each undo removes its own.
  const entry = (payload, name) => fn(payload, name);
  set.add(entry);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    set.delete(entry);
    if (set.size === 0 && listeners.get(event) === set) listeners.delete(event);
  };
}

export function eventsReady() {
  return startTransport().ready;
}

// Events leave this page one after another. The shell may take two requests in flight on
// two threads, so a fast run of steps could reach an output in the wrong order and leave an
// older slide on the screen; each event waits until the one before it has been accepted.
// With none in flight an event leaves at once, in the caller's own task, so it is on its way
// while the page goes on with its own work.
let lastEvent = Promise.resolve();
let eventsInFlight = 0;

function postEvent(event, payload, target) {
  const body = { event, payload: payload === undefined ? null : payload };
  if (target != null) body.target = target;
  const text = JSON.stringify(body); // as it is now, even if the payload changes meanwhile
  const send = () => post(shellConfig.emit, text, { 'content-type': 'application/json' });
  const sent = eventsInFlight === 0 ? send() : lastEvent.then(send);
  eventsInFlight += 1;
  lastEvent = sent.catch(() => {}).then(() => {
    eventsInFlight -= 1;
  });
  return sent;
}

export function emit(event, payload) {
  return postEvent(event, payload, null);
}

export function emitTo(label, event, payload) {
  if (handToOpened(String(label), String(event), payload)) return Promise.resolve(null);
  return postEvent(event, payload, label);
}

// To a screen's browser source pages, which live in another program (a streaming
// program's browser) and hear only the program: always the long way, never handed to a
// window this page opened.
export function emitToSource(label, event, payload) {
  return postEvent(event, payload, label);
}

// ---- windows this page opened -------------------------------------------------------------

// Browser shell: the output windows are popups the console opened, same-origin and on its
// thread, so an event for one of them is handed straight to its page (copied into the
// page's own realm and delivered there at once) instead of an HTTP request, the program's
// parse and its event stream: the projector has drawn before the console goes on to mark
// the live row in its own lists. The hook exists once that page's bridge has loaded, which
// is before it opens its event stream; until then (and for any window this page did not
// open, or that closed) events go through the program. Closing still goes through the
// program: the window's event stream is what tells it the window is gone.
const DELIVER_HOOK = '__candlewickDeliver';
const EVENT_RE = /^[A-Za-z0-9:_-]{1,100}$/;
const openedWindows = new Map(); // label → the window opened for it

function handToOpened(label, event, payload) {
  const target = openedWindows.get(label);
  if (!target || !EVENT_RE.test(event)) return false;
  try {
    if (target.closed) {
      openedWindows.delete(label);
      return false;
    }
    const hook = target[DELIVER_HOOK];
    if (typeof hook !== 'function') return false;
    hook(event, payload === undefined ? null : payload);
    return true;
  } catch {
    return false; // not reachable, or a payload it cannot copy: it goes the long way
  }
}

function installDeliverHook() {
  Object.defineProperty(window, DELIVER_HOOK, {
    configurable: true,
    value: (event, payload) => {
      if (typeof event !== 'string' || !EVENT_RE.test(event)) return;
      // Copied here, so the payload is this page's own and the sender may change its object.
      // A listener that throws is reported by deliver() and never reaches the sender.
      deliver({ event, payload: structuredClone(payload) });
    },
  });
}

// ---- what the shell asks of the page --------------------------------------------------

// Browser shell: a command opened windows (output, identify); pages cannot be opened by
// the server, so the page that asked opens them, named by label so that opening the
// same label again reuses the window.
function openRequestedWindows(header) {
  if (!header) return;
  let list;
  try {
    list = JSON.parse(header);
  } catch {
    return;
  }
  for (const w of Array.isArray(list) ? list : []) {
    if (!w || !LABEL_RE.test(w.label) || typeof w.url !== 'string' || !w.url.startsWith('/')) continue;
    const features = ['popup', `left=${w.left | 0}`, `top=${w.top | 0}`, `width=${w.width | 0}`, `height=${w.height | 0}`];
    const opened = window.open(w.url, w.label, features.join(','));
    if (opened) openedWindows.set(w.label, opened);
  }
}

function handleShellEvent(event, payload) {
  if (event === 'shell:close') {
    transport?.stop();
    window.close();
  } else if (event === 'shell:window' && payload) {
    if (typeof payload.title === 'string' && payload.title) document.title = payload.title;
    if (window.opener) {
      // Only windows a page opened may be moved; elsewhere the browser ignores it.
      window.moveTo(payload.left | 0, payload.top | 0);
      window.resizeTo(payload.width | 0, payload.height | 0);
    }
  } else if (event === 'shell:focus') {
    window.focus();
  }
}

// ---- files ----------------------------------------------------------------------------

// A URL that shows a file of the media folder in this page (only files below the media
// folder are served).
export function convertFileSrc(path) {
  return shellConfig.asset + encodeURIComponent(String(path));
}

function splitTyped(text) {
  return String(text)
    .split(/[\n;]/)
    .map((p) => p.trim().replace(/^"(.*)"$/, '$1'))
    .filter(Boolean);
}

// ---- files brought into the browser shell ---------------------------------------------------

// A browser never tells a page where a chosen or dropped file lies, so the page sends the file
// to the program, which keeps a temporary copy for the importers and answers its path: the
// tabs get paths in both shells. A file goes in pieces, each a request of its own, so no
// request is ever large and the line at the foot of the page can show how far along it is.
const PIECE = 4 << 20;
// Paths of the copies this page was answered, with their uploads (to give one back unused).
const uploaded = new Map();

async function uploadOne(file, onProgress) {
  const json = { 'content-type': 'application/json' };
  const { id } = await post(shellConfig.upload, JSON.stringify({ name: file.name, size: file.size }), json);
  const base = `${shellConfig.upload}/${id}`;
  try {
    let offset = 0;
    for (;;) {
      let bytes;
      try {
        bytes = await file.slice(offset, offset + PIECE).arrayBuffer();
      } catch {
        throw `${file.name} could not be read (it may have been moved or changed).`;
      }
      const answer = await post(`${base}?offset=${offset}`, bytes, { 'content-type': 'application/octet-stream' });
      if (answer?.path) {
        uploaded.set(answer.path, id);
        return answer.path;
      }
      if (!(answer?.received > offset)) throw 'The program sent an answer that could not be read.';
      offset = answer.received;
      onProgress(offset / Math.max(1, file.size));
    }
  } catch (error) {
    post(`${base}/cancel`, '{}', json).catch(() => {});
    throw error;
  }
}

// Sends the files one after another; resolves to the paths of those that arrived. What could
// not be sent is said at the foot of the page (the caller hears only of the others).
async function uploadFiles(files) {
  const paths = [];
  const problems = [];
  for (const [i, file] of files.entries()) {
    const progress = (fraction) => showUploadProgress({ name: file.name, index: i + 1, total: files.length, fraction });
    progress(0);
    try {
      paths.push(await uploadOne(file, progress));
    } catch (error) {
      problems.push(String(error));
    }
  }
  if (problems.length) showUploadProblems(problems);
  else hideUploadStatus();
  return paths;
}

// Gives back copies that nothing took (dropped where no place takes files).
function releaseUploads(paths) {
  for (const path of paths) {
    const id = uploaded.get(path);
    if (!id) continue;
    uploaded.delete(path);
    post(`${shellConfig.upload}/${id}/cancel`, '{}', { 'content-type': 'application/json' }).catch(() => {});
  }
}

// The browser's own file chooser. Resolves to the chosen files, or none when it is closed.
let choosing = null; // the chooser open now: { input, done }

function chooseFiles({ multiple, filters }) {
  choosing?.done([]); // a chooser the browser never answered
  const accept = filters.flatMap((f) => (f.extensions ?? []).map((e) => `.${e}`)).join(',');
  const input = h('input', { type: 'file', class: 'file-chooser', hidden: true, multiple, accept: accept || null });
  return new Promise((resolve) => {
    const undos = [];
    const done = (files) => {
      if (choosing?.input !== input) return;
      choosing = null;
      for (const undo of undos) undo();
      input.remove();
      resolve(files);
    };
    choosing = { input, done };
    undos.push(
      listenDom(input, 'change', () => done([...(input.files ?? [])])),
      listenDom(input, 'cancel', () => done([])),
    );
    document.body.append(input);
    input.click();
  });
}

// { multiple, title, filters: [{ name, extensions: ['jpg', …] }] } → chosen paths (an
// empty list when cancelled).
export async function openFileDialog({ multiple = false, title = '', filters = [] } = {}) {
  if (shellConfig.dialog) {
    const paths = await post(
      shellConfig.dialog,
      JSON.stringify({ kind: 'open', multiple, title, filters }),
      { 'content-type': 'application/json' },
    );
    return Array.isArray(paths) ? paths : [];
  }
  // A browser opens its chooser only in answer to a click, and says nothing when it refuses.
  if (globalThis.navigator?.userActivation && !navigator.userActivation.isActive) {
    throw 'The browser opens its file chooser only right after a click. Click the button again.';
  }
  const files = await chooseFiles({ multiple, filters });
  return uploadFiles(multiple ? files : files.slice(0, 1));
}

// { title, defaultName, filters } → the chosen path, or null when cancelled.
export async function saveFileDialog({ title = '', defaultName = '', filters = [] } = {}) {
  if (shellConfig.dialog) {
    const paths = await post(
      shellConfig.dialog,
      JSON.stringify({ kind: 'save', title, defaultName, filters }),
      { 'content-type': 'application/json' },
    );
    return Array.isArray(paths) && paths.length ? paths[0] : null;
  }
  const typed = window.prompt(title || 'Full path to save to', defaultName);
  if (typed == null) return null;
  return splitTyped(typed)[0] ?? null;
}

function pathsFromUriList(text) {
  const out = [];
  for (const line of String(text || '').split(/\r?\n/)) {
    if (!line || line.startsWith('#') || !line.startsWith('file://')) continue;
    try {
      const url = new URL(line);
      if (url.hostname && url.hostname !== 'localhost') continue;
      out.push(decodeURIComponent(url.pathname));
    } catch {
      // not a URL: skip it
    }
  }
  return out;
}

// fn({ paths }) when files are dropped on this window; returns its undo. The desktop
// window reports the dropped files' paths itself; in a browser, a drop that carries file
// URLs names the files, and other dropped files are sent to the program first (as chosen
// ones are). fn returns false when nothing takes the files.
export function onFileDrop(fn) {
  const undoEvent = listen('shell:file-drop', (payload) => {
    const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p) => typeof p === 'string') : [];
    if (paths.length) fn({ paths });
  });
  if (shellConfig.shell !== 'browser') return undoEvent;
  const onDrop = (e) => {
    const paths = pathsFromUriList(e.dataTransfer?.getData('text/uri-list'));
    if (paths.length) {
      fn({ paths });
      return;
    }
    const files = [...(e.dataTransfer?.files ?? [])];
    if (!files.length) return;
    uploadFiles(files).then((arrived) => {
      if (!arrived.length || fn({ paths: arrived }) !== false) return;
      releaseUploads(arrived);
      showUploadProblems(['Nothing here takes dropped files, so they were not imported.']);
    });
  };
  const undoDrop = listenDom(window, 'drop', onDrop);
  return () => {
    undoEvent();
    undoDrop();
  };
}

// The system print dialog for this page. `title` names the printed document (the title of a
// PDF made from it); `fileName` is the name, without ".pdf", that saving to a file offers.
// Answers once printing is done or cancelled, so a caller may take down what it printed.
export async function printPage({ title = '', fileName = '' } = {}) {
  const before = document.title;
  // The document's title is what printing names the job, and so the PDF; a browser also
  // offers it as the file name.
  if (title) document.title = title;
  try {
    if (shellConfig.dialog) {
      await post(shellConfig.dialog, JSON.stringify({ kind: 'print', defaultName: fileName || title }), {
        'content-type': 'application/json',
      });
      return;
    }
    await window.print();
  } finally {
    document.title = before;
  }
}

// Browser shell: the page's event stream is what keeps its window open, so it starts
// with the page, not with its first listener.
// The hand-off hook comes first, so a window can hear straight from its opener before
// anything reaches it through the program.
if (shellConfig.events && typeof window !== 'undefined' && typeof EventSource !== 'undefined') {
  installDeliverHook();
  startTransport();
}
