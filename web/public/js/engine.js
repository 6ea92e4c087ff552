// The engine behind the server: its state (ready, name, options) and the
// ledger of the searches asked of it. Every request to the server is made
// here, and every answer is matched to the search it belongs to before it is
// announced: 'ready' (first), 'info' (id, search), 'bestmove' (record, search),
// 'lost' (record), 'failed' (record), 'refused' (record), 'closed' (the line
// to the server dropped; it is opened again in `retryMs`). On a line opened
// again the server starts a new engine, which announces 'ready' again.
import { connect } from './connection.js';
import { Events } from './events.js';
import { whiteView } from './scores.js';

// Only the newest searches can still answer.
const KEPT_SEARCHES = 20;

export class Engine extends Events {
  #link = null;
  #searchId = 0;
  #searches = new Map();
  #ready = false;
  #name = 'Orvel';
  #pid;
  #options = [];
  #values = {};
  #book = null;
  #lost = 0;
  #prepare = null;
  #lostMessage = null;

  // Opens the line to the server.
  connect() {
    this.#link = connect({ message: (record) => this.#message(record), closed: (event, retryMs) => this.#closed(retryMs) });
  }

  get ready() { return this.#ready; }
  get name() { return this.#name; }
  get pid() { return this.#pid; }
  // The options the engine announced, and the values in force (the settings panel's).
  get options() { return this.#options; }
  get values() { return this.#values; }
  // The book the server set the engine up with ({ file, variety }), or null.
  get book() { return this.#book; }
  get lost() { return this.#lost; }

  useValues(values) {
    this.#values = values;
  }

  // The message of an engine lost and not yet replaced; reading it clears it.
  takeLostMessage() {
    const message = this.#lostMessage;
    this.#lostMessage = null;
    return message;
  }

  // A new search for `purpose` ('move', 'ponder', 'analyse', 'graph') of
  // position `fen`, which is `ply` half-moves into the game; returns its id.
  // `prune` forgets the oldest searches.
  search(purpose, ply, fen, { prune = true } = {}) {
    const id = ++this.#searchId;
    this.#searches.set(id, { purpose, ply, fen, whiteToMove: fen.split(' ')[1] === 'w', score: null });
    if (prune) for (const key of this.#searches.keys()) if (key < id - KEPT_SEARCHES) this.#searches.delete(key);
    return id;
  }

  // The search with this id: { purpose, ply, fen, whiteToMove, score, depth, nps, pv }.
  searchById(id) {
    return this.#searches.get(id);
  }

  // The last score the engine found when choosing a move.
  lastMoveScore() {
    const searches = [...this.#searches.values()].filter((search) => search.purpose === 'move' && search.score);
    return searches[searches.length - 1]?.score;
  }

  // Scores of earlier games must not count in the next one.
  forgetSearches() {
    this.#searches.clear();
  }

  // `prepare(purpose)` is called before every search starts (engine_setup.js).
  beforeSearch(prepare) {
    this.#prepare = prepare;
  }

  go(id, fen, moves, limits, mode) {
    this.#prepare?.(this.#searches.get(id)?.purpose);
    this.#send(limits ? { type: 'go', id, fen, moves, limits, mode } : { type: 'go', id, fen, moves, mode });
  }

  stop(id) {
    this.#send({ type: 'stop', id });
  }

  // The move pondered on was played: the search becomes the engine's move search.
  ponderhit(id) {
    this.#searches.get(id).purpose = 'move';
    this.#send({ type: 'ponderhit', id });
  }

  setOption(name, value) {
    this.#send({ type: 'setoption', name, value });
  }

  newGame() {
    this.#send({ type: 'newgame' });
  }

  #send(record) {
    this.#link?.send(record);
  }

  #message(record) {
    switch (record.type) {
      case 'engine': {
        const first = !this.#options.length;
        if (first) performance.mark('orvel-engine-ready');
        this.#ready = true;
        this.#name = record.name;
        this.#pid = record.pid;
        if (first) this.#options = record.options;
        this.#book = record.book ?? null;
        this.emit('ready', first);
        break;
      }
      case 'info':
        this.#info(record);
        break;
      case 'bestmove': {
        const search = this.#searches.get(record.id);
        if (search) this.emit('bestmove', record, search);
        break;
      }
      case 'engine-lost':
        this.#lost += 1;
        this.#lostMessage = `The engine was lost (${record.reason}).`;
        this.emit('lost', record);
        break;
      case 'error':
        if (record.code === 'busy' || record.code === 'engine-failed') {
          this.#ready = false;
          this.emit('failed', record);
        } else {
          this.emit('refused', record);
        }
        break;
      default:
        break;
    }
  }

  #info(record) {
    const search = this.#searches.get(record.id);
    if (!search) return;
    // Line 1 is the search's own score and line; the others stand beside it.
    const rank = record.multipv ?? 1;
    if (rank > 1) {
      if (record.score && !record.bound && record.pv?.length) {
        search.lines ??= [];
        search.lines[rank - 1] = { score: whiteView(record.score, search.whiteToMove), pv: record.pv, depth: record.depth };
      }
      this.emit('info', record.id, search);
      return;
    }
    // A move that failed high and was not searched out is no result yet.
    if (record.score && !record.bound) search.score = whiteView(record.score, search.whiteToMove);
    search.depth = record.depth ?? search.depth;
    search.nps = record.nps ?? search.nps;
    if (record.nodes !== undefined) search.nodes = record.nodes;
    // The move being searched now, from the progress lines; a finished line clears it.
    if (record.currmove) search.current = { move: record.currmove, number: record.currmovenumber };
    else if (record.pv) search.current = null;
    if (record.pv?.length && !record.bound) {
      search.pv = record.pv;
      search.lines ??= [];
      search.lines[0] = { score: search.score, pv: record.pv, depth: record.depth };
    }
    this.emit('info', record.id, search);
  }

  #closed(retryMs) {
    this.#ready = false;
    this.emit('closed', retryMs);
  }
}
