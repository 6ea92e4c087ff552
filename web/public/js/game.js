// The game record: the start position and tags, a tree of moves (each with
// its SAN and the position after it; variations, comments and NAGs kept),
// the line shown (the way to one move and that move's main continuation),
// the result, the mode (a game against the engine, or the free analysis
// board), the position shown, and the score found for each position. Other
// modules read it through these methods and change it only through them.
import { DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import {
  addMove, createTree, followIndexes, fromPlain, indexPath, findNode, lineThrough, pathTo, promote, remove, toPlain,
} from './move_tree.js';
import { BOARD_ENDS, boardEnd, otherColour, playUci, uciOf } from './rules.js';
import { chessAt, isChess960 } from './variant.js';

// The tags of a game nobody has named.
export function unknownTags() {
  return { Event: '?', Site: '?', Date: '????.??.??', Round: '?', White: '?', Black: '?', Result: '*' };
}

// A record for the analysis board; a `tree` (move_tree.js) may be put in
// before it is loaded.
export function freshGame(startFen, headers = {}) {
  return {
    startFen,
    headers,
    tree: null,
    result: null,
    mode: 'free',
    human: 'w',
    tc: null,
  };
}

function today() {
  const date = new Date();
  return `${date.getFullYear()}.${String(date.getMonth() + 1).padStart(2, '0')}.${String(date.getDate()).padStart(2, '0')}`;
}

// An analysis board of a Chess960 start (or any Chess960 position).
export function chess960Board(fen) {
  const game = freshGame(fen, { ...unknownTags(), Variant: 'Chess960', SetUp: '1', FEN: fen });
  game.tree = createTree(fen, game.headers);
  return game;
}

// A record for a game against the engine from `startFen`, the player on
// `human`'s side; a Chess960 game with `chess960`.
export function playedGame(startFen, human, tc, engineName, chess960 = false) {
  const headers = {
    Event: 'Casual game', Site: 'Orvel web page', Date: today(), Round: '-',
    White: human === 'w' ? 'You' : engineName, Black: human === 'b' ? 'You' : engineName, Result: '*',
  };
  if (chess960) headers.Variant = 'Chess960';
  if (startFen !== DEFAULT_POSITION || chess960) Object.assign(headers, { SetUp: '1', FEN: startFen });
  if (tc.kind === 'clock') headers.TimeControl = `${tc.baseMs / 1000}+${tc.incMs / 1000}`;
  return { ...freshGame(startFen, headers), mode: 'play', human, tc };
}

const RESULTS = ['1-0', '0-1', '1/2-1/2'];
// Lines longer than this are sent to the engine from a later position.
const LONG_LINE = 1000;
const FIFTY_MOVES = 100;
const MOST_MINUTES = 600;

// A time control as the play panel makes them, or null.
function keptTimeControl(tc) {
  if (!tc || typeof tc !== 'object') return null;
  const whole = (value, most) => Number.isSafeInteger(value) && value >= 0 && value <= most;
  if (tc.kind === 'move' && whole(tc.ms, 60000) && tc.ms > 0) return { kind: 'move', ms: tc.ms };
  if (tc.kind === 'clock' && whole(tc.baseMs, MOST_MINUTES * 60000) && tc.baseMs > 0 && whole(tc.incMs, MOST_MINUTES * 1000)) {
    return { kind: 'clock', baseMs: tc.baseMs, incMs: tc.incMs };
  }
  return null;
}

// Every move of a tree read back leads from its parent's position to its
// own (its SAN, squares and position are set from the rules); throws when
// one does not. Walked without recursion.
function checkTree(tree) {
  const start = chessAt(tree.startFen);
  tree.startFen = start.fen();
  tree.root.fen = tree.startFen;
  const waiting = [tree.root];
  while (waiting.length) {
    const at = waiting.pop();
    const seen = new Set();
    for (const child of at.children) {
      const chess = chessAt(at.fen);
      const played = typeof child.uci === 'string' ? playUci(chess, child.uci) : null;
      if (!played || seen.has(uciOf(played))) throw new Error('a kept move cannot be played');
      seen.add(uciOf(played));
      Object.assign(child, { uci: uciOf(played), san: played.san, from: played.from, to: played.to, fen: chess.fen() });
      waiting.push(child);
    }
  }
}

export class GameRecord {
  #game = freshGame(DEFAULT_POSITION, unknownTags());
  #tree = createTree(DEFAULT_POSITION);
  // The moves of the line shown, from the first.
  #line = [];
  // The position after the line's last move, with its history (repetitions count).
  #live = chessAt();
  #view = 0;
  // Scores by node (the root for the start position).
  #scores = new Map();

  // A new or imported game; it is shown at the end of its main line (whose
  // last position, when the record brings it as `live`, is not played out again).
  load(game, live = null) {
    live ??= game.live ?? null;
    delete game.live;
    this.#game = game;
    this.#tree = game.tree ?? createTree(game.startFen);
    this.#tree.tags = game.headers;
    this.#game.tree = this.#tree;
    this.#scores = new Map();
    this.#setLine(lineThrough(this.#tree.root), live);
    this.#view = this.#line.length;
  }

  get startFen() { return this.#game.startFen; }
  // Whether the game is one of Chess960 (by its Variant tag or its start).
  get chess960() { return isChess960(this.#game.headers, this.#game.startFen); }
  get headers() { return { ...this.#game.headers }; }
  get mode() { return this.#game.mode; }
  get human() { return this.#game.human; }
  get tc() { return this.#game.tc; }
  // { result, reason } once the game is over, or null.
  get result() { return this.#game.result; }
  get plies() { return this.#line.length; }
  get view() { return this.#view; }
  get live() { return this.#live; }
  // The move tree (read only: change it through this record).
  get tree() { return this.#tree; }
  // The score of each position of the line shown (White's view), where one is known.
  get scores() {
    return [this.#tree.root, ...this.#line].map((node) => this.#scores.get(node.id));
  }

  // The node of position `ply` of the line (the root at 0).
  nodeAt(ply) {
    return ply > 0 ? this.#line[ply - 1] : this.#tree.root;
  }

  // The move that led to position `ply` ({ uci, san, fen, from, to, by }), or null at the start.
  moveAt(ply) {
    return ply > 0 ? this.#line[ply - 1] : null;
  }

  sanMoves() {
    return this.#line.map((move) => move.san);
  }

  fenAt(ply) {
    return ply === 0 ? this.#game.startFen : this.#line[ply - 1].fen;
  }

  // The positions of the main line, from the start, whatever line is shown.
  mainLineFens() {
    return [this.#game.startFen, ...lineThrough(this.#tree.root).map((node) => node.fen)];
  }

  uciMoves(count = this.#line.length) {
    return this.#line.slice(0, count).map((move) => move.uci);
  }

  playing() {
    return this.#game.mode === 'play' && !this.#game.result;
  }

  engineColour() {
    return otherColour(this.#game.human);
  }

  // The shown position, with its history when it is the last one.
  shownChess() {
    return this.#view === this.#line.length ? this.#live : chessAt(this.fenAt(this.#view));
  }

  // The player may move on the analysis board, after a game, or on their turn at the last position.
  humanMayMove() {
    if (this.#game.mode === 'free' || this.#game.result) return true;
    return this.#view === this.#line.length && this.#live.turn() === this.#game.human;
  }

  // Shows position `ply` (kept within the line); returns the position shown.
  show(ply) {
    this.#view = Math.max(0, Math.min(this.#line.length, ply));
    return this.#view;
  }

  // Shows the move with this id (the line becomes the one through it);
  // false when there is none.
  showNode(id) {
    const node = findNode(this.#tree, id);
    if (!node) return false;
    if (!this.#line.includes(node) && node !== this.#tree.root) this.#setLine(lineThrough(node));
    this.#view = pathTo(node).length;
    return true;
  }

  // The shown move is in a variation (it can be promoted).
  inVariation() {
    return this.#view > 0 && this.#line.slice(0, this.#view).some((node) => node.parent.children[0] !== node);
  }

  // Makes the shown line the main one a branch further up.
  promoteShown() {
    if (this.#view === 0 || !promote(this.#line[this.#view - 1])) return false;
    return true;
  }

  // Deletes the shown move and all that follows it; the move before it is shown.
  deleteShown() {
    if (this.#view === 0) return false;
    const parent = remove(this.#line[this.#view - 1]);
    this.#setLine(lineThrough(parent));
    this.#view = pathTo(parent).length;
    return true;
  }

  // Sets a tag of the game (its opening, the players' ratings).
  setTag(name, value) {
    this.#game.headers[name] = value;
  }

  // Notes on the positions of the line shown (a review's): `notes[ply]` =
  // { comment, nag } for position `ply` (its move's; the start's comment
  // stands before the first move). What `owns(comment)` and `ownedNags`
  // recognise as notes of this kind put there earlier is replaced.
  annotateLine(notes, owns, ownedNags) {
    notes.forEach((note, ply) => {
      const node = this.nodeAt(ply);
      if (!node) return;
      node.comments = node.comments.filter((comment) => !owns(comment));
      node.nags = node.nags.filter((nag) => !ownedNags.includes(nag));
      if (note?.comment) node.comments.push(note.comment);
      if (note?.nag) node.nags.push(note.nag);
    });
  }

  // The player's notes on position `ply` (its move's comments and NAGs; the
  // start's comments stand before the first move, and it takes no NAGs).
  setNotes(ply, { comments, nags }) {
    const node = this.nodeAt(ply);
    if (!node) return;
    node.comments = comments.filter((comment) => typeof comment === 'string' && comment !== '');
    if (ply > 0) node.nags = nags.filter((nag) => Number.isInteger(nag) && nag > 0 && nag <= 255);
  }

  scoreAt(ply) {
    return this.#scores.get(this.nodeAt(ply)?.id);
  }

  // The score of position `ply`; with `fen`, only while that is still the position there.
  setScore(ply, score, fen = null) {
    const node = this.nodeAt(ply);
    if (!node || (fen && node.fen !== fen)) return;
    this.#scores.set(node.id, score);
  }

  // Plays a move and shows it; the move played, or null if it is not legal.
  // The engine's moves go at the end of the line, the player's at the shown
  // position: at the end of the line they extend it; earlier, they follow
  // the move when the tree has it and otherwise start a variation there.
  play(move, by) {
    if (by === 'engine') this.#view = this.#line.length;
    const atEnd = this.#view === this.#line.length;
    const chess = atEnd ? this.#live : chessAt(this.fenAt(this.#view));
    const played = playUci(chess, move);
    if (!played) return null;
    const parent = this.nodeAt(this.#view);
    const node = addMove(parent, { uci: uciOf(played), san: played.san, fen: chess.fen(), from: played.from, to: played.to, by });
    if (atEnd) {
      this.#line.push(node);
    } else {
      this.#setLine(lineThrough(node));
    }
    if (this.#game.mode === 'free' && !this.#game.result) this.#game.headers.Result = '*';
    this.#view = pathTo(node).length;
    return played;
  }

  // Before the player's move: a finished game becomes an analysis board.
  beforeHumanMove() {
    if (this.#game.result && this.#game.mode === 'play') this.#game.mode = 'free';
    if (this.#game.mode === 'free') this.#game.result = null;
  }

  // The end of the game by the rules at the last position, or null.
  boardEnd() {
    return boardEnd(this.#live);
  }

  // Ends the game, the result tag with it.
  finish(result, reason) {
    this.#game.result = { result, reason };
    this.#game.headers.Result = result;
  }

  // Marks an analysis board whose last position ends the game by the rules.
  noteBoardEnd(end) {
    this.#game.result = end;
  }

  // How many half-moves "Take back" removes now: in a game, back to the
  // player's turn; on the analysis board, one.
  takeBackCount() {
    const game = this.#game;
    const plies = this.#line.length;
    if (game.mode === 'free') return plies > 0 ? 1 : 0;
    if (game.result && !BOARD_ENDS.has(game.result.reason)) return 0;
    const count = this.#live.turn() === game.human ? 2 : 1;
    if (plies < count) return 0;
    return count;
  }

  // Removes the line's last `count` moves from the tree.
  takeBack(count) {
    if (this.#game.mode === 'play') this.#game.headers.Result = '*';
    this.#game.result = null;
    const keep = this.#line.length - count;
    remove(this.#line[keep]);
    this.#setLine(this.#line.slice(0, keep));
    this.#view = this.#line.length;
  }

  // The record as plain data, to keep in the browser.
  kept() {
    const game = this.#game;
    return {
      startFen: game.startFen, headers: { ...game.headers }, result: game.result, mode: game.mode, human: game.human,
      tc: game.tc, tree: toPlain(this.#tree), line: this.#line.length ? indexPath(this.#line[this.#line.length - 1]) : [],
      view: this.#view,
    };
  }

  // A record kept earlier; false when it cannot be read back. What the page
  // did not write is not taken: a tree whose moves do not lead to their
  // positions drops the record; odd tags, results, sides and time controls
  // are left out (a game against the engine without a time control it
  // could have set becomes an analysis board).
  restore(kept) {
    try {
      if (!kept || typeof kept !== 'object') throw new Error('no record');
      const tree = fromPlain(kept.tree);
      checkTree(tree);
      const headers = {};
      for (const [name, value] of Object.entries(kept.headers ?? {})) if (typeof value === 'string') headers[name] = value;
      const tc = keptTimeControl(kept.tc);
      const result = kept.result && typeof kept.result === 'object' && RESULTS.includes(kept.result.result) &&
        typeof kept.result.reason === 'string' ? { result: kept.result.result, reason: kept.result.reason } : null;
      const mode = kept.mode === 'play' && tc ? 'play' : 'free';
      const game = { ...freshGame(tree.startFen, headers), result, mode, human: kept.human === 'b' ? 'b' : 'w', tc, tree };
      this.#game = game;
      this.#tree = tree;
      tree.tags = game.headers;
      this.#scores = new Map();
      this.#setLine(lineThrough(followIndexes(tree, Array.isArray(kept.line) ? kept.line : [])));
      this.#view = Math.max(0, Math.min(this.#line.length, Math.trunc(Number(kept.view)) || 0));
      return true;
    } catch {
      this.load(freshGame(DEFAULT_POSITION, unknownTags()));
      return false;
    }
  }

  // The position a search of position `ply` is sent from, and the moves
  // from there: the whole line, or in a long one the position after its
  // last capture or pawn move (no earlier position can repeat), at most a
  // hundred plies back (there the fifty-move rule has ended the game).
  searchLine(ply) {
    if (ply <= LONG_LINE) return { fen: this.#game.startFen, moves: this.uciMoves(ply) };
    const sinceIrreversible = Number(this.fenAt(ply).split(' ')[4]) || 0;
    const from = Math.max(ply - Math.min(sinceIrreversible, FIFTY_MOVES), 0);
    return { fen: this.fenAt(from), moves: this.#line.slice(from, ply).map((move) => move.uci) };
  }

  // Takes `line` as the line shown; the live position is played out along
  // it unless it is given.
  #setLine(line, live = null) {
    this.#line = line;
    if (live) {
      this.#live = live;
      return;
    }
    const chess = chessAt(this.#game.startFen);
    for (const node of line) {
      if (!playUci(chess, node.uci)) throw new Error(`the move ${node.san} cannot be played`);
    }
    this.#live = chess;
  }
}
