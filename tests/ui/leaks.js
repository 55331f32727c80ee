// Counts what page code leaves behind: DOM listeners on any target (document, window,
// elements, animations), timeouts, intervals, animation frames, observers that still observe,
// and any extra registries a test names (shortcut handlers, bridge listeners). A watch
// records only what is added after it starts, so whatever the test set up before is not a
// leak; a component is created and disposed inside the watch, and nothing may be left.
//
//   const leaks = watchLeaks({ counters: { 'shortcut handlers': handlerCount } });
//   const list = createListbox({ ... });
//   list.dispose();
//   leaks.assertNone();   // throws, naming each leftover and where it was added
//
// Listeners added with `once` count until they are removed: the page code here never uses it.

const OBSERVERS = ['ResizeObserver', 'MutationObserver', 'IntersectionObserver'];

function describeTarget(target) {
  if (typeof document !== 'undefined' && target === document) return 'document';
  if (typeof window !== 'undefined' && target === window) return 'window';
  if (typeof Element !== 'undefined' && target instanceof Element) {
    const cls = typeof target.className === 'string' && target.className ? `.${target.className.trim().split(/\s+/).join('.')}` : '';
    return `<${target.tagName.toLowerCase()}${cls}>`;
  }
  return target?.constructor?.name ?? String(target);
}

// The first line of the stack outside this file and the page's own listen/timer helpers:
// the code that added the leftover.
function origin() {
  const lines = String(new Error().stack ?? '').split('\n').slice(1);
  const outside = lines.find((line) => !/leaks\.js|\/dom\.js/.test(line) && /\.js/.test(line));
  return (outside ?? '').trim().replace(/^at /, '');
}

const captureOf = (options) => (typeof options === 'boolean' ? options : !!options?.capture);

export function watchLeaks({ counters = {} } = {}) {
  const g = globalThis;
  const live = new Map(); // key → { kind, what, where }
  const restores = [];
  let next = 0;

  // ---- listeners ------------------------------------------------------------------------
  // key per (target, type, function, capture), as addEventListener itself de-duplicates.
  const ids = new WeakMap();
  const idOf = (obj) => {
    if (!ids.has(obj)) ids.set(obj, (next += 1));
    return ids.get(obj);
  };
  const listenerKey = (target, type, fn, options) => `listener ${idOf(target)} ${type} ${idOf(fn)} ${captureOf(options)}`;

  // The objects that own addEventListener: the prototype every node inherits it from (a DOM
  // library may keep its own base class behind the global EventTarget) and the window, which
  // may carry a bound copy of its own.
  const owners = new Set();
  const ownerOf = (obj) => {
    for (let p = obj; p; p = Object.getPrototypeOf(p)) {
      if (Object.prototype.hasOwnProperty.call(p, 'addEventListener')) return p;
    }
    return null;
  };
  for (const obj of [g.EventTarget?.prototype, g.document, g.document?.createElement('div'), g.window]) {
    const owner = obj && ownerOf(obj);
    if (owner) owners.add(owner);
  }
  const originals = new Map([...owners].map((owner) => [owner, owner.addEventListener]));
  // The abort listener that ends a `signal` registration is the watch's own, not the page's.
  const addUnwatched = (target, type, fn) => originals.get(ownerOf(target))?.call(target, type, fn);
  for (const owner of owners) {
    const add = owner.addEventListener;
    const remove = owner.removeEventListener;
    // A bound copy on the window ignores `this`; the window is then the target.
    const fixed = Object.prototype.hasOwnProperty.call(g, 'addEventListener') && owner === g ? g : null;
    owner.addEventListener = function watchedAdd(type, fn, options) {
      const target = fixed ?? this;
      add.call(target, type, fn, options);
      if (!fn || (typeof fn !== 'function' && typeof fn !== 'object')) return;
      const key = listenerKey(target, type, fn, options);
      if (live.has(key)) return;
      live.set(key, { kind: 'listener', what: `${describeTarget(target)} ${type}`, where: origin() });
      const signal = options?.signal;
      if (signal) addUnwatched(signal, 'abort', () => live.delete(key));
    };
    owner.removeEventListener = function watchedRemove(type, fn, options) {
      const target = fixed ?? this;
      remove.call(target, type, fn, options);
      if (fn && (typeof fn === 'function' || typeof fn === 'object')) live.delete(listenerKey(target, type, fn, options));
    };
    restores.push(() => {
      owner.addEventListener = add;
      owner.removeEventListener = remove;
    });
  }

  // ---- timers and frames ----------------------------------------------------------------
  function watchTimer(startName, clearName, kind, oneShot) {
    const start = g[startName];
    const clear = g[clearName];
    if (typeof start !== 'function') return;
    const keys = new Map(); // timer id → key
    const watchedStart = (fn, ...rest) => {
      const key = `${kind} ${(next += 1)}`;
      const run = typeof fn === 'function' && oneShot
        ? (...args) => {
            live.delete(key);
            return fn(...args);
          }
        : fn;
      const id = start.call(g, run, ...rest);
      live.set(key, { kind, what: kind, where: origin() });
      keys.set(id, key);
      return id;
    };
    const watchedClear = (id) => {
      clear.call(g, id);
      const key = keys.get(id);
      if (key) live.delete(key);
      keys.delete(id);
    };
    g[startName] = watchedStart;
    g[clearName] = watchedClear;
    restores.push(() => {
      // Leave alone what someone else (fake timers) put in place since.
      if (g[startName] === watchedStart) g[startName] = start;
      if (g[clearName] === watchedClear) g[clearName] = clear;
    });
  }
  watchTimer('setTimeout', 'clearTimeout', 'timeout', true);
  watchTimer('setInterval', 'clearInterval', 'interval', false);
  watchTimer('requestAnimationFrame', 'cancelAnimationFrame', 'animation frame', true);

  // ---- observers ------------------------------------------------------------------------
  for (const name of OBSERVERS) {
    const Original = g[name];
    if (typeof Original !== 'function') continue;
    const Watched = class extends Original {
      constructor(...args) {
        super(...args);
        this.leakKey = `observer ${(next += 1)}`;
        this.leakWhere = origin();
        this.observed = new Set();
      }

      observe(target, ...rest) {
        super.observe(target, ...rest);
        this.observed.add(target);
        live.set(this.leakKey, { kind: 'observer', what: `${name} on ${describeTarget(target)}`, where: this.leakWhere });
      }

      unobserve(target) {
        super.unobserve(target);
        this.observed.delete(target);
        if (this.observed.size === 0) live.delete(this.leakKey);
      }

      disconnect() {
        super.disconnect();
        this.observed.clear();
        live.delete(this.leakKey);
      }
    };
    g[name] = Watched;
    restores.push(() => {
      if (g[name] === Watched) g[name] = Original;
    });
  }

  // ---- named registries -----------------------------------------------------------------
  const baselines = Object.entries(counters).map(([name, count]) => ({ name, count, before: count() }));

  function leaks() {
    const out = [...live.values()].map(({ what, where }) => (where ? `${what} (added at ${where})` : what));
    for (const { name, count, before } of baselines) {
      const now = count();
      if (now > before) out.push(`${now - before} more ${name}`);
    }
    return out;
  }

  function stop() {
    for (const restore of restores.splice(0).reverse()) restore();
  }

  return {
    /** Descriptions of everything added since the watch began and still live. */
    leaks,
    stop,
    /** Stops watching and throws if anything is left. */
    assertNone() {
      const left = leaks();
      stop();
      if (left.length) throw new Error(`left behind after dispose:\n  ${left.join('\n  ')}`);
    },
  };
}

/**
 * Runs `scenario` (create, use, dispose; may be async) inside a watch and fails if anything
 * it added is still live at the end.
 */
export async function expectNoLeaks(scenario, options) {
  const watch = watchLeaks(options);
  try {
    await scenario();
  } catch (error) {
    watch.stop();
    throw error;
  }
  watch.assertNone();
}
