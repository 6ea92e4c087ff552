// The Orvel page: a game against the engine or free analysis of a game.
// This controller makes the page's parts, one module per concern (the map
// is in web/README.md), and ties them together: the modules announce what
// happened (events.js), the controller decides what follows and redraws the
// page from their state (refresh).
import { Chess, DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import { AnalysisView } from './analysis_view.js';
import { Analysis } from './analysis.js';
import { BoardView } from './board_view.js';
import { Clocks } from './clocks.js';
import { EnginePlay } from './engine_play.js';
import { Engine } from './engine.js';
import { EvalGraph } from './eval_graph.js';
import { GameRecord, playedGame } from './game.js';
import { ImportExport } from './import_export.js';
import { MoveList } from './move_list.js';
import { PageStatus } from './page_status.js';
import { PlayPanel } from './play_panel.js';
import { cannotMate, colourName, otherColour, uciOf } from './rules.js';
import { buildSettings, keptChanges } from './settings.js';

const $ = (id) => document.getElementById(id);
const now = () => performance.now();

const game = new GameRecord();
const engine = new Engine();
const clocks = new Clocks([$('clock-top'), $('clock-bottom')]);
const enginePlay = new EnginePlay({ engine, game, clocks });
const status = new PageStatus({ notice: $('notice'), engine: $('engine-status'), game: $('game-status') });
const analysisView = new AnalysisView({
  score: $('an-score'), depth: $('an-depth'), nps: $('an-nps'), pv: $('an-pv'),
  bar: $('eval-bar'), barWhite: $('eval-white'), barText: $('eval-text'),
});
const analysis = new Analysis({ engine, game, view: analysisView, button: $('analyse') });
const graph = new EvalGraph({ engine, game, svg: $('graph'), button: $('analyse-game') });
const board = new BoardView($('board'), {
  mayMove: () => game.humanMayMove(),
  chess: () => game.shownChess(),
  shown: () => ({ fen: game.fenAt(game.view), lastMove: game.moveAt(game.view) }),
});
const moveList = new MoveList($('move-list'),
  { first: $('nav-first'), back: $('nav-back'), forward: $('nav-forward'), last: $('nav-last') });
const transfer = new ImportExport(game, {
  text: $('import-text'), message: $('import-message'), importButton: $('import'),
  downloadButton: $('download-pgn'), link: $('download-link'),
});
const playPanel = new PlayPanel(
  { side: $('side'), timeControl: $('time-control'), customTime: $('custom-time'), minutes: $('custom-minutes'),
    increment: $('custom-increment'), fromShown: $('from-shown') },
  { newGame: $('new-game'), takeBack: $('take-back'), offerDraw: $('offer-draw'), resign: $('resign') });
// When the engine's moves reach the page and the board (web/scripts/measure.mjs reads them).
const stats = { moves: [] };

// The page's state for its tests and measurements, and for a look from the console.
window.orvel = {
  get engine() {
    return { ready: engine.ready, name: engine.name, pid: engine.pid, options: engine.options, values: engine.values, lost: engine.lost };
  },
  get live() { return game.live; },
  get view() { return game.view; },
  get scores() { return game.scores; },
  get awaiting() { return enginePlay.awaiting; },
  get pondering() { return enginePlay.pondering; },
  get analysing() { return analysis.active; },
  get orientation() { return board.orientation; },
  board: board.chessboard,
  stats,
};

// Redraws everything from the state; returns the board's promise.
function refresh(animate = true) {
  const placed = board.show(animate);
  if (!game.result && game.mode === 'play' && game.view === game.plies) {
    // The engine's own end of game comes with its move.
    const end = game.boardEnd();
    if (end) {
      game.finish(end.result, end.reason);
      clocks.stop();
    }
  }
  moveList.show(game.startFen, game.sanMoves(), game.view);
  status.showGame(game, engine.name);
  graph.draw();
  renderControls();
  tick();
  const body = document.body.dataset;
  body.fen = game.fenAt(game.view);
  body.plies = String(game.plies);
  body.view = String(game.view);
  body.mode = game.mode;
  body.result = game.result?.result ?? '';
  body.thinking = enginePlay.thinking ? 'yes' : 'no';
  board.settle(placed);
  return placed;
}

function renderControls() {
  const ready = engine.ready;
  const playing = game.playing();
  playPanel.showButtons(game.takeBackCount(), playing, ready);
  analysis.showButton(playing, ready);
  graph.showButton(playing, ready);
  analysisView.orient(board.orientation);
  clocks.place(board.orientation, (colour) => {
    if (game.mode !== 'play') return '';
    return colour === game.human ? ' – you' : ` – ${engine.name}`;
  });
}

// Every tenth of a second: the clocks, and a flag that falls.
function tick() {
  clocks.show(game.tc, game.playing());
  if (!game.playing()) return;
  const fallen = clocks.fallen();
  if (!fallen) return;
  const other = otherColour(fallen);
  if (cannotMate(game.live, other)) endGame('1/2-1/2', `${colourName(fallen)}'s flag fell; ${colourName(other)} cannot mate`);
  else endGame(other === 'w' ? '1-0' : '0-1', `${colourName(fallen)} lost on time`);
}

function endGame(result, reason) {
  game.finish(result, reason);
  clocks.stop();
  enginePlay.cancel();
  refresh();
}

// The game against the engine.

function askEngineMove() {
  const id = enginePlay.ask();
  if (id === null) return;
  analysisView.follow(id);
  refresh();
}

function newGame() {
  if (!engine.ready) return;
  const tc = playPanel.timeControl();
  if (!tc) {
    status.notify('The time control needs minutes above 0 and an increment of 0 or more (at most 600 each).');
    return;
  }
  const human = playPanel.side();
  const startFen = playPanel.fromShown() ? game.fenAt(game.view) : DEFAULT_POSITION;
  const start = new Chess(startFen);
  if (start.moves().length === 0) {
    status.notify('The game is over in the shown position; choose another one.');
    return;
  }
  status.hideNotice();
  enginePlay.cancel();
  graph.stop();
  analysis.set(false);
  game.load(playedGame(startFen, human, tc, engine.name), start);
  clocks.start(tc, start.turn());
  // Scores of earlier games must not count in this one.
  engine.forgetSearches();
  engine.newGame();
  board.orient(human);
  analysisView.show(null);
  refresh();
  askEngineMove();
}

// The player's move, from the board.
function humanMove(move, fromDrag = false) {
  if (!game.humanMayMove()) return;
  game.beforeHumanMove();
  const mover = game.live.turn();
  const played = game.play(move, 'human');
  if (!played) return;
  if (game.mode === 'play') {
    clocks.press(mover);
    const end = game.boardEnd();
    if (end) {
      endGame(end.result, end.reason);
      return;
    }
    const hit = enginePlay.ponderHit(uciOf(played));
    if (hit !== null) {
      analysisView.follow(hit);
      refresh(!fromDrag);
    } else {
      refresh(!fromDrag);
      askEngineMove();
    }
    return;
  }
  const end = game.boardEnd();
  if (end) game.noteBoardEnd(end);
  refresh(!fromDrag);
  analysis.follow();
}

function onBestMove(record, search) {
  if (search.purpose === 'graph') {
    graph.done(record.id, search);
    return;
  }
  if (!enginePlay.accept(record.id, record.move)) return;
  const receivedAt = performance.timeOrigin + now();
  if (search.score) game.setScore(search.ply, search.score);
  const mover = game.live.turn();
  const played = game.play(record.move, 'engine');
  if (!played) {
    status.notify(`The engine sent a move that is not legal here: ${record.move}`);
    return;
  }
  clocks.press(mover);
  const placed = refresh(true);
  stats.moves.push({ bestmoveAt: record.at, receivedAt });
  const entry = stats.moves[stats.moves.length - 1];
  requestAnimationFrame(() => { entry.paintedAt = performance.timeOrigin + now(); });
  placed.then(() => { entry.animatedAt = performance.timeOrigin + now(); });
  if (!game.result) enginePlay.ponderAfter(record.ponder);
}

function onInfo(id, search) {
  if (analysis.noteInfo(search)) graph.draw();
  if (analysisView.follows(id)) analysisView.show(search);
}

function resign() {
  if (!game.playing()) return;
  endGame(game.human === 'w' ? '0-1' : '1-0', `${colourName(game.human)} resigned`);
}

function offerDraw() {
  if (!game.playing()) return;
  if (enginePlay.acceptsDraw()) {
    status.notify(`${engine.name} accepts the draw.`);
    endGame('1/2-1/2', 'draw agreed');
  } else {
    status.notify(`${engine.name} declines the draw offer.`);
  }
}

function takeBack() {
  const count = game.takeBackCount();
  if (!count) return;
  graph.stop();
  if (game.mode === 'play') enginePlay.cancel();
  game.takeBack(count);
  if (game.mode === 'play') clocks.resume(game.live.turn());
  refresh();
  analysis.follow();
}

// The shown position.

function setView(ply) {
  const before = game.view;
  const view = game.show(ply);
  // A step is animated; a jump is shown at once.
  refresh(Math.abs(view - before) === 1);
  if (analysis.active) analysis.follow();
  else if (!game.playing()) analysisView.show(game.scoreAt(view) ? { score: game.scoreAt(view), fen: game.fenAt(view) } : null);
}

// A game or position imported: it replaces the game, on the analysis board.
function importGame(record, live) {
  enginePlay.cancel();
  graph.stop();
  clocks.stop();
  game.load(record, live);
  clocks.clear();
  refresh(false);
  analysis.follow();
}

// The engine's state.

function onEngine(first) {
  status.setEngine('ready', `${engine.name} is ready`);
  const lost = engine.takeLostMessage();
  if (lost) status.notify(`${lost} A new engine is running; the game goes on.`);
  if (first) {
    const values = buildSettings($('settings'), engine.options,
      (name, value) => engine.setOption(name, value),
      (name) => {
        if (name !== 'Ponder' && analysis.active) analysis.follow();
      });
    engine.useValues(values);
    for (const [name, value] of keptChanges(engine.options, values)) engine.setOption(name, value);
  }
  refresh(false);
  if (game.playing() && enginePlay.awaiting === null && game.live.turn() === game.engineColour()) askEngineMove();
  if (analysis.active && first) analysis.follow();
}

function onClosed() {
  if (status.engineState !== 'failed') {
    status.setEngine('failed', 'Disconnected');
    status.notify('The connection to the Orvel server was closed. Start it again (make play) and reload the page.');
  }
  clocks.stop();
  refresh(false);
}

// Start.

engine.on('ready', onEngine)
  .on('info', onInfo)
  .on('bestmove', onBestMove)
  .on('lost', (record) => {
    status.setEngine('lost', 'Engine lost; starting a new one…');
    status.notify(`${record.message} The game goes on.`);
  })
  .on('failed', (record) => {
    status.setEngine('failed', record.code === 'busy' ? 'No engine free' : 'Engine failed');
    status.notify(record.message);
    refresh(false);
  })
  .on('refused', (record) => status.notify(`The server refused a request: ${record.message}`))
  .on('closed', onClosed);
board.on('move', humanMove).on('turned', () => {
  renderControls();
  tick();
});
moveList.on('show', setView).on('step', (step) => setView(game.view + step)).on('end', () => setView(game.plies));
analysis.on('starting', () => graph.stop()).on('changed', () => refresh());
graph.on('starting', () => analysis.set(false)).on('changed', () => refresh()).on('show', setView);
transfer.on('import', importGame);
$('new-game').addEventListener('click', newGame);
$('take-back').addEventListener('click', takeBack);
$('flip').addEventListener('click', () => board.flip());
$('resign').addEventListener('click', resign);
$('offer-draw').addEventListener('click', offerDraw);
$('analyse').addEventListener('click', () => analysis.set(!analysis.active));
$('analyse-game').addEventListener('click', () => graph.toggle());
setInterval(tick, 100);
engine.connect();
refresh(false);
document.body.dataset.loaded = 'yes';
