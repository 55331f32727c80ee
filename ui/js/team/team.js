// The page a phone or tablet opens at http://<this computer>:<port>/team/: join with the
// join code once, then follow what is live in the Chords (one slide, or the whole song),
// the Lyrics or the Stage view, with the player's own key, capo and transliteration. Says plainly when the connection is lost and
// when it is back.
import { h, listen } from '../core/dom.js';
import { clampCapo, clampTranspose } from './chords.js';
import { TRANSLIT_MODES, loadDevice, saveDevice } from './device.js';
import { createLiveFollower, renderChords, renderLyrics } from './views.js';
import { createStageView } from './stage-view.js';
import { createRemote } from './remote.js';
import { stateOf } from './frames.js';

const device = loadDevice();
let state = null;
let source = null;
let lostAt = null;
let stageView = null; // the renderer lives while the Stage view is shown
let remote = null; // the Remote view lives while it is shown (it keeps a PIN being typed)
const follower = createLiveFollower();

const banner = h('div', { class: 'banner', role: 'status', 'aria-live': 'polite', hidden: true });
const main = h('main', { id: 'team-main' });
const bar = h('header', { class: 'bar' });
document.body.append(bar, banner, main);

function save() {
  saveDevice(device);
}

function say(text, kind) {
  banner.textContent = text;
  banner.className = `banner ${kind ?? ''}`;
  banner.hidden = !text;
}

function stepper(label, id, get, set) {
  const value = h('output', { id, class: 'value' }, String(get()));
  const minus = h('button', { type: 'button', class: 'btn', 'aria-label': `${label} down` }, '−');
  const plus = h('button', { type: 'button', class: 'btn', 'aria-label': `${label} up` }, '+');
  const change = (d) => {
    set(get() + d);
    value.textContent = String(get());
    save();
    draw();
  };
  listen(minus, 'click', () => change(-1));
  listen(plus, 'click', () => change(1));
  return h('span', { class: 'stepper' }, h('span', { class: 'label' }, label), minus, value, plus);
}

function drawBar() {
  const views = h(
    'select',
    { id: 'team-view', 'aria-label': 'View' },
    [
      ['chords', 'Chords'],
      ['lyrics', 'Lyrics'],
      ['stage', 'Stage'],
      ['remote', 'Remote'],
    ].map(([v, t]) => h('option', { value: v, selected: device.view === v }, t)),
  );
  listen(views, 'change', () => {
    device.view = views.value;
    save();
    drawBar();
    draw();
    connect(); // the program lists which view each device shows
  });
  const controls =
    device.view === 'stage' || device.view === 'remote'
      ? []
      : device.view === 'chords'
      ? [
          stepper('Transpose', 'team-transpose', () => device.transpose, (v) => (device.transpose = clampTranspose(v))),
          stepper('Capo', 'team-capo', () => device.capo, (v) => (device.capo = clampCapo(v))),
          wholeSongToggle(),
        ]
      : [
          (() => {
            const modes = h(
              'select',
              { id: 'team-translit', 'aria-label': 'Transliteration' },
              TRANSLIT_MODES.map(([v, t]) => h('option', { value: v, selected: device.translit === v }, t)),
            );
            listen(modes, 'change', () => {
              device.translit = modes.value;
              save();
              draw();
            });
            return modes;
          })(),
        ];
  bar.replaceChildren(views, ...controls);
  document.documentElement.dataset.view = device.view;
}

// Rehearsal: every slide of the live song at once. A toggle button (aria-pressed), so the
// keyboard and a screen reader reach it like any other.
function wholeSongToggle() {
  const button = h(
    'button',
    { type: 'button', class: 'btn toggle', id: 'team-whole-song', 'aria-pressed': String(device.wholeSong) },
    'Whole song',
  );
  listen(button, 'click', () => {
    device.wholeSong = !device.wholeSong;
    button.setAttribute('aria-pressed', String(device.wholeSong));
    save();
    draw();
    connect(); // the program lists a rehearsing device as showing the whole song
  });
  return button;
}

// What the program lists this device as showing (Settings › Team devices).
const shownView = () => (device.view === 'chords' && device.wholeSong ? 'song' : device.view);

function draw() {
  if (device.view === 'remote') {
    stageView?.dispose();
    stageView = null;
    remote ??= createRemote({ token: () => device.token });
    remote.update(state);
    if (main.firstChild !== remote.el || main.childNodes.length !== 1) main.replaceChildren(remote.el);
    return;
  }
  remote?.dispose();
  remote = null;
  if (device.view === 'stage') {
    stageView ??= createStageView(main);
    stageView.render(state);
    return;
  }
  stageView?.dispose();
  stageView = null;
  main.replaceChildren(device.view === 'lyrics' ? renderLyrics(state, device) : renderChords(state, device));
  follower.follow(main, bar.getBoundingClientRect().bottom);
}

function showJoin(message) {
  source?.close();
  source = null;
  stageView?.dispose();
  stageView = null;
  bar.replaceChildren();
  say('', '');
  const code = h('input', { id: 'team-code', inputmode: 'numeric', autocomplete: 'one-time-code', maxlength: '6', 'aria-label': 'Join code' });
  const name = h('input', { id: 'team-name', value: device.name, maxlength: '40', 'aria-label': 'Your name', placeholder: 'Your name' });
  const go = h('button', { type: 'submit', class: 'btn primary' }, 'Join');
  const error = h('p', { class: 'error', role: 'alert', id: 'team-join-error' }, message ?? '');
  const form = h(
    'form',
    { class: 'join' },
    h('h1', {}, 'Join the team'),
    h('p', {}, 'Enter the join code shown in Candlewick under Settings › Team devices.'),
    h('label', {}, 'Join code', code),
    h('label', {}, 'Name', name),
    go,
    error,
  );
  listen(form, 'submit', async (e) => {
    e.preventDefault();
    error.textContent = '';
    try {
      const res = await fetch('/team/join', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ code: code.value.trim(), name: name.value.trim() }),
      });
      const j = await res.json().catch(() => ({}));
      if (!res.ok) throw new Error(j.error ?? `The program answered ${res.status}.`);
      device.token = j.token;
      device.name = name.value.trim();
      save();
      start();
    } catch (err) {
      error.textContent = String(err?.message ?? err);
    }
  });
  main.replaceChildren(form);
  code.focus();
}

// The stream could not be had: removed (the token is refused) or the program is away.
async function checkJoined() {
  try {
    const res = await fetch(`/team/hello?token=${encodeURIComponent(device.token ?? '')}`);
    if (res.status === 403) {
      device.token = null;
      save();
      showJoin('This device was removed in the program, or sharing was stopped. Enter the join code to join again.');
      return;
    }
  } catch {
    // not there: try again below
  }
  setTimeout(connect, 2000);
}

function connect() {
  source?.close();
  if (!device.token) return showJoin();
  const es = new EventSource(`/team/events?token=${encodeURIComponent(device.token)}&view=${shownView()}`);
  source = es;
  listen(es, 'open', () => {
    if (source !== es) return;
    if (lostAt !== null) {
      say('Connection is back.', 'ok');
      lostAt = null;
      setTimeout(() => banner.classList.contains('ok') && say('', ''), 3000);
    }
  });
  // Each message is { event, payload }; the program ends a stream with "shell:close".
  listen(es, 'message', (e) => {
    if (source !== es) return;
    let message;
    try {
      message = JSON.parse(e.data);
    } catch {
      return;
    }
    if (message?.event !== 'team:state') return;
    const next = stateOf(state, message.payload);
    // Parts it left out are of a state this page does not hold: a new stream starts with the
    // whole state, rather than showing what may be another song's.
    if (!next) return connect();
    state = next;
    document.documentElement.dataset.connected = 'true';
    draw();
  });
  listen(es, 'error', () => {
    if (source !== es) return;
    lostAt ??= Date.now();
    document.documentElement.dataset.connected = 'false';
    say('Connection lost. Trying again…', 'lost');
    if (es.readyState === EventSource.CLOSED) {
      source = null;
      checkJoined();
    }
  });
}

function start() {
  drawBar();
  draw();
  connect();
}

start();
