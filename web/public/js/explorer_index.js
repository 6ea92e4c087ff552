// The explorer's index of the player's games: for every position of their
// first plies (up to DEPTH), the moves played there and the games that went
// on with each, so that a look-up counts them and how they ended (all
// games, or the player's games with one colour). Kept small: a move is a
// number, a game a number (its result and the player's colour in a table).
// Positions are found by their Zobrist key (chess.js's hash), never by
// move strings, so transpositions meet. Games are added one at a time or a
// slice at a time; a look-up is one Map read. Every game belongs to a
// source (a saved game, a file), and a source's games are taken out
// together. The index is written to a few typed arrays (kept by the page
// in IndexedDB) and read back from them. Long work is done in slices of
// a few milliseconds, measured by the clock, so that the page is never
// held long. Pure: the rules come from the caller's Chess class, so it
// runs the same in the page and under node.

// Plies of each game that are indexed: the opening and early middle game.
export const DEPTH = 40;

const RESULTS = { '1-0': 1, '1/2-1/2': 2, '0-1': 3 };
const FILES = 'abcdefgh';
const PROMOTIONS = ['', 'n', 'b', 'r', 'q'];

// A move as a small number (no string kept for it): from, to and promotion.
const squareNumber = (square) => FILES.indexOf(square[0]) + 8 * (Number(square[1]) - 1);
const squareName = (number) => FILES[number % 8] + String(Math.floor(number / 8) + 1);
function moveCode(move) {
  return squareNumber(move.from) + 64 * squareNumber(move.to) + 4096 * PROMOTIONS.indexOf(move.promotion ?? '');
}
function codeUci(code) {
  return squareName(code % 64) + squareName(Math.floor(code / 64) % 64) + PROMOTIONS[Math.floor(code / 4096)];
}

// The main line's SAN moves of PGN move text: comments, variations, NAGs,
// move numbers, escape lines and the result left out.
export function mainLineSans(text) {
  const sans = [];
  let depth = 0;
  let at = 0;
  const length = text.length;
  while (at < length) {
    const char = text[at];
    if (char === '{') {
      const end = text.indexOf('}', at);
      at = end < 0 ? length : end + 1;
    } else if (char === ';' || (char === '%' && (at === 0 || text[at - 1] === '\n'))) {
      const end = text.indexOf('\n', at);
      at = end < 0 ? length : end + 1;
    } else if (char === '(') {
      depth += 1;
      at += 1;
    } else if (char === ')') {
      depth = Math.max(0, depth - 1);
      at += 1;
    } else if (char <= ' ') {
      at += 1;
    } else {
      let end = at;
      while (end < length && text[end] > ' ' && !'{}();'.includes(text[end])) end += 1;
      const word = text.slice(at, end);
      at = end;
      if (depth > 0 || word[0] === '$' || /^(\d+\.*|\.+)$/.test(word) || word === '*' || /^(1-0|0-1|1\/2-1\/2)$/.test(word)) continue;
      sans.push(word.replace(/^\d+\.+/, '').replace(/[!?]+$/, ''));
    }
  }
  return sans.filter(Boolean);
}

// Gives the page its turn (input, drawing, other tasks) and comes back:
// the browser's scheduler where there is one (no timer's minimum wait), else a timer.
const yieldToPage = () => (globalThis.scheduler?.yield ? globalThis.scheduler.yield() : new Promise((wake) => setTimeout(wake, 0)));

// Runs `steps` (an iterator: each step a small piece of work) `sliceMs` of
// the clock `now()` at a time, with `pause()` between slices and
// `progress()` after each; `slices` (if given) gets each slice's length and
// that of its last step.
export async function inSlices(steps, {
  sliceMs = 8, pause = yieldToPage, progress = () => {}, now = () => performance.now(), slices = null,
} = {}) {
  let start = now();
  let stepStart = start;
  for (;;) {
    const before = now();
    if (before - start > sliceMs) {
      slices?.push({ ms: before - start, lastMs: before - stepStart });
      progress();
      await pause();
      start = now();
    }
    stepStart = now();
    if (steps.next().done) break;
  }
  const end = now();
  slices?.push({ ms: end - start, lastMs: end - stepStart });
  progress();
}

// A position met once is kept as move code × SINGLE + game number.
const SINGLE = 2 ** 24;
// Positions written out a slice at a time are looked at this many at a step.
const BATCH = 256;

// A position's key: the low 52 bits of chess.js's hash (64 bits as
// hexadecimal digits), so that it is a plain number (kept as it is in a
// Float64Array); two positions sharing one are sorted out by the legal
// moves. A hash given as other text (the Chess960 rules give the position
// itself) is made 52 bits of two FNV-1a hashes of it.
export function positionKey(chess) {
  const hash = String(chess.hash());
  if (/^[0-9a-f]{13,}$/i.test(hash)) return Number.parseInt(hash.slice(-13), 16);
  let low = 0x811c9dc5;
  let high = 0x01000193;
  for (let i = 0; i < hash.length; ++i) {
    const code = hash.charCodeAt(i);
    low = Math.imul(low ^ code, 0x01000193);
    high = Math.imul(high ^ code, 0x01000193) ^ (high >>> 13);
  }
  return (high >>> 12) * 2 ** 32 + (low >>> 0);
}

// The positions, in a few maps by the key's last bits: a map that grows
// copies itself, and a small one does so quickly, so no step of the work
// waits long for it.
const SHARDS = 32;
class Positions {
  #maps = Array.from({ length: SHARDS }, () => new Map());

  get size() { return this.#maps.reduce((sum, map) => sum + map.size, 0); }
  get(key) { return this.#maps[key % SHARDS].get(key); }
  set(key, value) { this.#maps[key % SHARDS].set(key, value); }

  * entries() {
    for (const map of this.#maps) yield* map.entries();
  }
}

export class ExplorerIndex {
  #Chess;
  #positionAt;
  // Position key → the moves played there, each [move code, game, game, …]
  // (or, for a position of one game, the one number of the two; or, for
  // one read back and not yet changed, -1 - where its moves start in #base).
  #positions = new Positions();
  #base = new Uint32Array(0);
  // By game number: its result (0 none, 1 White won, 2 drawn, 3 Black won,
  // -1 taken out), the player's colour in it ('w', 'b' or null), its
  // players' names ("white\nblack", in small letters) and its source.
  #outcomes = [];
  #mine = [];
  #players = [];
  #sourceOf = [];
  // By game number, for the list of games: "White\tBlack\tdate\tnumber in its source".
  #details = [];
  #sources = [];
  #sourceNumbers = new Map();
  #gone = 0;

  // `positionAt(fen)`: the position of a FEN with the rules it follows (the
  // page's chessAt), for games from a start of their own (Chess960's); the
  // key of each of their positions is that of the position a look-up is
  // given for it, whichever rules it follows.
  constructor(ChessClass, positionAt = (fen) => new ChessClass(fen)) {
    this.#Chess = ChessClass;
    this.#positionAt = positionAt;
  }

  get games() { return this.#outcomes.length - this.#gone; }
  get positions() { return this.#positions.size; }

  // The number of games of each source: Map source → games.
  sourceCounts() {
    const counts = new Map();
    this.#sourceOf.forEach((number, id) => {
      if (this.#outcomes[id] >= 0) counts.set(this.#sources[number], (counts.get(this.#sources[number]) ?? 0) + 1);
    });
    return counts;
  }

  #sourceNumber(source) {
    let number = this.#sourceNumbers.get(source);
    if (number === undefined) {
      number = this.#sources.length;
      this.#sources.push(source);
      this.#sourceNumbers.set(source, number);
    }
    return number;
  }

  // A position's moves as [[move code, game, …], …] (a new list for a number).
  #moves(value) {
    if (typeof value !== 'number') return value;
    if (value >= 0) return [[Math.floor(value / SINGLE), value % SINGLE]];
    const base = this.#base;
    let word = -1 - value;
    const moves = [];
    for (let count = base[word++]; count > 0; --count) {
      const length = base[word + 1];
      const played = [base[word]];
      for (let i = 0; i < length; ++i) played.push(base[word + 2 + i]);
      moves.push(played);
      word += 2 + length;
    }
    return moves;
  }

  // Adds a game: { sans (main line from the initial position, or from
  // `start`, a FEN), result, me ('w', 'b' or null), players ([white,
  // black], for `recolour`), source (any text: the games taken out
  // together), and for the list of games names ([White, Black] as
  // written), date (text), at (its number in its source) }. Moves after one
  // that cannot be played are left out (all of a game whose start cannot
  // be set up).
  addGame({ sans, start = null, result, me = null, players = null, source = '', names = null, date = '', at = 0 }) {
    let chess;
    try {
      chess = start === null ? new this.#Chess() : this.#positionAt(start);
    } catch {
      chess = null;
    }
    const keyOf = start === null ? positionKey : (position) => positionKey(this.#positionAt(position.fen()));
    const id = this.#outcomes.length;
    this.#outcomes.push(RESULTS[result] ?? 0);
    this.#mine.push(me === 'w' || me === 'b' ? me : null);
    this.#players.push(players ? players.map((name) => String(name ?? '').toLowerCase().replace(/\n/g, ' ')).join('\n') : '\n');
    this.#sourceOf.push(this.#sourceNumber(source));
    const plain = (text) => String(text ?? '').replace(/[\t\n\r]/g, ' ');
    this.#details.push(`${plain(names?.[0])}\t${plain(names?.[1])}\t${plain(date)}\t${Number.isSafeInteger(at) && at >= 0 ? at : 0}`);
    const limit = chess ? Math.min(sans.length, DEPTH) : 0;
    for (let i = 0; i < limit; ++i) {
      const key = keyOf(chess);
      let move;
      try {
        move = chess.move(sans[i]);
      } catch {
        break;
      }
      const code = moveCode(move);
      let moves = this.#positions.get(key);
      if (moves === undefined) {
        // Most positions are met once: one number holds the move and the game.
        this.#positions.set(key, code * SINGLE + id);
        continue;
      }
      if (typeof moves === 'number') {
        moves = this.#moves(moves);
        this.#positions.set(key, moves);
      }
      const entry = moves.find((played) => played[0] === code);
      if (entry) {
        // A game that comes back to a position counts there once.
        if (entry[entry.length - 1] !== id) entry.push(id);
      } else {
        moves.push([code, id]);
      }
    }
  }

  // Adds games (an iterable of addGame's records) in slices (inSlices' options); resolves to their number.
  async addGames(games, options = {}) {
    const iterator = games[Symbol.iterator]();
    let count = 0;
    const steps = {
      next: () => {
        const step = iterator.next();
        if (!step.done) {
          this.addGame(step.value);
          count += 1;
        }
        return step;
      },
    };
    await inSlices(steps, { ...options, progress: () => options.progress?.(count) });
    return count;
  }

  // The player's colour in every game again, from its players' names: `names` a Set of names in small letters.
  recolour(names) {
    this.#players.forEach((players, id) => {
      const [white, black] = players.split('\n');
      this.#mine[id] = names.has(white) ? 'w' : names.has(black ?? '') ? 'b' : null;
    });
  }

  // Takes out the games of the sources named (an iterable): at once for
  // look-ups, then out of the positions in slices (inSlices' options),
  // the games numbered afresh. Nothing may be added meanwhile.
  async removeSources(sources, options = {}) {
    const numbers = new Set([...sources].map((source) => this.#sourceNumbers.get(source)).filter((number) => number !== undefined));
    if (!numbers.size) return;
    const renumbered = new Int32Array(this.#outcomes.length);
    let next = 0;
    this.#outcomes.forEach((outcome, id) => {
      if (numbers.has(this.#sourceOf[id]) && outcome >= 0) {
        this.#outcomes[id] = -1;
        this.#gone += 1;
      }
      renumbered[id] = this.#outcomes[id] >= 0 ? next++ : -1;
    });
    const positions = new Positions();
    const entries = this.#positions.entries();
    const steps = {
      next: () => {
        for (let n = 0; n < BATCH; ++n) {
          const step = entries.next();
          if (step.done) return step;
          const [key, value] = step.value;
          if (typeof value === 'number' && value >= 0) {
            const id = renumbered[value % SINGLE];
            if (id >= 0) positions.set(key, Math.floor(value / SINGLE) * SINGLE + id);
            continue;
          }
          const kept = [];
          for (const [code, ...ids] of this.#moves(value)) {
            const left = ids.map((id) => renumbered[id]).filter((id) => id >= 0);
            if (left.length) kept.push([code, ...left]);
          }
          if (kept.length === 1 && kept[0].length === 2) positions.set(key, kept[0][0] * SINGLE + kept[0][1]);
          else if (kept.length) positions.set(key, kept);
        }
        return { done: false };
      },
    };
    await inSlices(steps, options);
    const keep = (list) => list.filter((_, id) => renumbered[id] >= 0);
    this.#positions = positions;
    this.#base = new Uint32Array(0);
    this.#outcomes = keep(this.#outcomes);
    this.#mine = keep(this.#mine);
    this.#players = keep(this.#players);
    this.#details = keep(this.#details);
    const left = keep(this.#sourceOf).map((number) => this.#sources[number]);
    this.#sources = [];
    this.#sourceNumbers = new Map();
    this.#sourceOf = left.map((source) => this.#sourceNumber(source));
    this.#gone = 0;
  }

  // The index as plain data of typed arrays and texts (for IndexedDB), made
  // in slices (inSlices' options). Games taken out and not yet swept are
  // written as taken out.
  async write(options = {}) {
    const count = this.#positions.size;
    const keys = new Float64Array(count);
    const ends = new Uint32Array(count);
    let data = new Uint32Array(Math.max(1024, 3 * count));
    let used = 0;
    const put = (value) => {
      if (used === data.length) {
        const larger = new Uint32Array(2 * data.length);
        larger.set(data);
        data = larger;
      }
      data[used++] = value;
    };
    const entries = this.#positions.entries();
    let at = 0;
    const steps = {
      next: () => {
        for (let n = 0; n < BATCH; ++n) {
          const step = entries.next();
          if (step.done) return step;
          const [key, moves] = step.value;
          keys[at] = key;
          // One game's move is two numbers; else the count of moves, then
          // each move's code, its count of games and the games.
          if (typeof moves === 'number' && moves >= 0) {
            put(Math.floor(moves / SINGLE));
            put(moves % SINGLE);
          } else if (typeof moves === 'number') {
            const base = this.#base;
            let word = -1 - moves;
            put(base[word++]);
            for (let left = base[word - 1]; left > 0; --left) {
              const length = base[word + 1];
              for (const end = word + 2 + length; word < end; ++word) put(base[word]);
            }
          } else {
            put(moves.length);
            for (const [code, ...ids] of moves) {
              put(code);
              put(ids.length);
              for (const id of ids) put(id);
            }
          }
          ends[at++] = used;
        }
        return { done: false };
      },
    };
    await inSlices(steps, options);
    return {
      depth: DEPTH,
      keys,
      ends,
      data: data.slice(0, used),
      outcomes: Int8Array.from(this.#outcomes),
      mine: this.#mine.map((colour) => colour ?? '-').join(''),
      players: this.#players.join('\n'),
      details: this.#details.join('\n'),
      sourceOf: Uint32Array.from(this.#sourceOf),
      sources: [...this.#sources],
    };
  }

  // Reads an index `write` made into this one (empty before), in slices
  // (inSlices' options); false, and left empty, for data that does not fit.
  // The moves of positions met more than once stay in the data read until
  // they change or are looked up.
  async read(written, options = {}) {
    const { depth, keys, ends, data, outcomes, mine, players, details, sourceOf, sources } = written ?? {};
    const games = outcomes?.length;
    if (depth !== DEPTH || !(keys instanceof Float64Array) || !(ends instanceof Uint32Array) || !(data instanceof Uint32Array)
      || !(outcomes instanceof Int8Array) || !(sourceOf instanceof Uint32Array) || sourceOf.length !== games
      || typeof mine !== 'string' || mine.length !== games || typeof players !== 'string' || !Array.isArray(sources)
      || keys.length !== ends.length || (ends.length && ends[ends.length - 1] !== data.length)) return false;
    const names = games ? players.split('\n') : [];
    const listed = games && typeof details === 'string' ? details.split('\n') : [];
    if (typeof details !== 'string' || listed.length !== games || names.length !== 2 * games || sources.some((source) => typeof source !== 'string')
      || sourceOf.some((number) => number >= sources.length)) return false;
    const positions = new Positions();
    let at = 0;
    let start = 0;
    let fits = true;
    // Whether the moves from `word` to `end` are what `write` makes of a position met more than once.
    const wellMade = (word, end) => {
      let count = data[word++];
      if (!count) return false;
      for (; count > 0; --count) {
        const length = data[word + 1];
        if (!length || word + 2 + length > end) return false;
        for (let i = word + 2; i < word + 2 + length; ++i) if (data[i] >= games) return false;
        word += 2 + length;
      }
      return word === end;
    };
    const steps = {
      next: () => {
        for (let n = 0; n < BATCH && fits; ++n) {
          if (at === ends.length) return { done: true };
          const end = ends[at];
          const key = keys[at];
          if (end - start === 2) {
            fits = data[start + 1] < games;
            positions.set(key, data[start] * SINGLE + data[start + 1]);
          } else {
            fits = end > start && wellMade(start, end);
            positions.set(key, -1 - start);
          }
          start = end;
          at += 1;
        }
        return { done: !fits };
      },
    };
    await inSlices(steps, options);
    if (!fits) return false;
    this.#positions = positions;
    this.#base = data;
    this.#outcomes = [...outcomes].map((outcome) => (outcome >= -1 && outcome <= 3 ? outcome : 0));
    this.#gone = this.#outcomes.filter((outcome) => outcome < 0).length;
    this.#mine = [...mine].map((colour) => (colour === 'w' || colour === 'b' ? colour : null));
    this.#players = [];
    for (let id = 0; id < games; ++id) this.#players.push(`${names[2 * id]}\n${names[2 * id + 1]}`);
    this.#details = listed;
    this.#sources = [...sources];
    this.#sourceNumbers = new Map(this.#sources.map((source, number) => [source, number]));
    this.#sourceOf = [...sourceOf];
    return true;
  }

  // The games that reached the position of `chess` (chess.js), in the
  // order they were added: { id, uci, san (the move played there), result
  // ('1-0', '1/2-1/2', '0-1' or '*'), white, black, date, source, at, mine
  // ('w', 'b' or null) }; `side` 'w' or 'b' keeps only the player's games
  // with that colour.
  gamesAt(chess, side = null) {
    const value = this.#positions.get(positionKey(chess));
    if (value === undefined) return [];
    const sanOf = new Map(chess.moves({ verbose: true }).map((move) => [move.from + move.to + (move.promotion ?? ''), move.san]));
    const found = [];
    for (const [code, ...ids] of this.#moves(value)) {
      const uci = codeUci(code);
      const san = sanOf.get(uci);
      if (!san) continue;
      for (const id of ids) {
        const outcome = this.#outcomes[id];
        if (outcome < 0 || (side && this.#mine[id] !== side)) continue;
        const [white = '', black = '', date = '', at = '0'] = (this.#details[id] ?? '').split('\t');
        found.push({
          id, uci, san, result: ['*', '1-0', '1/2-1/2', '0-1'][outcome], white, black, date,
          source: this.#sources[this.#sourceOf[id]], at: Number(at), mine: this.#mine[id],
        });
      }
    }
    return found.sort((one, two) => one.id - two.id);
  }

  // The moves played in the position of `chess` (chess.js), most played
  // first: { uci, san, games, white, draws, black, score } where score is
  // the average result for White (0–1, of the games with a result); `side`
  // 'w' or 'b' counts only the player's games with that colour.
  movesAt(chess, side = null) {
    const value = this.#positions.get(positionKey(chess));
    if (value === undefined) return [];
    const moves = this.#moves(value);
    const found = [];
    const sanOf = new Map(chess.moves({ verbose: true }).map((move) => [move.from + move.to + (move.promotion ?? ''), move.san]));
    for (const [code, ...ids] of moves) {
      const tally = [0, 0, 0, 0];
      for (const id of ids) {
        const outcome = this.#outcomes[id];
        if (outcome < 0 || (side && this.#mine[id] !== side)) continue;
        tally[0] += 1;
        tally[outcome] += outcome ? 1 : 0;
      }
      if (!tally[0]) continue;
      const uci = codeUci(code);
      // (Were a key shared by two positions, a move not legal here is left out.)
      const san = sanOf.get(uci);
      if (!san) continue;
      const [games, white, draws, black] = tally;
      const decided = white + draws + black;
      found.push({ uci, san, games, white, draws, black, score: decided ? (white + draws / 2) / decided : null });
    }
    return found.sort((one, two) => two.games - one.games || one.san.localeCompare(two.san, 'en'));
  }
}
