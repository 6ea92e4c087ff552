// The Orvel page: a game against the engine or free analysis of a game,
// with the rules from chess.js and the board from cm-chessboard.
import { Chess, DEFAULT_POSITION, validateFen } from '/vendor/chess.js/chess.js';
import { Chessboard, COLOR, INPUT_EVENT_TYPE } from '/vendor/cm-chessboard/src/Chessboard.js';
import { Markers, MARKER_TYPE } from '/vendor/cm-chessboard/src/extensions/markers/Markers.js';
import {
  PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE,
} from '/vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';
import { connect } from './connection.js';
import { drawGraph, graphPly } from './graph.js';
import { pgnText } from './pgn.js';
import { scoreText, whiteShare, whiteView } from './scores.js';
import { buildSettings, keptChanges } from './settings.js';

const $ = (id) => document.getElementById(id);
const now = () => performance.now();

// Squares of the last move and of a king in check.
const LAST_MOVE = { class: 'marker-last-move', slice: 'markerSquare' };
const CHECK = { class: 'marker-check', slice: 'markerSquare' };
// Each position of the evaluation graph is searched this long.
const GRAPH_MS = 150;
// The engine takes a draw when its score is this near zero in an endgame.
const DRAW_MARGIN_CP = 25;
const ENDGAME_MATERIAL = 26;
const BOARD_ENDS = new Set(['checkmate', 'stalemate', 'threefold repetition', 'fifty-move rule',
  'insufficient material']);

const app = {
  link: null,
  engine: { ready: false, name: 'Orvel', options: [], values: {} },
  game: null,
  live: null,
  view: 0,
  scores: [],
  clocks: null,
  searchId: 0,
  searches: new Map(),
  awaiting: null,
  pondering: null,
  analysing: false,
  analysisId: null,
  graphJob: null,
  shownSearch: null,
  orientation: 'w',
  stats: { moves: [] },
};
window.orvel = app;

// The game record.

function freshGame(startFen, headers = {}) {
  return {
    startFen,
    headers,
    moves: [],
    result: null,
    mode: 'free',
    human: 'w',
    tc: null,
  };
}

function fenAt(ply) {
  return ply === 0 ? app.game.startFen : app.game.moves[ply - 1].fen;
}

function uciMoves(count = app.game.moves.length) {
  return app.game.moves.slice(0, count).map((move) => move.uci);
}

function playing() {
  return app.game.mode === 'play' && !app.game.result;
}

function engineColour() {
  return app.game.human === 'w' ? 'b' : 'w';
}

function colourName(colour) {
  return colour === 'w' ? 'White' : 'Black';
}

// Moves made on the live game; in free mode a move played at an earlier
// position replaces what followed it.
function cutTo(ply) {
  while (app.game.moves.length > ply) {
    app.game.moves.pop();
    app.live.undo();
  }
  app.scores.length = Math.min(app.scores.length, ply + 1);
}

function applyMove(move, by) {
  let played;
  try {
    played = app.live.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
  } catch {
    return null;
  }
  const uci = played.from + played.to + (played.promotion ?? '');
  app.game.moves.push({ uci, san: played.san, fen: app.live.fen(), from: played.from, to: played.to, by });
  if (app.game.mode === 'free' && !app.game.result) app.game.headers.Result = '*';
  app.view = app.game.moves.length;
  return played;
}

// The end of the game by the rules, or null.
function boardEnd(chess) {
  if (chess.isCheckmate()) {
    return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  }
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  return null;
}

function endGame(result, reason) {
  app.game.result = { result, reason };
  app.game.headers.Result = result;
  stopClocks();
  cancelEngineMove();
  refresh();
}

// Clocks: the side to move's clock runs; a move adds the increment.

function newClocks(tc, turn) {
  if (tc.kind !== 'clock') return { kind: 'move', running: null };
  return { kind: 'clock', w: tc.baseMs, b: tc.baseMs, inc: tc.incMs, running: turn, since: now() };
}

function clockLeft(colour) {
  const clocks = app.clocks;
  if (!clocks || clocks.kind !== 'clock') return null;
  return clocks[colour] - (clocks.running === colour ? now() - clocks.since : 0);
}

function pressClock(mover) {
  const clocks = app.clocks;
  if (!clocks || clocks.kind !== 'clock' || clocks.running !== mover) return;
  clocks[mover] = clockLeft(mover) + clocks.inc;
  clocks.running = mover === 'w' ? 'b' : 'w';
  clocks.since = now();
}

function stopClocks() {
  const clocks = app.clocks;
  if (!clocks || clocks.kind !== 'clock' || !clocks.running) return;
  clocks[clocks.running] = Math.max(0, clockLeft(clocks.running));
  clocks.running = null;
}

function clockText(ms) {
  if (ms === null) return '–';
  const left = Math.max(0, ms);
  const tenths = left < 10000;
  const seconds = tenths ? Math.floor(left / 100) / 10 : Math.ceil(left / 1000);
  const minutes = Math.floor(seconds / 60);
  const rest = seconds - minutes * 60;
  const restText = tenths ? rest.toFixed(1).padStart(4, '0') : String(rest).padStart(2, '0');
  return `${minutes}:${restText}`;
}

// Only a side with no more than a king and a minor piece cannot mate.
function cannotMate(chess, colour) {
  const men = chess.board().flat().filter((piece) => piece && piece.color === colour && piece.type !== 'k');
  return men.length === 0 || (men.length === 1 && (men[0].type === 'n' || men[0].type === 'b'));
}

function tickClocks() {
  const clocks = app.clocks;
  for (const element of [$('clock-top'), $('clock-bottom')]) {
    const colour = element.dataset.side;
    const left = clockLeft(colour);
    const time = element.querySelector('.clock-time');
    if (clocks?.kind === 'move') {
      time.textContent = app.game.tc ? `${app.game.tc.ms / 1000} s / move` : '–';
    } else {
      time.textContent = clockText(left);
    }
    element.classList.toggle('running', Boolean(clocks?.running === colour && playing()));
    element.classList.toggle('low', left !== null && left < 10000);
  }
  if (clocks?.kind === 'clock' && clocks.running && playing()) {
    const colour = clocks.running;
    if (clockLeft(colour) <= 0) {
      clocks[colour] = 0;
      const other = colour === 'w' ? 'b' : 'w';
      if (cannotMate(app.live, other)) endGame('1/2-1/2', `${colourName(colour)}'s flag fell; ${colourName(other)} cannot mate`);
      else endGame(other === 'w' ? '1-0' : '0-1', `${colourName(colour)} lost on time`);
    }
  }
}

// The engine.

function send(record) {
  app.link?.send(record);
}

function nextSearch(purpose, ply, extra = {}) {
  const id = ++app.searchId;
  const fen = fenAt(ply);
  app.searches.set(id, { purpose, ply, fen, whiteToMove: fen.split(' ')[1] === 'w', score: null, ...extra });
  // Only the newest searches can still answer.
  for (const key of app.searches.keys()) if (key < id - 20) app.searches.delete(key);
  return id;
}

function clockLimits() {
  const clocks = app.clocks;
  if (clocks.kind !== 'clock') return { movetime: app.game.tc.ms };
  return {
    wtime: Math.max(0, Math.floor(clockLeft('w'))),
    btime: Math.max(0, Math.floor(clockLeft('b'))),
    winc: clocks.inc,
    binc: clocks.inc,
  };
}

function askEngineMove() {
  if (!playing() || !app.engine.ready || app.live.turn() !== engineColour()) return;
  const id = nextSearch('move', app.game.moves.length);
  app.awaiting = id;
  app.pondering = null;
  app.shownSearch = id;
  send({ type: 'go', id, fen: app.game.startFen, moves: uciMoves(), limits: clockLimits(), mode: 'play' });
  refresh();
}

function cancelEngineMove() {
  if (app.awaiting !== null) send({ type: 'stop', id: app.awaiting });
  if (app.pondering) send({ type: 'stop', id: app.pondering.id });
  app.awaiting = null;
  app.pondering = null;
}

function ponderAfter(reply) {
  if (!reply || !playing() || !app.engine.values.Ponder || app.clocks.kind !== 'clock') return;
  const trial = new Chess(app.live.fen());
  try {
    trial.move({ from: reply.slice(0, 2), to: reply.slice(2, 4), promotion: reply[4] });
  } catch {
    return;
  }
  if (trial.isGameOver()) return;
  const id = ++app.searchId;
  const fen = trial.fen();
  app.searches.set(id, { purpose: 'ponder', ply: app.game.moves.length + 1, fen, whiteToMove: trial.turn() === 'w', score: null });
  app.pondering = { id, move: reply };
  send({ type: 'go', id, fen: app.game.startFen, moves: [...uciMoves(), reply], limits: clockLimits(), mode: 'ponder' });
}

function onBestMove(record) {
  const search = app.searches.get(record.id);
  if (!search) return;
  if (search.purpose === 'graph') {
    graphStep(record.id, search);
    return;
  }
  if (record.id !== app.awaiting || !playing() || !record.move) return;
  const receivedAt = performance.timeOrigin + now();
  app.awaiting = null;
  if (search.score) app.scores[search.ply] = search.score;
  const mover = app.live.turn();
  const played = applyMove(record.move, 'engine');
  if (!played) {
    showNotice(`The engine sent a move that is not legal here: ${record.move}`);
    return;
  }
  pressClock(mover);
  const placed = refresh(true);
  app.stats.moves.push({ bestmoveAt: record.at, receivedAt });
  const entry = app.stats.moves[app.stats.moves.length - 1];
  requestAnimationFrame(() => { entry.paintedAt = performance.timeOrigin + now(); });
  placed.then(() => { entry.animatedAt = performance.timeOrigin + now(); });
  if (!app.game.result) ponderAfter(record.ponder);
}

function onInfo(record) {
  const search = app.searches.get(record.id);
  if (!search) return;
  // A move that failed high and was not searched out is no result yet.
  if (record.score && !record.bound) search.score = whiteView(record.score, search.whiteToMove);
  search.depth = record.depth ?? search.depth;
  search.nps = record.nps ?? search.nps;
  if (record.pv?.length && !record.bound) search.pv = record.pv;
  if (search.purpose === 'analyse' && search.score) {
    app.scores[search.ply] = search.score;
    drawGraphNow();
  }
  if (app.shownSearch === record.id) showSearch(search);
}

function pvSan(fen, moves) {
  const chess = new Chess(fen);
  const words = [];
  let number = Number.parseInt(fen.split(' ')[5], 10) || 1;
  for (const move of moves) {
    let played;
    try {
      played = chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
    } catch {
      break;
    }
    if (played.color === 'w') words.push(`${number}. ${played.san}`);
    else words.push(words.length === 0 ? `${number}... ${played.san}` : played.san);
    if (played.color === 'b') number += 1;
  }
  return words.join(' ');
}

function showSearch(search) {
  $('an-score').textContent = scoreText(search?.score);
  $('an-depth').textContent = search?.depth ?? '–';
  $('an-nps').textContent = search?.nps !== undefined ? String(Math.round(search.nps / 1000)) : '–';
  $('an-pv').textContent = search?.pv ? pvSan(search.fen, search.pv) : '';
  showBar(search?.score ?? null);
}

function showBar(score) {
  const share = score ? whiteShare(score) : 0.5;
  $('eval-white').style.height = `${(share * 100).toFixed(1)}%`;
  $('eval-text').textContent = score ? scoreText(score) : '';
  $('eval-bar').dataset.score = score ? scoreText(score) : '';
}

// Endless analysis of the shown position.

function analyseShown() {
  if (!app.analysing || !app.engine.ready) return;
  const chess = new Chess(fenAt(app.view));
  if (chess.isGameOver() && chess.moves().length === 0) {
    if (app.analysisId !== null) send({ type: 'stop', id: app.analysisId });
    app.analysisId = null;
    app.shownSearch = null;
    showSearch({ score: chess.isCheckmate() ? { mate: 0 } : { cp: 0 }, fen: chess.fen() });
    return;
  }
  const id = nextSearch('analyse', app.view);
  app.analysisId = id;
  app.shownSearch = id;
  showSearch(app.searches.get(id));
  send({ type: 'go', id, fen: app.game.startFen, moves: uciMoves(app.view), mode: 'analyse' });
}

function setAnalysing(on) {
  if (on && (playing() || !app.engine.ready)) return;
  if (on) stopGraph();
  app.analysing = on;
  if (on) {
    analyseShown();
  } else if (app.analysisId !== null) {
    send({ type: 'stop', id: app.analysisId });
    app.analysisId = null;
  }
  refresh();
}

// The evaluation graph: every position searched for a short fixed time.

function analyseGame() {
  if (playing() || !app.engine.ready) return;
  if (app.graphJob) {
    stopGraph();
    refresh();
    return;
  }
  setAnalysing(false);
  app.graphJob = { ply: -1, total: app.game.moves.length + 1 };
  graphNext();
}

function graphNext() {
  const job = app.graphJob;
  for (;;) {
    job.ply += 1;
    if (job.ply >= job.total) {
      app.graphJob = null;
      refresh();
      return;
    }
    const chess = new Chess(fenAt(job.ply));
    if (chess.moves().length > 0) break;
    const winner = chess.turn() === 'w' ? -1 : 1;
    app.scores[job.ply] = chess.isCheckmate() ? { mate: 0, mateSign: winner } : { cp: 0 };
  }
  const id = nextSearch('graph', job.ply);
  job.id = id;
  send({ type: 'go', id, fen: app.game.startFen, moves: uciMoves(job.ply), limits: { movetime: GRAPH_MS }, mode: 'analyse' });
  refresh();
}

function graphStep(id, search) {
  const job = app.graphJob;
  if (!job || job.id !== id) return;
  if (search.score) app.scores[search.ply] = search.score;
  graphNext();
}

function stopGraph() {
  if (!app.graphJob) return;
  send({ type: 'stop', id: app.graphJob.id });
  app.graphJob = null;
}

function drawGraphNow() {
  drawGraph($('graph'), app.scores, app.game.moves.length + 1, app.view);
}

// The board.

let board;
let pendingMove = null;
let refreshes = 0;

function markersFor(ply) {
  board.removeMarkers(LAST_MOVE);
  board.removeMarkers(CHECK);
  if (ply > 0) {
    const move = app.game.moves[ply - 1];
    board.addMarker(LAST_MOVE, move.from);
    board.addMarker(LAST_MOVE, move.to);
  }
  const chess = new Chess(fenAt(ply));
  if (chess.inCheck()) {
    const king = chess.board().flat().find((piece) => piece?.type === 'k' && piece.color === chess.turn());
    if (king) board.addMarker(CHECK, king.square);
  }
}

function humanMayMove() {
  if (!app.game) return false;
  if (app.game.mode === 'free' || app.game.result) return true;
  return app.view === app.game.moves.length && app.live.turn() === app.game.human;
}

function shownChess() {
  return app.view === app.game.moves.length ? app.live : new Chess(fenAt(app.view));
}

function onBoardInput(event) {
  switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted: {
      if (!humanMayMove()) return false;
      const chess = shownChess();
      const moves = chess.moves({ square: event.squareFrom, verbose: true });
      if (!moves.length) return false;
      board.addLegalMovesMarkers(moves);
      return true;
    }
    case INPUT_EVENT_TYPE.validateMoveInput: {
      board.removeLegalMovesMarkers();
      const chess = shownChess();
      const moves = chess.moves({ square: event.squareFrom, verbose: true }).filter((move) => move.to === event.squareTo);
      if (!moves.length) return false;
      if (moves.some((move) => move.promotion)) {
        board.showPromotionDialog(event.squareTo, chess.turn(), (result) => {
          if (result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
            humanMove(event.squareFrom + event.squareTo + result.piece.charAt(1));
          } else {
            board.setPosition(fenAt(app.view), true);
          }
        });
        return true;
      }
      // Played once the board has finished moving the piece itself.
      pendingMove = event.squareFrom + event.squareTo;
      return true;
    }
    case INPUT_EVENT_TYPE.moveInputFinished:
      if (pendingMove) {
        const move = pendingMove;
        pendingMove = null;
        humanMove(move, true);
      }
      return undefined;
    case INPUT_EVENT_TYPE.moveInputCanceled:
      board.removeLegalMovesMarkers();
      return undefined;
    default:
      return undefined;
  }
}

function humanMove(move, fromDrag = false) {
  if (!humanMayMove()) return;
  if (app.game.result && app.game.mode === 'play') app.game.mode = 'free';
  if (app.game.mode === 'free') {
    cutTo(app.view);
    app.game.result = null;
  }
  const mover = app.live.turn();
  const played = applyMove(move, 'human');
  if (!played) return;
  if (app.game.mode === 'play') {
    pressClock(mover);
    const end = boardEnd(app.live);
    if (end) {
      endGame(end.result, end.reason);
      return;
    }
    const pondered = app.pondering;
    if (pondered && pondered.move === played.from + played.to + (played.promotion ?? '')) {
      app.pondering = null;
      app.awaiting = pondered.id;
      app.shownSearch = pondered.id;
      app.searches.get(pondered.id).purpose = 'move';
      send({ type: 'ponderhit', id: pondered.id });
      refresh(!fromDrag);
    } else {
      refresh(!fromDrag);
      askEngineMove();
    }
    return;
  }
  const end = boardEnd(app.live);
  if (end) app.game.result = end;
  refresh(!fromDrag);
  analyseShown();
}

// Redraws everything from the state; returns the board's promise.
function refresh(animate = true) {
  const game = app.game;
  const placed = board.setPosition(fenAt(app.view), animate);
  markersFor(app.view);
  if (!app.game.result && app.game.mode === 'play' && app.view === game.moves.length) {
    // The engine's own end of game comes with its move.
    const end = boardEnd(app.live);
    if (end) {
      app.game.result = end;
      app.game.headers.Result = end.result;
      stopClocks();
    }
  }
  renderMoves();
  renderStatus();
  drawGraphNow();
  renderButtons();
  tickClocks();
  const body = document.body.dataset;
  body.fen = fenAt(app.view);
  body.plies = String(game.moves.length);
  body.view = String(app.view);
  body.mode = game.mode;
  body.result = game.result?.result ?? '';
  body.thinking = app.awaiting !== null ? 'yes' : 'no';
  settle(placed);
  return placed;
}

function renderMoves() {
  const list = $('move-list');
  list.replaceChildren();
  const fields = app.game.startFen.split(' ');
  let number = Number.parseInt(fields[5], 10) || 1;
  let white = fields[1] !== 'b';
  let row = null;
  app.game.moves.forEach((move, i) => {
    if (white || !row) {
      row = document.createElement('li');
      const label = document.createElement('span');
      label.className = 'number';
      label.textContent = `${number}.`;
      row.append(label);
      if (!white) row.append(document.createElement('span'));
      list.append(row);
    }
    const item = document.createElement('span');
    item.className = 'move';
    item.dataset.ply = String(i + 1);
    item.textContent = move.san;
    if (app.view === i + 1) item.classList.add('current');
    row.append(item);
    if (!white) {
      number += 1;
      row = null;
    }
    white = !white;
  });
  list.querySelector('.current')?.scrollIntoView({ block: 'nearest' });
}

function renderStatus() {
  const game = app.game;
  let text = '';
  if (game.result) {
    const { result, reason } = game.result;
    const winner = result === '1-0' ? 'White wins' : result === '0-1' ? 'Black wins' : 'Draw';
    text = `${winner} (${result}): ${reason}`;
  } else if (game.mode === 'play') {
    const turn = app.live.turn();
    text = turn === game.human ? `Your move (${colourName(turn)})` : `${app.engine.name} is thinking…`;
    if (app.live.inCheck()) text += ' – check';
  } else {
    text = `Analysis board: ${colourName(shownChess().turn())} to move`;
  }
  if (app.view !== game.moves.length) text += ` (viewing move ${app.view} of ${game.moves.length})`;
  $('game-status').textContent = text;
}

function renderButtons() {
  const game = app.game;
  const ready = app.engine.ready;
  const taken = takeBackCount();
  $('take-back').disabled = taken === 0;
  $('offer-draw').disabled = !playing();
  $('resign').disabled = !playing();
  $('new-game').disabled = !ready;
  $('analyse').disabled = !ready || playing();
  $('analyse').setAttribute('aria-pressed', String(app.analysing));
  $('analyse').textContent = app.analysing ? 'Stop analysis' : 'Analyse';
  $('analyse-game').disabled = !ready || playing();
  $('analyse-game').textContent = app.graphJob
    ? `Stop graph (${app.graphJob.ply}/${app.graphJob.total})` : 'Evaluation graph';
  $('nav-first').disabled = app.view === 0;
  $('nav-back').disabled = app.view === 0;
  $('nav-forward').disabled = app.view === game.moves.length;
  $('nav-last').disabled = app.view === game.moves.length;
  const top = app.orientation === 'w' ? 'b' : 'w';
  // White's part of the bar starts at White's side of the board.
  $('eval-bar').classList.toggle('flipped', app.orientation === 'b');
  $('clock-top').dataset.side = top;
  $('clock-bottom').dataset.side = top === 'w' ? 'b' : 'w';
  for (const element of [$('clock-top'), $('clock-bottom')]) {
    const colour = element.dataset.side;
    let name = colourName(colour);
    if (game.mode === 'play') name += colour === game.human ? ' – you' : ` – ${app.engine.name}`;
    element.querySelector('.clock-name').textContent = name;
  }
}

// How many half-moves "Take back" removes now: in a game, back to the
// player's turn; on the analysis board, one.
function takeBackCount() {
  const game = app.game;
  if (!game) return 0;
  if (game.mode === 'free') return game.moves.length > 0 ? 1 : 0;
  if (game.result && !BOARD_ENDS.has(game.result.reason)) return 0;
  const turn = app.live.turn();
  const count = turn === game.human ? 2 : 1;
  if (game.moves.length < count) return 0;
  return count;
}

function takeBack() {
  const count = takeBackCount();
  if (!count) return;
  stopGraph();
  if (app.game.mode === 'play') {
    cancelEngineMove();
    app.game.headers.Result = '*';
  }
  app.game.result = null;
  cutTo(app.game.moves.length - count);
  app.view = app.game.moves.length;
  const clocks = app.clocks;
  if (app.game.mode === 'play' && clocks?.kind === 'clock') {
    stopClocks();
    clocks.running = app.live.turn();
    clocks.since = now();
  }
  refresh();
  analyseShown();
}

function setView(ply) {
  const view = Math.max(0, Math.min(app.game.moves.length, ply));
  // A step is animated; a jump is shown at once.
  const step = Math.abs(view - app.view) === 1;
  app.view = view;
  refresh(step);
  if (app.analysing) analyseShown();
  else if (!playing()) showSearch(app.scores[app.view] ? { score: app.scores[app.view], fen: fenAt(app.view) } : null);
}

// Game control.

function parseTimeControl(value) {
  if (value === 'move1') return { kind: 'move', ms: 1000 };
  if (value === 'move5') return { kind: 'move', ms: 5000 };
  let minutes;
  let increment;
  if (value === 'custom') {
    minutes = Number($('custom-minutes').value);
    increment = Number($('custom-increment').value);
  } else {
    [minutes, increment] = value.split('+').map(Number);
  }
  if (!(minutes > 0) || !(increment >= 0) || minutes > 600 || increment > 600) return null;
  return { kind: 'clock', baseMs: Math.round(minutes * 60000), incMs: Math.round(increment * 1000) };
}

function today() {
  const date = new Date();
  return `${date.getFullYear()}.${String(date.getMonth() + 1).padStart(2, '0')}.${String(date.getDate()).padStart(2, '0')}`;
}

function newGame() {
  if (!app.engine.ready) return;
  const tc = parseTimeControl($('time-control').value);
  if (!tc) {
    showNotice('The time control needs minutes above 0 and an increment of 0 or more (at most 600 each).');
    return;
  }
  let human = $('side').value;
  if (human === 'random') human = Math.random() < 0.5 ? 'w' : 'b';
  const startFen = $('from-shown').checked ? fenAt(app.view) : DEFAULT_POSITION;
  const start = new Chess(startFen);
  if (start.moves().length === 0) {
    showNotice('The game is over in the shown position; choose another one.');
    return;
  }
  hideNotice();
  cancelEngineMove();
  stopGraph();
  setAnalysing(false);
  const engineName = app.engine.name;
  const headers = {
    Event: 'Casual game', Site: 'Orvel web page', Date: today(), Round: '-',
    White: human === 'w' ? 'You' : engineName, Black: human === 'b' ? 'You' : engineName, Result: '*',
  };
  if (startFen !== DEFAULT_POSITION) Object.assign(headers, { SetUp: '1', FEN: startFen });
  if (tc.kind === 'clock') headers.TimeControl = `${tc.baseMs / 1000}+${tc.incMs / 1000}`;
  app.game = { ...freshGame(startFen, headers), mode: 'play', human, tc };
  app.live = start;
  app.view = 0;
  app.scores = [];
  app.clocks = newClocks(tc, start.turn());
  // Scores of earlier games must not count in this one.
  app.searches.clear();
  send({ type: 'newgame' });
  orient(human);
  showSearch(null);
  refresh();
  askEngineMove();
}

function resign() {
  if (!playing()) return;
  endGame(app.game.human === 'w' ? '0-1' : '1-0', `${colourName(app.game.human)} resigned`);
}

function endgameMaterial(chess) {
  const values = { n: 3, b: 3, r: 5, q: 9 };
  return chess.board().flat().reduce((sum, piece) => sum + (piece ? values[piece.type] ?? 0 : 0), 0);
}

// The engine accepts when its last score is near zero and few pieces are left.
function offerDraw() {
  if (!playing()) return;
  const searches = [...app.searches.values()].filter((search) => search.purpose === 'move' && search.score);
  const last = searches[searches.length - 1]?.score;
  const material = endgameMaterial(app.live);
  const level = last && last.cp !== undefined && Math.abs(last.cp) <= DRAW_MARGIN_CP;
  if (level && material <= ENDGAME_MATERIAL) {
    showNotice(`${app.engine.name} accepts the draw.`);
    endGame('1/2-1/2', 'draw agreed');
  } else {
    showNotice(`${app.engine.name} declines the draw offer.`);
  }
}

// The board turns one turn at a time, so quick clicks are queued.
let turning = Promise.resolve();

// The body's "settled" is "yes" once the board shows the latest position
// the right way round, with every animation done.
function settle(promise) {
  const token = ++refreshes;
  document.body.dataset.settled = 'no';
  Promise.all([promise, turning]).then(() => {
    if (token === refreshes) document.body.dataset.settled = 'yes';
  });
}

function orient(colour) {
  if (app.orientation === colour && board.getOrientation() === (colour === 'w' ? COLOR.white : COLOR.black)) return;
  app.orientation = colour;
  turning = turning.then(() => board.setOrientation(colour === 'w' ? COLOR.white : COLOR.black))
    .then(() => markersFor(app.view));
  settle(turning);
  renderButtons();
  tickClocks();
}

function flip() {
  orient(app.orientation === 'w' ? 'b' : 'w');
}

// PGN and FEN.

function currentPgn() {
  const result = app.game.result?.result ?? app.game.headers.Result ?? '*';
  const headers = { ...app.game.headers };
  if (app.game.startFen !== DEFAULT_POSITION && !headers.FEN) Object.assign(headers, { SetUp: '1', FEN: app.game.startFen });
  return pgnText(headers, app.game.moves.map((move) => move.san), app.game.startFen, result);
}

function downloadPgn() {
  const text = currentPgn();
  const link = $('download-link');
  const url = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  const white = (app.game.headers.White ?? 'white').replace(/[^A-Za-z0-9]+/g, '_');
  const black = (app.game.headers.Black ?? 'black').replace(/[^A-Za-z0-9]+/g, '_');
  link.href = url;
  link.download = `${white}-${black}.pgn`;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function positionProblem(fen) {
  const chess = new Chess(fen);
  for (const piece of chess.board().flat()) {
    if (piece?.type === 'p' && (piece.square[1] === '1' || piece.square[1] === '8')) return 'a pawn stands on the first or last rank';
  }
  const waiting = chess.turn() === 'w' ? 'b' : 'w';
  const king = chess.board().flat().find((piece) => piece?.type === 'k' && piece.color === waiting);
  if (king && chess.isAttacked(king.square, chess.turn())) return 'the side not to move is in check';
  return null;
}

function importText() {
  const text = $('import-text').value.trim();
  const message = $('import-message');
  message.classList.remove('error');
  if (!text) {
    message.textContent = 'Paste a PGN game or a FEN position first.';
    message.classList.add('error');
    return;
  }
  let game;
  let live;
  const fields = text.split(/\s+/);
  const looksLikeFen = !text.includes('[') && !/\d\.\s*\S/.test(text) && fields[0].split('/').length === 8;
  try {
    if (looksLikeFen) {
      const fen = fields.length === 4 ? `${fields.join(' ')} 0 1` : fields.join(' ');
      const verdict = validateFen(fen);
      if (!verdict.ok) throw new Error(`Not a valid FEN: ${verdict.error}`);
      const problem = positionProblem(fen);
      if (problem) throw new Error(`Not a valid FEN: ${problem}.`);
      live = new Chess(fen);
      game = freshGame(live.fen(), { Event: '?', Site: '?', Date: '????.??.??', Round: '?', White: '?', Black: '?', Result: '*' });
      if (live.fen() !== DEFAULT_POSITION) Object.assign(game.headers, { SetUp: '1', FEN: live.fen() });
      game.result = boardEnd(live);
    } else {
      const scratch = new Chess();
      try {
        scratch.loadPgn(text);
      } catch (error) {
        throw new Error(`Not a valid PGN: ${error.message}`);
      }
      const headers = scratch.getHeaders();
      const history = scratch.history({ verbose: true });
      const startFen = history.length ? history[0].before : scratch.fen();
      const problem = positionProblem(startFen);
      if (problem) throw new Error(`Not a valid PGN: its start position is impossible (${problem}).`);
      game = freshGame(startFen, { ...headers });
      live = new Chess(startFen);
      for (const move of history) {
        live.move(move.san);
        game.moves.push({ uci: move.from + move.to + (move.promotion ?? ''), san: move.san, fen: live.fen(),
          from: move.from, to: move.to, by: 'import' });
      }
      const end = boardEnd(live);
      if (end) game.result = end;
    }
  } catch (error) {
    message.textContent = `${error.message} Nothing was changed.`;
    message.classList.add('error');
    return;
  }
  cancelEngineMove();
  stopGraph();
  stopClocks();
  app.game = game;
  app.live = live;
  app.clocks = null;
  app.view = game.moves.length;
  app.scores = [];
  message.textContent = looksLikeFen ? 'Position loaded.' : `Game loaded: ${game.moves.length} half-moves.`;
  refresh(false);
  analyseShown();
}

// Notices and the engine's state.

function showNotice(text) {
  const notice = $('notice');
  notice.textContent = text;
  notice.hidden = false;
}

function hideNotice() {
  $('notice').hidden = true;
}

function setEngineStatus(state, text) {
  const status = $('engine-status');
  status.dataset.state = state;
  status.textContent = text;
  document.body.dataset.engine = state;
}

function onEngine(record) {
  const first = !app.engine.options.length;
  if (first) performance.mark('orvel-engine-ready');
  app.engine.ready = true;
  app.engine.name = record.name;
  app.engine.pid = record.pid;
  setEngineStatus('ready', `${record.name} is ready`);
  if (app.engine.lostMessage) {
    showNotice(`${app.engine.lostMessage} A new engine is running; the game goes on.`);
    app.engine.lostMessage = null;
  }
  if (first) {
    app.engine.options = record.options;
    app.engine.values = buildSettings($('settings'), record.options,
      (name, value) => send({ type: 'setoption', name, value }),
      (name) => {
        if (name !== 'Ponder' && app.analysing) analyseShown();
      });
    for (const [name, value] of keptChanges(record.options, app.engine.values)) send({ type: 'setoption', name, value });
  }
  refresh(false);
  if (playing() && app.awaiting === null && app.live.turn() === engineColour()) askEngineMove();
  if (app.analysing && first) analyseShown();
}

function onMessage(record) {
  switch (record.type) {
    case 'engine':
      onEngine(record);
      break;
    case 'info':
      onInfo(record);
      break;
    case 'bestmove':
      onBestMove(record);
      break;
    case 'engine-lost':
      app.engine.lost = (app.engine.lost ?? 0) + 1;
      app.engine.lostMessage = `The engine was lost (${record.reason}).`;
      setEngineStatus('lost', 'Engine lost; starting a new one…');
      showNotice(`${record.message} The game goes on.`);
      break;
    case 'error':
      if (record.code === 'busy' || record.code === 'engine-failed') {
        app.engine.ready = false;
        setEngineStatus('failed', record.code === 'busy' ? 'No engine free' : 'Engine failed');
        showNotice(record.message);
        refresh(false);
      } else {
        showNotice(`The server refused a request: ${record.message}`);
      }
      break;
    case 'info-string':
      break;
    default:
      break;
  }
}

function onClosed() {
  app.engine.ready = false;
  if (document.body.dataset.engine !== 'failed') {
    setEngineStatus('failed', 'Disconnected');
    showNotice('The connection to the Orvel server was closed. Start it again (make play) and reload the page.');
  }
  stopClocks();
  refresh(false);
}

// Start.

function start() {
  board = new Chessboard($('board'), {
    position: DEFAULT_POSITION,
    assetsUrl: '/vendor/cm-chessboard/assets/',
    style: { cssClass: 'default', borderType: 'none', showCoordinates: true, animationDuration: 200 },
    extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.frame } }, { class: PromotionDialog }],
  });
  board.enableMoveInput(onBoardInput);
  app.board = board;
  app.game = freshGame(DEFAULT_POSITION, { Event: '?', Site: '?', Date: '????.??.??', Round: '?', White: '?', Black: '?', Result: '*' });
  app.live = new Chess();
  $('new-game').addEventListener('click', newGame);
  $('take-back').addEventListener('click', takeBack);
  $('flip').addEventListener('click', flip);
  $('resign').addEventListener('click', resign);
  $('offer-draw').addEventListener('click', offerDraw);
  $('analyse').addEventListener('click', () => setAnalysing(!app.analysing));
  $('analyse-game').addEventListener('click', analyseGame);
  $('download-pgn').addEventListener('click', downloadPgn);
  $('import').addEventListener('click', importText);
  $('nav-first').addEventListener('click', () => setView(0));
  $('nav-back').addEventListener('click', () => setView(app.view - 1));
  $('nav-forward').addEventListener('click', () => setView(app.view + 1));
  $('nav-last').addEventListener('click', () => setView(app.game.moves.length));
  $('move-list').addEventListener('click', (event) => {
    const ply = event.target.dataset?.ply;
    if (ply) setView(Number(ply));
  });
  $('graph').addEventListener('click', (event) => setView(graphPly($('graph'), event, app.game.moves.length + 1)));
  $('time-control').addEventListener('change', () => {
    $('custom-time').hidden = $('time-control').value !== 'custom';
  });
  document.addEventListener('keydown', (event) => {
    if (event.target.closest?.('input, textarea, select')) return;
    if (event.key === 'ArrowLeft') setView(app.view - 1);
    if (event.key === 'ArrowRight') setView(app.view + 1);
  });
  setInterval(tickClocks, 100);
  app.link = connect({ message: onMessage, closed: onClosed });
  refresh(false);
  document.body.dataset.loaded = 'yes';
}

start();
