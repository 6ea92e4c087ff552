// The engine as the opponent in a game: asks for its move with the clocks'
// limits, ponders on the player's time on the reply it expects (when the
// Ponder setting is on), turns a right guess into a ponder hit, and answers
// a draw offer.
import { chessAt } from './variant.js';
import { endgameMaterial, playUci } from './rules.js';

// The engine takes a draw when its score is this near zero in an endgame.
const DRAW_MARGIN_CP = 25;
const ENDGAME_MATERIAL = 26;

export class EnginePlay {
  #engine;
  #game;
  #clocks;
  // The search whose move the game waits for, or null.
  #awaiting = null;
  // { id, move }: the search on the player's time and the reply it expects, or null.
  #pondering = null;

  constructor({ engine, game, clocks }) {
    this.#engine = engine;
    this.#game = game;
    this.#clocks = clocks;
  }

  get awaiting() { return this.#awaiting; }
  get pondering() { return this.#pondering && { ...this.#pondering }; }
  get thinking() { return this.#awaiting !== null; }

  // Asks for the engine's move when it is its turn; the search's id, or null.
  ask() {
    const game = this.#game;
    if (!game.playing() || !this.#engine.ready || game.live.turn() !== game.engineColour()) return null;
    const id = this.#engine.search('move', game.plies, game.fenAt(game.plies));
    this.#awaiting = id;
    this.#pondering = null;
    const { fen, moves } = game.searchLine(game.plies);
    this.#engine.go(id, fen, moves, this.#clocks.limits(game.tc), 'play');
    return id;
  }

  cancel() {
    if (this.#awaiting !== null) this.#engine.stop(this.#awaiting);
    if (this.#pondering) this.#engine.stop(this.#pondering.id);
    this.#awaiting = null;
    this.#pondering = null;
  }

  // The engine's answer to search `id`: true when it is the move the game waits for.
  accept(id, move) {
    if (id !== this.#awaiting || !this.#game.playing() || !move) return false;
    this.#awaiting = null;
    return true;
  }

  // After the engine's move: thinks on the player's time on `reply`.
  ponderAfter(reply) {
    const game = this.#game;
    if (!reply || !game.playing() || !this.#engine.values.Ponder || this.#clocks.kind !== 'clock') return;
    const trial = chessAt(game.live.fen());
    if (!playUci(trial, reply)) return;
    if (trial.isGameOver()) return;
    const id = this.#engine.search('ponder', game.plies + 1, trial.fen(), { prune: false });
    this.#pondering = { id, move: reply };
    const { fen, moves } = game.searchLine(game.plies);
    this.#engine.go(id, fen, [...moves, reply], this.#clocks.limits(game.tc), 'ponder');
  }

  // The player has played `move`: when the engine pondered on it, that
  // search goes on as its move search; its id, or null.
  ponderHit(move) {
    const pondered = this.#pondering;
    if (!pondered || pondered.move !== move) return null;
    this.#pondering = null;
    this.#awaiting = pondered.id;
    this.#engine.ponderhit(pondered.id);
    return pondered.id;
  }

  // The engine accepts a draw when its last score is near zero and few pieces are left.
  acceptsDraw() {
    const last = this.#engine.lastMoveScore();
    const material = endgameMaterial(this.#game.live);
    const level = last && last.cp !== undefined && Math.abs(last.cp) <= DRAW_MARGIN_CP;
    return Boolean(level && material <= ENDGAME_MATERIAL);
  }
}
