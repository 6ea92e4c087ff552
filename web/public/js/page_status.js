// What the page says about itself: a notice above the board, the engine's
// state in the header (and the body's data-engine), and the line under the
// board that tells whose move it is or how the game ended.
import { colourName } from './rules.js';

export class PageStatus {
  #notice;
  #engine;
  #game;

  // `elements`: { notice, engine, game }.
  constructor({ notice, engine, game }) {
    this.#notice = notice;
    this.#engine = engine;
    this.#game = game;
  }

  notify(text) {
    this.#notice.textContent = text;
    this.#notice.hidden = false;
  }

  hideNotice() {
    this.#notice.hidden = true;
  }

  // `state`: 'starting', 'ready', 'lost' or 'failed'.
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
