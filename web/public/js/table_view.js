// The endgame table panel: for the shown position, when it has few enough
// men for the server's Syzygy tables, each legal move with its result for
// the side that plays it (win, cursed win, draw, blessed loss, loss) and
// the distance to zeroing after it, best first, as the server's prober
// answers (GET /tables?fen=). Without tables, with too many men, or with
// castling rights it says so. A move pressed (or Enter on it) is announced
// as 'play' (e2e4); ↑ and ↓ go through the moves. During a game whose
// evaluation is hidden the results are hidden too.
import { Events } from './events.js';

const LABELS = {
  win: 'Win', 'cursed-win': 'Cursed win', draw: 'Draw', 'blessed-loss': 'Blessed loss', loss: 'Loss',
};
const HINTS = {
  'cursed-win': 'A win the fifty-move rule turns into a draw',
  'blessed-loss': 'A loss the fifty-move rule turns into a draw',
};
const KEPT = 200;

const menOf = (fen) => fen.split(' ')[0].replace(/[^pnbrqkPNBRQK]/g, '').length;

export class TableView extends Events {
  #parts;
  // The server's tables: null until asked, then { state: 'ready' | 'none' | 'failed', largest }.
  #setup = null;
  #asking = null;
  #answers = new Map();
  #wanted = null;
  #request = null;

  // `parts`: { panel, status, list }.
  constructor(parts) {
    super();
    this.#parts = parts;
    parts.list.addEventListener('click', (event) => {
      const move = event.target.closest?.('[data-uci]');
      if (move?.classList.contains('playable')) this.emit('play', move.dataset.uci);
    });
    parts.list.addEventListener('keydown', (event) => this.#key(event));
    parts.panel.addEventListener('toggle', () => this.emit('toggle', parts.panel.open));
  }

  get open() { return this.#parts.panel.open; }

  // The shown position (a FEN, or null when there is none to probe), whether
  // its moves may be played, and whether the results are to be hidden.
  show(fen, { playable = false, concealed = false } = {}) {
    const wanted = fen && this.open ? { fen, playable, concealed } : null;
    // The page redraws often: the same request leaves the panel as it is
    // (and the key focus where it was).
    const before = this.#wanted;
    if (before === wanted || (before && wanted && before.fen === wanted.fen && before.playable === wanted.playable &&
      before.concealed === wanted.concealed)) return;
    this.#wanted = wanted;
    if (!wanted) {
      this.#request?.abort();
      this.#request = null;
      this.#state(fen ? 'closed' : 'none-shown', '');
      this.#parts.list.replaceChildren();
      return;
    }
    if (concealed) {
      this.#state('concealed', 'Hidden during the game (the evaluation is hidden).');
      this.#parts.list.replaceChildren();
      return;
    }
    if (!this.#setup) {
      this.#state('loading', 'Asking the server for its tables…');
      this.#askSetup().then(() => this.#redraw());
      return;
    }
    this.#redraw();
  }

  #redraw() {
    const wanted = this.#wanted;
    if (!wanted || wanted.concealed || !this.#setup) return;
    const { state, largest } = this.#setup;
    if (state === 'failed') return this.#answer({ state: 'failed' }, wanted);
    if (state === 'none') return this.#answer({ state: 'none' }, wanted);
    const men = menOf(wanted.fen);
    if (men > largest) return this.#answer({ state: 'too-many', men, largest }, wanted);
    const known = this.#answers.get(wanted.fen);
    if (known) return this.#answer(known, wanted);
    this.#state('loading', 'Probing the tables…');
    this.#probe(wanted.fen);
  }

  async #askSetup() {
    this.#asking ??= fetch('/tables').then((response) => response.json())
      .then((answer) => ({ state: answer.state === 'ready' ? 'ready' : 'none', largest: answer.largest ?? 0 }))
      .catch(() => null);
    const setup = await this.#asking;
    this.#asking = null;
    // A server that could not be reached is asked again next time.
    this.#setup = setup;
    if (!setup) this.#answer({ state: 'failed' }, this.#wanted);
  }

  async #probe(fen) {
    this.#request?.abort();
    const request = new AbortController();
    this.#request = request;
    let answer;
    try {
      const response = await fetch(`/tables?fen=${encodeURIComponent(fen)}`, { signal: request.signal });
      answer = await response.json();
    } catch (error) {
      if (request.signal.aborted) return;
      answer = { state: 'failed', message: error.message };
    }
    if (this.#request === request) this.#request = null;
    if (answer.state === 'ok' || answer.state === 'too-many' || answer.state === 'castling') {
      this.#answers.set(fen, answer);
      if (this.#answers.size > KEPT) this.#answers.delete(this.#answers.keys().next().value);
    }
    if (this.#wanted?.fen === fen && !this.#wanted.concealed) this.#answer(answer, this.#wanted);
  }

  #state(state, text) {
    this.#parts.panel.dataset.state = state;
    this.#parts.status.textContent = text;
  }

  #answer(answer, wanted) {
    const { list } = this.#parts;
    list.replaceChildren();
    list.dataset.fen = wanted?.fen ?? '';
    switch (answer.state) {
      case 'none':
        return this.#state('none', 'No endgame tables configured: start the server with SYZYGY_PATH naming a folder of Syzygy tables.');
      case 'too-many':
        return this.#state('too-many', `Too many pieces: ${answer.men} on the board, the tables hold up to ${answer.largest}.`);
      case 'castling':
        return this.#state('castling', 'The tables hold no positions with castling rights.');
      case 'ok':
        break;
      default:
        return this.#state('failed', `The tables could not be probed${answer.message ? ` (${answer.message})` : ''}.`);
    }
    this.#state('ok', rootText(answer.root, answer.fen.split(' ')[1]));
    if (!answer.moves.length) return undefined;
    list.replaceChildren(...answer.moves.map((move, index) => row(move, wanted.playable, index === 0)));
    return undefined;
  }

  #key(event) {
    const item = event.target.closest?.('[data-uci]');
    if (!item) return;
    if ((event.key === 'Enter' || event.key === ' ') && item.classList.contains('playable')) {
      event.preventDefault();
      event.stopPropagation();
      this.emit('play', item.dataset.uci);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      const next = event.key === 'ArrowDown' ? item.nextElementSibling : item.previousElementSibling;
      event.preventDefault();
      event.stopPropagation();
      next?.focus();
    }
  }
}

function rootText(root, turn) {
  const side = turn === 'w' ? 'White' : 'Black';
  if (!root) return `${side} to move: the tables do not know this position.`;
  if (root.checkmate) return `${side} is checkmated.`;
  if (root.stalemate) return `${side} is stalemated: a draw.`;
  const said = {
    win: `${side} wins`, 'cursed-win': `${side} wins, but the fifty-move rule draws`, draw: 'Drawn',
    'blessed-loss': `${side} loses, but the fifty-move rule saves`, loss: `${side} loses`,
  }[root.result];
  return root.result === 'draw' ? `${said}.` : `${said} (DTZ ${root.dtz}).`;
}

function row(move, playable, first) {
  const item = document.createElement('li');
  item.dataset.uci = move.uci;
  item.dataset.result = move.result ?? 'unknown';
  item.dataset.dtz = move.dtz === null ? '' : String(move.dtz);
  item.className = `table-move ${move.result ?? 'unknown'}`;
  item.classList.toggle('playable', playable);
  // One stop for Tab; ↑ and ↓ go from move to move.
  item.tabIndex = first ? 0 : -1;
  const san = document.createElement('span');
  san.className = 'table-san';
  san.textContent = move.san;
  const result = document.createElement('span');
  result.className = 'table-result';
  result.textContent = move.result ? LABELS[move.result] : 'Unknown';
  if (HINTS[move.result]) result.title = HINTS[move.result];
  const distance = document.createElement('span');
  distance.className = 'table-dtz';
  distance.textContent = move.checkmate ? 'Checkmate' : move.stalemate ? 'Stalemate'
    : move.dtz === null || move.result === 'draw' ? '' : move.zeroing ? `Zeroing · DTZ ${move.dtz}` : `DTZ ${move.dtz}`;
  if (move.dtz !== null && !move.checkmate && !move.stalemate) {
    distance.title = 'Plies to the next capture or pawn move after this move, with best play';
  }
  item.append(san, result, distance);
  item.title = `${playable ? 'Play ' : ''}${move.san}: ${result.textContent}${distance.textContent ? `, ${distance.textContent}` : ''}`;
  return item;
}
