// The explorer's index of the player's games: for every position of their
// first plies (up to DEPTH), the moves played there and the games that went
// on with each, so that a look-up counts them and how they ended (all
// games, or the player's games with one colour). Kept small: a move is a
// number, a game a number (its result and the player's colour in a table).
// Positions are found by their Zobrist key (chess.js's hash), never by
// move strings, so transpositions meet. Games are added one at a time or a
// slice at a time; a look-up is one Map read. Pure: the rules come from
// the caller's Chess class, so it runs the same in the page and under node.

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

// A position met once is kept as move code × SINGLE + game number.
const SINGLE = 2 ** 24;

export class ExplorerIndex {
  #Chess;
  // Position key → the moves played there, each [move code, game, game, …]
  // (or, for a position of one game, the one number of the two).
  #positions = new Map();
  // By game number: its result (0 none, 1 White won, 2 drawn, 3 Black won)
  // and the player's colour in it ('w', 'b' or null).
  #outcomes = [];
  #mine = [];

  constructor(ChessClass) {
    this.#Chess = ChessClass;
  }

  get games() { return this.#outcomes.length; }
  get positions() { return this.#positions.size; }

  // Adds a game: { sans (main line from the initial position), result, me ('w', 'b' or null) }.
  // Moves after one that cannot be played are left out.
  addGame({ sans, result, me = null }) {
    const chess = new this.#Chess();
    const id = this.#outcomes.length;
    this.#outcomes.push(RESULTS[result] ?? 0);
    this.#mine.push(me === 'w' || me === 'b' ? me : null);
    const limit = Math.min(sans.length, DEPTH);
    for (let i = 0; i < limit; ++i) {
      const key = chess.hash();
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
        moves = [[Math.floor(moves / SINGLE), moves % SINGLE]];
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

  // Adds games (an iterable of addGame's records) `sliceMs` at a time, with
  // `pause()` between slices; `progress(count)` after each slice.
  async addGames(games, { sliceMs = 12, pause = () => new Promise((wake) => setTimeout(wake, 0)), progress = () => {} } = {}) {
    let until = performance.now() + sliceMs;
    let count = 0;
    for (const game of games) {
      if (performance.now() > until) {
        progress(count);
        await pause();
        until = performance.now() + sliceMs;
      }
      this.addGame(game);
      count += 1;
    }
    progress(count);
    return count;
  }

  // The moves played in the position of `chess` (chess.js), most played
  // first: { uci, san, games, white, draws, black, score } where score is
  // the average result for White (0–1, of the games with a result); `side`
  // 'w' or 'b' counts only the player's games with that colour.
  movesAt(chess, side = null) {
    let moves = this.#positions.get(chess.hash());
    if (moves === undefined) return [];
    if (typeof moves === 'number') moves = [[Math.floor(moves / SINGLE), moves % SINGLE]];
    const found = [];
    const sanOf = new Map(chess.moves({ verbose: true }).map((move) => [move.from + move.to + (move.promotion ?? ''), move.san]));
    for (const [code, ...ids] of moves) {
      const tally = [0, 0, 0, 0];
      for (const id of ids) {
        if (side && this.#mine[id] !== side) continue;
        tally[0] += 1;
        tally[this.#outcomes[id]] += this.#outcomes[id] ? 1 : 0;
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
