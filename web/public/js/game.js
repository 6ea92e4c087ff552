// The game record: the start position and tags, the moves played (each with
// its SAN and the position after it), the result, the mode (a game against
// the engine, or the free analysis board), the position shown, and the score
// found for each position. Other modules read it through these methods and
// change it only through them.
import { Chess, DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import { BOARD_ENDS, boardEnd, otherColour, playUci, uciOf } from './rules.js';

// The tags of a game nobody has named.
export function unknownTags() {
  return { Event: '?', Site: '?', Date: '????.??.??', Round: '?', White: '?', Black: '?', Result: '*' };
}

// A record for the analysis board; `moves` may be filled in before it is loaded.
export function freshGame(startFen, headers = {}) {
  return {
    startFen,
    headers,
    moves: [],
    result: null,
    mode: 'free',
    human: 'w',
    tc: null,
  };
}

function today() {
  const date = new Date();
  return `${date.getFullYear()}.${String(date.getMonth() + 1).padStart(2, '0')}.${String(date.getDate()).padStart(2, '0')}`;
}

// A record for a game against the engine from `startFen`, the player on `human`'s side.
export function playedGame(startFen, human, tc, engineName) {
  const headers = {
    Event: 'Casual game', Site: 'Orvel web page', Date: today(), Round: '-',
    White: human === 'w' ? 'You' : engineName, Black: human === 'b' ? 'You' : engineName, Result: '*',
  };
  if (startFen !== DEFAULT_POSITION) Object.assign(headers, { SetUp: '1', FEN: startFen });
  if (tc.kind === 'clock') headers.TimeControl = `${tc.baseMs / 1000}+${tc.incMs / 1000}`;
  return { ...freshGame(startFen, headers), mode: 'play', human, tc };
}

export class GameRecord {
  #game = freshGame(DEFAULT_POSITION, unknownTags());
  // The position after the last move, with its history (repetitions count).
  #live = new Chess();
  #view = 0;
  #scores = [];

  // A new or imported game; it is shown at its last move.
  load(game, live) {
    this.#game = game;
    this.#live = live;
    this.#view = game.moves.length;
    this.#scores = [];
  }

  get startFen() { return this.#game.startFen; }
  get headers() { return { ...this.#game.headers }; }
  get mode() { return this.#game.mode; }
  get human() { return this.#game.human; }
  get tc() { return this.#game.tc; }
  // { result, reason } once the game is over, or null.
  get result() { return this.#game.result; }
  get plies() { return this.#game.moves.length; }
  get view() { return this.#view; }
  // The live position (chess.js), to read: moves are made through play().
  get live() { return this.#live; }
  // The score of each position (White's view), where one is known; to read.
  get scores() { return this.#scores; }

  // The move that led to position `ply` ({ uci, san, fen, from, to, by }), or null at the start.
  moveAt(ply) {
    return ply > 0 ? this.#game.moves[ply - 1] : null;
  }

  sanMoves() {
    return this.#game.moves.map((move) => move.san);
  }

  fenAt(ply) {
    return ply === 0 ? this.#game.startFen : this.#game.moves[ply - 1].fen;
  }

  uciMoves(count = this.#game.moves.length) {
    return this.#game.moves.slice(0, count).map((move) => move.uci);
  }

  playing() {
    return this.#game.mode === 'play' && !this.#game.result;
  }

  engineColour() {
    return otherColour(this.#game.human);
  }

  // The shown position, with its history when it is the last one.
  shownChess() {
    return this.#view === this.#game.moves.length ? this.#live : new Chess(this.fenAt(this.#view));
  }

  // The player may move on the analysis board, after a game, or on their turn at the last position.
  humanMayMove() {
    if (this.#game.mode === 'free' || this.#game.result) return true;
    return this.#view === this.#game.moves.length && this.#live.turn() === this.#game.human;
  }

  // Shows position `ply` (kept within the game); returns the position shown.
  show(ply) {
    this.#view = Math.max(0, Math.min(this.#game.moves.length, ply));
    return this.#view;
  }

  scoreAt(ply) {
    return this.#scores[ply];
  }

  setScore(ply, score) {
    this.#scores[ply] = score;
  }

  // Plays a move on the live game and shows it; the move played, or null if it is not legal.
  play(move, by) {
    const played = playUci(this.#live, move);
    if (!played) return null;
    this.#game.moves.push({ uci: uciOf(played), san: played.san, fen: this.#live.fen(), from: played.from, to: played.to, by });
    if (this.#game.mode === 'free' && !this.#game.result) this.#game.headers.Result = '*';
    this.#view = this.#game.moves.length;
    return played;
  }

  // Before the player's move: a finished game becomes an analysis board, and
  // on the analysis board a move at an earlier position replaces what followed it.
  beforeHumanMove() {
    if (this.#game.result && this.#game.mode === 'play') this.#game.mode = 'free';
    if (this.#game.mode === 'free') {
      this.#cutTo(this.#view);
      this.#game.result = null;
    }
  }

  // The end of the game by the rules at the last position, or null.
  boardEnd() {
    return boardEnd(this.#live);
  }

  // Ends the game, the result tag with it.
  finish(result, reason) {
    this.#game.result = { result, reason };
    this.#game.headers.Result = result;
  }

  // Marks an analysis board whose last position ends the game by the rules.
  noteBoardEnd(end) {
    this.#game.result = end;
  }

  // How many half-moves "Take back" removes now: in a game, back to the
  // player's turn; on the analysis board, one.
  takeBackCount() {
    const game = this.#game;
    if (game.mode === 'free') return game.moves.length > 0 ? 1 : 0;
    if (game.result && !BOARD_ENDS.has(game.result.reason)) return 0;
    const count = this.#live.turn() === game.human ? 2 : 1;
    if (game.moves.length < count) return 0;
    return count;
  }

  takeBack(count) {
    if (this.#game.mode === 'play') this.#game.headers.Result = '*';
    this.#game.result = null;
    this.#cutTo(this.#game.moves.length - count);
    this.#view = this.#game.moves.length;
  }

  #cutTo(ply) {
    while (this.#game.moves.length > ply) {
      this.#game.moves.pop();
      this.#live.undo();
    }
    this.#scores.length = Math.min(this.#scores.length, ply + 1);
  }
}
