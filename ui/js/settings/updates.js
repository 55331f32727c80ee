// The update check as the console sees it: once a day at start-up (never blocking it), on
// request from Settings, and the last "newer version" answer kept so the Settings button can
// show its mark from the first moment of the next start.
//
//   autoCheckOn(), setAutoCheck(on)
//   isAllowedLink(url, host)       → the only links the program will hand to the browser
//   isCheckDue(now, last, on)      → whether the start-up check should run
//   checkForUpdates(store)         → { state: 'newer' | 'current' | 'none' | 'offline', info }
//   startUpdates(store)            → the start-up work; resolves when any check has finished
import { invoke } from '../core/api.js';
import { getPref, setPref } from '../core/prefs.js';

export const DAY_MS = 86_400_000;
const MAX_LINK = 500;

export function autoCheckOn() {
  return getPref('updateCheck') !== '0';
}

export function setAutoCheck(on) {
  setPref('updateCheck', on ? '1' : '0');
}

/** https only, on the update host or its www. form, short, visible ASCII, no "@". */
export function isAllowedLink(url, host) {
  if (typeof url !== 'string' || !host) return false;
  if (url.length > MAX_LINK) return false;
  if (!/^[\x21-\x7e]*$/.test(url) || url.includes('@')) return false;
  if (!url.startsWith('https://')) return false;
  const rest = url.slice('https://'.length);
  const end = rest.search(/[/?#]/);
  const site = end < 0 ? rest : rest.slice(0, end);
  return site === host || site === `www.${host}`;
}

export function isCheckDue(now, lastCheck, on = true) {
  if (!on) return false;
  const last = Number(lastCheck);
  return now - (Number.isFinite(last) ? last : 0) > DAY_MS;
}

export async function checkForUpdates(store, now = () => Date.now()) {
  let state;
  let status = null;
  try {
    status = await invoke('check_for_updates');
    state = status == null ? 'none' : status.newer ? 'newer' : 'current';
    setPref('lastUpdateCheck', String(now()));
  } catch {
    // Unreachable site: the time is left alone so the next start tries again.
    state = 'offline';
    status = null;
  }
  // Only a check that found a newer version leaves a note and the Settings button's mark;
  // after any other outcome, a failed one too, the last note goes, so nothing offers a
  // version this check could not confirm.
  setPref('updateInfo', state === 'newer' ? JSON.stringify(status) : '');
  store.set({ update: state === 'newer' ? status : null });
  return { state, info: status };
}

function storedStatus() {
  const text = getPref('updateInfo', '');
  if (!text) return null;
  try {
    const status = JSON.parse(text);
    return status && typeof status === 'object' && typeof status.version === 'string' ? status : null;
  } catch {
    return null;
  }
}

export async function startUpdates(store, now = () => Date.now()) {
  const stored = storedStatus();
  if (stored) {
    // A note left by an older version of the program may already be installed.
    const running = await invoke('get_app_version').catch(() => null);
    if (running != null && stored.current === running) store.set({ update: stored });
  }
  if (!isCheckDue(now(), getPref('lastUpdateCheck', '0'), autoCheckOn())) return null;
  return checkForUpdates(store, now).catch(() => null);
}
