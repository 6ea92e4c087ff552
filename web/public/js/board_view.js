// The board (cm-chessboard): shows a position with the last move and a king
// in check marked, turns to either side, and takes the player's moves by
// drag, click or touch, with the promotion dialog (a king dropped on its own
// rook castles). A move is played on the board at once, never animated, so
// that the next one can start right away. It only announces a move
// tried ('move', with the move as e7e8q and whether the piece was dragged);
// the controller decides whether it is played. It announces 'turned' when
// it turns. The body's data-settled is "yes" once the board shows the latest
// position the right way round, with every animation done. A right-button
// drag draws: it announces 'shape' ({ colour, from, to }, from = to for a
// circle; the keys held pick the colour), and `showShapes` draws the notes
// of the shown move beside the analysis arrows. While the board editor
// has it (`editWith`), pieces are dragged freely ('edit-drag', from, to or
// null when dropped off the board), and with a piece or the eraser in hand
// a square pressed announces 'edit-press' (square). While the notes draw
// (`drawWith`), a press and a drag draw in the colour given instead of moving.
// On a touch screen a finger held still on a square (LONG_PRESS_MS) starts a
// drawing in the colour `drawColour()` names: let go on another square for
// an arrow, on the same one for a circle; a quicker tap or drag moves as ever.
import { DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import { Chessboard, COLOR, INPUT_EVENT_TYPE } from '/vendor/cm-chessboard/src/Chessboard.js';
import { Arrows } from '/vendor/cm-chessboard/src/extensions/arrows/Arrows.js';
import { Markers, MARKER_TYPE } from '/vendor/cm-chessboard/src/extensions/markers/Markers.js';
import { PROMOTION_DIALOG_RESULT_TYPE } from '/vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';
import { Events } from './events.js';
import { PromotionOnFile } from './promotion_on_file.js';
import { colourOfKeys, COLOURS } from './notes.js';
import { checkedKing } from './rules.js';
import { chessAt } from './variant.js';

// Squares of the last move and of a king in check.
const LAST_MOVE = { class: 'marker-last-move', slice: 'markerSquare' };
const CHECK = { class: 'marker-check', slice: 'markerSquare' };
const PREMOVE = { class: 'marker-premove', slice: 'markerSquare' };
// The circles of the player's notes, one marker type a colour.
const CIRCLES = Object.fromEntries(COLOURS.map((colour) => [colour, { class: `marker-note-${colour}`, slice: 'markerCircle' }]));

// A finger held this long on a square draws; one that moves more than this many pixels first does not.
export const LONG_PRESS_MS = 450;
const LONG_PRESS_SLOP = 10;
// The square a long press started on.
const DRAW_START = { class: 'marker-draw-start', slice: 'markerSquare' };

const squareAt = (x, y) => document.elementFromPoint(x, y)?.closest?.('[data-square]')?.getAttribute('data-square') ?? null;

const boardColour = (colour) => (colour === 'w' ? COLOR.white : COLOR.black);

// The legal moves from `from` that a drop on `to` stands for: those to that
// square, or castling when a king is dropped on its own rook. A Chess960
// castling is the king taking its rook, and a drop on the square the king
// ends on castles too (unless the king can simply step there).
function targets(chess, from, to) {
  const moves = chess.moves({ square: from, verbose: true });
  const direct = moves.filter((move) => move.to === to);
  if (direct.length) return direct;
  const castling = moves.filter((move) => move.kingTo === to);
  if (castling.length) return castling;
  const piece = chess.get(from);
  const rook = chess.get(to);
  if (piece?.type !== 'k' || rook?.type !== 'r' || rook.color !== piece.color || to[1] !== from[1]) return [];
  const side = to[0] > from[0] ? 'k' : 'q';
  return moves.filter((move) => move.flags.includes(side));
}

export class BoardView extends Events {
  #board;
  // { mayMove(), chess(), shown(), premoveColour() }: whether the player may
  // move now, the shown position (chess.js), { fen, lastMove } of the shown
  // position, and the colour that may move ahead now (or null).
  #source;
  #orientation = 'w';
  // A dragged move, played once the board has finished moving the piece itself.
  #pendingMove = null;
  // The board turns one turn at a time, so quick clicks are queued.
  #turning = Promise.resolve();
  #settles = 0;
  #previewing = false;
  // A move entered ahead during the engine's turn, and whether one is being entered.
  #premove = null;
  #premoving = false;
  // The analysis arrows' moves and the notes' shapes drawn now, as one text each.
  #arrows = [];
  #shapes = { arrows: [], circles: [] };
  #drawn = '';
  // The square a right-button drag started on.
  #drawFrom = null;
  // While the editor has the board: the tool in hand (a function), else null.
  #editTool = null;
  // While the notes draw with presses: the colour (a function), else null; the square a drawing started on.
  #drawColour = null;
  #pressFrom = null;
  // The colour a long press draws in (a function); the press under way: { square, x, y, timer, drawing }.
  #longColour = () => 'G';
  #long = null;

  constructor(element, source) {
    super();
    this.#source = source;
    this.#board = new Chessboard(element, {
      position: DEFAULT_POSITION,
      assetsUrl: '/vendor/cm-chessboard/assets/',
      // The sprite is referenced, not copied in, so that the piece set can change.
      assetsCache: false,
      style: { cssClass: 'default', borderType: 'none', showCoordinates: true, animationDuration: 200 },
      extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.frame } }, { class: PromotionOnFile }, { class: Arrows }],
    });
    this.#board.enableMoveInput((event) => this.#input(event));
    element.addEventListener('mousedown', (event) => {
      if (event.button === 2) this.#drawFrom = squareAt(event.clientX, event.clientY);
    });
    element.addEventListener('mouseup', (event) => {
      if (event.button !== 2 || !this.#drawFrom) return;
      const from = this.#drawFrom;
      this.#drawFrom = null;
      const to = squareAt(event.clientX, event.clientY);
      if (to) this.emit('shape', { colour: colourOfKeys(event), from, to });
    });
    element.addEventListener('contextmenu', (event) => event.preventDefault());
    // With a piece or the eraser in hand, a press is the editor's, not a move's.
    const press = (event) => {
      if (!this.#editTool || this.#editTool() === 'hand' || (event.type === 'mousedown' && event.button !== 0)) return;
      const point = event.touches?.[0] ?? event;
      const square = squareAt(point.clientX, point.clientY);
      if (!square) return;
      event.preventDefault();
      event.stopPropagation();
      this.emit('edit-press', square);
    };
    element.addEventListener('mousedown', press, { capture: true });
    element.addEventListener('touchstart', press, { capture: true, passive: false });
    // Drawing with a finger or the left button: from the square pressed to the one let go on.
    const drawStart = (event) => {
      if (!this.#drawColour || this.#editTool || (event.type === 'mousedown' && event.button !== 0)) return;
      const point = event.touches?.[0] ?? event;
      this.#pressFrom = squareAt(point.clientX, point.clientY);
      if (!this.#pressFrom) return;
      event.preventDefault();
      event.stopPropagation();
    };
    const drawEnd = (event) => {
      if (!this.#drawColour || !this.#pressFrom) return;
      const point = event.changedTouches?.[0] ?? event;
      const from = this.#pressFrom;
      this.#pressFrom = null;
      const to = squareAt(point.clientX, point.clientY);
      event.preventDefault();
      if (to) this.emit('shape', { colour: this.#drawColour(), from, to });
    };
    element.addEventListener('mousedown', drawStart, { capture: true });
    element.addEventListener('touchstart', drawStart, { capture: true, passive: false });
    element.addEventListener('mouseup', drawEnd, { capture: true });
    element.addEventListener('touchend', drawEnd, { capture: true, passive: false });
    this.#listenForLongPress(element);
  }

  // A long press: a finger held still draws. Once it draws, the board's own
  // move input is called off and the finger's moves and lifting are the
  // drawing's (no scrolling, no move, no click made of the touch).
  #listenForLongPress(element) {
    const start = (event) => {
      this.#endLongPress();
      if (this.#editTool || this.#drawColour || event.touches.length !== 1) return;
      const { clientX: x, clientY: y } = event.touches[0];
      const square = squareAt(x, y);
      if (!square) return;
      const press = { square, x, y, drawing: false, timer: null };
      press.timer = setTimeout(() => {
        if (this.#long !== press) return;
        press.drawing = true;
        this.#board.cancelMoveInput();
        this.#board.removeLegalMovesMarkers();
        this.#board.addMarker(DRAW_START, square);
        document.body.dataset.longPress = square;
        navigator.vibrate?.(10);
      }, LONG_PRESS_MS);
      this.#long = press;
    };
    const move = (event) => {
      const press = this.#long;
      if (!press) return;
      if (press.drawing) {
        if (event.cancelable) event.preventDefault();
        event.stopPropagation();
        return;
      }
      const { clientX: x, clientY: y } = event.touches[0];
      if (Math.hypot(x - press.x, y - press.y) > LONG_PRESS_SLOP) this.#endLongPress();
    };
    const end = (event) => {
      const press = this.#long;
      this.#endLongPress();
      if (!press?.drawing) return;
      if (event.cancelable) event.preventDefault();
      event.stopPropagation();
      if (event.type !== 'touchend') return;
      const point = event.changedTouches[0];
      const to = squareAt(point.clientX, point.clientY);
      if (to) this.emit('shape', { colour: this.#longColour(), from: press.square, to });
    };
    element.addEventListener('touchstart', start, { capture: true, passive: true });
    element.addEventListener('touchmove', move, { capture: true, passive: false });
    element.addEventListener('touchend', end, { capture: true, passive: false });
    element.addEventListener('touchcancel', end, { capture: true, passive: false });
  }

  #endLongPress() {
    if (!this.#long) return;
    clearTimeout(this.#long.timer);
    if (this.#long.drawing) {
      this.#board.removeMarkers(DRAW_START);
      document.body.dataset.longPress = '';
    }
    this.#long = null;
  }

  // The colour long presses draw in (`colour()` names it).
  longPressWith(colour) {
    this.#longColour = colour;
  }

  // Presses draw in `colour()`'s colour, or move pieces again (null).
  drawWith(colour) {
    this.#drawColour = colour;
    this.#pressFrom = null;
    document.body.dataset.drawing = colour ? 'yes' : 'no';
  }

  // The editor takes the board (`tool()` gives the tool in hand), or gives it back (null).
  editWith(tool) {
    this.#editTool = tool;
    document.body.dataset.editing = tool ? 'yes' : 'no';
  }

  // The board's colours (a cm-chessboard theme) and piece set (a sprite of its assets).
  setLook({ board, pieces }) {
    const style = this.#board.props.style;
    const view = this.#board.view;
    style.cssClass = board;
    style.pieces.file = `pieces/${pieces}.svg`;
    view.svg.setAttribute('class', `cm-chessboard border-type-${style.borderType} ${board}`);
    view.redrawPieces();
    document.body.dataset.look = `${board} ${pieces}`;
  }

  // The board itself, for the page's tests and measurements.
  get chessboard() { return this.#board; }
  get orientation() { return this.#orientation; }

  // Shows the shown position with its marks; returns the board's promise.
  show(animate) {
    this.#previewing = false;
    const placed = this.#board.setPosition(this.#source.shown().fen, animate);
    this.#mark();
    return placed;
  }

  // Shows another position for a moment (a move of an analysis line
  // hovered), or the shown one again for null.
  preview(fen) {
    if (!fen && !this.#previewing) return;
    this.#previewing = Boolean(fen);
    this.#board.setPosition(fen ?? this.#source.shown().fen, false);
  }

  // Arrows for moves (e2e4), the first the strongest; none for an empty list.
  showArrows(moves) {
    this.#arrows = moves;
    this.#draw();
  }

  // The arrows and circles of the shown move's notes ({ arrows, circles }).
  showShapes(shapes) {
    this.#shapes = shapes;
    this.#draw();
  }

  #draw() {
    const key = JSON.stringify([this.#arrows, this.#shapes]);
    if (key === this.#drawn) return;
    this.#drawn = key;
    const board = this.#board;
    board.removeArrows();
    this.#arrows.forEach((move, i) => {
      board.addArrow({ class: `arrow-rank-${Math.min(i + 1, 5)}` }, move.slice(0, 2), move.slice(2, 4));
    });
    for (const arrow of this.#shapes.arrows) board.addArrow({ class: `arrow-note-${arrow.colour}` }, arrow.from, arrow.to);
    for (const type of Object.values(CIRCLES)) board.removeMarkers(type);
    for (const circle of this.#shapes.circles) board.addMarker(CIRCLES[circle.colour], circle.square);
    document.body.dataset.shapes = this.#shapes.arrows.map((arrow) => arrow.colour + arrow.from + arrow.to)
      .concat(this.#shapes.circles.map((circle) => circle.colour + circle.square)).join(',');
  }

  // The body's data-settled turns "yes" when `promise` and every turn are done,
  // unless a later settle came first.
  settle(promise) {
    const token = ++this.#settles;
    document.body.dataset.settled = 'no';
    Promise.all([promise, this.#turning]).then(() => {
      if (token === this.#settles) document.body.dataset.settled = 'yes';
    });
  }

  // Turns the board so that `colour` plays up the board; announces 'turned' when it did.
  orient(colour) {
    if (this.#orientation === colour && this.#board.getOrientation() === boardColour(colour)) return false;
    this.#orientation = colour;
    this.#turning = this.#turning.then(() => this.#board.setOrientation(boardColour(colour)))
      .then(() => this.#mark());
    this.settle(this.#turning);
    this.emit('turned');
    return true;
  }

  flip() {
    return this.orient(this.#orientation === 'w' ? 'b' : 'w');
  }

  #mark() {
    const board = this.#board;
    const { fen, lastMove } = this.#source.shown();
    board.removeMarkers(LAST_MOVE);
    board.removeMarkers(CHECK);
    if (lastMove) {
      board.addMarker(LAST_MOVE, lastMove.from);
      board.addMarker(LAST_MOVE, lastMove.to);
    }
    let king = null;
    try {
      king = checkedKing(chessAt(fen));
    } catch {
      // A position being set up may be none to play.
    }
    if (king) board.addMarker(CHECK, king);
  }

  // The move entered during the engine's turn (e2e4), or null; reading it clears it.
  takePremove() {
    const move = this.#premove;
    this.clearPremove();
    return move;
  }

  clearPremove() {
    this.#premove = null;
    this.#board.removeMarkers(PREMOVE);
    document.body.dataset.premove = '';
  }

  // During the engine's turn a piece of the player's may be moved ahead: the
  // move is kept (shown by two marks) and played when the turn comes, if it
  // is legal then. Its target must be one the piece could reach were it the
  // player's turn now.
  #premoveStart(event) {
    const colour = this.#source.premoveColour?.();
    const piece = colour ? this.#source.chess().get(event.squareFrom) : null;
    if (!piece || piece.color !== colour) return false;
    this.#premoving = true;
    return true;
  }

  #premoveEnd(event) {
    this.#premoving = false;
    const fields = this.#source.chess().fen().split(' ');
    fields[1] = this.#source.premoveColour();
    fields[3] = '-';
    let moves = [];
    try {
      // The same drops as a move now: a castling by the king on its rook or on the square it ends on.
      moves = targets(chessAt(fields.join(' ')), event.squareFrom, event.squareTo);
    } catch {
      moves = [];
    }
    this.clearPremove();
    if (!moves.length) return false;
    // A pawn moved ahead to the last rank becomes a queen.
    this.#premove = moves[0].from + moves[0].to + (moves[0].promotion ? 'q' : '');
    this.#board.addMarker(PREMOVE, moves[0].from);
    this.#board.addMarker(PREMOVE, moves[0].to);
    document.body.dataset.premove = this.#premove;
    return false;
  }

  // The board editor's drags: any piece anywhere, or off the board.
  #editInput(event) {
    switch (event.type) {
      case INPUT_EVENT_TYPE.moveInputStarted:
        return this.#editTool() === 'hand';
      case INPUT_EVENT_TYPE.validateMoveInput:
        event.animate = false;
        this.emit('edit-drag', event.squareFrom, event.squareTo);
        return true;
      case INPUT_EVENT_TYPE.moveInputCanceled:
        if (event.reason === 'movedOutOfBoard') this.emit('edit-drag', event.squareFrom, null);
        return undefined;
      default:
        return undefined;
    }
  }

  #input(event) {
    if (this.#editTool) return this.#editInput(event);
    const board = this.#board;
    switch (event.type) {
      case INPUT_EVENT_TYPE.moveInputStarted: {
        if (!this.#source.mayMove()) return this.#premoveStart(event);
        this.clearPremove();
        const moves = this.#source.chess().moves({ square: event.squareFrom, verbose: true });
        if (!moves.length) return false;
        board.addLegalMovesMarkers(moves);
        return true;
      }
      case INPUT_EVENT_TYPE.validateMoveInput: {
        if (this.#premoving) return this.#premoveEnd(event);
        board.removeLegalMovesMarkers();
        const chess = this.#source.chess();
        const moves = targets(chess, event.squareFrom, event.squareTo);
        if (!moves.length) return false;
        // The board does not animate the move it was given: it is played
        // at once and the next input is taken at once.
        event.animate = false;
        if (moves.some((move) => move.promotion)) {
          board.showPromotionDialog(event.squareTo, chess.turn(), (result) => {
            if (result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
              this.emit('move', event.squareFrom + event.squareTo + result.piece.charAt(1), false);
            } else {
              board.setPosition(this.#source.shown().fen, true);
            }
          });
          return true;
        }
        this.#pendingMove = moves[0].from + moves[0].to;
        return true;
      }
      case INPUT_EVENT_TYPE.moveInputFinished:
        if (this.#pendingMove) {
          const move = this.#pendingMove;
          this.#pendingMove = null;
          this.emit('move', move, true);
        }
        return undefined;
      case INPUT_EVENT_TYPE.moveInputCanceled:
        this.#premoving = false;
        board.removeLegalMovesMarkers();
        return undefined;
      default:
        return undefined;
    }
  }
}
