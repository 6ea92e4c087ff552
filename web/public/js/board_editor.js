// The board editor's panel: the pieces to put on the board (or the hand
// that drags them about and off it, or the eraser), the side to move, the
// castling rights and en passant squares the pieces allow (no others are
// offered; a right with a rook off the corner, or a king off the e-file,
// makes the position one of Chess960), and the FEN, kept in step both ways
// (a typed FEN's counters kept, what of it is left out said; one that is no
// FEN refused, and nothing taken until the board is set again); a position
// that cannot be played is named so, and "Analyse" and "Play from here"
// take one that can.
// It holds the position being set up; the board shows it while the panel is
// open. It announces 'changed' (the board must show the new position),
// 'analyse' (fen), 'play' (fen), and 'opened' / 'closed'.
import { DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import { Chess } from '/vendor/chess.js/chess.js';
import { Events } from './events.js';
import {
  castlingChosen, castlingOffered, castlingRooks, enPassantOffered, fenFormProblem, setupFen, setupProblem, squaresOf,
} from './position_setup.js';
import { fullFen } from './import_text.js';
import { hasRookFiles } from './chess960.js';

const PIECES = ['K', 'Q', 'R', 'B', 'N', 'P', 'k', 'q', 'r', 'b', 'n', 'p'];
const PIECE_NAMES = { k: 'king', q: 'queen', r: 'rook', b: 'bishop', n: 'knight', p: 'pawn' };

export class BoardEditor extends Events {
  #parts;
  #board = squaresOf(DEFAULT_POSITION.split(' ')[0]);
  #side = 'w';
  // The castling rooks' squares.
  #castling = ['h1', 'a1', 'h8', 'a8'];
  #enPassant = '-';
  #halfmoves = 0;
  #moveNumber = 1;
  // Why the FEN typed last was refused (nothing is taken until the board is set again), or null.
  #refused = null;
  // What of the FEN typed last was left out, said with the verdict until the position changes.
  #note = '';
  #tool = 'hand';

  // `parts`: { panel, palette, empty, start, shown, side, rights, enPassant, fen, message, analyse, play }.
  constructor(parts, shownFen) {
    super();
    this.#parts = parts;
    const tools = [['hand', 'Move and drag off'], ...PIECES.map((piece) => [piece, `${piece === piece.toUpperCase() ? 'White' : 'Black'} ${PIECE_NAMES[piece.toLowerCase()]}`]), ['erase', 'Remove']];
    parts.palette.replaceChildren(...tools.map(([tool, name]) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.tool = tool;
      button.title = name;
      button.setAttribute('aria-label', name);
      if (PIECES.includes(tool)) {
        const colour = tool === tool.toUpperCase() ? 'w' : 'b';
        button.innerHTML = `<svg viewBox="0 0 40 40" aria-hidden="true"><use href="/vendor/cm-chessboard/assets/pieces/standard.svg#${colour}${tool.toLowerCase()}"></use></svg>`;
      } else {
        button.textContent = tool === 'hand' ? 'Drag' : '✕';
        button.classList.add('palette-word');
      }
      return button;
    }));
    parts.palette.addEventListener('click', (event) => {
      const tool = event.target.closest?.('button[data-tool]')?.dataset.tool;
      if (tool) {
        this.#tool = tool;
        this.#draw();
      }
    });
    parts.empty.addEventListener('click', () => this.#set('4k3/8/8/8/8/8/8/4K3 w - - 0 1'));
    parts.start.addEventListener('click', () => this.#set(DEFAULT_POSITION));
    parts.shown.addEventListener('click', () => this.#set(shownFen()));
    parts.side.addEventListener('change', () => {
      this.#side = parts.side.value;
      this.#changed();
    });
    parts.rights.addEventListener('change', (event) => {
      // One rook a side of each king: the one just ticked takes the place of another.
      const box = event.target;
      const wing = (input) => input.dataset.wing;
      const boxes = [...parts.rights.querySelectorAll('input')];
      for (const other of boxes) if (box.checked && other !== box && wing(other) === wing(box)) other.checked = false;
      this.#castling = boxes.filter((input) => input.checked).map((input) => input.dataset.rook);
      this.#changed();
    });
    parts.enPassant.addEventListener('change', () => {
      this.#enPassant = parts.enPassant.value;
      this.#changed();
    });
    parts.fen.addEventListener('change', () => this.#set(parts.fen.value, true));
    parts.analyse.addEventListener('click', () => this.#take('analyse'));
    parts.play.addEventListener('click', () => this.#take('play'));
    parts.panel.addEventListener('toggle', () => {
      if (parts.panel.open) this.#set(shownFen());
      this.emit(parts.panel.open ? 'opened' : 'closed');
    });
    this.#draw();
  }

  get open() { return this.#parts.panel.open; }
  get tool() { return this.#tool; }
  get fen() {
    return setupFen({
      board: this.#board, side: this.#side, castling: this.#castling, enPassant: this.#enPassant,
      halfmoves: this.#halfmoves, moveNumber: this.#moveNumber,
    });
  }

  // A square of the board pressed with a piece or the eraser in hand.
  press(square) {
    if (this.#tool === 'erase') delete this.#board[square];
    else if (PIECES.includes(this.#tool)) {
      if (this.#board[square] === this.#tool) delete this.#board[square];
      else this.#board[square] = this.#tool;
    }
    this.#changed();
  }

  // A piece dragged from one square to another (null: off the board).
  drag(from, to) {
    const piece = this.#board[from];
    if (!piece) return;
    delete this.#board[from];
    if (to) this.#board[to] = piece;
    this.#changed();
  }

  // A FEN taken whole (typed, or a position to start from); one that is no
  // FEN is named, and changes nothing but that nothing can be taken from it.
  #set(text, typed = false) {
    const problem = fenFormProblem(text);
    if (problem) {
      if (!typed) return;
      this.#refused = `This is no FEN: ${problem}. Nothing was changed; set the board or type another FEN.`;
      this.#draw();
      return;
    }
    const fields = fullFen(text).split(/\s+/);
    this.#board = squaresOf(fields[0]);
    this.#side = fields[1];
    const { rooks, refused } = castlingRooks(this.#board, fields[2]);
    this.#castling = rooks;
    this.#enPassant = fields[3];
    this.#halfmoves = Number(fields[4]);
    this.#moveNumber = Number(fields[5]);
    const left = [];
    if (refused.length) left.push(`castling ${refused.join('')} (no king and rook for it)`);
    if (fields[3] !== '-' && !enPassantOffered(this.#board, this.#side).includes(fields[3])) {
      left.push(`en passant ${fields[3]} (no pawn there that can be taken so)`);
    }
    this.#changed(typed && left.length ? `Left out of the FEN typed: ${left.join(' and ')}.` : '');
  }

  #take(what) {
    if (this.#refused) {
      this.#say(this.#refused, true);
      return;
    }
    const fen = this.fen;
    const problem = setupProblem(fen, Chess);
    if (problem) {
      this.#say(`This position cannot be played: ${problem}.`, true);
      return;
    }
    this.#parts.panel.open = false;
    this.emit(what, fen);
  }

  // The position changed (by the board or the controls, or a FEN taken); `note` is said with the verdict.
  #changed(note = '') {
    this.#refused = null;
    this.#note = note;
    this.#draw();
    this.emit('changed');
  }

  #say(text, wrong) {
    this.#parts.message.textContent = text;
    this.#parts.message.classList.toggle('error', wrong);
  }

  #draw() {
    const parts = this.#parts;
    const fen = this.fen;
    const offered = castlingOffered(this.#board);
    const chosen = castlingChosen(this.#board, this.#castling);
    const passant = enPassantOffered(this.#board, this.#side);
    for (const button of parts.palette.querySelectorAll('button')) {
      button.setAttribute('aria-pressed', String(button.dataset.tool === this.#tool));
    }
    parts.side.value = this.#side;
    parts.rights.replaceChildren(...offered.map((right) => {
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.dataset.right = right.letter;
      box.dataset.rook = right.rook;
      box.dataset.wing = right.colour + (right.short ? 'k' : 'q');
      box.checked = chosen.some((taken) => taken.rook === right.rook);
      const name = `${right.colour === 'w' ? 'White' : 'Black'} ${right.short ? 'O-O' : 'O-O-O'}`;
      label.append(box, right.standard ? ` ${name}` : ` ${name} (rook ${right.rook})`);
      return label;
    }));
    if (!offered.length) parts.rights.textContent = 'no castling: no king and rook at home';
    parts.enPassant.replaceChildren(...['-', ...passant].map((square) => {
      const option = document.createElement('option');
      option.value = square;
      option.textContent = square === '-' ? 'none' : square;
      return option;
    }));
    parts.enPassant.value = passant.includes(this.#enPassant) ? this.#enPassant : '-';
    parts.enPassant.disabled = passant.length === 0;
    // A refused FEN stays in its box, to be mended.
    if (document.activeElement !== parts.fen && !this.#refused) parts.fen.value = fen;
    const problem = setupProblem(fen, Chess);
    const chess960 = hasRookFiles(fen) ? ' (Chess960 castling)' : '';
    const verdict = problem ? `Not a position to play: ${problem}.` : `A position to play${chess960}.`;
    if (this.#refused) this.#say(this.#refused, true);
    else this.#say(this.#note ? `${verdict} ${this.#note}` : verdict, Boolean(problem));
    parts.analyse.disabled = Boolean(problem || this.#refused);
    parts.play.disabled = Boolean(problem || this.#refused);
    document.body.dataset.editorFen = fen;
  }
}
