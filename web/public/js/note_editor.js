// The notes panel under the move list: the player's comment on the shown
// move (written, changed or deleted) and its marks, those of the move (!, ?,
// !!, ??, !?, ?!, □) and of the position (=, ∞, +=, =+, ±, ∓, +−, −+), and
// the others (N, and ⨀, ↑↑, ↑, →, ⇆, ⊕ of White or of Black), each
// pressed again to clear it. It shows the notes of the move it is given and
// announces what the player wants: 'comment' (the text, '' to delete) and
// 'nag' (the NAG pressed). Its colours choose the one a long press on a
// touch screen draws in; its drawing switch (for a mouse's left button, or
// fingers) makes every press and drag on the board draw in it: 'draw' (true
// or false). A comment is announced as it is typed (a moment after the last
// key, and at once when the box is left or the page hidden), with the id of
// the move it belongs to, so that nothing typed is lost, and how it came:
// 'saved' (Save or Enter) or 'typed' (any other way).
import { Events } from './events.js';
import { nagSymbol } from './move_tree.js';
import { COLOURS, MOVE_MARKS, OTHER_MARKS, POSITION_MARKS } from './notes.js';

// How long after the last key typed text is announced.
const TYPED_MS = 300;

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
  // Text typed and not yet announced: the move it is for, and the timer that announces it.
  #typedFor = null;
  #timer = null;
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
    parts.save.addEventListener('click', () => this.#announce());
    parts.remove.addEventListener('click', () => {
      parts.text.value = '';
      this.#announce();
    });
    parts.text.addEventListener('input', () => {
      this.#typedFor ??= this.#shownFor;
      clearTimeout(this.#timer);
      this.#timer = setTimeout(() => this.flush(), TYPED_MS);
    });
    parts.text.addEventListener('change', () => this.flush());
    parts.text.addEventListener('blur', () => this.flush());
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
        this.#announce();
      }
    });
  }

  // The text in the box announced now, for the move shown.
  #announce() {
    this.#typedFor ??= this.#shownFor;
    this.flush('saved');
  }

  // Announces the text typed and not yet announced.
  flush(how = 'typed') {
    clearTimeout(this.#timer);
    this.#timer = null;
    const id = this.#typedFor;
    this.#typedFor = null;
    if (id !== null) this.emit('comment', this.#parts.text.value, id, how);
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
    // Text typed for another move is announced for it before this one is shown.
    if (this.#typedFor !== null && this.#typedFor !== node.id) this.flush();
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
