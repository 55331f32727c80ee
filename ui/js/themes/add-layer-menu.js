// The Add layer menu above the canvas: the kinds of layer a theme can have, each added at
// once except an image, which first asks for a picture from the media library. The menu
// goes back to its title after each pick, so the same kind can be added again.
import { createSelect } from '../components/select.js';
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
  ['copyright', 'Copyright'],
  ['image', 'Image…'],
  ...Object.entries(SHAPE_NAMES).map(([shape, label]) => [`shape:${shape}`, label]),
];

/** `addLayer` and `pickImage` are the layer commands (layer-actions.js). */
export function createAddLayerMenu({ addLayer, pickImage }) {
  const menu = createSelect({
    label: 'Add a layer',
    placeholder: 'Add layer',
    onChange: (value) => {
      // Back to the title at once, so the same kind can be picked again.
      menu.setValue('');
      if (!value) return;
      if (value.startsWith('shape:')) addLayer({ kind: 'shape', shape: value.slice(6) });
      else if (value === 'image') pickImage({ title: 'Add an image', onPick: (file) => addLayer({ kind: 'image', mediaId: file.id }) });
      else addLayer({ kind: value });
    },
  });
  menu.el.classList.add('add-layer-menu');
  menu.setOptions(ADD_CHOICES.map(([value, label]) => ({ value, label })));
  return { el: menu.el, dispose: () => menu.dispose() };
}
