// Chess960 for the test driver: the start positions by number (0-959), and a
// referee that keeps the castling of Chess960, which chess.js does not know.
// chess.js judges every other move on a position without castling rights;
// the referee keeps the rights itself, judges castling by the rules of
// Chess960 and counts repetitions itself.
import { Chess } from './rules.mjs';

const KNIGHT_PLACES = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];
const FILES = 'abcdefgh';

// The back rank of start position n in the usual numbering (518 is the
// standard start), as eight letters from the a-file.
export function backRank960(n) {
  if (!Number.isInteger(n) || n < 0 || n > 959) throw new Error(`no Chess960 position ${n}`);
  const rank = new Array(8).fill(null);
  let rest = n;
  rank[2 * (rest % 4) + 1] = 'B';
  rest = Math.floor(rest / 4);
  rank[2 * (rest % 4)] = 'B';
  rest = Math.floor(rest / 4);
  const empty = () => rank.map((piece, file) => (piece ? -1 : file)).filter((file) => file >= 0);
  rank[empty()[rest % 6]] = 'Q';
  rest = Math.floor(rest / 6);
  const free = empty();
  for (const index of KNIGHT_PLACES[rest]) rank[free[index]] = 'N';
  const last = empty();
  rank[last[0]] = 'R';
  rank[last[1]] = 'K';
  rank[last[2]] = 'R';
  return rank.join('');
}

// The FEN of start position n, castling rights in X-FEN (KQkq: the rooks
// are the outermost ones).
export function startFen960(n) {
  const white = backRank960(n);
  return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w KQkq - 0 1`;
}

function squareName(file, rank) {
  return FILES[file] + String(rank + 1);
}

export class Chess960Game {
  constructor(fen) {
    const fields = fen.trim().split(/\s+/);
    while (fields.length < 6) fields.push(fields.length === 4 ? '0' : fields.length === 5 ? '1' : '-');
    const castling = fields[2];
    fields[2] = '-';
    this.chess = new Chess(fields.join(' '));
    // The castling rooks' files by colour, and the kings' files.
    this.rights = { w: [], b: [] };
    this.kingFile = {};
    for (const colour of ['w', 'b']) {
      const rank = colour === 'w' ? 0 : 7;
      const row = this.row(rank);
      const king = row.findIndex((piece) => piece && piece.type === 'k' && piece.color === colour);
      this.kingFile[colour] = king;
      if (king < 0) continue;
      const rooks = row.map((piece, file) => (piece && piece.type === 'r' && piece.color === colour ? file : -1))
        .filter((file) => file >= 0);
      for (const letter of castling) {
        if (letter === '-' || (letter === letter.toUpperCase()) !== (colour === 'w')) continue;
        const lower = letter.toLowerCase();
        let file = -1;
        if (lower === 'k') file = Math.max(-1, ...rooks.filter((f) => f > king));
        else if (lower === 'q') file = rooks.filter((f) => f < king)[0] ?? -1;
        else if (FILES.includes(lower) && rooks.includes(FILES.indexOf(lower))) file = FILES.indexOf(lower);
        if (file >= 0 && file !== king && !this.rights[colour].includes(file)) this.rights[colour].push(file);
      }
    }
    this.seen = new Map();
    this.remember();
  }

  row(rank) {
    return Array.from({ length: 8 }, (_, file) => this.chess.get(squareName(file, rank)) ?? null);
  }

  turn() {
    return this.chess.turn();
  }

  castlingText() {
    const text = ['w', 'b']
      .flatMap((colour) => this.rights[colour].slice().sort().map((file) => (colour === 'w' ? FILES[file].toUpperCase() : FILES[file])))
      .join('');
    return text || '-';
  }

  // The FEN with the castling field in Shredder-FEN (rook files).
  fen() {
    const fields = this.chess.fen().split(' ');
    fields[2] = this.castlingText();
    return fields.join(' ');
  }

  remember() {
    const key = this.fen().split(' ').slice(0, 4).join(' ');
    this.seen.set(key, (this.seen.get(key) ?? 0) + 1);
    this.repeated = this.seen.get(key);
  }

  // The castling moves open to the side to move: { rookFile, kingTo, rookTo }.
  castlings() {
    const colour = this.turn();
    const enemy = colour === 'w' ? 'b' : 'w';
    const rank = colour === 'w' ? 0 : 7;
    const king = this.kingFile[colour];
    if (this.chess.inCheck()) return [];
    const found = [];
    for (const rookFile of this.rights[colour]) {
      const kingTo = rookFile > king ? 6 : 2;
      const rookTo = rookFile > king ? 5 : 3;
      const span = (a, b) => Array.from({ length: Math.abs(a - b) + 1 }, (_, i) => Math.min(a, b) + i);
      const crossed = new Set([...span(king, kingTo), ...span(rookFile, rookTo)]);
      const blocked = [...crossed].some((file) => file !== king && file !== rookFile && this.chess.get(squareName(file, rank)));
      if (blocked) continue;
      // The king's path is judged without the king and the rook on the board.
      const probe = new Chess(this.chess.fen());
      probe.remove(squareName(king, rank));
      probe.remove(squareName(rookFile, rank));
      if (span(king, kingTo).some((file) => probe.isAttacked(squareName(file, rank), enemy))) continue;
      found.push({ rookFile, kingTo, rookTo });
    }
    return found;
  }

  // Plays a move written as coordinates (king takes own rook for castling,
  // as UCI writes it in Chess960) or as O-O / O-O-O (as CECP writes it).
  // Returns { uci, cecp } (the texts of the two protocols), or null for an
  // illegal move.
  play(text) {
    const colour = this.turn();
    const rank = colour === 'w' ? 0 : 7;
    const king = this.kingFile[colour];
    let castling = null;
    const castlings = this.castlings();
    if (/^[O0]-[O0](-[O0])?$/.test(text)) {
      const short = text.length === 3;
      castling = castlings.find((c) => (c.rookFile > king) === short) ?? null;
      if (!castling) return null;
    } else if (/^[a-h][1-8][a-h][1-8]$/.test(text)) {
      const piece = this.chess.get(text.slice(2, 4));
      if (text.slice(0, 2) === squareName(king, rank) && piece && piece.color === colour && piece.type === 'r') {
        castling = castlings.find((c) => squareName(c.rookFile, rank) === text.slice(2, 4)) ?? null;
        if (!castling) return null;
      }
    }
    if (castling) return this.castle(castling);
    const parts = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(text);
    if (!parts) return null;
    let move;
    try {
      move = this.chess.move({ from: parts[1], to: parts[2], promotion: parts[3] || undefined });
    } catch {
      return null;
    }
    if (move.piece === 'k') {
      this.rights[colour] = [];
      this.kingFile[colour] = FILES.indexOf(move.to[0]);
      if (move.to[1] !== String(rank + 1)) this.kingFile[colour] = -1;
    }
    for (const side of ['w', 'b']) {
      const home = side === 'w' ? '1' : '8';
      this.rights[side] = this.rights[side].filter((file) => ![move.from, move.to].includes(FILES[file] + home));
    }
    this.remember();
    const coordinate = move.from + move.to + (move.promotion ?? '');
    return { uci: coordinate, cecp: coordinate };
  }

  castle({ rookFile, kingTo, rookTo }) {
    const colour = this.turn();
    const rank = colour === 'w' ? 0 : 7;
    const king = this.kingFile[colour];
    const uci = squareName(king, rank) + squareName(rookFile, rank);
    const cecp = rookFile > king ? 'O-O' : 'O-O-O';
    const fields = this.chess.fen().split(' ');
    const rows = fields[0].split('/').map((row) => row.replace(/\d/g, (d) => '.'.repeat(Number(d))).split(''));
    const row = rows[7 - rank];
    const letter = (piece) => (colour === 'w' ? piece.toUpperCase() : piece);
    row[king] = '.';
    row[rookFile] = '.';
    row[kingTo] = letter('k');
    row[rookTo] = letter('r');
    fields[0] = rows.map((r) => r.join('').replace(/\.+/g, (dots) => String(dots.length))).join('/');
    fields[1] = colour === 'w' ? 'b' : 'w';
    fields[2] = '-';
    fields[3] = '-';
    fields[4] = String(Number(fields[4]) + 1);
    if (colour === 'b') fields[5] = String(Number(fields[5]) + 1);
    this.chess.load(fields.join(' '));
    this.rights[colour] = [];
    this.kingFile[colour] = kingTo;
    this.remember();
    return { uci, cecp };
  }

  // How the game stands: null while it goes on, otherwise { result, reason }.
  outcome() {
    const winner = this.turn() === 'w' ? '0-1' : '1-0';
    if (this.chess.isCheckmate()) return { result: winner, reason: 'checkmate' };
    if (this.chess.isStalemate() && this.castlings().length === 0) return { result: '1/2-1/2', reason: 'stalemate' };
    if (this.chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
    if (this.repeated >= 3) return { result: '1/2-1/2', reason: 'threefold repetition' };
    if (Number(this.chess.fen().split(' ')[4]) >= 100) return { result: '1/2-1/2', reason: 'fifty-move rule' };
    return null;
  }
}
