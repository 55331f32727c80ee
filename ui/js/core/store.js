// The console's state: one plain object, replaced as a whole on every change so that a
// subscriber can compare old and new values by identity.

export function createStore(initial = {}) {
  let state = { ...initial };
  const subscribers = new Set();

  function get() {
    return state;
  }

  function set(patch) {
    const changed = Object.keys(patch ?? {}).filter((key) => patch[key] !== state[key]);
    if (changed.length === 0) return;
    state = { ...state, ...patch };
    // A copy, so a subscriber that unsubscribes (or subscribes) while we notify does not
    // disturb this round.
    for (const fn of [...subscribers]) fn(state, changed);
  }

  function subscribe(fn) {
    // A wrapper per call: subscribing one function twice gives two independent removals.
    const entry = (s, keys) => fn(s, keys);
    subscribers.add(entry);
    return () => subscribers.delete(entry);
  }

  return { get, set, subscribe };
}
