// The review of a game: every position searched briefly (a fixed node
// budget, so a long game is done in seconds and the verdicts do not depend
// on the machine's speed), then each move judged (review_judge.js). The
// scores also go into the game record, where the graph draws them. It
// announces 'starting' (before its first search), 'changed' (a redraw is
// due) and 'done'. A review belongs to the moves it was made for; once the
// game's moves change it is no longer shown.
import { chessAt } from './variant.js';
import { Events } from './events.js';
import { judgeGame } from './review_judge.js';

// Nodes searched in each position.
export const REVIEW_NODES = 400000;

function terminalScore(chess) {
  if (chess.isCheckmate()) return { mate: 0, mateSign: chess.turn() === 'w' ? -1 : 1 };
  return { cp: 0 };
}

export class Review extends Events {
  #engine;
  #game;
  // { ply, total, id, key, scores, best, startedAt }: the review under way, or null.
  #job = null;
  // { key, startFen, scores, best, verdict, ms }: the last review finished (or read from a PGN).
  #done = null;

  constructor({ engine, game }) {
    super();
    this.#engine = engine;
    this.#game = game;
  }

  get running() { return this.#job !== null; }
  // { ply, total } of the review under way, or null.
  get progress() { return this.#job && { ply: Math.max(0, this.#job.ply), total: this.#job.total, paused: this.paused }; }

  // The verdict ({ moves, sides }, with the engine's better moves in SAN and
  // the time the searches took) when it belongs to the game as it is now, or null.
  verdict() {
    const done = this.#done;
    if (!done || done.key !== this.#key()) return null;
    return done.verdict;
  }

  toggle() {
    if (this.#job) this.cancel();
    else this.start();
  }

  start() {
    const game = this.#game;
    if (game.playing() || !this.#engine.ready || game.plies === 0 || this.#job) return;
    this.emit('starting');
    // A fresh table: the same game gets the same verdicts however often it is reviewed.
    this.#engine.newGame();
    this.#job = { ply: -1, total: game.plies + 1, key: this.#key(), scores: [], best: [], startedAt: performance.now() };
    this.#next();
  }

  // Another game was loaded: the last review is not its own, even for the same moves.
  forget() {
    this.cancel();
    this.#done = null;
  }

  // The line to the server dropped: the review waits (its search is gone
  // with the engine) until resume.
  pause() {
    if (!this.#job || this.#job.paused) return;
    this.#job.paused = true;
    this.emit('changed');
  }

  get paused() { return Boolean(this.#job?.paused); }

  // A new engine is there: the position the review waited on is searched
  // again and the review goes on; false when the game's moves changed
  // meanwhile (the review is then dropped).
  resume() {
    const job = this.#job;
    if (!job?.paused) return false;
    job.paused = false;
    if (job.key !== this.#key()) {
      this.cancel();
      return false;
    }
    job.ply -= 1;
    this.#next();
    return true;
  }

  cancel() {
    if (!this.#job) return;
    if (this.#job.id !== undefined && !this.#job.paused) this.#engine.stop(this.#job.id);
    this.#job = null;
    this.emit('changed');
  }

  // The engine's answer to a review search.
  done(record, search) {
    const job = this.#job;
    if (!job || job.paused || job.id !== record.id) return;
    if (search.score) {
      job.scores[job.ply] = search.score;
      this.#game.setScore(job.ply, search.score);
    }
    job.best[job.ply] = record.move;
    this.#next();
  }

  // A review read back from the game's notes: the scores of the positions
  // and the engine's better moves (SAN, by position) where they are named.
  restore(scores, bestSan) {
    const game = this.#game;
    const best = bestSan.map((san, ply) => {
      if (!san) return undefined;
      try {
        const move = chessAt(game.fenAt(ply)).move(san);
        return move.from + move.to + (move.promotion ?? '');
      } catch {
        return undefined;
      }
    });
    this.#finish(this.#key(), scores, best, null);
  }

  #key() {
    const game = this.#game;
    return `${game.startFen}|${game.uciMoves().join(' ')}`;
  }

  #next() {
    const job = this.#job;
    const game = this.#game;
    if (job.key !== this.#key()) {
      this.cancel();
      return;
    }
    for (;;) {
      job.ply += 1;
      if (job.ply >= job.total) {
        this.#job = null;
        this.#finish(job.key, job.scores, job.best, performance.now() - job.startedAt);
        return;
      }
      const chess = chessAt(game.fenAt(job.ply));
      if (chess.moves().length > 0) break;
      job.scores[job.ply] = terminalScore(chess);
      game.setScore(job.ply, job.scores[job.ply]);
    }
    const id = this.#engine.search('review', job.ply, game.fenAt(job.ply));
    job.id = id;
    const { fen, moves } = game.searchLine(job.ply);
    this.#engine.go(id, fen, moves, { nodes: REVIEW_NODES }, 'analyse');
    this.emit('changed');
  }

  #finish(key, scores, best, ms) {
    const game = this.#game;
    const full = scores.slice();
    for (let ply = 0; ply <= game.plies; ++ply) {
      if (full[ply]) continue;
      const chess = chessAt(game.fenAt(ply));
      if (chess.moves().length === 0) full[ply] = terminalScore(chess);
    }
    const verdict = judgeGame({
      scores: full, played: game.uciMoves(), best, whiteFirst: game.startFen.split(' ')[1] === 'w',
    });
    // The better moves in SAN, in the position where the move was played.
    for (const move of verdict.moves) {
      if (!move?.best) continue;
      const chess = chessAt(game.fenAt(move.ply - 1));
      try {
        move.bestSan = chess.move({ from: move.best.slice(0, 2), to: move.best.slice(2, 4), promotion: move.best[4] }).san;
      } catch {
        move.best = null;
      }
    }
    verdict.ms = ms;
    verdict.scores = full;
    this.#done = { key, verdict };
    this.emit('changed');
    this.emit('done', verdict);
  }
}
