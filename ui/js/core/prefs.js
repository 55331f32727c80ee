// Small preferences in the window's local storage. Storage may be missing or refuse access
// (site data blocked, quota full); none of these functions ever throws because of that.

function storage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function getPref(key, fallback = null) {
  try {
    const value = storage()?.getItem(key);
    return value == null ? fallback : value;
  } catch {
    return fallback;
  }
}

export function setPref(key, value) {
  try {
    const s = storage();
    if (!s) return false;
    s.setItem(key, String(value));
    return true;
  } catch {
    return false;
  }
}

export function removePref(key) {
  try {
    storage()?.removeItem(key);
  } catch {
    // Nothing to undo: a key we cannot remove is one we could not read either.
  }
}

export function getJson(key, fallback) {
  const text = getPref(key, null);
  if (text == null) return fallback;
  try {
    const value = JSON.parse(text);
    return value === null ? fallback : value;
  } catch {
    return fallback;
  }
}

export function setJson(key, value) {
  return setPref(key, JSON.stringify(value));
}
