// The players under the audio and video slides of the Events tab. Audio plays through the
// console's one audio element, so it keeps playing while the operator moves around; Repeat is
// saved with the item at once. Every draw of the slide list makes new rows, so the players of
// the old ones are let go first (reset).
import { createDisposables, h, listen } from '../core/dom.js';
import { invoke } from '../core/api.js';
import { createAudioPlayer, createVideoPlayer } from '../media/media-player.js';

// Only keys with Ctrl, Alt or Meta (the console's shortcuts) and Escape leave a player: the
// others are the player's own (Space and Enter press its buttons, arrows move its sliders).
const keyLeavesPlayer = (e) => e.ctrlKey || e.altKey || e.metaKey || e.key === 'Escape';

/**
 * createSlidePlayers({ view, goLive, reload }): `goLive(index)` takes a slide of the item shown
 * live; `reload(itemId)` reloads the run sheet (after a refused save).
 */
export function createSlidePlayers({ view, goLive, reload }) {
  let players = createDisposables();

  /** The player under an audio or video slide (an element), else null. */
  function playerFor(slide, index) {
    const item = slide.item;
    if (!item) return null;
    const onRepeat = (on) => saveRepeat(item, on);
    let player;
    if (slide.audio) {
      player = createAudioPlayer(slide.audio, { repeat: !!item.repeat, onRepeat });
    } else if (item.kind === 'video' && slide.media) {
      player = createVideoPlayer(slide.media, {
        // Play on a video nobody shows yet takes the item live; a row left behind does nothing.
        start: () => {
          if (view.items[view.shown]?.id === item.id) goLive(index);
        },
        autoplay: item.autoplay !== false,
        repeat: !!item.repeat,
        onRepeat,
      });
    } else {
      return null;
    }
    players.add(player);
    const box = h('div', { class: 'slide-player' }, player.el);
    // A press on the player is not a pick of its row: with Auto live on, a click on Repeat
    // would otherwise take the video live, and a quick second click on Play would count as
    // a double click that toggles the audio once more.
    players.add(listen(box, 'click', (e) => e.stopPropagation()));
    players.add(listen(box, 'dblclick', (e) => e.stopPropagation()));
    players.add(
      listen(box, 'keydown', (e) => {
        if (!keyLeavesPlayer(e)) e.stopPropagation();
      }),
    );
    return box;
  }

  /**
   * Repeat pressed on a player: saved at once with the item's other fields as they are. What
   * goes live next follows the button even before the answer; a refused save reloads the
   * run sheet, so the rows show what is stored.
   */
  async function saveRepeat(item, repeat) {
    item.repeat = repeat;
    try {
      await invoke('update_event_item', {
        id: item.id,
        item: { kind: item.kind, media_id: item.media_id, title: item.custom_title ?? null, autoplay: item.autoplay, repeat },
      });
    } catch {
      await reload(view.items[view.shown]?.id);
    }
  }

  /** Lets go of the players of the rows about to be replaced. */
  function reset() {
    players.dispose();
    players = createDisposables();
  }

  return { playerFor, reset, dispose: () => players.dispose() };
}
