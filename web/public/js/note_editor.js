// The notes panel under the move list: the player's comment on the shown
// move (written, changed or deleted) and its marks, those of the move (!, ?,
// !!, ??, !?, ?!, □) and of the position (=, ∞, +=, =+, ±, ∓, +−, −+), and
// the others (N, and ⨀, ↑↑, ↑, →, ⇆, ⊕ of White or of Black), each
// pressed again to clear it. It shows the notes of the move it is given and
// announces what the player wants: 'comment' (the text, '' to delete) and
// 'nag' (the NAG pressed). Its colours choose the one a long press on a
// touch screen draws in; its drawing switch (for a mouse's left button, or
// fingers) makes every press and drag on the board draw in it: 'draw' (true
// or false).
import { Events } from './events.js';
import { nagSymbol } from './move_tree.js';
import { COLOURS, MOVE_MARKS, OTHER_MARKS, POSITION_MARKS } from './notes.js';

const COLOUR_NAMES = { G: 'green', R: 'red', B: 'blue', Y: 'yellow' };

const NAMES = {
  1: 'good move', 2: 'mistake', 3: 'brilliant move', 4: 'blunder', 5: 'interesting move', 6: 'dubious move',
  7: 'only move',
  10: 'equal position', 13: 'unclear position', 14: 'White is slightly better', 15: 'Black is slightly better',
  16: 'White is better', 17: 'Black is better', 18: 'White is winning', 19: 'Black is winning',
  146: 'novelty', 22: 'White is in zugzwang', 23: 'Black is in zugzwang',
  32: 'White has the better development', 33: 'Black has the better development',
  36: 'White has the initiative', 37: 'Black has the initiative', 40: 'White has the attack', 41: 'Black has the attack',
  132: 'White has counterplay', 133: 'Black has counterplay', 138: 'White is in time trouble', 139: 'Black is in time trouble',
};
// The side a mark is said of, shown by its button (the symbol is the same for both).
const SIDES = { 22: 'W', 23: 'B', 32: 'W', 33: 'B', 36: 'W', 37: 'B', 40: 'W', 41: 'B', 132: 'W', 133: 'B', 138: 'W', 139: 'B' };

function markButtons(box, nags) {
  box.replaceChildren(...nags.map((nag) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.nag = String(nag);
    button.textContent = nagSymbol(nag);
    button.title = NAMES[nag];
    button.setAttribute('aria-label', NAMES[nag]);
    button.setAttribute('aria-pressed', 'false');
    if (SIDES[nag]) button.dataset.side = SIDES[nag];
    return button;
  }));
}

export class NoteEditor extends Events {
  #parts;
  #shownFor = null;
  #drawing = false;
  #colour = 'G';

  // `parts`: { moveMarks, positionMarks, otherMarks, text, save, remove, label, draw, colours } elements.
  constructor(parts) {
    super();
    this.#parts = parts;
    markButtons(parts.moveMarks, MOVE_MARKS);
    markButtons(parts.positionMarks, POSITION_MARKS);
    markButtons(parts.otherMarks, OTHER_MARKS);
    for (const box of [parts.moveMarks, parts.positionMarks, parts.otherMarks]) {
      box.addEventListener('click', (event) => {
        const nag = event.target.closest?.('button[data-nag]')?.dataset.nag;
        if (nag) this.emit('nag', Number(nag));
      });
    }
    parts.save.addEventListener('click', () => this.emit('comment', parts.text.value));
    parts.remove.addEventListener('click', () => {
      parts.text.value = '';
      this.emit('comment', '');
    });
    parts.text.addEventListener('change', () => this.emit('comment', parts.text.value));
    parts.colours.replaceChildren(...COLOURS.map((colour) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.colour = colour;
      button.className = `draw-colour colour-${colour}`;
      button.setAttribute('aria-label', `Draw in ${COLOUR_NAMES[colour]}`);
      button.title = `Draw in ${COLOUR_NAMES[colour]}`;
      return button;
    }));
    parts.colours.addEventListener('click', (event) => {
      const colour = event.target.closest?.('[data-colour]')?.dataset.colour;
      if (!colour) return;
      this.#colour = colour;
      this.#drawButtons();
    });
    parts.draw.addEventListener('click', () => this.#setDrawing(!this.#drawing));
    this.#drawButtons();
    parts.text.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !event.shiftKey) {
        event.preventDefault();
        this.emit('comment', parts.text.value);
      }
    });
  }

  get drawing() { return this.#drawing; }
  get colour() { return this.#colour; }

  #setDrawing(on) {
    this.#drawing = on;
    this.#drawButtons();
    this.emit('draw', on);
  }

  #drawButtons() {
    this.#parts.draw.setAttribute('aria-pressed', String(this.#drawing));
    for (const button of this.#parts.colours.children) {
      button.setAttribute('aria-pressed', String(button.dataset.colour === this.#colour));
    }
  }

  // Shows the notes of `node` ({ id, san, nags }) with the player's words
  // `text`; `isMove` whether it is a move (the start takes a comment only).
  show(node, text, isMove, moveName) {
    const { moveMarks, positionMarks, label } = this.#parts;
    // What the player is typing stays until another move is shown.
    if (this.#shownFor !== node.id || document.activeElement !== this.#parts.text) this.#parts.text.value = text;
    this.#shownFor = node.id;
    label.textContent = isMove ? `Notes on ${moveName}` : 'Notes before the first move';
    for (const button of [...moveMarks.children, ...positionMarks.children, ...this.#parts.otherMarks.children]) {
      button.disabled = !isMove;
      button.setAttribute('aria-pressed', String(isMove && node.nags.includes(Number(button.dataset.nag))));
    }
    this.#parts.remove.disabled = text === '';
  }
}
