// Reports script errors of the page to the backend log, so a problem an operator met on
// Sunday can be read from the log afterwards. Reporting must never raise an error itself.
import { invoke } from './api.js';
import { h, listen } from './dom.js';

const MAX_MESSAGE = 4000;
const LOG_LINES = 40;

function textOf(value) {
  if (typeof value === 'string') return value;
  try {
    return String(value);
  } catch {
    return 'unprintable error';
  }
}

// Sends one report; a failure of the bridge is swallowed.
export function report(message, source) {
  try {
    const text = textOf(message).slice(0, MAX_MESSAGE);
    Promise.resolve(invoke('log_frontend_error', { message: text, source: source ?? null })).catch(() => {});
  } catch {
    // nothing: reporting must not fail
  }
}

function fileName(url) {
  if (!url) return '';
  const path = String(url).split(/[?#]/)[0];
  return path.slice(path.lastIndexOf('/') + 1);
}

// Starts listening to the window's uncaught errors and unhandled rejections. Answers the
// function that stops it.
export function initErrorLog(target = window) {
  const onError = (e) => report(e.message, `${fileName(e.filename)}:${e.lineno || 0}`);
  const onRejection = (e) => {
    const reason = e.reason;
    report(reason && reason.stack ? reason.stack : reason, 'unhandled promise');
  };
  const offs = [listen(target, 'error', onError), listen(target, 'unhandledrejection', onRejection)];
  return () => offs.forEach((off) => off());
}

/**
 * The "Problems" section of Settings: copy the log or open its folder, so an operator can
 * send it to whoever helps them. Answers { el, dispose }.
 */
export function createDiagnosticsSection() {
  const status = h('p', { class: 'settings-status', role: 'status' });
  // The end of the log, where the latest problem is, readable without leaving the dialog.
  const view = h('pre', { class: 'settings-log', tabIndex: 0, 'aria-label': 'Latest log lines' });
  let shown = true;
  async function showTail() {
    try {
      const lines = String((await invoke('read_log')) ?? '').trimEnd().split('\n');
      if (shown) view.textContent = lines.slice(-LOG_LINES).join('\n') || 'The log is empty.';
    } catch (error) {
      if (shown) view.textContent = error?.message ?? String(error);
    }
  }
  const copy = h('button', { type: 'button', class: 'btn' }, 'Copy log');
  const open = h('button', { type: 'button', class: 'btn' }, 'Open log folder');
  const say = (text) => {
    status.textContent = text;
  };
  const run = (fn) => async () => {
    say('');
    try {
      await fn();
    } catch (error) {
      say(error?.message ?? String(error));
    }
  };
  const offs = [
    listen(
      copy,
      'click',
      run(async () => {
        const text = await invoke('read_log');
        await navigator.clipboard.writeText(String(text ?? ''));
        say('The log is copied. Paste it into your message.');
      }),
    ),
    listen(open, 'click', run(() => invoke('open_log_folder'))),
  ];
  const el = h(
    'section',
    { class: 'settings-section' },
    h('h3', {}, 'Problems'),
    h('p', { class: 'settings-hint' }, 'If something goes wrong, the app keeps a log. Copy it and send it to whoever helps you.'),
    h('div', { class: 'settings-buttons' }, copy, open),
    status,
    view,
  );
  showTail();
  return {
    el,
    dispose() {
      shown = false;
      offs.forEach((off) => off());
      el.remove();
    },
  };
}
