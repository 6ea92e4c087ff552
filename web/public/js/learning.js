// "Learn from your mistakes": after a review, the player's own marked moves
// one after another, the position before each on the board, a better move
// asked for. The move the engine chose is right at once and the move that
// was played wrong at once; any other is searched as the review searched
// (the same node budget) and is right when it gives away less than the
// smallest mark's loss of winning chance. On a wrong move, or when the
// answer is asked for, the engine's line is searched and shown: its move,
// then the search of the position after it. The round
// (its moves, where it is and what was solved) is plain data, kept in the
// browser by the controller, so a reload takes it up again. It announces
// 'changed' when there is something new to show.
import { chessAt } from './variant.js';
import { Events } from './events.js';
import { REVIEW_NODES } from './review.js';
import { MARKS, winChance } from './review_judge.js';
import { lineSan, playUci, uciOf } from './rules.js';

// The largest loss of winning chance (points of 100) a right answer may give away.
export const ACCEPTED_LOSS = MARKS[MARKS.length - 1].from;

// The exercises of a verdict: the marked moves of `colours` with the
// engine's better move, in the order of the game.
export function exercises(verdict, played, colours) {
  return verdict.moves.filter((move) => move?.kind && move.best && colours.includes(move.colour)).map((move) => ({
    ply: move.ply, colour: move.colour, kind: move.kind, best: move.best, bestSan: move.bestSan ?? null,
    played: played[move.ply - 1], before: verdict.scores[move.ply - 1],
  }));
}

// Whether a move whose position scores `after` (White's view) is within the
// accepted loss of `before`, for the side `colour` that moved.
export function acceptable(before, after, colour) {
  const sign = colour === 'w' ? 1 : -1;
  return sign * (winChance(before) - winChance(after)) < ACCEPTED_LOSS;
}

export class Learning extends Events {
  #engine;
  #game;
  // { key, items, at, results: ['solved' | 'failed' | undefined], state, tried, line }, or null.
  #round = null;
  #judging = null;
  #lining = null;

  constructor({ engine, game }) {
    super();
    this.#engine = engine;
    this.#game = game;
  }

  get active() { return this.#round !== null && this.#round.key === this.#key(); }
  // The exercise shown, or null.
  get current() { return this.active ? this.#round.items[this.#round.at] ?? null : null; }
  // 'asking' | 'judging' | 'solved' | 'failed' | 'finished', or null.
  get state() { return this.active ? this.#round.state : null; }
  get round() { return this.#round; }

  // Counts of the round: { solved, failed, total, at }.
  counts() {
    const round = this.#round;
    if (!round) return null;
    const count = (what) => round.results.filter((result) => result === what).length;
    return { solved: count('solved'), failed: count('failed'), total: round.items.length, at: round.at };
  }

  // A round over `items` (exercises()); false when there is none.
  start(items) {
    this.#drop();
    if (!items.length) return false;
    this.#round = { key: this.#key(), items, at: 0, results: [], state: 'asking', tried: null, line: null };
    this.emit('changed');
    return true;
  }

  // A round kept earlier, taken up when it belongs to the game shown.
  restore(kept) {
    if (!kept || typeof kept !== 'object' || kept.key !== this.#key() || !Array.isArray(kept.items)) return false;
    const items = kept.items.filter((item) => Number.isInteger(item?.ply) && item.ply >= 1 && item.ply <= this.#game.plies &&
      typeof item.best === 'string' && (item.colour === 'w' || item.colour === 'b'));
    if (!items.length) return false;
    const at = Math.min(Math.max(Number.isInteger(kept.at) ? kept.at : 0, 0), items.length);
    const results = Array.isArray(kept.results) ? kept.results.slice(0, items.length).map((result) => (result === 'solved' || result === 'failed' ? result : undefined)) : [];
    // A move being judged when the page went is asked again.
    const state = at >= items.length ? 'finished' : results[at] ?? 'asking';
    this.#round = { key: kept.key, items, at, results, state, tried: null, line: null };
    if (state === 'failed') this.#searchLine();
    return true;
  }

  // The round as plain data to keep, or null.
  kept() {
    const round = this.#round;
    return round && { key: round.key, items: round.items, at: round.at, results: round.results };
  }

  // The player's move (e2e4) in the exercise's position.
  try(move) {
    const item = this.current;
    if (!item || this.#round.state !== 'asking') return false;
    const chess = chessAt(this.#game.fenAt(item.ply - 1));
    const played = playUci(chess, move);
    if (!played) return false;
    const uci = uciOf(played);
    this.#round.tried = { uci, san: played.san, fen: chess.fen() };
    if (uci === item.best) {
      this.#settle('solved');
    } else if (uci === item.played || !item.before) {
      this.#settle('failed');
    } else if (chess.moves().length === 0) {
      // A move that ends the game is scored by the rules.
      this.#settle(chess.isCheckmate() ? 'solved' : (acceptable(item.before, { cp: 0 }, item.colour) ? 'solved' : 'failed'));
    } else {
      this.#round.state = 'judging';
      const id = this.#engine.search('learn', item.ply, chess.fen());
      this.#judging = id;
      this.#engine.go(id, chess.fen(), [], { nodes: REVIEW_NODES }, 'analyse');
      this.emit('changed');
    }
    return true;
  }

  // The answer asked for: the exercise counts as failed, and the engine's line is shown.
  reveal() {
    if (!this.current || this.#round.state !== 'asking') return;
    this.#settle('failed');
  }

  // The next exercise (or the end of the round).
  next() {
    const round = this.#round;
    if (!round || round.state === 'asking' || round.state === 'judging') return;
    round.at += 1;
    round.tried = null;
    round.line = null;
    round.state = round.at >= round.items.length ? 'finished' : 'asking';
    this.emit('changed');
  }

  stop() {
    this.#drop();
    this.emit('changed');
  }

  // The engine's answer to one of the round's searches.
  done(record, search) {
    const round = this.#round;
    if (!round) return;
    if (record.id === this.#judging) {
      this.#judging = null;
      const item = this.current;
      if (!item || round.state !== 'judging') return;
      round.state = 'asking';
      this.#settle(search.score && acceptable(item.before, search.score, item.colour) ? 'solved' : 'failed');
    } else if (record.id === this.#lining) {
      this.#lining = null;
      const item = this.current;
      if (!item) return;
      // The line is the named move's: that move, then the search of the position after it.
      const pv = search.pv?.length ? search.pv : [record.move].filter(Boolean);
      round.line = lineSan(this.#game.fenAt(item.ply - 1), [item.best, ...pv].slice(0, 8));
      this.emit('changed');
    }
  }

  // The line to the server dropped: a move being judged is asked for again.
  pause() {
    if (this.#round?.state === 'judging') this.#round.state = 'asking';
    this.#judging = null;
    this.#lining = null;
  }

  #settle(result) {
    const round = this.#round;
    round.results[round.at] = result;
    round.state = result;
    if (result === 'failed') this.#searchLine();
    this.emit('changed');
  }

  // The engine's line shown with its move: the position after the move it
  // named is searched (a search of the position before could choose
  // another move), and the line is that move and the search's line.
  #searchLine() {
    const item = this.current;
    if (!item) return;
    const before = this.#game.fenAt(item.ply - 1);
    const chess = chessAt(before);
    if (!playUci(chess, item.best)) return;
    if (chess.moves().length === 0) {
      this.#round.line = lineSan(before, [item.best]);
      return;
    }
    if (!this.#engine.ready) return;
    const fen = chess.fen();
    const id = this.#engine.search('learn', item.ply, fen);
    this.#lining = id;
    this.#engine.go(id, fen, [], { nodes: REVIEW_NODES }, 'analyse');
  }

  #drop() {
    if (this.#judging !== null) this.#engine.stop(this.#judging);
    if (this.#lining !== null) this.#engine.stop(this.#lining);
    this.#judging = null;
    this.#lining = null;
    this.#round = null;
  }

  #key() {
    const game = this.#game;
    return `${game.startFen}|${game.uciMoves().join(' ')}`;
  }
}
