// What the page says about itself: a notice over the page (it never moves
// the board, has a button to close it, and goes by itself after a while
// unless it must stay), the engine's state in the header (and the body's
// data-engine), the game's tags above the board, and the line under the
// board that tells whose move it is or how the game ended.
import { colourName } from './rules.js';

const NOTICE_MS = 8000;
const known = (value) => value && !/^[?-]*$/.test(value) && value !== '????.??.??';

// The name of the player of `colour` from the tags, with the rating; '' when unknown.
export function playerName(headers, colour) {
  const side = colour === 'w' ? 'White' : 'Black';
  const name = headers[side];
  if (!known(name)) return '';
  const rating = headers[`${side}Elo`];
  // (A name that gives the rating already, such as "Orvel (Elo 1550)", keeps it once;
  // one that ends in brackets, such as "Orvel (full strength)", takes it inside them.)
  const stated = known(rating) && name.split(/[^\w.]+/).includes(rating);
  if (!known(rating) || stated) return name;
  return /\)$/.test(name) ? `${name.slice(0, -1)}, ${rating})` : `${name} (${rating})`;
}

export class PageStatus {
  #notice;
  #words;
  #engine;
  #game;
  #tags;
  #timer = null;

  // `elements`: { notice, engine, game, tags }.
  constructor({ notice, engine, game, tags }) {
    this.#notice = notice;
    this.#engine = engine;
    this.#game = game;
    this.#tags = tags;
    this.#words = document.createElement('span');
    this.#words.className = 'notice-text';
    const close = document.createElement('button');
    close.className = 'notice-close';
    close.type = 'button';
    close.setAttribute('aria-label', 'Close the notice');
    close.textContent = '×';
    close.addEventListener('click', () => this.hideNotice());
    notice.replaceChildren(this.#words, close);
  }

  // `stay`: the notice waits until it is closed or replaced.
  notify(text, { stay = false } = {}) {
    this.#words.textContent = text;
    this.#notice.hidden = false;
    clearTimeout(this.#timer);
    this.#timer = stay ? null : setTimeout(() => this.hideNotice(), NOTICE_MS);
  }

  hideNotice() {
    clearTimeout(this.#timer);
    this.#timer = null;
    this.#notice.hidden = true;
  }

  // The tags of the game above the board: event, site, date, round, and
  // the players with their ratings (only what is known).
  showTags(headers) {
    const white = playerName(headers, 'w');
    const black = playerName(headers, 'b');
    const parts = [];
    if (white || black) parts.push(`${white || '?'} – ${black || '?'}`);
    for (const key of ['Event', 'Site', 'Date', 'Round']) {
      if (known(headers[key])) parts.push(key === 'Round' ? `round ${headers[key]}` : headers[key]);
    }
    if (known(headers.Opening)) parts.push(headers.Opening);
    this.#tags.textContent = parts.join(' · ');
  }

  // `state`: 'starting', 'ready', 'lost', 'offline' or 'failed'.
  setEngine(state, text) {
    this.#engine.dataset.state = state;
    this.#engine.textContent = text;
    document.body.dataset.engine = state;
  }

  get engineState() {
    return document.body.dataset.engine;
  }

  // The status line for game record `record`, the engine called `engineName`.
  showGame(record, engineName) {
    let text = '';
    if (record.result) {
      const { result, reason } = record.result;
      const winner = result === '1-0' ? 'White wins' : result === '0-1' ? 'Black wins' : 'Draw';
      text = `${winner} (${result}): ${reason}`;
    } else if (record.mode === 'play') {
      const turn = record.live.turn();
      text = turn === record.human ? `Your move (${colourName(turn)})` : `${engineName} is thinking…`;
      if (record.live.inCheck()) text += ' – check';
    } else {
      text = `Analysis board: ${colourName(record.shownChess().turn())} to move`;
    }
    if (record.view !== record.plies) text += ` (viewing move ${record.view} of ${record.plies})`;
    this.#game.textContent = text;
  }
}
