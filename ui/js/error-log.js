// Reports script errors of the page to the backend log, so a problem an operator met on
// Sunday can be read from the log afterwards. Reporting must never raise an error itself.
import { invoke } from './api.js';
import { listen } from './dom.js';

const MAX_MESSAGE = 4000;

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
