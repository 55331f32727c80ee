// The program's stream leaves out of a state the large parts that are the same as in the
// state it sent before (every slide of a long song is a hundred kilobytes, and a phone
// already has them): such a frame names them ("kept": "slides", or "stage.theme" for a
// member of one) and the state they are in ("base": the program's number of it; every state
// carries its own as "version"). The page takes them from the state it holds, and only if
// that is the one they refer to; otherwise it would show another song's slides, so it asks
// for the whole state instead.
//
//   stateOf(previous, payload) → the whole state, or null when the page must ask for it

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function stateOf(previous, payload) {
  if (!isObject(payload)) return null;
  const { kept, base, ...state } = payload;
  if (kept === undefined) return state;
  if (!Array.isArray(kept) || !isObject(previous) || !Number.isInteger(base) || previous.version !== base) return null;
  for (const name of kept) {
    const [key, member, more] = String(name).split('.');
    if (more !== undefined || !Object.hasOwn(previous, key)) return null;
    if (member === undefined) {
      state[key] = previous[key];
      continue;
    }
    if (!isObject(previous[key]) || !Object.hasOwn(previous[key], member) || !isObject(state[key])) return null;
    state[key] = { ...state[key], [member]: previous[key][member] };
  }
  return state;
}
