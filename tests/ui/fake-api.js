// A stand-in for the command bridge (ui/js/core/api.js) in page tests, so that each test file
// does not write its own partial copy. It has every export of the bridge, each a vi.fn (a test
// may still use mockResolvedValue, toHaveBeenCalledWith and the like on them), and by default
// they answer through `bridge`, the test's side of the fake:
//
//   vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));
//   import { bridge } from '../fake-api.js';
//
//   bridge.handle('get_song', ({ id }) => SONGS[id]);  // answers a command: a function of its
//   bridge.handle({ song_languages: ['en'] });          // arguments, a value, or an Error (the
//                                                       // call rejects with its text, as the
//                                                       // program's errors do); '*' answers
//                                                       // the rest as fn(args, cmd); else null
//   bridge.calls    // [cmd, args] of each command the handlers answered, in order
//   bridge.sent     // [label, event, payload] of each emitTo, and of each emit with label null
//   bridge.fire('songs:changed', payload)   // to each listener, as fn(payload, event)
//   bridge.listening('songs:changed')       // how many listen to it; unnamed, to any event
//   bridge.fileUrl = (path) => …            // what convertFileSrc makes of a path (asset:<path>)
//   bridge.reset()  // between tests: forgets handlers, calls, sent, listeners and whatever a
//                   // test set on the vi.fn's; fileUrl stays, the choice of a whole file
//
// The bridge module is loaded once per test file, so this state is the file's own.
import { vi } from 'vitest';

const handlers = new Map(); // command → answer
const listeners = new Map(); // event → Set of fn(payload, event)

async function answer(cmd, args) {
  bridge.calls.push([cmd, args]);
  const found = handlers.has(cmd) ? handlers.get(cmd) : handlers.get('*');
  if (found instanceof Error) throw found.message;
  if (typeof found === 'function') return (await found(args, cmd)) ?? null;
  return found ?? null;
}

function addListener(event, fn) {
  if (!listeners.has(event)) listeners.set(event, new Set());
  const entry = (payload, name) => fn(payload, name); // so the same fn may listen twice
  listeners.get(event).add(entry);
  return () => listeners.get(event)?.delete(entry);
}

function sendEvent(label, event, payload) {
  bridge.sent.push([label, event, payload]);
  return Promise.resolve(null);
}

export const invoke = vi.fn((cmd, args) => answer(cmd, args));
// Its handler is sent { bytes, headers }.
export const invokeBytes = vi.fn((cmd, bytes, headers = {}) => answer(cmd, { bytes, headers }));
export const listen = vi.fn(addListener);
export const eventsReady = vi.fn(() => Promise.resolve());
export const emit = vi.fn((event, payload) => sendEvent(null, event, payload));
export const emitTo = vi.fn(sendEvent);
export const emitToSource = vi.fn(sendEvent);
export const currentLabel = vi.fn(() => 'main');
export const convertFileSrc = vi.fn((path) => bridge.fileUrl(path));
export const openFileDialog = vi.fn(async () => []); // as when the operator cancels
export const saveFileDialog = vi.fn(async () => null);
export const printPage = vi.fn();
// As the desktop shell delivers a drop: bridge.fire('shell:file-drop', { paths: [...] }).
export const onFileDrop = vi.fn((fn) =>
  addListener('shell:file-drop', (payload) => {
    const paths = Array.isArray(payload?.paths) ? payload.paths.filter((p) => typeof p === 'string') : [];
    if (paths.length) fn({ paths });
  }),
);

const mocks = [invoke, invokeBytes, listen, eventsReady, emit, emitTo, emitToSource, currentLabel, convertFileSrc,
  openFileDialog, saveFileDialog, printPage, onFileDrop];

export const bridge = {
  calls: [],
  sent: [],
  fileUrl: (path) => `asset:${path}`,

  // handle(cmd, answer) or handle({ cmd: answer, … }); a later answer replaces an earlier one.
  handle(cmd, reply) {
    const table = typeof cmd === 'string' ? { [cmd]: reply } : cmd;
    for (const [name, value] of Object.entries(table)) handlers.set(name, value);
  },

  fire(event, payload) {
    for (const fn of [...(listeners.get(event) ?? [])]) fn(payload, event);
  },

  listening(event) {
    if (event !== undefined) return listeners.get(event)?.size ?? 0;
    let n = 0;
    for (const set of listeners.values()) n += set.size;
    return n;
  },

  reset() {
    handlers.clear();
    listeners.clear();
    bridge.calls.length = 0;
    bridge.sent.length = 0;
    for (const fn of mocks) fn.mockReset(); // back to the answers above
  },
};
