// Games in and out as text: pasted text or a chosen file is read as a FEN
// position or as PGN games; a file of several games is listed to pick from
// (its moves read only when a game is picked), or the text is refused with
// the reason in plain words (and nothing changes). The game is written as a
// PGN file to download, with its variations, comments and NAGs. A game read
// is announced as 'import' (game); the controller loads it. A PGN file read
// is announced as 'file' ({ name, text, games: its index }).
import { Chess, DEFAULT_POSITION } from '/vendor/chess.js/chess.js';
import { Events } from './events.js';
import { fenProblem, fullFen, looksLikeFen } from './import_text.js';
import { chess960Board, freshGame, unknownTags } from './game.js';
import { createTree, countMoves, lineThrough } from './move_tree.js';
import { indexGames, indexGamesInSlices, PgnError, readGame, readGameInSlices } from './pgn_reader.js';
import { loadOpenings, openingOf } from './openings.js';
import { writePgn } from './pgn_writer.js';
import { boardEnd, playUci } from './rules.js';
import { Chess960, chessAt, fenProblem960, hasRookFiles, namesChess960, xFenOf } from './variant.js';
import { createGamePicker } from './game_picker.js';

// A FEN as a game record; throws with the reason when it is not a position.
// One whose castling rights name rook files (HAha) is a Chess960 position.
export function fenGame(text) {
  if (hasRookFiles(text)) {
    const problem = fenProblem960(text);
    if (problem) throw new Error(`This looks like a Chess960 FEN, but ${problem}.`);
    const game = chess960Board(new Chess960(fullFen(text)).fen());
    game.result = boardEnd(chessAt(game.startFen));
    return game;
  }
  const problem = fenProblem(text, Chess);
  if (problem) throw new Error(`This looks like a FEN, but ${problem}.`);
  const live = chessAt(fullFen(text));
  const game = freshGame(live.fen(), unknownTags());
  if (live.fen() !== DEFAULT_POSITION) Object.assign(game.headers, { SetUp: '1', FEN: live.fen() });
  game.tree = createTree(live.fen(), game.headers);
  game.result = boardEnd(live);
  return game;
}

// "1 game", "2 games".
export function counted(count, word) {
  return `${count.toLocaleString('en')} ${word}${count === 1 ? '' : 's'}`;
}

// Game `index` of a PGN text as a game record; throws with the reason.
// With `slices` ({ progress }) it is read in turns of its own and a promise
// of it is returned. The record's `live` is the position after its main line.
function pgnGame(text, games, index, slices = null) {
  const which = games.length > 1 ? `game ${index + 1}: ` : '';
  const fen = games[index].tags.FEN;
  const chess960 = namesChess960(games[index].tags.Variant);
  const Rules = chess960 ? Chess960 : Chess;
  const problem = fen ? (chess960 ? fenProblem960(fen) : fenProblem(fen, Chess)) : null;
  if (problem) throw new Error(`This looks like a PGN, but ${which}its FEN tag is no position: ${problem}.`);
  const made = (tree, live) => {
    const headers = { ...tree.tags };
    if (!headers.Result) headers.Result = tree.result;
    const game = freshGame(tree.startFen, headers);
    game.tree = tree;
    game.live = live;
    const end = boardEnd(live);
    if (end) game.result = end;
    return game;
  };
  const failed = (error) => {
    if (!(error instanceof PgnError)) throw error;
    throw new Error(`This looks like a PGN, but ${which}${error.message}.`);
  };
  if (slices) {
    return readGameInSlices(text, games[index], Rules, slices).then(({ tree, live }) => made(tree, live), failed);
  }
  let tree;
  try {
    tree = readGame(text, games[index], Rules);
  } catch (error) {
    failed(error);
  }
  const live = chessAt(tree.startFen);
  for (const node of lineThrough(tree.root)) playUci(live, node.uci);
  return made(tree, live);
}

// The first game of a PGN text as a game record (a saved game reopened); throws with the reason.
export function readPgnGame(text) {
  const games = indexGames(text);
  if (!games.length) throw new Error('This PGN holds no game.');
  return pgnGame(text, games, 0);
}

// The PGN text of the game in a game record.
// A game from the initial position without an ECO tag gets those of its
// main line's opening (not of a variation that happens to be shown).
export function gamePgn(record) {
  const result = record.result?.result ?? record.headers.Result ?? '*';
  const tags = record.headers;
  if (record.chess960) {
    // A Chess960 game always names its variant and start (in X-FEN).
    const fen = xFenOf(record.startFen);
    return writePgn({ ...record.tree, startFen: fen, tags: { ...tags, Variant: 'Chess960', SetUp: '1', FEN: fen } }, result);
  }
  if (!tags.ECO && record.startFen === DEFAULT_POSITION) {
    const opening = openingOf(record.mainLineFens());
    if (opening) Object.assign(tags, { ECO: opening.eco, Opening: opening.name });
  }
  return writePgn({ ...record.tree, tags }, result);
}

// Hands `text` to the browser as a PGN file named `fileName`, through the
// download link `link`.
export function downloadPgn(link, text, fileName) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// A game's file name from its players ("White-Black.pgn").
export function gameFileName(headers) {
  const name = (side) => (headers[side] ?? side.toLowerCase()).replace(/[^A-Za-z0-9]+/g, '_');
  return `${name('White')}-${name('Black')}.pgn`;
}

export class ImportExport extends Events {
  #record;
  #text;
  #message;
  #link;
  #picker;
  // The PGN text read last and its games, for the picker.
  #pgn = null;
  #games = [];

  // `record`: the game record to export; `elements`: { text, file, message,
  // importButton, downloadButton, link, picker } of the import panel and the download.
  constructor(record, { text, file, message, importButton, downloadButton, link, picker }) {
    super();
    this.#record = record;
    this.#text = text;
    this.#message = message;
    this.#link = link;
    this.#picker = createGamePicker(picker, (index) => this.#pick(index));
    importButton.addEventListener('click', () => this.#import(this.#text.value));
    file.addEventListener('change', async () => {
      const chosen = file.files?.[0];
      if (!chosen) return;
      this.#message.dataset.state = 'reading';
      this.#say(`Reading ${chosen.name}…`);
      const content = await chosen.text();
      file.value = '';
      await this.#import(content, chosen.name);
    });
    downloadButton.addEventListener('click', () => this.#download());
  }

  #say(text, error = false) {
    this.#message.textContent = text;
    this.#message.classList.toggle('error', error);
  }

  // The message's data-state is "reading" until the text is read, then "done".
  async #import(content, fileName = null) {
    this.#message.dataset.state = 'reading';
    try {
      await this.#read(content, fileName);
    } finally {
      this.#message.dataset.state = 'done';
    }
  }

  async #read(content, fileName) {
    const text = content.trim();
    if (!text) {
      this.#say(fileName ? `${fileName} is empty.` : 'Paste a PGN game or a FEN position first.', true);
      return;
    }
    if (looksLikeFen(text)) {
      let game;
      try {
        game = fenGame(text);
      } catch (error) {
        this.#say(`${error.message} Nothing was changed.`, true);
        return;
      }
      this.#picker.hide();
      this.#say('Position loaded.');
      this.emit('import', game);
      return;
    }
    const games = await indexGamesInSlices(text, {
      progress: (share, count) => this.#say(`Reading the games… ${count.toLocaleString('en')} so far (${Math.round(share * 100)}%)`),
    });
    if (!games.length) {
      this.#say('This is neither a FEN nor a PGN game. Nothing was changed.', true);
      return;
    }
    // The list and the first game each in a turn of their own.
    const nextTurn = () => new Promise((wake) => setTimeout(wake, 0));
    await nextTurn();
    let game;
    try {
      game = await pgnGame(text, games, 0, { progress: (share, moves) => this.#sayMoves(share, moves) });
    } catch (error) {
      if (games.length === 1) {
        this.#say(`${error.message} Nothing was changed.`, true);
        return;
      }
      game = null;
    }
    this.#pgn = text;
    this.#games = games;
    this.#picker.show(games);
    if (fileName) this.emit('file', { name: fileName, text, games });
    await nextTurn();
    if (games.length > 1) {
      this.#say(game ? `${counted(games.length, 'game')} read; the first is shown. Pick another in the list.`
        : `${counted(games.length, 'game')} read; the first cannot be shown. Pick one in the list.`);
    } else {
      this.#say(`Game loaded: ${counted(countMoves(game.tree), 'move')}, ${counted(lineThrough(game.tree.root).length, 'half-move')} in its main line.`);
    }
    if (game) this.emit('import', game);
  }

  // A long game is read in turns of its own, saying how far it got.
  #sayMoves(share, moves) {
    this.#say(`Reading the moves… ${counted(moves, 'move')} so far (${Math.round(share * 100)}%)`);
  }

  async #pick(index) {
    this.#message.dataset.state = 'reading';
    let game;
    try {
      game = await pgnGame(this.#pgn, this.#games, index, { progress: (share, moves) => this.#sayMoves(share, moves) });
    } catch (error) {
      this.#say(`${error.message} Nothing was changed.`, true);
      return;
    } finally {
      this.#message.dataset.state = 'done';
    }
    this.#say(`Game ${index + 1} of ${this.#games.length} shown.`);
    this.emit('import', game);
  }

  // (The openings are named first, so the file gets the same tags however soon it is asked for.)
  async #download() {
    await loadOpenings();
    const record = this.#record;
    downloadPgn(this.#link, gamePgn(record), gameFileName(record.headers));
  }
}
