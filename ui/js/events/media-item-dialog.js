// The dialog that adds or edits an image, video or audio item of a run sheet: the media
// picker for that kind, with an optional title and, for a video, whether it starts by itself
// when it goes live. A message thrown by `onSave` (the backend's check) shows in the picker,
// which stays open.
import { createSelect } from '../components/select.js';
import { field, input } from '../components/form.js';
import { KIND_TEXT, openMediaPicker } from '../media/media-picker.js';

let fieldCount = 0;

/** What the dialog sends for a chosen file: the item's own fields. */
export function mediaItemInput({ kind, file, title, autoplay, item }) {
  const out = { kind, media_id: file.id, title: title.trim() };
  if (kind === 'video') out.autoplay = autoplay;
  out.repeat = item?.repeat ?? false;
  return out;
}

export function openMediaItemDialog({ store, kind, item = null, onSave }) {
  const word = (KIND_TEXT[kind] ?? KIND_TEXT.image).word;
  let titleBox = null;
  let autoplay = item?.autoplay ?? true;
  return openMediaPicker({
    store,
    kind,
    title: `${item ? 'Edit' : 'Add'} ${word}`,
    confirmLabel: item ? 'Save' : `Add ${word}`,
    selectedId: item?.media_id ?? null,
    extra(body, bag) {
      fieldCount += 1;
      const id = `media-item-title-${fieldCount}`;
      titleBox = input(id, item?.custom_title ?? '', 'Optional, replaces the file name in the run sheet');
      body.append(field('Title (optional)', id, titleBox));
      if (kind === 'video') {
        const autoplaySelect = bag.add(createSelect({ label: 'Auto play', onChange: (v) => (autoplay = v === 'yes') }));
        autoplaySelect.setOptions([
          { value: 'yes', label: 'Yes, start when it goes live' },
          { value: 'no', label: 'No, wait for Play' },
        ]);
        autoplaySelect.setValue(autoplay ? 'yes' : 'no');
        body.append(field('Auto play', null, autoplaySelect.el));
      }
    },
    onPick: (file) => onSave(mediaItemInput({ kind, file, title: titleBox?.value ?? '', autoplay, item })),
  });
}
