// The Orvel page: a game against the engine or free analysis of a game.
// This controller makes the page's parts, one module per concern (the map
// is in web/README.md), and ties them together: the modules announce what
// happened (events.js), the controller decides what follows and redraws the
// page from their state (refresh).
import { DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import { AnalysisView } from './analysis_view.js';
import { Analysis } from './analysis.js';
import { BoardEditor } from './board_editor.js';
import { BoardView } from './board_view.js';
import { Clocks } from './clocks.js';
import { EnginePlay } from './engine_play.js';
import { EngineSetup } from './engine_setup.js';
import { Engine } from './engine.js';
import { EvalGraph } from './eval_graph.js';
import { Explorer } from './explorer.js';
import { gameList } from './explorer_games.js';
import { ExplorerGamesView } from './explorer_games_view.js';
import { ExplorerView } from './explorer_view.js';
import { GameRecord, chess960Board, playedGame } from './game.js';
import { ImportExport, downloadPgn, fenGame, gameFileName, gamePgn, readPgnGame } from './import_export.js';
import { Learning, exercises } from './learning.js';
import { LearningView } from './learning_view.js';
import { LevelPicker } from './levels.js';
import { Library } from './library.js';
import { LibraryView } from './library_view.js';
import { LinesView } from './lines_view.js';
import { MoveInput } from './move_input.js';
import { MoveList } from './move_list.js';
import { NoteEditor } from './note_editor.js';
import { noteText, shapesOf, toggleNag, toggleShape, typedWords, withShapes, withText } from './notes.js';
import { loadOpenings, openingAt, openingOf, showOpening } from './openings.js';
import { PageStatus, playerName } from './page_status.js';
import { PanelTabs } from './panel_tabs.js';
import { PlayPanel } from './play_panel.js';
import { StartChoice } from './start_choice.js';
import { TableView } from './table_view.js';
import { REVIEW_NAGS, isReviewComment, readReviewNotes, reviewNotes } from './review_pgn.js';
import { ReviewView } from './review_view.js';
import { Review } from './review.js';
import { cannotMate, colourName, otherColour, playUci, uciOf } from './rules.js';
import { buildSettings, keptChanges } from './settings.js';
import { MoveSound } from './sound.js';
import { Looks } from './themes.js';
import { claimTab, loadGame, preference, saveGame, setPreference } from './storage.js';
import { chessAt } from './variant.js';

const $ = (id) => document.getElementById(id);
const now = () => performance.now();

const game = new GameRecord();
const engine = new Engine();
const clocks = new Clocks([$('clock-top'), $('clock-bottom')]);
const enginePlay = new EnginePlay({ engine, game, clocks });
const status = new PageStatus({ notice: $('notice'), engine: $('engine-status'), game: $('game-status'), tags: $('game-tags') });
const analysisView = new AnalysisView({
  score: $('an-score'), depth: $('an-depth'), nodes: $('an-nodes'), nps: $('an-nps'), current: $('an-current'), pv: $('an-pv'),
  bar: $('eval-bar'), barWhite: $('eval-white'), barText: $('eval-text'),
});
const analysis = new Analysis({ engine, game, view: analysisView, button: $('analyse') });
const graph = new EvalGraph({ engine, game, svg: $('graph'), button: $('analyse-game') });
// While the server is away a game waits: no moves, the clocks stopped.
let away = false;
// The server had no engine free (it is asked again) rather than one failing.
let busy = false;
// While the board editor has the board, it shows the position being set up.
let editing = false;
// Whether the player may move now (said on the page when the engine is not there).
function mayMoveNow() {
  if (game.playing() && !engine.ready) {
    status.notify(away ? 'The server is away: the game waits until the page is connected again.'
      : 'The engine is not ready yet: the game waits for it.');
    return false;
  }
  return game.humanMayMove();
}
const board = new BoardView($('board'), {
  mayMove: mayMoveNow,
  chess: () => game.shownChess(),
  shown: () => (editing ? { fen: editor.fen, lastMove: null } : { fen: game.fenAt(game.view), lastMove: game.moveAt(game.view) }),
  premoveColour: () => (game.playing() && engine.ready && game.view === game.plies &&
    game.live.turn() === game.engineColour() ? game.human : null),
});
const moveList = new MoveList($('move-list'), {
  first: $('nav-first'), back: $('nav-back'), forward: $('nav-forward'), last: $('nav-last'),
  promote: $('promote-line'), remove: $('delete-line'),
});
const transfer = new ImportExport(game, {
  text: $('import-text'), file: $('import-file'), message: $('import-message'), importButton: $('import'),
  downloadButton: $('download-pgn'), link: $('download-link'), picker: $('game-picker'),
});
const review = new Review({ engine, game });
const reviewView = new ReviewView({
  button: $('review'), progress: $('review-progress'), summary: $('review-summary'), graph: $('graph'),
});
const sound = new MoveSound($('sound'));
const levels = new LevelPicker($('level'));
const setup = new EngineSetup(engine);
engine.beforeSearch((purpose) => setup.prepare(purpose));
const linesView = new LinesView($('an-lines'));
const notes = new NoteEditor({
  moveMarks: $('move-marks'), positionMarks: $('position-marks'), otherMarks: $('other-marks'), text: $('note-text'), save: $('note-save'),
  remove: $('note-delete'), label: $('note-label'), draw: $('draw-toggle'), colours: $('draw-colours'),
});
const looks = new Looks({ themeSwitch: $('theme-switch'), board: $('board-theme'), pieces: $('piece-set') });
board.setLook(looks.board);
looks.on('board', (look) => board.setLook(look));
// The finished games kept in the browser ("Your games").
const keptGames = new Library();
const explorer = new Explorer(preference('explorer-name', ''), () => keptGames.games);
const explorerView = new ExplorerView({
  panel: $('explorer-panel'), side: $('explorer-side'), name: $('explorer-name'), status: $('explorer-status'),
  list: $('explorer-list'), files: $('explorer-files'),
});
let explorerSide = preference('explorer-side', null);
const explorerGames = new ExplorerGamesView({
  box: $('explorer-games'), order: $('explorer-order'), result: $('explorer-result'), from: $('explorer-from'), to: $('explorer-to'),
  opponent: $('explorer-opponent'), status: $('explorer-games-status'), list: $('explorer-games-list'), more: $('explorer-games-more'),
});
// Changes of the explorer's index, so that its list of games is made again after one.
let explorerChanges = 0;
const tableView = new TableView({ panel: $('tables-panel'), status: $('tables-status'), list: $('tables-list') });
const learning = new Learning({ engine, game });
const learningView = new LearningView({
  start: $('learn-start'), box: $('learn'), task: $('learn-task'), verdict: $('learn-verdict'), line: $('learn-line'),
  counts: $('learn-counts'), reveal: $('learn-reveal'), next: $('learn-next'), stop: $('learn-stop'),
});
const editor = new BoardEditor({
  panel: $('editor-panel'), palette: $('editor-palette'), empty: $('editor-empty'), start: $('editor-start'),
  shown: $('editor-shown'), side: $('editor-side'), rights: $('editor-rights'), enPassant: $('editor-ep'), fen: $('editor-fen'),
  message: $('editor-message'), analyse: $('editor-analyse'), play: $('editor-play'),
}, () => game.fenAt(game.view));
const moveInput = new MoveInput($('move-input'), $('move-hint'), () => game.shownChess());
const tabs = new PanelTabs($('panel-tabs'), [...document.querySelectorAll('.side-area > .panel')]);
const library = new LibraryView({ list: $('library-list'), exportButton: $('library-export') });
// The level of the game played, and the game last saved to the library (its tree).
let gameLevel = null;
let savedTree = null;
// The saved game the board's game is ({ id, line: its main line's moves }),
// so that notes made on it are written back to it; and whether the
// board's game has notes of the player kept nowhere else (a replacement asks).
let savedAs = null;
let notesUnsaved = false;
const playPanel = new PlayPanel(
  { side: $('side'), timeControl: $('time-control'), customTime: $('custom-time'), minutes: $('custom-minutes'),
    increment: $('custom-increment'), fromShown: $('from-shown') },
  { newGame: $('new-game'), takeBack: $('take-back'), offerDraw: $('offer-draw'), resign: $('resign') });
const startChoice = new StartChoice({
  variant: $('variant'), number: $('chess960-number'), numberChoice: $('chess960-choice'), setUp: $('chess960-set-up'),
});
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
  get review() { return review.verdict(); },
  get learning() { return { state: learning.state, current: learning.current, counts: learning.counts() }; },
  get sounds() { return sound.played; },
  get lines() { return analysis.search?.lines ?? null; },
  get explorer() { return explorer.stats; },
  get library() { return keptGames.stats; },
  board: board.chessboard,
  stats,
};

// A part of the page that fails to draw is left as it was, and said once:
// the game, its buttons and its keeping go on whatever a panel does.
const failedParts = new Set();
function drawPart(name, draw) {
  try {
    draw();
  } catch (error) {
    console.error(`The ${name} could not be drawn:`, error);
    if (failedParts.has(name)) return;
    failedParts.add(name);
    status.notify(`The ${name} could not be shown (${error?.message ?? error}); the game goes on.`);
  }
}

// Redraws everything from the state; returns the board's promise.
function refresh(animate = true) {
  const placed = board.show(animate);
  try {
    if (!game.result && game.mode === 'play' && game.view === game.plies) {
      // The engine's own end of game comes with its move.
      const end = game.boardEnd();
      if (end) {
        game.finish(end.result, end.reason);
        clocks.stop();
        saveFinished();
      }
    }
    drawPart('move list', () => moveList.show(game.tree, game.nodeAt(game.view),
      { view: game.view, plies: game.plies, editable: !game.playing(), inVariation: game.inVariation() }));
    drawPart('opening', showGameOpening);
    drawPart('notes panel', showNotes);
    drawPart('game status', () => {
      status.showGame(game, engine.name);
      status.showTags(game.headers);
    });
    const concealed = game.playing() && !$('show-eval').checked;
    drawPart('analysis', () => {
      analysisView.conceal(concealed);
      showReadout();
    });
    drawPart('graph', () => graph.draw(concealed));
    drawPart('review', () => reviewView.show(review, game.plies + 1, !game.playing() && engine.ready && game.plies > 0));
    drawPart('analysis lines', showLines);
    drawPart('learning panel', showLearning);
    drawPart('explorer', showExplorer);
    drawPart('endgame tables', showTables);
    drawPart('book note', showBook);
    showPondering();
    renderControls();
    tick();
  } finally {
    refreshData(placed);
  }
  return placed;
}

// The body's data for the tests, the board settled, and the game kept.
function refreshData(placed) {
  const body = document.body.dataset;
  body.fen = game.fenAt(game.view);
  body.plies = String(game.plies);
  body.view = String(game.view);
  body.mode = game.mode;
  body.variant = game.chess960 ? 'chess960' : 'standard';
  body.playing = game.playing() ? 'yes' : 'no';
  body.result = game.result?.result ?? '';
  body.thinking = enginePlay.thinking ? 'yes' : 'no';
  board.settle(placed);
  keep();
}

// This tab's game as it is now, kept in the browser for a reload (once
// the tab knows which kept game is its own).
let tabClaimed = false;
let keepRefused = false;
function keep() {
  if (!tabClaimed) return;
  const kept = saveGame({ game: game.kept(), clocks: clocks.kept(), orientation: board.orientation, savedAs, notesUnsaved });
  if (!kept && !keepRefused) status.notify('The browser cannot keep this game (it is too long, or its storage is full or blocked); download it to keep it.');
  keepRefused = !kept;
}

// The game this tab kept (or a closed tab left), if any; true when one was restored.
function restore() {
  const kept = loadGame();
  if (!kept?.game || !game.restore(kept.game)) return false;
  // Clocks that do not fit the game were not kept by the page: a game
  // going on gets fresh ones of its time control.
  if (!clocks.restore(kept.clocks, game.tc, game.plies) && game.playing()) clocks.start(game.tc, game.live.turn());
  if (kept.orientation === 'w' || kept.orientation === 'b') board.orient(kept.orientation);
  savedAs = typeof kept.savedAs?.id === 'string' && typeof kept.savedAs.line === 'string' ? kept.savedAs : null;
  notesUnsaved = kept.notesUnsaved === true;
  return true;
}

// The readout and the bar belong to the shown position: the search they
// follow while it is that position's, otherwise the score known for it
// (a position without moves scored by the rules), otherwise nothing.
function showReadout() {
  const fen = game.fenAt(game.view);
  const search = analysisView.following === null ? null : engine.searchById(analysisView.following);
  if (search && search.fen === fen) {
    analysisView.show(search);
    return;
  }
  const chess = game.shownChess();
  let score = game.scoreAt(game.view) ?? null;
  if (chess.isCheckmate()) score = { mate: 0, mateSign: chess.turn() === 'w' ? -1 : 1 };
  else if (chess.isGameOver() && chess.moves().length === 0) score = { cp: 0 };
  analysisView.show(score ? { score, fen } : null);
}

// The opening of the line shown above the move list; a game against the
// engine gets its main line's opening in its tags (a variation looked at
// after the game does not rename it).
function showGameOpening() {
  const fens = [];
  for (let ply = 0; ply <= game.plies; ++ply) fens.push(game.fenAt(ply));
  const standard = game.startFen === DEFAULT_POSITION;
  let opening = standard ? openingOf(fens) : null;
  const headers = game.headers;
  if (!opening && headers.ECO && headers.ECO !== '?') opening = { eco: headers.ECO, name: headers.Opening ?? '' };
  showOpening($('opening'), opening);
  const main = standard && game.mode === 'play' ? openingOf(game.mainLineFens()) : null;
  if (main && (headers.ECO !== main.eco || headers.Opening !== main.name)) {
    game.setTag('ECO', main.eco);
    game.setTag('Opening', main.name);
  }
}

// The sides whose marked moves are the player's own: the side named "You",
// the side played against the engine, or both.
function ownColours() {
  const headers = game.headers;
  if (headers.White === 'You' && headers.Black !== 'You') return ['w'];
  if (headers.Black === 'You' && headers.White !== 'You') return ['b'];
  if (game.mode === 'play') return [game.human];
  return ['w', 'b'];
}

function ownExercises() {
  const verdict = review.verdict();
  return verdict ? exercises(verdict, game.uciMoves(), ownColours()) : null;
}

// The round of "Learn from your mistakes": its panel, and the move tried on the board.
function showLearning() {
  learningView.show(learning, game.playing() ? null : ownExercises()?.length ?? null, (ply) => game.fenAt(ply), (ply) => game.moveAt(ply)?.san);
  const tried = learning.round?.tried;
  if (learning.active && tried && learning.current && game.view === learning.current.ply - 1) board.preview(tried.fen);
}

// The explorer's moves for the shown position (while its panel is open).
function showExplorer() {
  const pending = explorer.waiting;
  const unkept = explorer.unkeptFiles;
  const status = `${explorer.games.toLocaleString('en')} of your games${pending ? `; indexing, ${pending.toLocaleString('en')} to go` : ''}` +
    (explorerSide ? `, those you played as ${explorerSide === 'w' ? 'White' : 'Black'}` : '') +
    (unkept.length ? `; ${unkept.map((file) => file.name).join(', ')} not kept by the browser (explored until the page closes)` : '');
  const shown = game.shownChess();
  const moves = explorerView.open && !editing ? explorer.movesAt(shown, explorerSide) : null;
  // Each move with the opening it leads to, where the names know one.
  for (const move of moves ?? []) {
    const after = chessAt(shown.fen());
    if (playUci(after, move.uci)) move.opening = openingAt(after.fen());
  }
  explorerView.show(status, moves, !game.playing());
  document.body.dataset.explorer = moves ? moves.map((move) => `${move.san}:${move.games}`).join(' ') : '';
  showExplorerGames(moves ? shown : null);
}

// The games that reached the explorer's position, made again only when the
// position, the choices or the index changed (while games are being
// indexed, once they all are in: the list of a position of thousands of
// games is not made again after every slice).
function showExplorerGames(shown) {
  const choices = explorerGames.choices;
  const version = explorer.waiting ? 'indexing' : explorerChanges;
  const key = shown ? JSON.stringify([shown.fen(), explorerSide, version, choices]) : null;
  const list = () => (shown ? gameList(explorer.gamesAt(shown, explorerSide), { ...choices, turn: shown.turn() }) : null);
  explorerGames.show(key === null ? null : { key, list }, !game.playing());
}

// A game of the explorer's list opened at the position it was shown from.
async function openExplored({ source, at }) {
  if (game.playing()) return;
  const position = game.shownChess().fen().split(' ').slice(0, 4).join(' ');
  const text = await explorer.gameText(source, at);
  let record = null;
  try {
    record = text === null ? null : readPgnGame(text);
  } catch (error) {
    status.notify(`This game cannot be read: ${error.message}`);
    return;
  }
  if (!record) {
    status.notify('This game is no longer kept.');
    return;
  }
  if (game.playing()) return;
  // As a saved game opened from "Your games": notes on it are written back to it.
  replaceGame(() => {
    analysis.set(false);
    importGame(record);
    if (source.startsWith('game:')) linkSaved(source.slice('game:'.length));
    keep();
    for (let ply = 0; ply <= game.plies; ++ply) {
      if (game.fenAt(ply).split(' ').slice(0, 4).join(' ') === position) {
        setView(ply);
        return;
      }
    }
  });
}

// The endgame tables' moves for the shown position (while their panel is open).
function showTables() {
  tableView.show(editing ? null : game.fenAt(game.view),
    { playable: !game.playing(), concealed: game.playing() && !$('show-eval').checked });
}

// The position before the exercise's move.
function goToExercise() {
  const item = learning.current;
  if (item) setView(item.ply - 1);
  else refresh(false);
}

function startLearning() {
  const items = ownExercises();
  if (!items?.length || game.playing()) return;
  analysis.set(false);
  graph.stop();
  review.cancel();
  learning.start(items);
  goToExercise();
}

// The notes of the shown move: in the notes panel, its arrows and circles on the board.
function showNotes() {
  const node = game.nodeAt(game.view);
  const move = game.moveAt(game.view);
  notes.show(node, noteText(node.comments), game.view > 0, move ? moveName(game.view, move.san) : '');
  board.showShapes(shapesOf(node.comments));
}

function moveName(ply, san) {
  const fields = game.fenAt(ply - 1).split(' ');
  return `${fields[5]}${fields[1] === 'w' ? '.' : '...'} ${san}`;
}

// The player's notes changed on the shown move (or on the move of the line
// shown whose id is `id`); kept with the game.
function changeNotes(change, id = null) {
  let ply = game.view;
  if (id !== null && game.nodeAt(ply).id !== id) {
    ply = -1;
    for (let at = 0; at <= game.plies && ply < 0; ++at) if (game.nodeAt(at).id === id) ply = at;
    if (ply < 0) return;
  }
  const node = game.nodeAt(ply);
  const next = change({ comments: [...node.comments], nags: [...node.nags] });
  game.setNotes(ply, next);
  writeBack();
  refresh(false);
}

// The main line's moves of the board's game.
function mainLine() {
  const moves = [];
  for (let at = game.tree.root.children[0]; at; at = at.children[0]) moves.push(at.uci);
  return moves.join(' ');
}

// The board's game is the saved game `id` (just saved, or opened).
function linkSaved(id) {
  savedAs = { id, line: mainLine() };
  notesUnsaved = false;
}

// The notes of the board's game written back to the saved game it is (while
// its main line is the saved one's); otherwise they are kept nowhere else.
function writeBack() {
  if (!savedAs || savedAs.line !== mainLine()) {
    savedAs = null;
    notesUnsaved = true;
    return;
  }
  const { id } = savedAs;
  keptGames.update(id, { pgn: gamePgn(game) }).then((done) => {
    if (done || savedAs?.id !== id) return;
    savedAs = null;
    notesUnsaved = true;
    status.notify('Your notes could not be written to the saved game (the browser refused, or it was deleted); ' +
      'download the game to keep them.');
    keep();
  });
}

// Runs `replace` (which puts another game on the board) at once, or, when
// the board's game has notes kept nowhere else, once the player says so
// (after downloading it, when asked).
let replacing = null;
function replaceGame(replace) {
  if (!notesUnsaved) {
    replace();
    return;
  }
  replacing = replace;
  $('replace-confirm').hidden = false;
  $('replace-no').focus();
}

function answerReplace(answer) {
  const replace = replacing;
  replacing = null;
  $('replace-confirm').hidden = true;
  if (answer === 'download') downloadShown();
  if (answer !== 'no') replace?.();
}

// The board's game downloaded as it is now (before it is replaced).
function downloadShown() {
  downloadPgn($('download-link'), gamePgn(game), gameFileName(game.headers));
}

// The analysis lines of the shown position, with an arrow for each line's first move.
function showLines() {
  const search = analysis.active && !game.playing() ? analysis.search : null;
  const fen = game.fenAt(game.view);
  // Line 1 of a new depth may come before the others: a line of the depth
  // before that starts with the same move is left out until its own comes.
  const firsts = new Set();
  const lines = search && search.fen === fen
    ? (search.lines ?? []).slice(0, setup.lines).filter((line) => line?.pv?.length && !firsts.has(line.pv[0]) && firsts.add(line.pv[0]))
    : [];
  linesView.show(fen, lines.length ? lines : null);
  board.showArrows(lines.map((line) => line.pv[0]));
  document.body.dataset.lines = String(lines.length);
}

// A line picked in the analysis: its moves are played on the analysis board.
function playLine(moves) {
  if (game.playing()) return;
  for (const move of moves) {
    if (!game.humanMayMove()) break;
    game.beforeHumanMove();
    if (!game.play(move, 'human')) break;
  }
  const end = game.boardEnd();
  if (end) game.noteBoardEnd(end);
  refresh(false);
  analysis.follow();
}

// "thinking on your time" while the engine ponders.
function showPondering() {
  $('pondering').hidden = !(game.playing() && enginePlay.pondering);
}

// The opening book in use, and the choice to vary the openings (when the engine can).
function showBook() {
  const hasVariety = engine.options.some((option) => option.name === 'BookVariety' && option.type === 'check');
  const usesBook = engine.options.some((option) => option.name === 'OwnBook' && option.type === 'check') &&
    engine.values.OwnBook !== false;
  $('variety-choice').hidden = !hasVariety;
  const variety = hasVariety && $('variety').checked;
  let note = '';
  if (!usesBook) note = 'No opening book (OwnBook is off).';
  else if (engine.book?.file) note = `Book: ${engine.book.file}${hasVariety ? (variety ? ', moves drawn by weight' : ', its most played moves') : ''}.`;
  else if (usesBook) note = hasVariety && variety ? 'Book: the engine\'s own, moves drawn by weight.' : 'Book: the engine\'s own.';
  $('book-note').textContent = note;
}

// A review that ended is written on the moves (NAGs and [%eval] comments).
function reviewDone(verdict) {
  game.annotateLine(reviewNotes(verdict), isReviewComment, REVIEW_NAGS);
  // A saved game keeps its review too.
  if (savedAs && savedAs.line === mainLine()) writeBack();
  refresh(false);
}

// A game whose moves carry a review's notes shows that review again.
function reviewFromNotes() {
  const line = [];
  for (let ply = 0; ply <= game.plies; ++ply) line.push({ comments: game.nodeAt(ply).comments });
  const notes = readReviewNotes(line);
  if (!notes) return;
  notes.scores.forEach((score, ply) => { if (score) game.setScore(ply, score); });
  review.restore(notes.scores, notes.best);
}

function renderControls() {
  const ready = engine.ready;
  const playing = game.playing();
  playPanel.showButtons(game.takeBackCount(), playing, ready);
  analysis.showButton(playing, ready);
  graph.showButton(playing, ready);
  analysisView.orient(board.orientation);
  clocks.place(board.orientation, (colour) => {
    if (game.mode === 'play') return `${colourName(colour)} – ${colour === game.human ? 'you' : engine.name}`;
    return playerName(game.headers, colour) || colourName(colour);
  });
  $('resign').hidden = !$('resign-confirm').hidden;
  if (!playing) $('resign-confirm').hidden = true;
}

// Every tenth of a second: the clocks, and a flag that falls.
function tick() {
  clocks.show(game.tc, game.playing(), game.mode === 'play' ? game.human : null);
  if (!game.playing()) return;
  const fallen = clocks.fallen();
  if (!fallen) return;
  const other = otherColour(fallen);
  if (cannotMate(game.live, other)) endGame('1/2-1/2', `${colourName(fallen)}'s flag fell; ${colourName(other)} cannot mate`);
  else endGame(other === 'w' ? '1-0' : '0-1', `${colourName(fallen)} lost on time`);
}

function endGame(result, reason) {
  board.clearPremove();
  game.finish(result, reason);
  clocks.stop();
  enginePlay.cancel();
  saveFinished();
  refresh();
}

// A game against the engine that ended here goes into the library, once.
function saveFinished() {
  if (game.mode !== 'play' || !game.result || game.tree === savedTree) return;
  const tree = game.tree;
  savedTree = tree;
  const headers = game.headers;
  const entry = {
    white: headers.White, black: headers.Black, level: gameLevel, result: game.result.result, plies: game.plies, pgn: gamePgn(game),
  };
  keptGames.save(entry).then((id) => {
    if (id === null) {
      status.notify('This game could not be kept in "Your games": the browser\'s storage is full or blocked. Download it ' +
        '(Download PGN) to keep it; every game kept before is still there.', { stay: true });
    } else {
      explorer.sync();
      // Notes made on the game since are written to it too.
      if (game.tree === tree) {
        linkSaved(id);
        if (gamePgn(game) !== entry.pgn) writeBack();
        keep();
      }
    }
    showLibrary();
  });
  showLibrary();
}

function showLibrary() {
  const games = keptGames.games;
  library.show(games, engine.ready);
  $('library-count').textContent = games.length ? `(${games.length})` : '';
}

// A saved game opened on the analysis board (and reviewed, when asked).
function openSaved(id, thenReview) {
  const entry = keptGames.games.find((saved) => saved.id === id);
  if (!entry) return;
  let record;
  try {
    record = readPgnGame(entry.pgn);
  } catch (error) {
    status.notify(`This saved game cannot be read: ${error.message}`);
    return;
  }
  analysis.set(false);
  importGame(record);
  linkSaved(entry.id);
  keep();
  if (thenReview) review.start();
}

function exportLibrary() {
  downloadPgn($('library-link'), keptGames.pgn(), 'orvel-games.pgn');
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
  const level = levels.choice();
  setup.setLevel(level);
  gameLevel = level.limited ? level.label : 'Full strength';
  const chosen = startChoice.start();
  if (chosen.problem) {
    status.notify(chosen.problem);
    return;
  }
  const fromShown = playPanel.fromShown();
  const startFen = fromShown ? game.fenAt(game.view) : chosen.fen;
  const chess960 = fromShown ? game.chess960 : startChoice.chess960;
  const start = chessAt(startFen);
  if (start.moves().length === 0) {
    status.notify('The game is over in the shown position; choose another one.');
    return;
  }
  status.hideNotice();
  enginePlay.cancel();
  board.clearPremove();
  graph.stop();
  review.forget();
  analysis.set(false);
  const player = `${engine.name} (${level.limited ? level.label : 'full strength'})`;
  game.load(playedGame(startFen, human, tc, player, chess960), start);
  savedAs = null;
  notesUnsaved = false;
  if (!fromShown && chosen.number !== null) status.notify(`Chess960 position ${chosen.number}.`);
  if (level.elo) {
    game.setTag(human === 'w' ? 'BlackElo' : 'WhiteElo', String(level.elo));
    game.setTag(human === 'w' ? 'WhiteElo' : 'BlackElo', '-');
  }
  clocks.start(tc, start.turn());
  // Scores of earlier games must not count in this one.
  engine.forgetSearches();
  engine.newGame();
  board.orient(human);
  tabs.choose('moves');
  analysisView.show(null);
  refresh();
  askEngineMove();
}

// The player's move, from the board.
function humanMove(move, fromDrag = false) {
  if (learning.state === 'asking' && !game.playing() && game.view === learning.current.ply - 1) {
    learning.try(move);
    return;
  }
  if (!game.humanMayMove()) return;
  game.beforeHumanMove();
  const mover = game.live.turn();
  const played = game.play(move, 'human');
  if (!played) return;
  sound.play(played);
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
  if (search.purpose === 'review') {
    review.done(record, search);
    return;
  }
  if (search.purpose === 'learn') {
    learning.done(record, search);
    return;
  }
  if (!enginePlay.accept(record.id, record.move)) return;
  const receivedAt = performance.timeOrigin + now();
  if (search.score) game.setScore(search.ply, search.score, search.fen);
  const mover = game.live.turn();
  const played = game.play(record.move, 'engine');
  if (!played) {
    status.notify(`The engine sent a move that is not legal here: ${record.move}`);
    return;
  }
  sound.play(played);
  clocks.press(mover);
  const placed = refresh(true);
  stats.moves.push({ bestmoveAt: record.at, receivedAt });
  const entry = stats.moves[stats.moves.length - 1];
  requestAnimationFrame(() => { entry.paintedAt = performance.timeOrigin + now(); });
  placed.then(() => { entry.animatedAt = performance.timeOrigin + now(); });
  if (!game.result) enginePlay.ponderAfter(record.ponder);
  showPondering();
  // A move the player entered ahead is played now, if it is legal.
  const premove = board.takePremove();
  if (premove && game.playing()) humanMove(premove);
}

function onInfo(id, search) {
  if (analysis.noteInfo(search)) {
    drawPart('graph', () => graph.draw());
    drawPart('review', () => reviewView.show(review, game.plies + 1, engine.ready && game.plies > 0));
  }
  if (search.purpose === 'analyse') drawPart('analysis lines', showLines);
  if (analysisView.follows(id) && search.fen === game.fenAt(game.view)) drawPart('analysis', () => analysisView.show(search));
}

// Resigning asks first.
function askResign() {
  if (!game.playing()) return;
  $('resign-confirm').hidden = false;
  renderControls();
  $('resign-no').focus();
}

function answerResign(yes) {
  $('resign-confirm').hidden = true;
  if (yes && game.playing()) {
    endGame(game.human === 'w' ? '0-1' : '1-0', `${colourName(game.human)} resigned`);
    return;
  }
  renderControls();
  $('resign').focus();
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
  board.clearPremove();
  graph.stop();
  review.cancel();
  if (game.mode === 'play') enginePlay.cancel();
  game.takeBack(count);
  if (game.mode === 'play') clocks.resume(game.live.turn());
  refresh();
  analysis.follow();
}

// The shown position.

function setView(ply) {
  const before = game.view;
  game.show(ply);
  viewChanged(before);
}

// A move picked in the list: its line is shown.
function showNode(id) {
  const before = game.view;
  const line = game.sanMoves().join(' ');
  if (!game.showNode(id)) return;
  viewChanged(line === game.sanMoves().join(' ') ? before : -1);
}

function viewChanged(before) {
  const view = game.view;
  // A step is animated; a jump is shown at once.
  refresh(before >= 0 && Math.abs(view - before) === 1);
  if (analysis.active) analysis.follow();
}

// The shown line made the main one, or the shown move and what follows deleted.
function editLine(change) {
  if (game.playing()) return;
  graph.stop();
  review.cancel();
  if (!change()) return;
  refresh(false);
  if (analysis.active) analysis.follow();
}

// A game or position imported: it replaces the game, on the analysis board.
function importGame(record) {
  savedAs = null;
  notesUnsaved = false;
  enginePlay.cancel();
  graph.stop();
  review.forget();
  clocks.stop();
  game.load(record);
  clocks.clear();
  reviewFromNotes();
  refresh(false);
  analysis.follow();
}

// The engine's state.

function onEngine(first) {
  status.setEngine('ready', `${engine.name} is ready`);
  const lost = engine.takeLostMessage();
  if (lost) status.notify(`${lost} A new engine is running; the game goes on.`);
  const reconnected = away;
  busy = false;
  if (away) {
    // A new line to the server has a new engine: it gets the settings again.
    away = false;
    status.notify(game.playing() ? 'Connected again; the game goes on.' : 'Connected again.');
    for (const [name, value] of keptChanges(engine.options, engine.values)) engine.setOption(name, value);
  }
  // Clocks stopped while the server was away run again.
  if (game.playing() && clocks.kind === 'clock' && !clocks.running) clocks.resume(game.live.turn());
  setup.forget(engine.book ? { BookVariety: engine.book.variety } : {});
  if (first) {
    levels.offer(engine.options);
    const kept = preference('variety', null);
    $('variety').checked = kept === null ? Boolean(engine.book?.variety) : kept === true;
    // Only a choice the player made is sent; otherwise the engine keeps its set-up.
    if (kept !== null) setup.setVariety(kept === true);
    const multi = engine.options.find((option) => option.name === 'MultiPV' && option.type === 'spin');
    $('lines').disabled = !multi;
    $('lines').title = multi ? 'Analysis lines shown' : 'This engine shows one line only';
    if (!multi) $('lines').value = '1';
    setup.setLines(Number($('lines').value));
    // (UCI_Chess960 follows the game searched: the server sets it.)
    const values = buildSettings($('settings'), engine.options.filter((option) => !EngineSetup.owns(option.name) &&
      option.name !== 'UCI_Chess960'),
      (name, value) => engine.setOption(name, value),
      (name) => {
        if (name !== 'Ponder' && analysis.active) analysis.follow();
      });
    engine.useValues(values);
    for (const [name, value] of keptChanges(engine.options, values)) engine.setOption(name, value);
  }
  refresh(false);
  showLibrary();
  if (game.playing() && enginePlay.awaiting === null && game.live.turn() === game.engineColour()) askEngineMove();
  // (An engine the server replaced is given the owed search by the server.)
  if (analysis.active && (first || reconnected)) analysis.follow();
  if (review.paused) {
    status.notify(review.resume() ? 'Connected again; the review goes on where it stopped.'
      : 'Connected again; the review stopped, as the game\'s moves changed meanwhile.');
  }
}

// The line to the server dropped: the game waits (clocks stopped, no
// moves, the engine's move asked again later) while the page tries again.
function onClosed(retryMs) {
  const wait = `trying again in ${Math.max(1, Math.round(retryMs / 1000))} s`;
  if (status.engineState === 'failed') {
    status.setEngine('failed', `${busy ? 'No engine free' : 'Engine failed'}; ${wait}`);
  } else {
    status.setEngine('offline', `No connection to the server; ${wait}`);
    if (!away) {
      status.notify(game.playing()
        ? 'The connection to the Orvel server was lost. The game waits (its clocks are stopped); the page connects again by itself once the server runs (make play).'
        : 'The connection to the Orvel server was lost; the page connects again by itself once the server runs (make play).',
      { stay: true });
    }
    away = true;
  }
  clocks.stop();
  enginePlay.cancel();
  graph.stop();
  // A review waits for the server and goes on when it is back.
  review.pause();
  learning.pause();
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
    busy = record.code === 'busy';
    status.setEngine('failed', busy ? 'No engine free' : 'Engine failed');
    status.notify(busy ? `${record.message} The page tries again by itself.` : record.message, { stay: true });
    refresh(false);
  })
  .on('refused', (record) => status.notify(`The server refused a request: ${record.message}`))
  .on('closed', onClosed);
// What was last said of a comment's typed words (the move's id and the
// changes): the comment is kept as it is typed, and a change is said when it
// first appears or the comment is saved, not again at every pause in the typing.
let saidOfWords = { id: null, changes: '' };
notes.on('comment', (text, id, how) => {
  changeNotes((note) => ({ ...note, comments: withText(note.comments, text) }), id);
  const changes = typedWords(text).changes.join(' ');
  if (changes && (how === 'saved' || saidOfWords.id !== id || saidOfWords.changes !== changes)) status.notify(`Your comment: ${changes}`);
  saidOfWords = { id, changes };
})
  .on('nag', (nag) => changeNotes((note) => ({ ...note, nags: toggleNag(note.nags, nag) })))
  .on('draw', (on) => board.drawWith(on ? () => notes.colour : null));
board.longPressWith(() => notes.colour);
board.on('shape', (shape) => changeNotes((note) => ({
  ...note, comments: withShapes(note.comments, toggleShape(shapesOf(note.comments), shape)),
})));
moveInput.on('move', (move) => {
  if (!mayMoveNow()) {
    moveInput.refuse(game.playing() ? 'Wait for your turn (at the last move).' : 'No move can be made here now.');
    return;
  }
  board.clearPremove();
  humanMove(move);
});
// The board editor: the board is its own while its panel is open (not during a game).
function startEditing() {
  if (game.playing()) {
    status.notify('The board editor sets up a position for the analysis board; finish or resign the game first.');
    $('editor-panel').open = false;
    return;
  }
  editing = true;
  analysis.set(false);
  board.editWith(() => editor.tool);
  refresh(false);
}

function stopEditing() {
  if (!editing) return;
  editing = false;
  board.editWith(null);
  refresh(false);
}

// A position set up, taken to the analysis board (and analysed, or played from).
function setUpPosition(fen, then) {
  stopEditing();
  importGame(fenGame(fen));
  if (then === 'analyse') analysis.set(true);
  if (then === 'play') {
    $('from-shown').checked = true;
    newGame();
  }
}
// A Chess960 start set up on the analysis board (not during a game).
startChoice.on('set-up', (start) => {
  if (start.problem || game.playing()) {
    status.notify(start.problem ?? 'Finish or resign the game first; then a Chess960 start can be set up for analysis.');
    return;
  }
  replaceGame(() => {
    importGame(chess960Board(start.fen));
    status.notify(`Chess960 position ${start.number} is set up for analysis.`);
  });
});
learningView.on('start', startLearning).on('reveal', () => learning.reveal())
  .on('next', () => {
    learning.next();
    goToExercise();
  })
  .on('stop', () => learning.stop());
learning.on('changed', () => {
  setPreference('learning', learning.kept());
  refresh(false);
});
editor.on('opened', startEditing).on('closed', stopEditing)
  .on('changed', () => {
    if (editing) board.settle(board.show(false));
  })
  .on('analyse', (fen) => replaceGame(() => setUpPosition(fen, 'analyse')))
  .on('play', (fen) => replaceGame(() => setUpPosition(fen, 'play')));
board.on('edit-press', (square) => editor.press(square)).on('edit-drag', (from, to) => editor.drag(from, to));
board.on('move', humanMove).on('turned', () => {
  renderControls();
  tick();
  keep();
});
moveList.on('show', setView).on('step', (step) => setView(game.view + step)).on('end', () => setView(game.plies))
  .on('node', showNode)
  .on('promote', () => editLine(() => game.promoteShown()))
  .on('delete', () => editLine(() => game.deleteShown()))
  .on('flip', () => board.flip());
analysis.on('starting', () => {
  graph.stop();
  review.cancel();
}).on('changed', () => refresh());
graph.on('starting', () => {
  analysis.set(false);
  review.cancel();
}).on('changed', () => refresh()).on('show', setView);
review.on('starting', () => {
  analysis.set(false);
  graph.stop();
}).on('changed', () => refresh()).on('done', reviewDone);
transfer.on('import', (record) => replaceGame(() => importGame(record))).on('file', (file) => explorer.addFile(file));
explorer.on('unkept', ({ name, games, reason }) => {
  status.notify(`${name} (${games.toLocaleString('en')} game${games === 1 ? '' : 's'}) could not be kept in the browser: ${reason}. ` +
    'Its games are in the explorer while this page is open, and not after it is closed or reloaded.', { stay: true });
});
explorer.on('changed', () => {
  explorerChanges += 1;
  drawPart('explorer', () => {
    explorerView.showFiles(explorer.files);
    showExplorer();
  });
});
explorerView.setChoices(explorerSide, explorer.name);
explorerView.on('toggle', () => drawPart('explorer', showExplorer))
  .on('side', (side) => {
    explorerSide = side;
    setPreference('explorer-side', side);
    drawPart('explorer', showExplorer);
  })
  .on('name', (name) => {
    setPreference('explorer-name', name);
    explorer.setName(name);
  })
  .on('forget', (id) => explorer.forget(id))
  .on('play', (move) => {
    if (!game.playing()) humanMove(move);
  });
tableView.on('toggle', () => drawPart('endgame tables', showTables)).on('play', (move) => {
  if (!game.playing()) humanMove(move);
});
explorerGames.setChoices(preference('explorer-games', {}) ?? {});
explorerGames.on('choices', (choices) => {
  setPreference('explorer-games', choices);
  drawPart('explorer', showExplorer);
}).on('open', openExplored);
linesView.on('preview', (fen) => board.preview(fen)).on('play', playLine);
library.on('open', (id) => replaceGame(() => openSaved(id, false))).on('review', (id) => replaceGame(() => openSaved(id, true)))
  .on('delete', (id) => {
    // The board's game deleted from the list: notes made on it from now on are on the board alone.
    if (savedAs?.id === id) {
      savedAs = null;
      keep();
    }
    keptGames.remove(id).then((done) => {
      if (!done) status.notify('The browser refused to delete this game; it may come back when the page opens again.');
      explorer.sync();
    });
    showLibrary();
  })
  .on('export', exportLibrary);
// Games saved, changed or deleted in another tab show here too.
keptGames.on('changed', () => {
  showLibrary();
  explorer.sync();
});
// Varied openings: on by default when the server set the engine up with a book.
$('variety').addEventListener('change', () => {
  setPreference('variety', $('variety').checked);
  setup.setVariety($('variety').checked);
  showBook();
});
$('lines').value = String(preference('lines', 1));
$('lines').addEventListener('change', () => {
  const count = Number($('lines').value);
  setPreference('lines', count);
  setup.setLines(count);
  if (analysis.active) analysis.follow();
});
$('new-game').addEventListener('click', () => replaceGame(newGame));
$('replace-download').addEventListener('click', () => answerReplace('download'));
$('replace-yes').addEventListener('click', () => answerReplace('yes'));
$('replace-no').addEventListener('click', () => answerReplace('no'));
// A game downloaded has its notes kept in the file.
$('download-pgn').addEventListener('click', () => {
  notesUnsaved = false;
  keep();
});
$('take-back').addEventListener('click', takeBack);
$('flip').addEventListener('click', () => board.flip());
$('resign').addEventListener('click', askResign);
$('resign-yes').addEventListener('click', () => answerResign(true));
$('resign-no').addEventListener('click', () => answerResign(false));
// The engine's evaluation during a game: hidden unless the player asks for it.
$('show-eval').checked = preference('show-eval', false) === true;
$('show-eval').addEventListener('change', () => {
  setPreference('show-eval', $('show-eval').checked);
  refresh(false);
});
$('offer-draw').addEventListener('click', offerDraw);
$('analyse').addEventListener('click', () => analysis.set(!analysis.active));
$('analyse-game').addEventListener('click', () => graph.toggle());
$('review').addEventListener('click', () => review.toggle());
setInterval(tick, 100);
// A comment being typed is kept when the page goes (a reload, the tab closed or hidden).
window.addEventListener('pagehide', () => notes.flush());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') notes.flush();
});
loadOpenings().then(() => {
  drawPart('opening', showGameOpening);
  drawPart('explorer', showExplorer);
});
// The tab's own game first (a reload), or one a closed tab left; then the engine.
claimTab().then(async (outcome) => {
  // (Reading the saved games always ends; the page starts whatever it found.)
  await keptGames.open().catch((error) => console.error('The saved games could not be read:', error));
  tabClaimed = true;
  if (restore()) {
    reviewFromNotes();
    if (learning.restore(preference('learning', null))) goToExercise();
    if (outcome === 'taken up') status.notify('The game of a tab closed earlier is back on the board.');
  }
  showLibrary();
  explorer.open();
  engine.connect();
  refresh(false);
  document.body.dataset.loaded = 'yes';
});
