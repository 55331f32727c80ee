// Building elements and undoing what a view added. Every view is built in code through `h`
// (text always goes in as text, never as markup), and everything a view hooks up — a DOM
// listener, a bridge listener, a store subscription, a timer, an observer — is registered in
// a `createDisposables()` bag so that one `dispose()` takes it all down again. The console
// creates and drops views, dialogs and previews all day; anything left behind would slow it
// down by Sunday noon.

// Properties that are set on the element itself rather than as attributes.
const PROPERTIES = new Set(['value', 'checked', 'disabled', 'selected', 'hidden', 'tabIndex', 'textContent']);

/**
 * h('button', { class: 'btn', type: 'button', 'aria-label': 'Close' }, 'Close')
 * Attributes with null/undefined/false are left out; `true` sets an empty attribute.
 * `class` may be a string or an array (falsy entries dropped); `style` an object of
 * properties (custom properties `--x` included); `dataset` an object.
 * Children: nodes, strings and numbers (as text), null/undefined/false (skipped), arrays.
 */
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props ?? {})) {
    if (value == null || value === false) continue;
    if (key === 'class') {
      el.className = Array.isArray(value) ? value.filter(Boolean).join(' ') : String(value);
    } else if (key === 'style' && typeof value === 'object') {
      for (const [name, v] of Object.entries(value)) {
        if (v == null) continue;
        if (name.startsWith('--')) el.style.setProperty(name, String(v));
        else el.style[name] = String(v);
      }
    } else if (key === 'dataset') {
      for (const [name, v] of Object.entries(value)) if (v != null) el.dataset[name] = String(v);
    } else if (PROPERTIES.has(key)) {
      el[key] = value;
    } else {
      el.setAttribute(key, value === true ? '' : String(value));
    }
  }
  append(el, children);
  return el;
}

function append(el, children) {
  for (const child of children) {
    if (child == null || child === false) continue;
    if (Array.isArray(child)) append(el, child);
    else el.append(child instanceof Node ? child : String(child));
  }
}

/** Adds a DOM listener and returns the function that removes it (safe to call twice). */
export function listen(target, type, fn, options) {
  target.addEventListener(type, fn, options);
  let on = true;
  return () => {
    if (!on) return;
    on = false;
    target.removeEventListener(type, fn, options);
  };
}

/** setTimeout that returns its undo. */
export function timeout(fn, ms) {
  const id = setTimeout(fn, ms);
  return () => clearTimeout(id);
}

/** setInterval that returns its undo. */
export function interval(fn, ms) {
  const id = setInterval(fn, ms);
  return () => clearInterval(id);
}

/** requestAnimationFrame that returns its undo. */
export function frame(fn) {
  const id = requestAnimationFrame(fn);
  return () => cancelAnimationFrame(id);
}

/**
 * A bag of undo functions. `add(undo)` takes a function (or an object with `dispose()`) and
 * returns it, so `const off = bag.add(listen(...))` reads naturally; `dispose()` runs each
 * once, newest first, and later additions to a disposed bag are undone at once.
 */
export function createDisposables() {
  const undos = [];
  let disposed = false;
  function toUndo(item) {
    if (typeof item === 'function') return item;
    if (item && typeof item.dispose === 'function') return () => item.dispose();
    throw new TypeError('createDisposables: add() takes a function or an object with dispose()');
  }
  return {
    add(item) {
      const undo = toUndo(item);
      if (disposed) undo();
      else undos.push(undo);
      return item;
    },
    /** Forgets an undo function without running it (a one-shot timer that already fired). */
    forget(undo) {
      const i = undos.indexOf(undo);
      if (i >= 0) undos.splice(i, 1);
    },
    get disposed() {
      return disposed;
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      for (const undo of undos.splice(0).reverse()) {
        try {
          undo();
        } catch (error) {
          // One failing undo must not leave the rest behind.
          queueMicrotask(() => {
            throw error;
          });
        }
      }
    },
  };
}
