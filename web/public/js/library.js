// The player's own games, kept in the browser: every game against the
// engine that ended, with its date, players, level, result and PGN, newest
// first. Nothing leaves the machine, and no game is ever dropped to make
// room: a game the browser cannot hold is refused, and the page says so.
// The games are kept in the page's database (IndexedDB, browser_db.js),
// which holds far more than local storage. Local storage is their inbox:
// a game saved or changed is written there at once (so a page closed just
// after a game ended still keeps it) and moved into the database, and so
// are the games earlier pages kept there. Where the browser keeps no
// database, local storage alone keeps them. Another tab's changes are
// followed (a BroadcastChannel, and local storage's own event). It
// announces 'changed' when the games changed in another tab.
import { GAMES, inStore, writeIn } from './browser_db.js';
import { Events } from './events.js';

export const LIBRARY_KEY = 'orvel-library';

function defaultStore() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// The saved games of a list (as JSON parsed) as the page reads them:
// entries without a PGN are dropped, and the others' fields made what the
// page reads (an id as text, one for an entry without, text for the
// players, level, result and date, a count of half-moves, an order: the
// list's own for entries without one, newest first), so that every game
// listed can be opened and deleted.
export function readEntries(games) {
  if (!Array.isArray(games)) return [];
  const text = (value) => (typeof value === 'string' ? value : '');
  const seen = new Set();
  const entries = [];
  games.forEach((entry, index) => {
    if (typeof entry?.pgn !== 'string') return;
    let id = typeof entry.id === 'string' || Number.isFinite(entry.id) ? String(entry.id) : `kept-${index}`;
    if (seen.has(id)) id = `${id}-${index}`;
    seen.add(id);
    entries.push({
      ...entry, id, white: text(entry.white) || '?', black: text(entry.black) || '?', level: text(entry.level),
      result: text(entry.result), date: text(entry.date), plies: Number.isSafeInteger(entry.plies) && entry.plies >= 0 ? entry.plies : 0,
      order: Number.isFinite(entry.order) ? entry.order : -1 - index,
    });
  });
  return entries;
}

// The games in a local store's inbox (newest first), and the inbox written; false when the store refuses.
function readInbox(store) {
  try {
    return readEntries(JSON.parse(store?.getItem(LIBRARY_KEY) ?? '[]'));
  } catch {
    return [];
  }
}

function writeInbox(store, games) {
  try {
    if (games.length) store?.setItem(LIBRARY_KEY, JSON.stringify(games));
    else store?.removeItem(LIBRARY_KEY);
    return Boolean(store);
  } catch {
    return false;
  }
}

// The page's database as the library uses it: every game (null when the
// browser keeps no database), games written (true once written), one deleted.
export const databaseShelf = {
  all: () => inStore(GAMES, 'readonly', (store) => store.getAll(), null),
  put: (games) => writeIn(GAMES, (store) => games.forEach((entry) => store.put(entry))),
  remove: (id) => writeIn(GAMES, (store) => store.delete(id)),
};

const newestFirst = (games) => games.sort((one, two) => two.order - one.order);

export class Library extends Events {
  #local;
  #shelf;
  #games = [];
  #inDatabase = false;
  #opened = null;
  #ready = false;
  #channel = null;
  #openMs = null;

  // `local`: a localStorage-like store (the page's by default); `shelf`: databaseShelf's methods.
  constructor({ local = defaultStore(), shelf = databaseShelf } = {}) {
    super();
    this.#local = local;
    this.#shelf = shelf;
    if (globalThis.window && globalThis.BroadcastChannel) {
      this.#channel = new BroadcastChannel(LIBRARY_KEY);
      this.#channel.onmessage = () => this.#followed();
      window.addEventListener('storage', (event) => {
        if (event.key === LIBRARY_KEY) this.#followed();
      });
    }
  }

  // The saved games, newest first.
  get games() { return this.#games; }
  // Where they are kept: 'database', or 'local storage' when the browser keeps no database.
  get where() { return this.#inDatabase ? 'database' : 'local storage'; }

  // Reads the games (once; later calls wait for the same reading).
  open() {
    if (!this.#opened) {
      const started = globalThis.performance?.now() ?? 0;
      this.#opened = this.#load().then(() => { this.#openMs = (globalThis.performance?.now() ?? 0) - started; });
    }
    return this.#opened;
  }

  // For the tests and measurements: the games, where they are, the time the first reading took (ms).
  get stats() { return { games: this.#games.length, where: this.where, openMs: this.#openMs }; }

  async #followed() {
    await this.open();
    await this.#load();
    this.emit('changed');
  }

  // The games of the database and of the inbox; the inbox's moved into the database.
  async #load() {
    const inbox = readInbox(this.#local);
    const stored = await this.#shelf.all();
    this.#inDatabase = Array.isArray(stored);
    const games = new Map(readEntries(stored ?? []).map((entry) => [entry.id, entry]));
    if (this.#inDatabase && inbox.length && await this.#shelf.put(inbox)) this.#dropFromInbox(inbox.map((entry) => entry.id));
    for (const entry of inbox) games.set(entry.id, entry);
    this.#games = newestFirst([...games.values()]);
    this.#ready = true;
  }

  #dropFromInbox(ids) {
    const gone = new Set(ids);
    const inbox = readInbox(this.#local);
    const left = inbox.filter((entry) => !gone.has(entry.id));
    if (left.length !== inbox.length) writeInbox(this.#local, left);
  }

  // Writes `entry` to the inbox (added or replaced); false when local storage refuses.
  #toInbox(entry) {
    const inbox = readInbox(this.#local).filter((kept) => kept.id !== entry.id);
    return writeInbox(this.#local, newestFirst([entry, ...inbox]));
  }

  // Writes `entry` where the games are kept; true once it is.
  async #write(entry) {
    const inInbox = this.#toInbox(entry);
    if (this.#inDatabase && await this.#shelf.put([entry])) {
      this.#dropFromInbox([entry.id]);
      return true;
    }
    return inInbox;
  }

  #tell() {
    this.#channel?.postMessage('changed');
  }

  // Keeps a finished game ({ white, black, level, result, pgn, plies });
  // resolves to its id, or null when the browser cannot hold it (nothing
  // else is given up for it).
  async save(entry, now = new Date()) {
    if (!this.#ready) await this.open();
    const id = `${now.getTime().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
    const order = this.#games.reduce((most, game) => Math.max(most, game.order + 1), now.getTime());
    const saved = { id, date: now.toISOString(), order, ...entry };
    this.#games = [saved, ...this.#games];
    if (await this.#write(saved)) {
      this.#tell();
      return id;
    }
    this.#games = this.#games.filter((game) => game !== saved);
    return null;
  }

  // A saved game changed ({ pgn, plies, …}); false when it is not kept or the change is refused.
  async update(id, changes) {
    if (!this.#ready) await this.open();
    const at = this.#games.findIndex((game) => game.id === id);
    if (at < 0) return false;
    const before = this.#games[at];
    const changed = { ...before, ...changes, id };
    this.#games = this.#games.map((game) => (game === before ? changed : game));
    if (await this.#write(changed)) {
      this.#tell();
      return true;
    }
    this.#games = this.#games.map((game) => (game === changed ? before : game));
    return false;
  }

  // Deletes a saved game (from the list at once); false when the browser refused.
  async remove(id) {
    const key = String(id);
    const drop = () => { this.#games = this.#games.filter((game) => game.id !== key); };
    drop();
    this.#dropFromInbox([key]);
    await this.open();
    drop();
    const done = this.#inDatabase ? await this.#shelf.remove(key) : true;
    this.#tell();
    return done;
  }

  // Every saved game as one PGN text, oldest first.
  pgn() {
    return [...this.#games].reverse().map((entry) => entry.pgn.trimEnd()).join('\n\n') + '\n';
  }
}
