// The explorer's library: the index (explorer_index.js) of the games saved
// in the browser and of the PGN files kept there (kept_files.js). The index
// is kept in IndexedDB with the list of what it holds (each saved game by
// its id and a fingerprint of its PGN, each file by its id): when the page
// opens it is read back, and only the games saved, deleted or changed and
// the files kept or forgotten since are added or taken out; so is it kept
// up to date while the page is open (`sync`). Every long piece of work is
// done in slices of SLICE_MS by the clock. The player's games are theirs as
// the side named "You" or by the name they give for imported files. It
// announces 'changed' when its counts or its files change, and 'unkept'
// ({ name, games, reason }) for a file the browser would not keep (its
// games are in the index while the page is open).
import { Chess } from '/vendor/chess.js/chess.js';
import { INDEX, inStore, keepFailure } from './browser_db.js';
import { Events } from './events.js';
import { ExplorerIndex, mainLineSans } from './explorer_index.js';
import { forgetFile, keepFile, keptFile, keptFileIds } from './kept_files.js';
import { indexGames, indexGamesInSlices } from './pgn_reader.js';
import { startFen960 } from './chess960.js';
import { Chess960, chessAt, namesChess960 } from './variant.js';

const SLICE_MS = 8;
// The index's record in its store, and the form of it this page writes.
const RECORD = 'library';
const FORMAT = 1;

// A saved game's PGN as a short text that changes when it does (FNV-1a and the length).
function fingerprint(text) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; ++i) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return `${(hash >>> 0).toString(16)}:${text.length}`;
}

// Where a game's moves start for the index: null for the initial position,
// a Chess960 game's start (rook files in its rights), undefined for a game
// that is left out (one set up from another position, or a start that
// cannot be read).
export function startOf(tags) {
  if (namesChess960(tags.Variant)) {
    try {
      return tags.FEN ? new Chess960(tags.FEN).fen() : new Chess960(startFen960(518)).fen();
    } catch {
      return undefined;
    }
  }
  return tags.FEN || tags.SetUp === '1' ? undefined : null;
}

const newIndex = () => new ExplorerIndex(Chess, chessAt);

export class Explorer extends Events {
  #index = newIndex();
  #name;
  #savedGames;
  // The work on the index, one piece after the other.
  #work = Promise.resolve();
  #pending = 0;
  // What the index holds: source key ('game:id', 'file:id') → { fingerprint, file ({ id, name, games }) or null }.
  #sources = new Map();
  // Files just imported, by id, with their text and games, until they are in.
  #fresh = new Map();
  #unkept = 0;
  #unkeptFiles = [];
  // The texts of those files, by their source in the index, so that their games listed can be opened.
  #unkeptTexts = new Map();
  #busy = 0;
  #stats = { readMs: null, readyMs: null, readyAt: null, slices: 0, longestSliceMs: 0, longestPastBudgetMs: 0, written: 0, indexed: 0, takenOut: 0 };
  #slices = {
    push: ({ ms, lastMs }) => {
      const stats = this.#stats;
      stats.slices += 1;
      stats.longestSliceMs = Math.max(stats.longestSliceMs, ms);
      // How long a slice went on past its budget before its last step.
      stats.longestPastBudgetMs = Math.max(stats.longestPastBudgetMs, ms - lastMs - SLICE_MS);
    },
  };

  // `savedGames()`: the saved games ([{ id, pgn, date }], library.js's; or a promise of them).
  constructor(name = '', savedGames = () => []) {
    super();
    this.#name = name;
    this.#savedGames = savedGames;
  }

  get name() { return this.#name; }
  get games() { return this.#index.games; }
  get waiting() { return this.#pending; }
  // The files kept: [{ id, name, games }], oldest first.
  get files() { return this.#files(); }
  // The files the browser would not keep, explored while the page is open: [{ name, games }].
  get unkeptFiles() { return this.#unkeptFiles.map((file) => ({ ...file })); }

  #files() {
    return [...this.#sources.values()].filter((source) => source.file).map((source) => ({ ...source.file })).sort((one, two) => one.id - two.id);
  }

  // For the tests and measurements: the times to read the kept index and to
  // be up to date after the explorer started (ms), the moment it was (ms
  // since the page started loading), the slices' lengths, the
  // games indexed and the sources taken out since, the index's writes.
  get stats() { return { ...this.#stats, sliceMs: SLICE_MS, games: this.games, files: this.#files(), busy: this.#busy > 0 }; }

  movesAt(chess, side) {
    return this.#index.movesAt(chess, side);
  }

  // The games that reached the position (explorer_index.js's gamesAt).
  gamesAt(chess, side) {
    return this.#index.gamesAt(chess, side);
  }

  // The PGN text of a game the index lists (its source and number there), or null.
  async gameText(source, at) {
    if (source.startsWith('game:')) return (await this.#savedGames()).find((entry) => `game:${entry.id}` === source)?.pgn ?? null;
    const unkept = this.#unkeptTexts.get(source);
    const file = unkept ?? (source.startsWith('file:') ? await keptFile(Number(source.slice('file:'.length))) : null);
    const game = file ? (Array.isArray(file.games) ? file.games : indexGames(file.text))[at] : null;
    return game ? file.text.slice(game.start, game.end) : null;
  }

  #names() {
    return new Set(['you', this.#name.toLowerCase()].filter(Boolean));
  }

  #options(progress = () => this.emit('changed')) {
    return { sliceMs: SLICE_MS, slices: this.#slices, progress };
  }

  #queue(job) {
    this.#busy += 1;
    const run = this.#work.then(job).finally(() => { this.#busy -= 1; });
    this.#work = run.catch(() => {});
    return run;
  }

  // When the page opens: the kept index read back, then brought up to date.
  open() {
    return this.#queue(async () => {
      const started = performance.now();
      const record = await inStore(INDEX, 'readonly', (store) => store.get(RECORD), null);
      if (record?.format === FORMAT && Array.isArray(record.sources) && await this.#index.read(record.index, this.#options(() => {}))) {
        this.#sources = new Map(record.sources);
        this.#index.recolour(this.#names());
      } else {
        this.#index = newIndex();
        this.#sources = new Map();
      }
      this.#stats.readMs = performance.now() - started;
      this.emit('changed');
      await this.#sync();
      this.#stats.readyMs = performance.now() - started;
      this.#stats.readyAt = performance.now();
    });
  }

  // Brings the index up to date with the saved games and the kept files.
  sync() {
    return this.#queue(() => this.#sync());
  }

  async #sync() {
    const current = new Map();
    const saved = new Map();
    const dates = new Map();
    for (const entry of await this.#savedGames()) {
      current.set(`game:${entry.id}`, fingerprint(entry.pgn));
      saved.set(`game:${entry.id}`, entry.pgn);
      dates.set(`game:${entry.id}`, entry.date);
    }
    for (const id of await keptFileIds()) current.set(`file:${id}`, `file:${id}`);
    const gone = [...this.#sources].filter(([key, known]) => current.get(key) !== known.fingerprint).map(([key]) => key);
    const added = [...current].filter(([key, print]) => this.#sources.get(key)?.fingerprint !== print);
    if (!gone.length && !added.length) return;
    if (gone.length) {
      for (const key of gone) this.#sources.delete(key);
      this.#stats.takenOut += gone.length;
      await this.#index.removeSources(gone, this.#options());
      this.emit('changed');
    }
    const names = this.#names();
    for (const [key, print] of added) {
      if (saved.has(key)) {
        const pgn = saved.get(key);
        this.#pending += 1;
        await this.#index.addGames(this.#records(pgn, indexGames(pgn).slice(0, 1), key, names, dates.get(key)), this.#options());
        this.#sources.set(key, { fingerprint: print, file: null });
        continue;
      }
      const id = Number(key.slice('file:'.length));
      const file = this.#fresh.get(id) ?? await keptFile(id);
      this.#fresh.delete(id);
      if (!file) continue;
      const games = Array.isArray(file.games) ? file.games : await indexGamesInSlices(file.text, { sliceMs: SLICE_MS });
      this.#pending += games.length;
      this.emit('changed');
      await this.#index.addGames(this.#records(file.text, games, key, names), this.#options());
      this.#sources.set(key, { fingerprint: print, file: { id, name: String(file.name ?? ''), games: games.length } });
    }
    this.#pending = 0;
    this.emit('changed');
    await this.#write();
  }

  // The records for the index of a PGN text's games: those from the
  // initial position, and Chess960 games from their own start; a saved game
  // is dated when it was saved, a file's by its Date tag.
  * #records(text, games, source, names, date = null) {
    for (const [at, game] of games.entries()) {
      this.#pending -= 1;
      const start = startOf(game.tags);
      if (start === undefined) continue;
      const white = (game.tags.White ?? '').toLowerCase();
      const black = (game.tags.Black ?? '').toLowerCase();
      const me = names.has(white) ? 'w' : names.has(black) ? 'b' : null;
      this.#stats.indexed += 1;
      yield {
        sans: mainLineSans(text.slice(game.movesAt, game.end)), start, result: game.tags.Result, me, players: [white, black], source,
        names: [game.tags.White ?? '', game.tags.Black ?? ''], date: date || game.tags.Date || '', at,
      };
    }
  }

  async #write() {
    const record = { format: FORMAT, sources: [...this.#sources], index: await this.#index.write(this.#options(() => {})) };
    await inStore(INDEX, 'readwrite', (store) => store.put(record, RECORD), undefined);
    this.#stats.written += 1;
  }

  setName(name) {
    this.#name = name;
    return this.#queue(() => {
      this.#index.recolour(this.#names());
      this.emit('changed');
    });
  }

  // A PGN file imported ({ name, text, games: its index }): kept, and its games added (once).
  addFile(file) {
    return this.#queue(async () => {
      // The same file imported again is in already.
      const known = this.files.find((kept) => kept.name === file.name && kept.games === file.games.length);
      if (known && (await keptFile(known.id))?.text === file.text) return;
      const id = await keepFile({ name: file.name, text: file.text, games: file.games.length });
      if (id === null) {
        // A browser that keeps nothing has the file's games in the index while the page is open.
        const reason = keepFailure() ?? 'it refused';
        this.#unkeptFiles.push({ name: file.name, games: file.games.length });
        this.emit('unkept', { name: file.name, games: file.games.length, reason });
        this.#pending += file.games.length;
        const source = `unkept:${++this.#unkept}`;
        this.#unkeptTexts.set(source, { text: file.text, games: file.games });
        await this.#index.addGames(this.#records(file.text, file.games, source, this.#names()), this.#options());
        this.#pending = 0;
        this.emit('changed');
        return;
      }
      this.#fresh.set(id, { name: file.name, text: file.text, games: file.games });
      await this.#sync();
    });
  }

  forget(id) {
    return this.#queue(async () => {
      await forgetFile(id);
      await this.#sync();
    });
  }
}
