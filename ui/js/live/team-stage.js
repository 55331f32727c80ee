// What the band's Stage view on a phone draws: the stage screen's own payload, as its output
// window gets it, less everything a phone could not fetch. Pictures and videos come from the
// program's media server, which only this computer reaches, so a background picture or video
// becomes the theme's colour (else the display's), a picture layer is left empty, and the
// logo (a picture too, and never on a stage screen) is dropped. The display settings go down
// to what the renderer reads of them; media ids, the logo and the licence stay home.
//
//   teamStage(state, screen) → the payload plus { aspect } (screen: { settings, aspect } of the
//                              stage screen, or null: the first stage theme on a screen of
//                              the console's aspect)
import { isStageScreen, outputStateFor } from './live-state.js';

const DISPLAY_KEYS = ['bg', 'langFonts', 'translit', 'bgTransition', 'bgTransitionMs'];

function withoutPictures(layer) {
  const out = { ...layer };
  delete out.url;
  if (Array.isArray(layer.children)) out.children = layer.children.map(withoutPictures);
  return out;
}

function phoneTheme(theme) {
  if (!theme) return theme;
  const out = { ...theme };
  if (theme.background?.mode === 'image') out.background = { mode: 'color', color: theme.background.color || '#000000' };
  if (Array.isArray(theme.layers)) out.layers = theme.layers.map(withoutPictures);
  return out;
}

// With no screen set up as a stage screen, the phones still see the musicians' layout: the
// first theme that carries the next lines, on a screen that follows the live background.
function fallbackSettings(state) {
  const row = (state.themeList ?? []).find((t) => isStageScreen(null, t?.theme));
  return { themeId: row?.id ?? null, bgMode: 'follow', shows: 'live' };
}

export function teamStage(state, screen = null) {
  const out = outputStateFor(state, screen?.settings ?? fallbackSettings(state));
  const theme = phoneTheme(out.theme);
  const display = {};
  for (const key of DISPLAY_KEYS) if (out.display?.[key] !== undefined) display[key] = out.display[key];
  let background = out.background;
  if (background && background.kind !== 'color' && background.kind !== 'none' && background.kind !== 'gradient') {
    background = { kind: 'color', color: theme?.background?.color || display.bg || '#000000', text: background.text ?? null };
  }
  const aspect = Number(screen?.aspect) > 0 ? Number(screen.aspect) : Number(state.outputAspect) > 0 ? Number(state.outputAspect) : 16 / 9;
  return { ...out, theme, background, display, logo: null, aspect };
}
