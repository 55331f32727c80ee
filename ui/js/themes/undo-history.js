// Undo history of snapshots: JSON text of whatever the editor restores (for themes, the
// name and the working copy). Snapshots are strings so "nothing changed" is a string compare
// and a restored state can never share objects with the one being edited.
//
//   const history = createUndoHistory(100);
//   history.reset(s0); history.push(s1); history.undo() → s0; history.redo() → s1
export function createUndoHistory(limit = 100) {
  let steps = [];
  let index = -1;

  return {
    /** Starts over with one snapshot. */
    reset(snapshot) {
      steps = [snapshot];
      index = 0;
    },
    /** Adds a snapshot after the current one, unless it equals it; returns whether it was added. */
    push(snapshot) {
      if (index >= 0 && steps[index] === snapshot) return false;
      steps = steps.slice(0, index + 1); // a new change drops the redo tail
      steps.push(snapshot);
      if (steps.length > limit) steps = steps.slice(steps.length - limit);
      index = steps.length - 1;
      return true;
    },
    undo() {
      if (index <= 0) return null;
      index -= 1;
      return steps[index];
    },
    redo() {
      if (index < 0 || index >= steps.length - 1) return null;
      index += 1;
      return steps[index];
    },
    get canUndo() {
      return index > 0;
    },
    get canRedo() {
      return index >= 0 && index < steps.length - 1;
    },
    get size() {
      return steps.length;
    },
  };
}
