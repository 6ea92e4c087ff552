// The explorer's library: the index (explorer_index.js) of the games saved
// in the browser and of the PGN files kept there (kept_files.js), built a
// slice at a time when the page opens and kept up to date as games are
// saved and files imported (one game, or one file's games, added; nothing
// built again). The player's games are theirs as the side named "You" or
// by the name they give for imported files. It announces 'changed' when
// its counts or its files change.
import { Chess } from '/vendor/chess.js/chess.js';
import { Events } from './events.js';
import { ExplorerIndex, mainLineSans } from './explorer_index.js';
import { forgetFile, keepFile, keptFiles } from './kept_files.js';
import { savedGames } from './library.js';
import { indexGames, indexGamesInSlices } from './pgn_reader.js';

const SLICE_MS = 8;

export class Explorer extends Events {
  #index = new ExplorerIndex(Chess);
  #name;
  // Each build has a number; a later one stops an earlier.
  #build = 0;
  #pending = 0;
  #files = [];

  constructor(name = '') {
    super();
    this.#name = name;
  }

  get name() { return this.#name; }
  get games() { return this.#index.games; }
  get waiting() { return this.#pending; }
  // The files kept: [{ id, name, games }].
  get files() { return this.#files.map(({ id, name, games }) => ({ id, name, games })); }

  movesAt(chess, side) {
    return this.#index.movesAt(chess, side);
  }

  // A record for the index from a game of a PGN text (null when it does not start at the initial position).
  #record(text, game, names) {
    if (game.tags.FEN || game.tags.SetUp === '1') return null;
    const me = names.has((game.tags.White ?? '').toLowerCase()) ? 'w' : names.has((game.tags.Black ?? '').toLowerCase()) ? 'b' : null;
    return { sans: mainLineSans(text.slice(game.movesAt, game.end)), result: game.tags.Result, me };
  }

  #names() {
    return new Set(['you', this.#name.toLowerCase()].filter(Boolean));
  }

  // The games of `sources` ([{ text, games }]) into the index, in slices, while build `build` is the latest.
  async #add(sources, build) {
    const names = this.#names();
    const self = this;
    this.#pending += sources.reduce((sum, source) => sum + source.games.length, 0);
    function* records() {
      for (const source of sources) {
        for (const game of source.games) {
          if (build !== self.#build) return;
          self.#pending -= 1;
          const record = self.#record(source.text, game, names);
          if (record) yield record;
        }
      }
    }
    await this.#index.addGames(records(), { sliceMs: SLICE_MS, progress: () => this.emit('changed') });
    if (build !== this.#build) return;
    this.#pending = 0;
    this.emit('changed');
  }

  // Builds the index afresh from everything kept.
  async rebuild() {
    const build = ++this.#build;
    this.#index = new ExplorerIndex(Chess);
    this.#pending = 0;
    const saved = savedGames().map((entry) => ({ text: entry.pgn, games: indexGames(entry.pgn).slice(0, 1) }));
    this.#files = await keptFiles();
    const files = [];
    for (const file of this.#files) {
      if (build !== this.#build) return;
      files.push({ text: file.text, games: await indexGamesInSlices(file.text) });
    }
    this.emit('changed');
    await this.#add([...saved, ...files], build);
  }

  setName(name) {
    this.#name = name;
    return this.rebuild();
  }

  // A game saved in the library (its PGN text).
  addSaved(pgn) {
    const [game] = indexGames(pgn);
    const record = game && this.#record(pgn, game, this.#names());
    if (record) this.#index.addGame(record);
    this.emit('changed');
  }

  // A PGN file imported ({ name, text, games: its index }): kept, and its games added (once).
  async addFile(file) {
    // The same file imported again is in already.
    if (this.#files.some((kept) => kept.name === file.name && kept.text === file.text)) return;
    const id = await keepFile({ name: file.name, text: file.text, games: file.games.length });
    if (id !== null) this.#files.push({ id, name: file.name, text: file.text, games: file.games.length });
    await this.#add([{ text: file.text, games: file.games }], this.#build);
  }

  async forget(id) {
    await forgetFile(id);
    await this.rebuild();
  }
}
