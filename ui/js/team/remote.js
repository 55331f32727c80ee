// The Remote view of a device: the run sheet open in the program and the live item's slides,
// each a tap to take live there, and big Previous, Next, Black, Clear and Logo buttons at the
// bottom, in reach of a thumb. Stepping the service needs the remote control PIN once per
// device; a new PIN in the program takes control away until it is entered here again.
//
//   createRemote({ token, fetch? }) → { el, update(state), dispose }
//     token()  the device's token;  update(state) with each team:state the stream brings
import { h, listen } from '../core/dom.js';

const KINDS = { song: 'Song', bible: 'Bible', slide: 'Text', clock: 'Clock', timer: 'Timer', image: 'Image', video: 'Video', audio: 'Audio' };

// A presenter clicker paired with a tablet sends Page Up and Page Down.
const STEP_KEYS = { ArrowRight: 1, PageDown: 1, ArrowLeft: -1, PageUp: -1 };

// The children that are there (a note only when it applies).
const fill = (node, ...children) => node.replaceChildren(...children.filter(Boolean));

const isField = (el) => !!el && /^(INPUT|SELECT|TEXTAREA)$/.test(el.tagName);

function modeOf(state, unlocked) {
  if (!state) return 'waiting';
  if (!state.device?.remote) return 'off';
  return state.device.control || unlocked ? 'control' : 'pin';
}

function liveText(state) {
  if (state.clear || !state.title) return 'Nothing is live.';
  const slide = state.itemSlides?.slides?.[state.itemSlides.live];
  return `Live: ${state.title}${slide?.label ? ` \u00b7 ${slide.label}` : ''}`;
}

export function createRemote({ token, fetch: send = (...args) => globalThis.fetch(...args) }) {
  const el = h('div', { class: 'view remote-view' });
  let state = null;
  let mode = null; // waiting, off, pin or control
  // The PIN was taken just now: control until the stream says otherwise with its own word.
  let unlocked = false;
  let pinNote = '';
  let shownLive = null; // "item:slide" last scrolled to
  let parts = null; // the controls' lasting elements, while in control

  async function post(path, body) {
    const res = await send(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ token: token(), ...body }) });
    const j = await res.json().catch(() => ({}));
    return { ok: res.ok, status: res.status, error: j?.error ?? `The program answered ${res.status}.` };
  }

  // ---- without control: why, or the PIN ----------------------------------------------------
  function drawOff() {
    el.replaceChildren(
      h(
        'div',
        { class: 'remote-note' },
        h('h2', {}, 'Remote control is off'),
        h('p', {}, "Remote control is off in the program's Settings. To step the service from this device, set a remote control PIN in Candlewick under Settings \u203a Team devices."),
      ),
    );
  }

  function drawPin() {
    const pin = h('input', { id: 'team-pin', type: 'password', inputmode: 'numeric', autocomplete: 'off', maxlength: '12', 'aria-label': 'Remote control PIN' });
    el.replaceChildren(
      h(
        'form',
        { class: 'join remote-pin' },
        h('h2', {}, 'Remote control'),
        h('p', {}, 'Enter the remote control PIN to step the service from this device. It is set in Candlewick under Settings \u203a Team devices.'),
        h('label', {}, 'PIN', pin),
        h('button', { type: 'submit', class: 'btn primary' }, 'Unlock'),
        h('p', { class: 'error', role: 'alert', id: 'team-pin-error' }, pinNote),
      ),
    );
  }

  async function enterPin(form) {
    const pin = form.querySelector('#team-pin');
    const go = form.querySelector('button[type="submit"]');
    const error = form.querySelector('#team-pin-error');
    error.textContent = '';
    go.disabled = true;
    try {
      const answer = await post('/team/pin', { pin: pin.value.trim() });
      if (!answer.ok) {
        error.textContent = answer.error;
        pin.select();
        return;
      }
      pinNote = '';
      unlocked = true;
      draw();
      parts?.next.focus();
    } catch {
      error.textContent = 'The program could not be reached. Check the connection, then try again.';
    } finally {
      go.disabled = false;
    }
  }

  // ---- with control ---------------------------------------------------------------------------
  async function act(body) {
    const say = (text) => {
      if (parts) parts.error.textContent = text;
    };
    say('');
    try {
      const answer = await post('/team/control', body);
      if (answer.ok) return;
      if (answer.status === 403) {
        // The PIN was changed (or remote control turned off) since it was entered here.
        unlocked = false;
        pinNote = answer.error;
        if (state?.device) state = { ...state, device: { ...state.device, control: false } };
        draw();
        return;
      }
      say(answer.error);
    } catch {
      say('The program could not be reached. Check the connection, then try again.');
    }
  }

  // Every button says what it asks for in its data: { act, item?, slide? }.
  function buildControls() {
    const button = (action, text, cls, pressed) =>
      h('button', { type: 'button', id: `remote-${action}`, class: ['btn', 'remote-btn', cls], 'aria-pressed': pressed ? 'false' : null, dataset: { act: action, focusKey: action } }, text);
    const p = {
      now: h('p', { class: 'remote-now', id: 'remote-now', role: 'status' }),
      slides: h('section', { class: 'remote-section', 'aria-labelledby': 'remote-slides-head' }),
      sheet: h('section', { class: 'remote-section', 'aria-labelledby': 'remote-sheet-head' }),
      error: h('p', { class: 'error remote-error', role: 'alert', id: 'remote-error' }),
      previous: button('previous', 'Previous', 'remote-big'),
      next: button('next', 'Next', 'remote-big primary'),
      black: button('black', 'Black', null, true),
      clear: button('clear', 'Clear', null),
      logo: button('logo', 'Logo', null, true),
    };
    p.pad = h(
      'div',
      { class: 'remote-pad', role: 'group', 'aria-label': 'Presenting' },
      p.error,
      h('div', { class: 'remote-steps' }, p.previous, p.next),
      h('div', { class: 'remote-toggles' }, p.black, p.clear, p.logo),
    );
    return p;
  }

  function row({ key, live, data }, ...content) {
    return h(
      'button',
      { type: 'button', class: ['remote-row', live && 'is-live'], 'aria-current': live ? 'true' : null, dataset: { ...data, focusKey: key } },
      ...content,
      live ? h('span', { class: 'remote-badge' }, 'Live') : null,
    );
  }

  function drawSlides() {
    const sheet = state.sheet;
    const list = state.itemSlides;
    if (!list) {
      // Something from another tab of the program, or nothing from this run sheet.
      const away = !state.clear && state.title && (!sheet || sheet.live == null);
      parts.slides.hidden = !away;
      fill(parts.slides, away && h('p', { class: 'remote-hint' }, `${state.title} is live from outside the run sheet. Previous and Next step it.`));
      return;
    }
    parts.slides.hidden = false;
    const title = sheet?.items?.[list.item]?.title ?? state.title ?? '';
    fill(
      parts.slides,
      h('h2', { id: 'remote-slides-head' }, title ? `Slides of ${title}` : 'Slides'),
      list.slides.length === 0 ? h('p', { class: 'remote-hint' }, 'This item has no slides.') : null,
      h(
        'div',
        { class: 'remote-list', id: 'remote-slides' },
        list.slides.map((s, i) =>
          row(
            { key: `slide:${list.item}:${i}`, live: i === list.live, data: { act: 'slide', item: list.item, slide: i } },
            h('span', { class: 'remote-label' }, s.label || `Slide ${i + 1}`),
            h('span', { class: 'remote-line', lang: s.lang || null }, s.line || '\u00a0'),
          ),
        ),
      ),
    );
  }

  function drawSheet() {
    const sheet = state.sheet;
    if (!sheet) {
      parts.sheet.replaceChildren(
        h('h2', { id: 'remote-sheet-head' }, 'Run sheet'),
        h('p', { class: 'remote-hint' }, "No event is open in the program's Events tab."),
      );
      return;
    }
    fill(
      parts.sheet,
      h('h2', { id: 'remote-sheet-head' }, sheet.name ? `Run sheet \u00b7 ${sheet.name}` : 'Run sheet'),
      sheet.items.length === 0 ? h('p', { class: 'remote-hint' }, 'This run sheet is empty.') : null,
      h(
        'div',
        { class: 'remote-list', id: 'remote-sheet' },
        sheet.items.map((it) =>
          row(
            { key: `item:${it.index}`, live: it.index === sheet.live, data: { act: 'item', item: it.index } },
            h('span', { class: 'remote-kind' }, KINDS[it.kind] ?? 'Item'),
            h('span', { class: 'remote-title', lang: it.lang || null }, it.title || 'Untitled'),
          ),
        ),
      ),
    );
  }

  function drawControls() {
    const focused = el.contains(document.activeElement) ? document.activeElement.dataset?.focusKey : null;
    if (!parts || !el.contains(parts.pad)) {
      parts = buildControls();
      el.replaceChildren(parts.now, parts.slides, parts.sheet, parts.pad);
    }
    parts.now.textContent = liveText(state);
    parts.now.classList.toggle('is-black', !!state.black);
    parts.black.setAttribute('aria-pressed', state.black ? 'true' : 'false');
    parts.logo.setAttribute('aria-pressed', state.logo ? 'true' : 'false');
    // No picture chosen in the program: say so on the button instead of a tap that does nothing.
    const noLogo = !state.logo && state.logoReady === false;
    parts.logo.disabled = noLogo;
    parts.logo.textContent = noLogo ? 'No logo' : 'Logo';
    parts.logo.title = noLogo ? "No logo picture is chosen in the program's Settings \u203a Output." : '';
    drawSlides();
    drawSheet();
    // The lists are drawn anew; a keyboard user keeps their place.
    if (focused) el.querySelector(`[data-focus-key="${focused}"]`)?.focus({ preventScroll: true });
    const at = state.itemSlides ? `${state.itemSlides.item}:${state.itemSlides.live}` : null;
    if (at !== shownLive) {
      shownLive = at;
      el.querySelector('#remote-slides .is-live')?.scrollIntoView?.({ block: 'nearest' });
    }
  }

  function draw() {
    const next = modeOf(state, unlocked);
    if (next === 'pin' && mode === 'control' && !pinNote) pinNote = 'The remote control PIN was changed in the program. Enter the new PIN.';
    if (next === 'off') pinNote = '';
    const changed = next !== mode;
    mode = next;
    if (changed) {
      parts = null;
      shownLive = null;
      if (next === 'waiting') el.replaceChildren(h('p', { class: 'empty' }, 'Waiting for the program\u2026'));
      if (next === 'off') drawOff();
      if (next === 'pin') drawPin();
    }
    if (next === 'control') drawControls();
  }

  function onClick(e) {
    const b = e.target.closest?.('button[data-act]');
    if (!b || !el.contains(b) || mode !== 'control') return;
    const body = { action: b.dataset.act };
    for (const key of ['item', 'slide']) if (b.dataset[key] != null) body[key] = Number(b.dataset[key]);
    act(body);
  }

  function onSubmit(e) {
    if (!e.target.classList?.contains('remote-pin')) return;
    e.preventDefault();
    enterPin(e.target);
  }

  function onKey(e) {
    const d = STEP_KEYS[e.key];
    if (!d || mode !== 'control' || !el.isConnected || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || isField(e.target)) return;
    e.preventDefault();
    act({ action: d > 0 ? 'next' : 'previous' });
  }

  const offs = [listen(el, 'click', onClick), listen(el, 'submit', onSubmit), listen(document, 'keydown', onKey)];

  return {
    el,
    update(next) {
      state = next;
      if (state?.device?.control || !state?.device?.remote) unlocked = false;
      draw();
    },
    dispose() {
      for (const off of offs) off();
      el.remove();
    },
  };
}
