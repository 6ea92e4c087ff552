// Endless analysis of the shown position: the Analyse button starts and
// stops it, and it starts again whenever another position is shown. Its
// scores go into the game record. It announces 'starting' (before it is
// switched on) and 'changed' (a redraw is due).
import { chessAt } from './variant.js';
import { Events } from './events.js';

export class Analysis extends Events {
  #engine;
  #game;
  #view;
  #button;
  #active = false;
  // The running analysis search, or null.
  #id = null;

  // `view`: the analysis panel; `button`: the Analyse button.
  constructor({ engine, game, view, button }) {
    super();
    this.#engine = engine;
    this.#game = game;
    this.#view = view;
    this.#button = button;
  }

  get active() { return this.#active; }
  // The running analysis search (engine.js's record), or null.
  get search() { return this.#id === null ? null : this.#engine.searchById(this.#id) ?? null; }

  // Switches the analysis on or off (on only when no game is played).
  set(on) {
    if (on && (this.#game.playing() || !this.#engine.ready)) return;
    if (on) this.emit('starting');
    this.#active = on;
    if (on) {
      this.follow();
    } else if (this.#id !== null) {
      this.#engine.stop(this.#id);
      this.#id = null;
    }
    this.emit('changed');
  }

  // Analyses the shown position, when the analysis is on.
  follow() {
    if (!this.#active || !this.#engine.ready) return;
    const game = this.#game;
    const chess = chessAt(game.fenAt(game.view));
    if (chess.isGameOver() && chess.moves().length === 0) {
      if (this.#id !== null) this.#engine.stop(this.#id);
      this.#id = null;
      this.#view.follow(null);
      const mated = { mate: 0, mateSign: chess.turn() === 'w' ? -1 : 1 };
      this.#view.show({ score: chess.isCheckmate() ? mated : { cp: 0 }, fen: chess.fen() });
      return;
    }
    const id = this.#engine.search('analyse', game.view, game.fenAt(game.view));
    this.#id = id;
    this.#view.follow(id);
    this.#view.show(this.#engine.searchById(id));
    const { fen, moves } = game.searchLine(game.view);
    this.#engine.go(id, fen, moves, null, 'analyse');
  }

  // A new score of an analysis search: it is the score of its position.
  // True when the game record took it.
  noteInfo(search) {
    if (search.purpose !== 'analyse' || !search.score) return false;
    this.#game.setScore(search.ply, search.score, search.fen);
    return true;
  }

  // The Analyse button, for a game in progress or not, an engine ready or not.
  showButton(playing, ready) {
    const button = this.#button;
    button.disabled = !ready || playing;
    button.setAttribute('aria-pressed', String(this.#active));
    button.textContent = this.#active ? 'Stop analysis' : 'Analyse';
  }
}
