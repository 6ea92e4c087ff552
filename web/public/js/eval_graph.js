// The evaluation graph of the game: every position searched for a short
// fixed time, one after the other, each score kept in the game record and
// drawn over the game (graph.js). It announces 'starting' (before its first
// search), 'changed' (a redraw is due) and 'show' (ply: a click on the graph).
import { chessAt } from './variant.js';
import { Events } from './events.js';
import { drawGraph, graphPly } from './graph.js';

// Each position is searched this long.
const GRAPH_MS = 150;

export class EvalGraph extends Events {
  #engine;
  #game;
  #svg;
  #button;
  // { ply, total, id }: the position being searched, of how many, by which search; or null.
  #job = null;

  // `svg`: the graph; `button`: the Evaluation graph button.
  constructor({ engine, game, svg, button }) {
    super();
    this.#engine = engine;
    this.#game = game;
    this.#svg = svg;
    this.#button = button;
    svg.addEventListener('click', (event) => this.emit('show', graphPly(svg, event, game.plies + 1)));
  }

  get running() { return this.#job !== null; }

  // Starts the searches, or stops them when they run.
  toggle() {
    if (this.#game.playing() || !this.#engine.ready) return;
    if (this.#job) {
      this.stop();
      this.emit('changed');
      return;
    }
    this.emit('starting');
    this.#job = { ply: -1, total: this.#game.plies + 1 };
    this.#next();
  }

  stop() {
    if (!this.#job) return;
    this.#engine.stop(this.#job.id);
    this.#job = null;
  }

  // The engine's answer to a graph search: its score, then the next position.
  done(id, search) {
    const job = this.#job;
    if (!job || job.id !== id) return;
    if (search.score) this.#game.setScore(search.ply, search.score, search.fen);
    this.#next();
  }

  // `concealed`: no scores while a game is played, unless asked for.
  draw(concealed = false) {
    const game = this.#game;
    if (concealed) drawGraph(this.#svg, [], game.plies + 1, game.view, 'Scores are hidden during the game');
    else drawGraph(this.#svg, game.scores, game.plies + 1, game.view);
  }

  // The button, for a game in progress or not, an engine ready or not.
  showButton(playing, ready) {
    this.#button.disabled = !ready || playing;
    this.#button.textContent = this.#job ? `Stop graph (${this.#job.ply}/${this.#job.total})` : 'Evaluation graph';
  }

  // Positions without a move are scored by the rules and not searched.
  #next() {
    const job = this.#job;
    const game = this.#game;
    for (;;) {
      job.ply += 1;
      if (job.ply >= job.total) {
        this.#job = null;
        this.emit('changed');
        return;
      }
      const chess = chessAt(game.fenAt(job.ply));
      if (chess.moves().length > 0) break;
      const winner = chess.turn() === 'w' ? -1 : 1;
      game.setScore(job.ply, chess.isCheckmate() ? { mate: 0, mateSign: winner } : { cp: 0 });
    }
    const id = this.#engine.search('graph', job.ply, game.fenAt(job.ply));
    job.id = id;
    const { fen, moves } = game.searchLine(job.ply);
    this.#engine.go(id, fen, moves, { movetime: GRAPH_MS }, 'analyse');
    this.emit('changed');
  }
}
