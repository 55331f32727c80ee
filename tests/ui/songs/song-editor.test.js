// The song editor's dialog under happy-dom. The bridge is replaced by a small stand-in for
// the program's body format (blocks split at blank lines, "#Label @k" headers, "~" lines);
// the real program is driven end to end in tests/e2e/song-editor.test.js.
import { describe, it, expect, vi, beforeAll, afterEach } from 'vitest';
import { bridge } from '../fake-api.js';

function previewSlides(body) {
  return body
    .replace(/\r\n?/g, '\n')
    .split(/\n[ \t]*\n/)
    .map((block) => block.split('\n').filter((l) => l.trim()))
    .filter((lines) => lines.length)
    .map((lines) => {
      const head = /^#(.+?)(?:\s+@(\S))?$/.exec(lines[0]);
      const rest = head ? lines.slice(1) : lines;
      const lyric = rest.filter((l) => !l.trimStart().startsWith('~'));
      const tl = rest.filter((l) => l.trimStart().startsWith('~')).map((l) => l.trim().slice(1).trim());
      return {
        label: head ? head[1] : null,
        key: null,
        custom_key: head?.[2] ?? null,
        raw: lyric.join('\n'),
        text: lyric.join('\n'),
        lines: [],
        translit: tl.length ? tl.join('\n') : null,
      };
    });
}

function composeBody(stanzas) {
  let verse = 0;
  return stanzas
    .map((s) => {
      const label = s.label === 'Verse' ? `Verse ${++verse}` : s.label;
      const head = label ? [`#${label}${s.key ? ` @${s.key}` : ''}`] : [];
      const tl = s.translit ? s.translit.split('\n').map((l) => `~${l}`) : [];
      return [...head, s.lyrics, ...tl].join('\n');
    })
    .join('\n\n');
}

vi.mock('../../../ui/js/core/api.js', () => import('../fake-api.js'));

const { calls } = bridge;
let saveAnswer = null;
const save = (_, cmd) => {
  if (saveAnswer instanceof Error) throw saveAnswer.message;
  return cmd === 'create_song' ? 41 : null;
};
bridge.handle({
  song_languages: () => ['ml', 'en'],
  preview_slides: ({ body }) => previewSlides(body),
  compose_body: ({ stanzas }) => composeBody(stanzas),
  create_song: save,
  update_song: save,
  '*': (_, cmd) => {
    throw `unexpected ${cmd}`;
  },
});

const { openSongEditor } = await import('../../../ui/js/songs/song-editor.js');
const { initShortcuts } = await import('../../../ui/js/core/shortcuts.js');

beforeAll(() => initShortcuts());
afterEach(() => {
  // Cancel closes without asking, so no dialog's Escape handler outlives its test.
  if (dialog()) buttonNamed('Cancel').click();
  document.body.replaceChildren();
  calls.length = 0;
  saveAnswer = null;
  localStorage.clear();
});

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise((r) => setTimeout(r, 0));
};
const dialog = () => document.querySelector('.modal');
const cards = () => [...document.querySelectorAll('.song-card')];
const kinds = () => cards().map((c) => c.querySelector('[aria-label="Slide type"] .select-text').textContent);
const buttonNamed = (text) => [...dialog().querySelectorAll('button')].find((b) => b.textContent === text);
const errorText = () => dialog()?.querySelector('.form-error').textContent;

function pressEscape() {
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
}

function paste(box, text) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  event.clipboardData = { getData: (type) => (type === 'text/plain' ? text : '') };
  box.dispatchEvent(event);
  return event;
}

function type(box, text) {
  box.value = text;
  box.dispatchEvent(new Event('input', { bubbles: true }));
}

const SONG = {
  id: 5,
  title: 'Amazing grace',
  lang: 'en',
  author: null,
  key: 'G',
  original_key: 'G',
  slides: previewSlides('#Verse 1\nAmazing grace\n\n#Chorus @x\nMy chains are gone\n\n#Verse 2\nTwas grace\n\n#Interlude\nla la\n\nno label'),
};

describe('paste-to-split', () => {
  it('two stanzas pasted into an empty card give two cards and the note', async () => {
    await openSongEditor({ defaultLang: 'ml' });
    const box = cards()[0].querySelector('.card-lyrics');
    const event = paste(box, 'ദൈവം സ്നേഹം\nഎന്നും\r\n\r\nയേശു നല്ലവൻ');
    expect(event.defaultPrevented).toBe(true);
    await settle();
    expect(cards().map((c) => c.querySelector('.card-lyrics').value)).toEqual(['ദൈവം സ്നേഹം\nഎന്നും', 'യേശു നല്ലവൻ']);
    expect(kinds()).toEqual(['Verse', 'Verse']);
    expect(dialog().querySelector('.editor-note').textContent).toBe(
      'Split into 2 slides. Check the types and move them around if needed.',
    );
  });

  it('text without a blank line pastes normally', async () => {
    await openSongEditor({ defaultLang: 'ml' });
    const event = paste(cards()[0].querySelector('.card-lyrics'), 'one\ntwo');
    expect(event.defaultPrevented).toBe(false);
    expect(calls.some(([c]) => c === 'preview_slides')).toBe(false);
  });
});

describe('slides and text', () => {
  it('a loaded song becomes cards of the right kinds, numbered verses and own keys', async () => {
    await openSongEditor({ song: SONG });
    expect(kinds()).toEqual(['Verse', 'Chorus', 'Verse', 'Custom', 'No label']);
    expect(cards().map((c) => c.querySelector('.card-number')?.textContent ?? null)).toEqual(['1', null, '2', null, null]);
    expect(cards()[1].querySelector('.card-key').value).toBe('x');
    expect(cards()[3].querySelector('.card-name').value).toBe('Interlude');
  });

  it('Slides → Text → Slides keeps every card, and saving from Text sends the body', async () => {
    await openSongEditor({ song: SONG });
    const before = cards().map((c) => c.querySelector('.card-lyrics').value);
    dialog().querySelector('[role="tab"][data-id="text"]').click();
    await settle();
    const text = dialog().querySelector('textarea[aria-label="Song text"]');
    expect(text.hidden).toBe(false);
    expect(text.value).toBe(composeBody(calls.find(([c]) => c === 'compose_body')[1].stanzas));
    expect(text.value).toContain('#Chorus @x');
    dialog().querySelector('[role="tab"][data-id="cards"]').click();
    await settle();
    expect(kinds()).toEqual(['Verse', 'Chorus', 'Verse', 'Custom', 'No label']);
    expect(cards().map((c) => c.querySelector('.card-lyrics').value)).toEqual(before);

    dialog().querySelector('[role="tab"][data-id="text"]').click();
    await settle();
    type(text, `${text.value}\n\nA new last verse`);
    buttonNamed('Save').click();
    await settle();
    const [, args] = calls.find(([c]) => c === 'update_song');
    expect(args.id).toBe(5);
    expect(args.song.body.endsWith('A new last verse')).toBe(true);
    expect(args.song.stanzas).toBeUndefined();
  });
});

describe('save', () => {
  it.each([
    ['a blank title', '  ', 'words', 'Give the song a title.'],
    ['no lyrics', 'Title', '   ', 'Add some lyrics.'],
  ])('%s is refused before anything is sent', async (_, title, lyrics, message) => {
    await openSongEditor({ defaultLang: 'en' });
    type(dialog().querySelector('input[placeholder="Song title"]'), title);
    type(cards()[0].querySelector('.card-lyrics'), lyrics);
    buttonNamed('Save').click();
    await settle();
    expect(errorText()).toBe(message);
    expect(calls.some(([c]) => c === 'create_song')).toBe(false);
    // Said outside the scrolling cards, so it is in view on a long song too.
    const line = dialog().querySelector('.form-error');
    expect(dialog().querySelector('.modal-body').contains(line)).toBe(false);
    expect(line.closest('.modal-status').nextElementSibling.classList.contains('modal-actions')).toBe(true);
  });

  it('a failed save keeps the dialog open with the program’s text', async () => {
    saveAnswer = new Error('Choose a language');
    const onSaved = vi.fn();
    await openSongEditor({ defaultLang: 'en', onSaved });
    type(dialog().querySelector('input[placeholder="Song title"]'), 'Hymn');
    type(cards()[0].querySelector('.card-lyrics'), 'words');
    buttonNamed('Save').click();
    await settle();
    expect(errorText()).toBe('Choose a language');
    expect(dialog()).not.toBeNull();
    expect(onSaved).not.toHaveBeenCalled();
  });

  it('Ctrl+Enter saves the cards as stanzas and reports the new id', async () => {
    const onSaved = vi.fn();
    await openSongEditor({ defaultLang: 'ml', onSaved });
    type(dialog().querySelector('input[placeholder="Song title"]'), 'Sthuthi');
    type(cards()[0].querySelector('.card-lyrics'), 'സ്തുതി');
    cards()[0].querySelector('.card-lyrics').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));
    await settle();
    const [, args] = calls.find(([c]) => c === 'create_song');
    expect(args.song).toEqual({
      title: 'Sthuthi',
      lang: 'ml',
      author: '',
      key: '',
      ccli: '',
      copyright: '',
      stanzas: [{ label: 'Verse', key: null, lyrics: 'സ്തുതി', translit: null }],
    });
    expect(onSaved).toHaveBeenCalledWith(41);
    expect(dialog()).toBeNull();
  });

  it("shows the song's CCLI number and copyright beside the author and saves them as typed", async () => {
    await openSongEditor({ song: { ...SONG, ccli: '22025', copyright: 'Public domain' } });
    const field = (label) => [...dialog().querySelectorAll('label')].find((l) => l.textContent === label);
    const box = (label) => dialog().querySelector(`#${field(label).htmlFor}`);
    expect([box('CCLI number').value, box('Copyright').value]).toEqual(['22025', 'Public domain']);
    type(box('CCLI number'), '0012345');
    type(box('Copyright'), '© 2001 "Words", വരികൾ');
    pressEscape();
    expect(errorText()).toBe('Unsaved changes. Press Escape again to discard them.');
    dialog().querySelector('.card-lyrics').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));
    await settle();
    const [, args] = calls.find(([c]) => c === 'update_song');
    expect(args).toMatchObject({ id: 5, song: { ccli: '0012345', copyright: '© 2001 "Words", വരികൾ' } });
  });
});

describe('closing with unsaved changes', () => {
  it('Escape closes at once when nothing changed', async () => {
    await openSongEditor({ song: SONG });
    pressEscape();
    expect(dialog()).toBeNull();
  });

  it('asks once; an edit in between asks again; a second Escape discards', async () => {
    await openSongEditor({ song: SONG });
    type(cards()[0].querySelector('.card-lyrics'), 'changed');
    pressEscape();
    expect(errorText()).toBe('Unsaved changes. Press Escape again to discard them.');
    type(cards()[0].querySelector('.card-lyrics'), 'changed again');
    expect(errorText()).toBe('');
    pressEscape();
    expect(dialog()).not.toBeNull();
    pressEscape();
    expect(dialog()).toBeNull();
  });

  it('Delete hands the song over and closes without asking', async () => {
    const onDelete = vi.fn((song, close) => close());
    await openSongEditor({ song: SONG, onDelete });
    type(cards()[0].querySelector('.card-lyrics'), 'changed');
    buttonNamed('Delete').click();
    expect(onDelete).toHaveBeenCalledWith(SONG, expect.any(Function));
    expect(dialog()).toBeNull();
  });
});
