// The clocks of a game and their two faces above and below the board: the
// side to move's clock runs, a move adds the increment; a game at a fixed
// time a move shows that time on the engine's clock (the player has no
// limit). The clocks can be kept and restored (storage.js).
import { otherColour } from './rules.js';
import { MOST_CLOCK_MS, clocksFromKept, clocksToKeep } from './storage.js';

const now = () => performance.now();

// Under ten seconds a clock shows tenths and is marked low.
const LOW_MS = 10000;

export function clockText(ms) {
  if (ms === null) return '–';
  const left = Math.max(0, ms);
  const tenths = left < LOW_MS;
  const seconds = tenths ? Math.floor(left / 100) / 10 : Math.ceil(left / 1000);
  const minutes = Math.floor(seconds / 60);
  const rest = seconds - minutes * 60;
  const restText = tenths ? rest.toFixed(1).padStart(4, '0') : String(rest).padStart(2, '0');
  return `${minutes}:${restText}`;
}

export class Clocks {
  // null (no game), { kind: 'move' }, or { kind: 'clock', w, b, inc, running, since }.
  #clocks = null;
  #faces;

  // `faces`: the two clock elements, each with a .clock-name and a .clock-time inside.
  constructor(faces) {
    this.#faces = faces;
  }

  // Clocks for a game at time control `tc`, `turn` to move.
  start(tc, turn) {
    this.#clocks = tc.kind !== 'clock' ? { kind: 'move', running: null }
      : { kind: 'clock', w: tc.baseMs, b: tc.baseMs, inc: tc.incMs, running: turn, since: now() };
  }

  clear() {
    this.#clocks = null;
  }

  // 'clock', 'move', or null.
  get kind() {
    return this.#clocks?.kind ?? null;
  }

  get running() {
    return this.#clocks?.running ?? null;
  }

  // Milliseconds left on `colour`'s clock, or null without running clocks.
  left(colour) {
    const clocks = this.#clocks;
    if (!clocks || clocks.kind !== 'clock') return null;
    return clocks[colour] - (clocks.running === colour ? now() - clocks.since : 0);
  }

  // `mover` has moved: the increment, and the other clock runs.
  press(mover) {
    const clocks = this.#clocks;
    if (!clocks || clocks.kind !== 'clock' || clocks.running !== mover) return;
    clocks[mover] = this.left(mover) + clocks.inc;
    clocks.running = otherColour(mover);
    clocks.since = now();
  }

  stop() {
    const clocks = this.#clocks;
    if (!clocks || clocks.kind !== 'clock' || !clocks.running) return;
    clocks[clocks.running] = Math.max(0, this.left(clocks.running));
    clocks.running = null;
  }

  // After a take-back: `turn`'s clock runs again from what it had.
  resume(turn) {
    if (this.#clocks?.kind !== 'clock') return;
    this.stop();
    this.#clocks.running = turn;
    this.#clocks.since = now();
  }

  // The limits of the engine's search: both clocks, or the time a move.
  limits(tc) {
    const clocks = this.#clocks;
    if (clocks?.kind !== 'clock') return { movetime: tc.ms };
    const ms = (value) => Math.min(MOST_CLOCK_MS, Math.max(0, Math.floor(value)));
    return { wtime: ms(this.left('w')), btime: ms(this.left('b')), winc: ms(clocks.inc), binc: ms(clocks.inc) };
  }

  // The colour whose running clock has reached zero (it then shows zero), or null.
  fallen() {
    const clocks = this.#clocks;
    if (clocks?.kind !== 'clock' || !clocks.running) return null;
    const colour = clocks.running;
    if (this.left(colour) > 0) return null;
    clocks[colour] = 0;
    return colour;
  }

  // The clocks as plain data with the wall clock's time, to keep.
  kept() {
    return clocksToKeep(this.#clocks, (colour) => this.left(colour));
  }

  // Clocks kept earlier for a game at time control `tc`: the side that was
  // to move has lost the time since. Clocks that do not fit the time control
  // (another kind, or more time than its base and the increments of
  // `plies` moves could give) are not the page's: false, and none are set.
  restore(kept, tc, plies) {
    const most = tc?.kind === 'clock' ? tc.baseMs + tc.incMs * (plies + 2) : 0;
    const clocks = clocksFromKept(kept, Date.now(), most);
    if (!clocks || clocks.kind !== tc?.kind || (clocks.kind === 'clock' && clocks.inc !== tc.incMs)) {
      this.#clocks = null;
      return false;
    }
    this.#clocks = clocks.kind === 'clock' ? { ...clocks, since: now() } : clocks;
    return true;
  }

  // Shows the time left; `tc` is the game's time control, `playing` whether
  // it goes on, `human` the player's side in a game.
  show(tc, playing, human = null) {
    const clocks = this.#clocks;
    for (const element of this.#faces) {
      const colour = element.dataset.side;
      const left = this.left(colour);
      const time = element.querySelector('.clock-time');
      if (clocks?.kind === 'move') {
        if (!tc) time.textContent = '–';
        else time.textContent = colour === human ? 'no limit' : `${tc.ms / 1000} s / move`;
      } else {
        time.textContent = clockText(left);
      }
      element.classList.toggle('running', Boolean(clocks?.running === colour && playing));
      element.classList.toggle('low', left !== null && left < LOW_MS);
    }
  }

  // Puts the faces on their sides of the board (the first face at the top)
  // and names them; `player(colour)` says who plays that side.
  place(orientation, player) {
    const top = otherColour(orientation);
    this.#faces[0].dataset.side = top;
    this.#faces[1].dataset.side = otherColour(top);
    for (const element of this.#faces) {
      const colour = element.dataset.side;
      const name = element.querySelector('.clock-name');
      name.textContent = player(colour);
      name.title = name.textContent;
    }
  }
}
