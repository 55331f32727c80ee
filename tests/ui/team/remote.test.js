// The Remote view of a phone: why it cannot step the service (remote control off, no PIN
// yet), the PIN with the program's own refusals, and with control the run sheet, the live
// item's slides and the big buttons, each tap sent as the action the console takes.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { watchLeaks } from '../leaks.js';
import { createRemote } from '../../../ui/js/team/remote.js';

const SHEET = {
  name: 'Sunday morning',
  items: [
    { index: 0, title: 'Amazing Grace', kind: 'song', lang: 'en' },
    { index: 1, title: 'John 3:16-17', kind: 'bible', lang: '' },
    { index: 2, title: 'Welcome.mp4', kind: 'video', lang: '' },
  ],
  live: 0,
};
const SLIDES = {
  item: 0,
  live: 1,
  slides: [
    { label: 'Verse 1', line: 'Amazing grace how sweet the sound', lang: 'en' },
    { label: 'Chorus', line: 'My chains are gone', lang: 'en' },
    { label: '', line: 'Was blind but now I see', lang: 'en' },
  ],
};
const state = (device, patch = {}) => ({
  seq: 1,
  title: 'Amazing Grace',
  clear: false,
  black: false,
  logo: false,
  sheet: SHEET,
  itemSlides: SLIDES,
  device: { id: 'd1', remote: true, control: true, ...device },
  ...patch,
});

// The program's answers, in order; each call is kept as [path, body].
function program(...answers) {
  const sent = [];
  const fetch = vi.fn(async (path, init) => {
    sent.push([path, JSON.parse(init.body)]);
    const [status, body] = answers.length > 1 ? answers.shift() : (answers[0] ?? [200, { ok: true }]);
    return { ok: status < 300, status, json: async () => body };
  });
  return { fetch, sent };
}

let remote = null;
afterEach(() => {
  remote?.dispose();
  remote = null;
  document.body.replaceChildren();
});

function open(first, fetch = program().fetch) {
  remote = createRemote({ token: () => 'T', fetch });
  document.body.append(remote.el);
  remote.update(first);
  return remote.el;
}

const text = (el, sel) => el.querySelector(sel)?.textContent ?? null;
const rows = (el, list) => [...el.querySelectorAll(`#${list} .remote-row`)];
const submitPin = async (el, pin) => {
  el.querySelector('#team-pin').value = pin;
  el.querySelector('form').dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
};

describe('before it may step the service', () => {
  it('waits for the program, then says in plain words that remote control is off', () => {
    const el = open(null);
    expect(el.textContent).toContain('Waiting for the program');
    remote.update(state({ remote: false, control: false }));
    expect(el.textContent).toContain("Remote control is off in the program's Settings.");
    expect(el.querySelector('#team-pin')).toBeNull();
    expect(el.querySelector('.remote-row, #remote-next')).toBeNull();
  });

  it('asks for the PIN, shows each refusal as the program words it, and unlocks with the right one', async () => {
    const { fetch, sent } = program(
      [403, { error: 'That PIN is not right.' }],
      [429, { error: 'Too many wrong PINs. Wait a minute, then try again.' }],
      [200, { control: true }],
    );
    const el = open(state({ control: false }), fetch);
    expect(el.querySelector('#remote-next')).toBeNull();

    await submitPin(el, '1111');
    await vi.waitFor(() => expect(text(el, '#team-pin-error')).toBe('That PIN is not right.'));
    // A state arriving meanwhile keeps the form as it is, with what is typed.
    el.querySelector('#team-pin').value = '22';
    remote.update(state({ control: false }, { title: 'Other' }));
    expect(el.querySelector('#team-pin').value).toBe('22');

    await submitPin(el, '2222');
    await vi.waitFor(() => expect(text(el, '#team-pin-error')).toBe('Too many wrong PINs. Wait a minute, then try again.'));
    await submitPin(el, ' 4321 ');
    // Unlocked at once, before the stream says so.
    await vi.waitFor(() => expect(el.querySelector('#remote-next')).not.toBeNull());
    expect(document.activeElement).toBe(el.querySelector('#remote-next'));
    expect(sent).toEqual([
      ['/team/pin', { token: 'T', pin: '1111' }],
      ['/team/pin', { token: 'T', pin: '2222' }],
      ['/team/pin', { token: 'T', pin: '4321' }],
    ]);
    // A late state from before the PIN does not lock it again; the stream's own word does.
    remote.update(state({ control: false }));
    expect(el.querySelector('#remote-next')).not.toBeNull();
    remote.update(state({ control: true }));
    remote.update(state({ control: false }));
    expect(el.querySelector('#team-pin')).not.toBeNull();
  });

  it('asks again, saying why, when the PIN is changed in the program', () => {
    const el = open(state({}));
    remote.update(state({ control: false }));
    expect(el.querySelector('#team-pin')).not.toBeNull();
    expect(text(el, '#team-pin-error')).toBe('The remote control PIN was changed in the program. Enter the new PIN.');
  });

  it('asks again when the program refuses a tap for want of the PIN', async () => {
    const { fetch } = program([403, { error: 'Remote control needs the PIN on this device.' }]);
    const el = open(state({}), fetch);
    el.querySelector('#remote-next').click();
    await vi.waitFor(() => expect(el.querySelector('#team-pin')).not.toBeNull());
    expect(text(el, '#team-pin-error')).toBe('Remote control needs the PIN on this device.');
  });
});

describe('with control', () => {
  it('lists the run sheet and the live item’s slides, each live one marked in words too', () => {
    const el = open(state({}, { black: true }));
    expect(text(el, '#remote-sheet-head')).toBe('Run sheet \u00b7 Sunday morning');
    expect(rows(el, 'remote-sheet').map((r) => [r.querySelector('.remote-kind').textContent, r.querySelector('.remote-title').textContent])).toEqual([
      ['Song', 'Amazing Grace'],
      ['Bible', 'John 3:16-17'],
      ['Video', 'Welcome.mp4'],
    ]);
    expect(rows(el, 'remote-sheet').map((r) => r.getAttribute('aria-current'))).toEqual(['true', null, null]);
    expect(text(el, '#remote-slides-head')).toBe('Slides of Amazing Grace');
    expect(rows(el, 'remote-slides').map((r) => r.querySelector('.remote-label').textContent)).toEqual(['Verse 1', 'Chorus', 'Slide 3']);
    expect(rows(el, 'remote-slides')[1].textContent).toContain('My chains are gone');
    expect(rows(el, 'remote-slides')[1].querySelector('.remote-badge').textContent).toBe('Live');
    expect(rows(el, 'remote-slides').map((r) => r.getAttribute('aria-current'))).toEqual([null, 'true', null]);
    expect(text(el, '#remote-now')).toBe('Live: Amazing Grace \u00b7 Chorus');
    expect(el.querySelector('#remote-black').getAttribute('aria-pressed')).toBe('true');
    expect(el.querySelector('#remote-logo').getAttribute('aria-pressed')).toBe('false');
    expect(el.textContent).not.toMatch(/null|undefined/);

    remote.update(state({}, { logo: true, sheet: { ...SHEET, live: 2 }, itemSlides: { item: 2, live: 0, slides: [{ label: 'Video', line: 'Welcome.mp4', lang: '' }] }, title: 'Welcome.mp4' }));
    expect(rows(el, 'remote-sheet').map((r) => r.getAttribute('aria-current'))).toEqual([null, null, 'true']);
    expect(text(el, '#remote-slides-head')).toBe('Slides of Welcome.mp4');
    expect(el.querySelector('#remote-black').getAttribute('aria-pressed')).toBe('false');
    expect(el.querySelector('#remote-logo').getAttribute('aria-pressed')).toBe('true');
  });

  it('says on the Logo button when the program has no logo picture, and takes it back once one is chosen', () => {
    const el = open(state({}, { logoReady: false }));
    const logo = el.querySelector('#remote-logo');
    expect([logo.disabled, logo.textContent]).toEqual([true, 'No logo']);
    expect(logo.title).toBe("No logo picture is chosen in the program's Settings \u203a Output.");
    remote.update(state({}, { logoReady: true }));
    expect([logo.disabled, logo.textContent, logo.title]).toEqual([false, 'Logo', '']);
    // A logo on the screens can always be taken off, whatever the program says of the picture.
    remote.update(state({}, { logo: true, logoReady: false }));
    expect([logo.disabled, logo.textContent]).toEqual([false, 'Logo']);
  });

  it.each([
    ['no event is open', { sheet: null, itemSlides: null }, "No event is open in the program's Events tab."],
    ['the run sheet is empty', { sheet: { name: 'Vespers', items: [], live: null }, itemSlides: null, clear: true, title: '' }, 'This run sheet is empty.'],
    ['a song from the Songs tab is live', { sheet: { ...SHEET, live: null }, itemSlides: null, title: 'How Great Thou Art' }, 'How Great Thou Art is live from outside the run sheet.'],
  ])('says so when %s', (_, patch, words) => {
    const el = open(state({}, patch));
    expect(el.textContent).toContain(words);
    expect(el.querySelector('#remote-next')).not.toBeNull();
  });

  it.each([
    ['a run-sheet item', (el) => rows(el, 'remote-sheet')[2], { action: 'item', item: 2 }],
    ['a slide of the live item', (el) => rows(el, 'remote-slides')[2], { action: 'slide', item: 0, slide: 2 }],
    ['Previous', (el) => el.querySelector('#remote-previous'), { action: 'previous' }],
    ['Next', (el) => el.querySelector('#remote-next'), { action: 'next' }],
    ['Black', (el) => el.querySelector('#remote-black'), { action: 'black' }],
    ['Clear', (el) => el.querySelector('#remote-clear'), { action: 'clear' }],
    ['Logo', (el) => el.querySelector('#remote-logo'), { action: 'logo' }],
  ])('a tap on %s asks the program for it', async (_, target, body) => {
    const { fetch, sent } = program();
    const el = open(state({}), fetch);
    target(el).click();
    await vi.waitFor(() => expect(sent).toEqual([['/team/control', { token: 'T', ...body }]]));
  });

  it('steps with the arrow and page keys (a presenter clicker), but not while typing in a field', async () => {
    const { fetch, sent } = program();
    const el = open(state({}), fetch);
    const field = document.body.appendChild(document.createElement('input'));
    const press = (target, key) => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    press(document.body, 'PageDown');
    press(document.body, 'ArrowLeft');
    press(field, 'ArrowRight');
    press(document.body, 'x');
    await vi.waitFor(() => expect(sent.map(([, b]) => b.action)).toEqual(['next', 'previous']));
    expect(el.isConnected).toBe(true);
  });

  it('shows what the program answers when a tap cannot be done, and keeps a keyboard user’s place', async () => {
    const { fetch } = program([500, { error: 'The console did not answer.' }]);
    const el = open(state({}), fetch);
    rows(el, 'remote-sheet')[1].focus();
    rows(el, 'remote-sheet')[1].click();
    await vi.waitFor(() => expect(text(el, '#remote-error')).toBe('The console did not answer.'));
    remote.update(state({}, { sheet: { ...SHEET, live: 1 }, itemSlides: null, title: 'John 3:16-17' }));
    expect(document.activeElement).toBe(rows(el, 'remote-sheet')[1]);
    expect(document.activeElement.getAttribute('aria-current')).toBe('true');
  });
});

it('leaves nothing behind when disposed', () => {
  const leaks = watchLeaks();
  const el = open(state({ control: false }));
  remote.update(state({}));
  remote.dispose();
  remote = null;
  expect(el.isConnected).toBe(false);
  leaks.assertNone();
});
