// The Add layer menu above the canvas: the kinds of layer a theme can have, each added at
// once except an image, which first asks for a picture from the media library. The menu
// goes back to its title after each pick, so the same kind can be added again.
import { createDisposables, h, listen } from '../core/dom.js';
import { SHAPE_NAMES } from './theme-model.js';

export const ADD_CHOICES = [
  ['group', 'Group'],
  ['lyrics', 'Lyrics / verses'],
  ['translit', 'Transliteration'],
  ['reference', 'Reference'],
  ['title', 'Title'],
  ['next', 'Next slide'],
  ['clock', 'Clock'],
  ['timer', 'Service timer'],
  ['text', 'Text'],
  ['image', 'Image…'],
  ...Object.entries(SHAPE_NAMES).map(([shape, label]) => [`shape:${shape}`, label]),
];

/** `addLayer` and `pickImage` are the layer commands (layer-actions.js). */
export function createAddLayerMenu({ addLayer, pickImage }) {
  const bag = createDisposables();
  const el = h(
    'select',
    { class: 'input', 'aria-label': 'Add a layer' },
    h('option', { value: '' }, 'Add layer'),
    ADD_CHOICES.map(([value, label]) => h('option', { value }, label)),
  );

  bag.add(
    listen(el, 'change', () => {
      const value = el.value;
      el.value = '';
      if (!value) return;
      if (value.startsWith('shape:')) addLayer({ kind: 'shape', shape: value.slice(6) });
      else if (value === 'image') pickImage({ title: 'Add an image', onPick: (file) => addLayer({ kind: 'image', mediaId: file.id }) });
      else addLayer({ kind: value });
    }),
  );

  return { el, dispose: () => bag.dispose() };
}
