// The analysis lines (MultiPV): each with its score and its moves in SAN,
// best first. Hovering over a move announces the position after it
// ('preview', fen; null when the pointer leaves); a click on a move
// announces the line up to that move ('play', [uci moves]) to be played on
// the analysis board.
import { chessAt } from './variant.js';
import { Events } from './events.js';
import { playUci } from './rules.js';
import { scoreText } from './scores.js';

// Moves of a line shown; the rest is left out.
const SHOWN_MOVES = 12;

export class LinesView extends Events {
  #list;
  // The lines drawn: for each, its moves (UCI) and the position after each.
  #drawn = [];
  // What is drawn, as one text, so that the same lines are not drawn again.
  #key = '';

  // `list`: the <ol> of the lines.
  constructor(list) {
    super();
    this.#list = list;
    list.addEventListener('mouseover', (event) => {
      const at = this.#moveOf(event.target);
      if (at) this.emit('preview', this.#drawn[at.line].fens[at.index]);
    });
    list.addEventListener('mouseleave', () => this.emit('preview', null));
    // Pressed, not clicked: the lines are drawn anew as the search goes on.
    list.addEventListener('pointerdown', (event) => {
      const at = this.#moveOf(event.target);
      if (!at) return;
      this.emit('preview', null);
      this.emit('play', this.#drawn[at.line].moves.slice(0, at.index + 1));
    });
  }

  // Shows the lines of a search of position `fen` ([{ score, pv }]), or none for null.
  show(fen, lines) {
    const list = this.#list;
    const key = lines ? `${fen}|${lines.map((line) => `${line?.score?.cp ?? `m${line?.score?.mate}`}:${line?.pv?.slice(0, SHOWN_MOVES).join(' ')}`).join('|')}` : '';
    if (key === this.#key) return;
    this.#key = key;
    list.replaceChildren();
    this.#drawn = [];
    list.hidden = !lines?.length;
    if (!lines) return;
    lines.forEach((line, rank) => {
      if (!line?.pv?.length) return;
      const chess = chessAt(fen);
      const drawn = { moves: [], fens: [] };
      const row = document.createElement('li');
      row.dataset.line = String(rank + 1);
      const score = document.createElement('span');
      score.className = 'line-score';
      score.textContent = scoreText(line.score);
      row.append(score);
      let number = Number.parseInt(fen.split(' ')[5], 10) || 1;
      for (const move of line.pv.slice(0, SHOWN_MOVES)) {
        const played = playUci(chess, move);
        if (!played) break;
        if (played.color === 'w' || drawn.moves.length === 0) {
          row.append(` ${number}${played.color === 'w' ? '.' : '...'}`);
        }
        if (played.color === 'b') number += 1;
        const item = document.createElement('span');
        item.className = 'line-move';
        item.textContent = played.san;
        item.dataset.line = String(this.#drawn.length);
        item.dataset.index = String(drawn.moves.length);
        row.append(' ', item);
        drawn.moves.push(move);
        drawn.fens.push(chess.fen());
      }
      this.#drawn.push(drawn);
      list.append(row);
    });
  }

  #moveOf(target) {
    const item = target.closest?.('.line-move');
    if (!item) return null;
    return { line: Number(item.dataset.line), index: Number(item.dataset.index) };
  }
}
