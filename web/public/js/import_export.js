// Games in and out as text: a pasted PGN game or FEN position is read into
// a new game record, or refused with the reason (and nothing changes); the
// game is written as a PGN file to download. A game read is announced as
// 'import' (game, live); the controller loads it.
import { Chess, DEFAULT_POSITION, validateFen } from '/vendor/chess.js/chess.js';
import { Events } from './events.js';
import { freshGame, unknownTags } from './game.js';
import { pgnText } from './pgn.js';
import { boardEnd, positionProblem, uciOf } from './rules.js';

// Reads a FEN (four fields are enough) or a PGN game; returns { game, live,
// fen } or throws an error whose message says why the text is refused.
export function readGameText(text) {
  const fields = text.split(/\s+/);
  const looksLikeFen = !text.includes('[') && !/\d\.\s*\S/.test(text) && fields[0].split('/').length === 8;
  if (looksLikeFen) {
    const fen = fields.length === 4 ? `${fields.join(' ')} 0 1` : fields.join(' ');
    const verdict = validateFen(fen);
    if (!verdict.ok) throw new Error(`Not a valid FEN: ${verdict.error}`);
    const problem = positionProblem(fen);
    if (problem) throw new Error(`Not a valid FEN: ${problem}.`);
    const live = new Chess(fen);
    const game = freshGame(live.fen(), unknownTags());
    if (live.fen() !== DEFAULT_POSITION) Object.assign(game.headers, { SetUp: '1', FEN: live.fen() });
    game.result = boardEnd(live);
    return { game, live, fen: true };
  }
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
  const game = freshGame(startFen, { ...headers });
  const live = new Chess(startFen);
  for (const move of history) {
    live.move(move.san);
    game.moves.push({ uci: uciOf(move), san: move.san, fen: live.fen(), from: move.from, to: move.to, by: 'import' });
  }
  const end = boardEnd(live);
  if (end) game.result = end;
  return { game, live, fen: false };
}

// The PGN text of the game in a game record.
export function gamePgn(record) {
  const result = record.result?.result ?? record.headers.Result ?? '*';
  const headers = record.headers;
  if (record.startFen !== DEFAULT_POSITION && !headers.FEN) Object.assign(headers, { SetUp: '1', FEN: record.startFen });
  return pgnText(headers, record.sanMoves(), record.startFen, result);
}

export class ImportExport extends Events {
  #record;
  #text;
  #message;
  #link;

  // `record`: the game record to export; `elements`: { text, message,
  // importButton, downloadButton, link } of the import panel and the download.
  constructor(record, { text, message, importButton, downloadButton, link }) {
    super();
    this.#record = record;
    this.#text = text;
    this.#message = message;
    this.#link = link;
    importButton.addEventListener('click', () => this.#import());
    downloadButton.addEventListener('click', () => this.#download());
  }

  #import() {
    const text = this.#text.value.trim();
    const message = this.#message;
    message.classList.remove('error');
    if (!text) {
      message.textContent = 'Paste a PGN game or a FEN position first.';
      message.classList.add('error');
      return;
    }
    let read;
    try {
      read = readGameText(text);
    } catch (error) {
      message.textContent = `${error.message} Nothing was changed.`;
      message.classList.add('error');
      return;
    }
    message.textContent = read.fen ? 'Position loaded.' : `Game loaded: ${read.game.moves.length} half-moves.`;
    this.emit('import', read.game, read.live);
  }

  #download() {
    const record = this.#record;
    const text = gamePgn(record);
    const link = this.#link;
    const url = URL.createObjectURL(new Blob([text], { type: 'application/x-chess-pgn' }));
    const headers = record.headers;
    const white = (headers.White ?? 'white').replace(/[^A-Za-z0-9]+/g, '_');
    const black = (headers.Black ?? 'black').replace(/[^A-Za-z0-9]+/g, '_');
    link.href = url;
    link.download = `${white}-${black}.pgn`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }
}
