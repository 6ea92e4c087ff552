// The start of the next game and of a board set up for analysis: standard
// chess, or Chess960 from the position numbered in the form (0-959, 518 is
// the standard start) or, with no number, one drawn at random. The number
// field and the set-up button show while Chess960 is chosen; the button
// announces 'set-up' ({ number, fen }).
import { DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import { Events } from './events.js';
import { chess960Start } from './variant.js';

export class StartChoice extends Events {
  #form;

  // `form`: { variant (select: standard, chess960), number (input), numberChoice (its label), setUp (button) }.
  constructor(form) {
    super();
    this.#form = form;
    form.variant.addEventListener('change', () => this.#showFields());
    form.setUp.addEventListener('click', () => {
      const start = this.start();
      this.emit('set-up', start);
    });
    this.#showFields();
  }

  // Whether the next game is one of Chess960.
  get chess960() {
    return this.#form.variant.value === 'chess960';
  }

  // The start chosen: { number (null in standard chess), fen }, or { problem } for a number out of range.
  start() {
    if (!this.chess960) return { number: null, fen: DEFAULT_POSITION };
    const text = this.#form.number.value.trim();
    if (text === '') return chess960Start(null);
    const number = Number(text);
    if (!Number.isInteger(number) || number < 0 || number > 959) {
      return { problem: 'Chess960 starts are numbered 0 to 959 (518 is the standard start); leave the number empty for a random one.' };
    }
    return chess960Start(number);
  }

  #showFields() {
    const form = this.#form;
    form.numberChoice.hidden = !this.chess960;
    form.setUp.hidden = !this.chess960;
  }
}
