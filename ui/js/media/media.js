// The media library as the console sees it: asset URLs and sizes of library files, loading
// the list into the store, importing files by path (the program copies them; this page
// makes their thumbnails, which also proves the web view can decode them), and the file chooser.
// Dropped files go through core/file-drop.js.
import { convertFileSrc, invoke, invokeBytes, openFileDialog } from '../core/api.js';
import { listen } from '../core/dom.js';

const KB = 1024;
const MB = 1048576;
const GB = 1073741824;
// Beyond this a video still plays, but older projection machines stutter on it.
const LARGE_VIDEO = 314572800;
// A file the engine cannot open sometimes never reports an error; give up on it after this.
const CHECK_MS = 20000;
const THUMB_WIDTH = 320;

export const EXTENSIONS = {
  image: ['png', 'jpg', 'jpeg', 'webp', 'gif'],
  video: ['mp4', 'm4v', 'mov', 'webm'],
  audio: ['mp3', 'm4a', 'wav', 'ogg', 'oga', 'flac'],
};
const FILTER_NAMES = { image: 'Images', video: 'Videos', audio: 'Audio' };

export function mediaUrl(m) {
  return m?.path ? convertFileSrc(m.path) : '';
}

export function thumbUrl(m) {
  if (m?.thumb) return convertFileSrc(m.thumb);
  if (m?.kind === 'image') return mediaUrl(m);
  return '';
}

export function formatBytes(n) {
  const bytes = Math.max(0, Number(n) || 0);
  if (bytes >= GB) return `${(bytes / GB).toFixed(1)} GB`;
  if (bytes >= MB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / KB))} KB`;
}

export function describeMedia(m) {
  const prefix = { video: 'Video · ', audio: 'Audio · ' }[m?.kind] ?? '';
  return prefix + formatBytes(m?.bytes);
}

export async function loadMedia(store) {
  const list = await invoke('list_media');
  const mediaList = Array.isArray(list) ? list : [];
  const media = {};
  for (const m of mediaList) media[m.id] = m;
  store.set({ mediaList, media });
  return mediaList;
}

// ---- checks and thumbnails -----------------------------------------------------------------

function withDeadline(promise, ms, cleanup) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('timed out')), ms);
  });
  return Promise.race([promise, deadline]).finally(() => {
    clearTimeout(timer);
    cleanup?.();
  });
}

// Resolves on the first of `ok`, rejects on `error`; both listeners go when it settles.
function once(target, ok, error = 'error') {
  return new Promise((resolve, reject) => {
    const offs = [];
    const done = (fn) => (e) => {
      offs.splice(0).forEach((off) => off());
      fn(e);
    };
    offs.push(listen(target, ok, done(resolve)), listen(target, error, done(() => reject(new Error('cannot decode')))));
  });
}

function jpegOf(source, width, height) {
  const scale = Math.min(1, THUMB_WIDTH / width);
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width * scale));
  canvas.height = Math.max(1, Math.round(height * scale));
  canvas.getContext('2d').drawImage(source, 0, 0, canvas.width, canvas.height);
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no picture'))), 'image/jpeg', 0.8);
  });
}

// The element's source is always taken away again, so the decoder is let go at once rather
// than when the element is collected.
function unload(el) {
  el.removeAttribute('src');
  try {
    el.load();
  } catch {
    // nothing was loaded
  }
}

async function imageThumb(m) {
  const img = new Image();
  img.crossOrigin = 'anonymous';
  const loaded = once(img, 'load');
  img.src = mediaUrl(m);
  await loaded;
  if (typeof img.decode === 'function') await img.decode();
  if (!(img.naturalWidth > 0)) throw new Error('no picture');
  return jpegOf(img, img.naturalWidth, img.naturalHeight);
}

async function videoThumb(video, m) {
  video.muted = true;
  video.playsInline = true;
  video.setAttribute('playsinline', '');
  video.preload = 'auto';
  video.crossOrigin = 'anonymous';
  const loaded = once(video, 'loadeddata');
  video.src = mediaUrl(m);
  await loaded;
  const half = Number.isFinite(video.duration) && video.duration > 0 ? video.duration / 2 : 2;
  const seeked = once(video, 'seeked');
  video.currentTime = Math.min(1, half);
  await seeked;
  if (!(video.videoWidth > 0)) throw new Error('no picture');
  return jpegOf(video, video.videoWidth, video.videoHeight);
}

async function audioCheck(audio, m) {
  audio.preload = 'metadata';
  const loaded = once(audio, 'loadedmetadata');
  audio.src = mediaUrl(m);
  await loaded;
}

/** Makes and stores the thumbnail of `m` (or, for audio, proves it plays); throws when it cannot. */
async function checkAndThumb(m) {
  if (m.kind === 'audio') {
    const audio = document.createElement('audio');
    await withDeadline(audioCheck(audio, m), CHECK_MS, () => unload(audio));
    return;
  }
  let blob;
  if (m.kind === 'image') {
    blob = await withDeadline(imageThumb(m), CHECK_MS);
  } else {
    const video = document.createElement('video');
    blob = await withDeadline(videoThumb(video, m), CHECK_MS, () => unload(video));
  }
  const bytes = new Uint8Array(await blob.arrayBuffer());
  await invokeBytes('save_media_thumb', bytes, { 'x-id': String(m.id) });
}

function cannotUseNote(m) {
  if (m.kind === 'video') return `"${m.name}" cannot be played by this app. Try an H.264 MP4 video.`;
  if (m.kind === 'audio') return `"${m.name}" cannot be played by this app. Try an MP3 or M4A file.`;
  return `"${m.name}" is not an image this app can read.`;
}

function baseName(path) {
  const parts = String(path).split(/[\\/]/).filter(Boolean);
  return parts[parts.length - 1] ?? String(path);
}

/**
 * Imports `paths` one at a time (so a long import can say how far it is), checks each file
 * in this web view and removes it again when it cannot be shown. Notes go to `onNote(text)`;
 * `onProgress({ index, total, name })` hears each file as it starts. Returns the records
 * that worked, in the order given.
 */
export async function importFromPaths(paths, store, onNote = () => {}, onProgress = null) {
  const list = Array.from(paths ?? []).filter((p) => typeof p === 'string' && p !== '');
  const worked = [];
  try {
    for (const [index, path] of list.entries()) {
      onProgress?.({ index, total: list.length, name: baseName(path) });
      let entry;
      try {
        [entry] = await invoke('import_media_paths', { paths: [path] });
      } catch (error) {
        onNote(String(error));
        continue;
      }
      if (entry?.error) {
        onNote(entry.error);
        continue;
      }
      const m = entry?.item;
      if (!m) continue;
      try {
        await checkAndThumb(m);
      } catch {
        await invoke('delete_media', { id: m.id }).catch(() => {});
        onNote(cannotUseNote(m));
        continue;
      }
      if (m.kind === 'video' && m.bytes > LARGE_VIDEO) {
        onNote(`"${m.name}" is large (${formatBytes(m.bytes)}). Smaller videos play more smoothly.`);
      }
      worked.push(m);
    }
  } finally {
    if (list.length) {
      const fresh = await loadMedia(store).catch(() => null);
      if (fresh) {
        // The records as listed now carry their thumbnails.
        const byId = new Map(fresh.map((m) => [m.id, m]));
        worked.forEach((m, i) => {
          worked[i] = byId.get(m.id) ?? m;
        });
      }
    }
  }
  return worked;
}

// ---- choosing and dropping files ---------------------------------------------------------------

export function pickMediaFiles(kinds = ['image', 'video', 'audio']) {
  const wanted = kinds.filter((k) => EXTENSIONS[k]);
  return openFileDialog({
    multiple: true,
    filters: [{ name: wanted.map((k) => FILTER_NAMES[k]).join(', '), extensions: wanted.flatMap((k) => EXTENSIONS[k]) }],
  });
}
