// What a stored background setting puts on the screens: a colour, or a library picture or
// video with its darkening and fit. A setting that names a file the library no longer has
// falls back to a colour, so a deleted file never leaves a screen empty.
import { convertFileSrc } from '../core/api.js';

function recordOf(media, id) {
  if (id == null || !media) return null;
  if (Array.isArray(media)) return media.find((m) => m?.id === id) ?? null;
  return media[id] ?? null;
}

/** resolveBackground(bg, display, media): bg null means the display's default background. */
export function resolveBackground(bg, display = {}, media = {}) {
  const d = display ?? {};
  const setting = bg ?? { mode: d.bgMode, color: d.bg, media_id: d.bgMedia, dim: d.bgDim, fit: d.bgFit, text: null };
  const text = bg?.text ?? null; // the text colour comes only from the given setting
  const record = setting.mode === 'media' ? recordOf(media, setting.media_id) : null;
  if (record?.path && (record.kind === 'image' || record.kind === 'video')) {
    const out = {
      kind: record.kind,
      url: convertFileSrc(record.path),
      dim: setting.dim ?? 0,
      fit: setting.fit ?? 'cover',
      color: '#000000',
      text,
    };
    if (record.kind === 'video') out.poster = record.thumb ? convertFileSrc(record.thumb) : '';
    if (setting.once) {
      out.once = true;
      out.mediaId = record.id;
      out.autoplay = setting.autoplay !== false;
      out.loop = !!setting.loop;
    }
    return out;
  }
  return { kind: 'color', color: setting.color || d.bg || '#000000', text };
}

/** The chosen logo picture as the screens show it ({ url }), or null when none is in the library. */
export function logoOf(display = {}, media = {}) {
  const record = recordOf(media, display?.logoMedia ?? null);
  return record?.path && record.kind === 'image' ? { url: convertFileSrc(record.path) } : null;
}

/** describeBackground(bg, display, media): what a background chip shows ({color, image, label}). */
export function describeBackground(bg, display = {}, media = {}) {
  const d = display ?? {};
  const setting = bg ?? { mode: d.bgMode, color: d.bg, media_id: d.bgMedia };
  const record = setting.mode === 'media' ? recordOf(media, setting.media_id) : null;
  if (record) {
    const picture = record.thumb || record.path;
    return { color: '#000000', image: picture ? convertFileSrc(picture) : null, label: record.name };
  }
  const color = setting.color || d.bg || '#000000';
  return { color, image: null, label: `Colour ${color}` };
}

/** The stored shape of a background setting: every field present, absent ones null (dim 0). */
export function toPayload(bg) {
  const b = bg ?? {};
  return {
    mode: b.mode,
    color: b.color ?? null,
    media_id: b.media_id ?? null,
    dim: b.dim ?? 0,
    text: b.text ?? null,
    fit: b.fit ?? null,
  };
}
