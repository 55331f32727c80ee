// The text of clocks and timers. Widgets carry absolute time stamps, so every window works
// out the same text from the clock alone and nothing needs to be sent every second.

const pad2 = (n) => String(n).padStart(2, '0');

function num(value, fallback = 0) {
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

/** Whole seconds as mm:ss below an hour and h:mm:ss from an hour on. */
export function formatDuration(totalSeconds) {
  const s = Math.max(0, Math.floor(totalSeconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = s % 60;
  return h > 0 ? `${h}:${pad2(m)}:${pad2(sec)}` : `${pad2(m)}:${pad2(sec)}`;
}

function clockText(w, now) {
  const d = new Date(now);
  const h = d.getHours();
  const tail = w.seconds ? `:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}` : `:${pad2(d.getMinutes())}`;
  if (w.format === '12h') return `${h % 12 || 12}${tail} ${h < 12 ? 'AM' : 'PM'}`;
  return `${pad2(h)}${tail}`;
}

function untilMs(target, now) {
  const m = /^(\d{1,2}):(\d{2})$/.exec(String(target ?? '').trim());
  if (!m) return 0;
  const d = new Date(now);
  d.setHours(Number(m[1]), Number(m[2]), 0, 0);
  // No roll-over to tomorrow: a time already passed reads as zero.
  return d.getTime() - now;
}

/** { text, done } of a clock or timer widget at `now` (epoch milliseconds). */
export function widgetTime(w, now = Date.now()) {
  if (!w || typeof w !== 'object') return { text: '00:00', done: false };
  if (w.type === 'clock') return { text: clockText(w, now), done: false };
  if (w.mode === 'up') {
    let counted = num(w.elapsedMs);
    if (w.running && w.startedAt != null) counted += now - num(w.startedAt, now);
    return { text: formatDuration(Math.floor(Math.max(0, counted) / 1000)), done: false };
  }
  let left;
  if (w.mode === 'until') left = untilMs(w.target, now);
  else if (w.running && w.endsAt != null) left = num(w.endsAt, now) - now;
  else left = num(w.remainingMs);
  return { text: formatDuration(Math.ceil(Math.max(0, left) / 1000)), done: left <= 0 };
}

/** Whether the widget's text changes by itself (a screen then needs a tick each second). */
export function ticks(w) {
  if (!w) return false;
  return w.type === 'clock' || w.mode === 'until' || !!w.running;
}
