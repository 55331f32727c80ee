// An event's day: "YYYY-MM-DD" as the program stores it, read as a local calendar day (never
// through Date's parser, which takes that form as midnight UTC and can show the day before).

const pad = (n) => String(n).padStart(2, '0');
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The local calendar day of `now` as YYYY-MM-DD. */
export function today(now = new Date()) {
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** The first Sunday after today (a week on, when today is a Sunday): the service being planned. */
export function nextSunday(now = new Date()) {
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  day.setDate(day.getDate() + (7 - day.getDay() || 7));
  return today(day);
}

/** The local Date of a YYYY-MM-DD text, or null when it is no calendar day. */
export function parseDay(text) {
  const m = DAY.exec(String(text ?? '').trim());
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  return date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d && y >= 1900 ? date : null;
}

// Written out here rather than by toLocaleDateString, whose punctuation differs between
// engines ("Sunday, 10 January" in one, "Sunday 10 January" in another).
const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

/** "Sunday 10 January 2027", or '' for no day. */
export function longDay(text) {
  const date = parseDay(text);
  return date ? `${WEEKDAYS[date.getDay()]} ${date.getDate()} ${MONTHS[date.getMonth()]} ${date.getFullYear()}` : '';
}

/** "Sun 10 Jan", with the year when it is not this year's; '' for no day. */
export function shortDay(text, now = new Date()) {
  const date = parseDay(text);
  if (!date) return '';
  const day = `${WEEKDAYS[date.getDay()].slice(0, 3)} ${date.getDate()} ${MONTHS[date.getMonth()].slice(0, 3)}`;
  return date.getFullYear() === now.getFullYear() ? day : `${day} ${date.getFullYear()}`;
}
