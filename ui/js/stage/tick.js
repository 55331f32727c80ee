// A once-a-second beat for clocks and timers. It fires on the clock's whole second, so every
// screen turns its digits over at the same moment, and it is asked for again on each beat,
// so it stops by itself as soon as nothing on screen needs it.
import { timeout } from '../core/dom.js';

export function createTick() {
  let cancel = null;

  function stop() {
    cancel?.();
    cancel = null;
  }

  return {
    /** Runs `fn` once at the next whole second, replacing any earlier request. */
    next(fn) {
      stop();
      cancel = timeout(() => {
        cancel = null;
        fn();
      }, 1000 - (Date.now() % 1000));
    },
    stop,
    get pending() {
      return cancel !== null;
    },
    dispose: stop,
  };
}
