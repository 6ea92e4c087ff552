// The board editor's panel: the pieces to put on the board (or the hand
// that drags them about and off it, or the eraser), the side to move, the
// castling rights and en passant squares the pieces allow (no others are
// offered), and the FEN, kept in step both ways; a position that cannot be
// played is named so, and "Analyse" and "Play from here" take one that can.
// It holds the position being set up; the board shows it while the panel is
// open. It announces 'changed' (the board must show the new position),
// 'analyse' (fen), 'play' (fen), and 'opened' / 'closed'.
import { DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import { Chess } from '/vendor/chess.js/chess.js';
import { Events } from './events.js';
import { castlingOffered, enPassantOffered, setupFen, setupProblem, squaresOf } from './position_setup.js';
import { fullFen } from './import_text.js';

const PIECES = ['K', 'Q', 'R', 'B', 'N', 'P', 'k', 'q', 'r', 'b', 'n', 'p'];
const PIECE_NAMES = { k: 'king', q: 'queen', r: 'rook', b: 'bishop', n: 'knight', p: 'pawn' };
const RIGHT_NAMES = { K: 'White O-O', Q: 'White O-O-O', k: 'Black O-O', q: 'Black O-O-O' };

export class BoardEditor extends Events {
  #parts;
  #board = squaresOf(DEFAULT_POSITION.split(' ')[0]);
  #side = 'w';
  #castling = 'KQkq';
  #enPassant = '-';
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
    parts.rights.addEventListener('change', () => {
      this.#castling = [...parts.rights.querySelectorAll('input:checked')].map((box) => box.dataset.right).join('');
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
  get fen() { return setupFen({ board: this.#board, side: this.#side, castling: this.#castling, enPassant: this.#enPassant }); }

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

  // A FEN taken whole (typed, or a position to start from); a wrong one is named and changes nothing.
  #set(text, typed = false) {
    const fields = fullFen(text).split(/\s+/);
    if (fields.length !== 6 || fields[0].split('/').length !== 8 || !/^[wb]$/.test(fields[1])) {
      this.#say(typed ? 'This is no FEN: it needs the board, the side to move, castling rights and the en passant square.' : '', true);
      return;
    }
    this.#board = squaresOf(fields[0]);
    this.#side = fields[1];
    this.#castling = fields[2] === '-' ? '' : fields[2];
    this.#enPassant = fields[3];
    this.#changed();
  }

  #take(what) {
    const fen = this.fen;
    const problem = setupProblem(fen, Chess);
    if (problem) {
      this.#say(`This position cannot be played: ${problem}.`, true);
      return;
    }
    this.#parts.panel.open = false;
    this.emit(what, fen);
  }

  #changed() {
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
    const passant = enPassantOffered(this.#board, this.#side);
    for (const button of parts.palette.querySelectorAll('button')) {
      button.setAttribute('aria-pressed', String(button.dataset.tool === this.#tool));
    }
    parts.side.value = this.#side;
    parts.rights.replaceChildren(...['K', 'Q', 'k', 'q'].filter((right) => offered.includes(right)).map((right) => {
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.dataset.right = right;
      box.checked = this.#castling.includes(right);
      label.append(box, ` ${RIGHT_NAMES[right]}`);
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
    if (document.activeElement !== parts.fen) parts.fen.value = fen;
    const problem = setupProblem(fen, Chess);
    this.#say(problem ? `Not a position to play: ${problem}.` : 'A position to play.', Boolean(problem));
    parts.analyse.disabled = Boolean(problem);
    parts.play.disabled = Boolean(problem);
    document.body.dataset.editorFen = fen;
  }
}
