// The box where the player types a move (the "/" key goes to it, Escape
// leaves it): as they type, it says which move Enter plays (a beginning
// that only one move fits is completed) or why none; Enter announces
// 'move' (the move as e7e8q) and empties the box, or says what is wrong.
import { Events } from './events.js';
import { readTypedMove, typingHint } from './typed_move.js';

export class MoveInput extends Events {
  #input;
  #hint;
  #chess;

  // `input` and `hint` elements; `chess()` gives the shown position (chess.js).
  constructor(input, hint, chess) {
    super();
    this.#input = input;
    this.#hint = hint;
    this.#chess = chess;
    input.addEventListener('input', () => this.#say(typingHint(this.#chess(), input.value), false));
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        input.value = '';
        this.#say('', false);
        input.blur();
      } else if (event.key === 'Enter') {
        event.preventDefault();
        const read = readTypedMove(this.#chess(), input.value);
        if (read.move) {
          input.value = '';
          this.#say('', false);
          this.emit('move', read.move);
        } else {
          this.#say(read.problem, true);
        }
      }
    });
    document.addEventListener('keydown', (event) => {
      if (event.key !== '/' || event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.target.closest?.('input, textarea, select, [contenteditable]')) return;
      event.preventDefault();
      input.focus();
    });
  }

  // A word from the controller (the move was refused).
  refuse(message) {
    this.#say(message, true);
  }

  #say(text, wrong) {
    this.#hint.textContent = text;
    this.#hint.classList.toggle('error', wrong);
  }
}
