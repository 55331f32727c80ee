// The dialogs that add or edit one run-sheet item: a song from the library, a Bible passage,
// a text slide, a clock and a timer. Each sends the item's own fields to `onSave(item)`; a
// message thrown there (the backend's check) shows in the dialog, which stays open.
import { h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { openModal } from '../components/modal.js';
import { createListbox } from '../components/listbox.js';
import { createSelect } from '../components/select.js';
import { createLanguageSelect } from '../components/language-select.js';
import { errorLine, field, input, textarea } from '../components/form.js';

let fieldCount = 0;
const newId = (name) => `${name}-${(fieldCount += 1)}`;

/**
 * A dialog with a form: `build(body, bag)` fills it and returns `collect()`, which answers the
 * item to save or throws a message. Saving runs once at a time; its error stays in the dialog.
 */
export function formDialog({ title, confirm, build, onSave, wide = false, enter = true }) {
  let collect = null;
  let error = null;
  let busy = false;
  async function submit(close) {
    if (busy) return;
    error.textContent = '';
    busy = true;
    try {
      const value = await collect();
      await onSave(value);
      close();
    } catch (e) {
      error.textContent = String(e?.message ?? e);
    } finally {
      busy = false;
    }
  }
  let closeIt = () => {};
  closeIt = openModal({
    title,
    wide,
    build(body, bag) {
      collect = build(body, bag);
      error = errorLine();
      body.append(error);
    },
    onEnter: enter ? () => submit(closeIt) : null,
    actions: [
      { label: 'Cancel', onClick: (close) => close() },
      { label: confirm, primary: true, onClick: (close) => submit(close) },
    ],
  });
  return closeIt;
}

function choiceSelect(label, options, value, onChange = null) {
  const select = createSelect({ label, onChange });
  select.setOptions(options);
  select.setValue(value);
  return select;
}

// ---- song -----------------------------------------------------------------------------------
export function openSongPicker({ onSave }) {
  return formDialog({
    title: 'Add song',
    confirm: 'Add song',
    enter: false,
    build(body, bag) {
      const search = h('input', { type: 'search', class: 'input', placeholder: 'Search title or lyrics', 'aria-label': 'Search title or lyrics' });
      const list = bag.add(
        createListbox({
          label: 'Songs',
          renderRow: (row, hit) => row.append(h('span', { class: 'grow', lang: hit.lang || null }, hit.title ?? '')),
          getLabel: (hit) => hit.title,
          onActivate: () => body.closest('.modal').querySelector('.modal-actions .primary').click(),
        }),
      );
      list.el.classList.add('chooser-list');
      let token = 0;
      async function run() {
        const mine = ++token;
        let found = [];
        try {
          found = await invoke('search_songs', { query: search.value, lang: null });
        } catch {
          return;
        }
        if (mine !== token) return; // a later keystroke's answer wins
        list.setItems(Array.isArray(found) ? found : []);
        if (list.length) list.select(0, { notify: false });
      }
      bag.add(listen(search, 'input', run));
      bag.add(
        listen(search, 'keydown', (e) => {
          if (e.key !== 'ArrowDown' && e.key !== 'Enter') return;
          e.preventDefault();
          if (list.length && list.selectedIndex < 0) list.select(0, { notify: false });
          list.focus();
        }),
      );
      body.append(search, list.el);
      run();
      return () => {
        const hit = list.selectedItem;
        if (!hit) throw new Error('Choose a song from the list.');
        return { kind: 'song', song_id: hit.id };
      };
    },
    onSave,
  });
}

// ---- Bible passage ----------------------------------------------------------------------------
/** The label of a found passage: "John 3:16–18" (first verse's reference and the last number). */
export function passageLabel(rows) {
  if (!rows.length) return '';
  const first = rows[0].refs?.[0] ?? '';
  return rows.length > 1 ? `${first}\u2013${rows[rows.length - 1].num}` : first;
}

export function openBibleDialog({ item = null, onSave, versions, openBibleDownloads, defaultTranslations = [] }) {
  if (versions.length === 0) return openBibleDownloads();
  const installed = new Set(versions.map((v) => v.id));
  let chosen = item?.translations?.length
    ? [...item.translations]
    : defaultTranslations.filter((id) => installed.has(id));
  if (chosen.length === 0) chosen = [versions[0].id];
  return formDialog({
    title: item ? 'Edit Bible passage' : 'Add Bible passage',
    confirm: item ? 'Save' : 'Add passage',
    build(body, bag) {
      const picker = createSelect({ label: 'Bible versions (choose up to three)', multi: true, max: 3, onChange: (ids) => {
        if (ids.length) chosen = ids;
        lookUp();
      } });
      bag.add(picker);
      picker.setOptions(versions.map((v) => ({ value: v.id, label: v.abbr, short: v.abbr, sub: v.name, lang: v.lang || null })));
      picker.setValue(chosen);
      const refId = newId('bible-ref');
      const ref = input(refId, '', 'e.g. John 3:16-18, or John 3 for the whole chapter');
      const status = h('p', { class: 'dialog-note', role: 'status' });
      body.append(field('Versions', null, picker.el), field('Reference', refId, ref), status);
      let found = null; // { book, chapter, verse_start, verse_end }
      let token = 0;
      async function lookUp() {
        const mine = ++token;
        const text = ref.value.trim();
        found = null;
        if (!text) {
          status.textContent = '';
          return;
        }
        try {
          // The first version's book names first, then the others' (book codes are shared), so
          // "John 3:16" is found while a Malayalam version leads.
          let parsed = null;
          for (const translation of new Set([...chosen, ...versions.map((v) => v.id)])) {
            parsed = await invoke('parse_reference', { translation, input: text });
            if (parsed || mine !== token) break;
          }
          if (mine !== token) return;
          if (!parsed) {
            status.textContent = 'Not found. Try a book name and chapter, like John 3:16.';
            return;
          }
          const start = parsed.verse ?? null;
          const end = parsed.verse_end ?? start;
          const rows = await invoke('bible_passage', { translations: chosen, book: parsed.book, chapter: parsed.chapter, verseStart: start, verseEnd: start == null ? null : end });
          if (mine !== token) return;
          if (!Array.isArray(rows) || rows.length === 0) {
            status.textContent = 'That verse does not exist.';
            return;
          }
          found = { book: parsed.book, chapter: parsed.chapter, verse_start: start, verse_end: start == null ? null : end ?? start };
          status.replaceChildren(h('b', null, passageLabel(rows)), ` \u00b7 ${rows.length} ${rows.length === 1 ? 'verse' : 'verses'}`);
        } catch {
          if (mine !== token) return;
          status.textContent = 'Not found. Try a book name and chapter, like John 3:16.';
        }
      }
      bag.add(listen(ref, 'input', lookUp));
      if (item) {
        (async () => {
          let name = item.book;
          try {
            const books = await invoke('bible_books', { translation: chosen[0] });
            name = (Array.isArray(books) ? books.find((b) => b.usfm === item.book)?.name : null) ?? item.book;
          } catch {
            // The code stands in for the name.
          }
          let text = `${name} ${item.chapter ?? 1}`;
          if (item.verse_start != null) {
            text += `:${item.verse_start}`;
            if (item.verse_end != null && item.verse_end !== item.verse_start) text += `-${item.verse_end}`;
          }
          ref.value = text;
          lookUp();
        })();
      }
      ref.focus();
      return async () => {
        if (!found) throw new Error('Type a Bible reference first.');
        return { kind: 'bible', translations: chosen, ...found };
      };
    },
    onSave,
  });
}

// ---- text slide -------------------------------------------------------------------------------
export function openTextDialog({ item = null, onSave }) {
  return formDialog({
    title: item ? 'Edit text slide' : 'Add text slide',
    confirm: item ? 'Save' : 'Add slide',
    wide: true,
    enter: false,
    build(body, bag) {
      const titleId = newId('slide-title');
      const title = input(titleId, item?.custom_title ?? '', 'Optional');
      let lang = item?.lang || 'en';
      const langSelect = bag.add(createLanguageSelect({ label: 'Language', value: lang, onChange: (code) => (lang = code) }));
      const bodyId = newId('slide-body');
      const text = textarea('slide-text', item?.body ?? '');
      text.id = bodyId;
      text.rows = 10;
      // Only the song parts' labels have colours of their own (live/slide-view.js tagKind); the
      // hint says so rather than promising colour for every heading.
      const hint = h(
        'p',
        { class: 'dialog-note' },
        'A blank line starts a new slide. Start a slide with #Heading to label it in the slide list: #Verse, #Chorus and #Bridge take their song colours, other labels are grey.',
      );
      body.append(field('Title', titleId, title), field('Language', null, langSelect.el), field('Text', bodyId, text), hint);
      bag.add(
        listen(text, 'keydown', (e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            body.closest('.modal').querySelector('.modal-actions .primary').click();
          }
        }),
      );
      text.focus();
      return () => {
        if (!text.value.trim()) throw new Error('Type the text for the slide.');
        return { kind: 'slide', title: title.value, lang, body: text.value };
      };
    },
    onSave,
  });
}

// ---- clock ------------------------------------------------------------------------------------
export function openClockDialog({ item = null, onSave }) {
  return formDialog({
    title: item ? 'Edit clock' : 'Add clock',
    confirm: item ? 'Save' : 'Add clock',
    build(body, bag) {
      const titleId = newId('clock-title');
      const title = input(titleId, item?.custom_title ?? '', 'Optional, shown above the time');
      let format = item?.clock_format === '12h' ? '12h' : '24h';
      let seconds = item?.show_seconds ? '1' : '0';
      const formatSelect = bag.add(choiceSelect('Format', [
        { value: '24h', label: '24-hour (13:30)' },
        { value: '12h', label: '12-hour (1:30 PM)' },
      ], format, (v) => (format = v)));
      const secondsSelect = bag.add(choiceSelect('Seconds', [
        { value: '0', label: 'Hide seconds' },
        { value: '1', label: 'Show seconds' },
      ], seconds, (v) => (seconds = v)));
      body.append(
        field('Title (optional)', titleId, title),
        h('p', { class: 'dialog-note' }, 'Optional, shown above the time'),
        field('Format', null, formatSelect.el),
        field('Seconds', null, secondsSelect.el),
      );
      title.focus();
      return () => ({ kind: 'clock', title: title.value, clock_format: format, show_seconds: seconds === '1' });
    },
    onSave,
  });
}

// ---- timer ------------------------------------------------------------------------------------
const TIMER_HELP = {
  down: 'Start, pause and reset it from the Slides pane while it is live.',
  until: 'Runs by itself and keeps counting however you change slides. It stops at 00:00.',
  up: 'Starts at 0:00 when you press Start. Pause and reset from the Slides pane.',
};

/** Minutes and seconds typed into the timer dialog as a duration in seconds (or a message). */
export function timerSeconds(minutesText, secondsText) {
  const read = (t) => (String(t).trim() === '' ? 0 : /^\d+$/.test(String(t).trim()) ? Number(String(t).trim()) : NaN);
  const m = read(minutesText);
  const s = read(secondsText);
  if (!Number.isInteger(m) || !Number.isInteger(s)) throw new Error('Use whole numbers for minutes and seconds.');
  return m * 60 + s;
}

export function openTimerDialog({ item = null, onSave }) {
  return formDialog({
    title: item ? 'Edit timer' : 'Add timer',
    confirm: item ? 'Save' : 'Add timer',
    build(body, bag) {
      let mode = item?.timer_mode ?? 'down';
      const total = Number(item?.duration_secs) > 0 ? Number(item.duration_secs) : 300;
      const minutes = h('input', { class: 'input small-number', type: 'text', inputmode: 'numeric', maxlength: 4, 'aria-label': 'Minutes', value: String(Math.floor(total / 60)) });
      const seconds = h('input', { class: 'input small-number', type: 'text', inputmode: 'numeric', maxlength: 4, 'aria-label': 'Seconds', value: String(total % 60) });
      const lengthRow = h('div', { class: 'field timer-length' }, h('label', null, 'Minutes ', minutes), h('label', null, 'Seconds ', seconds));
      const targetId = newId('timer-target');
      const target = input(targetId, item?.target_time ?? '', 'HH:MM, 24-hour, e.g. 10:30');
      const targetRow = field('Counts down to (today)', targetId, target);
      targetRow.append(h('p', { class: 'dialog-note' }, 'HH:MM, 24-hour, e.g. 10:30'));
      const titleId = newId('timer-title');
      const title = input(titleId, item?.custom_title ?? '', 'Optional, e.g. Service starts in');
      const help = h('p', { class: 'dialog-note timer-help' });
      function paint() {
        lengthRow.hidden = mode !== 'down';
        targetRow.hidden = mode !== 'until';
        help.textContent = TIMER_HELP[mode] ?? '';
      }
      const typeSelect = bag.add(choiceSelect('Type', [
        { value: 'down', label: 'Countdown for a set time' },
        { value: 'until', label: 'Countdown to a clock time' },
        { value: 'up', label: 'Stopwatch (count up)' },
      ], mode, (v) => {
        mode = v;
        paint();
      }));
      body.append(field('Type', null, typeSelect.el), lengthRow, targetRow, field('Title (optional)', titleId, title), h('p', { class: 'dialog-note' }, 'Optional, e.g. Service starts in'), help);
      paint();
      return () => {
        const out = { kind: 'timer', title: title.value, timer_mode: mode };
        if (mode === 'down') out.duration_secs = timerSeconds(minutes.value, seconds.value);
        if (mode === 'until') out.target_time = target.value.trim();
        return out;
      };
    },
    onSave,
  });
}

