// Chess960 rules over chess.js: the start positions by number (0-959, 518
// is the standard start), and a position class with chess.js's methods
// that castles as Chess960 does (the king and its rook may start or end on
// each other's squares; every square the two cross or reach must be empty
// but for them; no square of the king's way attacked). chess.js plays every
// other move, on the same board without castling rights; this class keeps
// the rights itself (by rook file), counts repetitions itself, and writes
// castling as the king taking its own rook (e1h1), SAN O-O and O-O-O.
// FEN castling fields are read in Shredder-FEN (HAha) and X-FEN (KQkq for
// the outermost rook, a file letter for an inner one), written in
// Shredder-FEN (fen) or X-FEN (xFen). The chess.js class is the caller's,
// so this module runs the same in the page, in the server and under node.

const FILES = 'abcdefgh';
const KNIGHT_PLACES = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]];

// The back rank of start position `number` (Scharnagl's numbering), as
// eight capital letters from the a-file; null for a number out of range.
export function backRank960(number) {
  if (!Number.isInteger(number) || number < 0 || number > 959) return null;
  const rank = new Array(8).fill(null);
  let rest = number;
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

// The FEN of start position `number`, its castling field in Shredder-FEN.
export function startFen960(number) {
  const white = backRank960(number);
  if (!white) return null;
  const rooks = [...white].map((piece, file) => (piece === 'R' ? FILES[file] : '')).join('');
  const castling = `${rooks[1].toUpperCase()}${rooks[0].toUpperCase()}${rooks[1]}${rooks[0]}`;
  return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w ${castling} - 0 1`;
}

// The number of the start position whose back ranks `fen` has, or null.
export function numberOf960(fen) {
  const rows = String(fen).split(' ')[0].split('/');
  if (rows.length !== 8 || rows[1] !== 'pppppppp' || rows[6] !== 'PPPPPPPP' || rows[0] !== rows[7].toLowerCase()) return null;
  for (let number = 0; number < 960; ++number) if (backRank960(number) === rows[7]) return number;
  return null;
}

// Whether a FEN's castling field names rook files (Shredder-FEN): the
// form the page keeps Chess960 positions in.
export function hasRookFiles(fen) {
  const castling = String(fen).trim().split(/\s+/)[2] ?? '-';
  return /^[A-Ha-h]+$/.test(castling);
}

const square = (file, rank) => FILES[file] + String(rank + 1);
const homeRank = (colour) => (colour === 'w' ? 0 : 7);
const other = (colour) => (colour === 'w' ? 'b' : 'w');

// The rows of a FEN's placement as arrays of eight (a piece letter or '.'), rank 8 first.
function rowsOf(placement) {
  return placement.split('/').map((row) => [...row.replace(/\d/g, (digit) => '.'.repeat(Number(digit)))]);
}

function placementOf(rows) {
  return rows.map((row) => row.join('').replace(/\.+/g, (dots) => String(dots.length))).join('/');
}

// The files from a to b, both included.
function span(a, b) {
  const files = [];
  for (let file = Math.min(a, b); file <= Math.max(a, b); ++file) files.push(file);
  return files;
}

// The Chess960 position class over the caller's chess.js class.
export function chess960Rules(Chess) {
  return class Chess960 {
    #inner;
    // The castling rooks' files by colour: at most one each side of the king.
    #rights = { w: [], b: [] };
    // Earlier positions of the game: { fen, key } each, for undo and repetitions.
    #past = [];
    #seen = new Map();

    constructor(fen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1') {
      this.load(fen);
    }

    // A position in FEN (its castling field in either form); throws when it is none.
    load(fen) {
      const fields = String(fen).trim().split(/\s+/);
      if (fields.length < 4 || fields.length > 6) throw new Error('Invalid FEN: it needs four to six fields');
      if (fields.length === 4) fields.push('0');
      if (fields.length === 5) fields.push('1');
      const castling = fields[2];
      if (castling !== '-' && !/^[KQkqA-Ha-h]+$/.test(castling)) throw new Error(`Invalid FEN: castling rights "${castling}"`);
      this.#inner = new Chess([fields[0], fields[1], '-', ...fields.slice(3)].join(' '));
      this.#rights = { w: [], b: [] };
      for (const letter of castling === '-' ? '' : castling) this.#takeRight(letter);
      this.#past = [];
      this.#seen = new Map();
      this.#remember();
    }

    // One letter of a castling field, kept when its king and rook are there.
    #takeRight(letter) {
      const colour = letter === letter.toUpperCase() ? 'w' : 'b';
      const king = this.#kingFile(colour);
      if (king < 0) return;
      const rooks = this.#rookFiles(colour);
      const lower = letter.toLowerCase();
      let file = -1;
      if (lower === 'k') file = Math.max(-1, ...rooks.filter((at) => at > king));
      else if (lower === 'q') file = rooks.find((at) => at < king) ?? -1;
      else if (rooks.includes(FILES.indexOf(lower))) file = FILES.indexOf(lower);
      if (file < 0) return;
      const rights = this.#rights[colour];
      if (rights.some((kept) => (kept > king) === (file > king))) return;
      rights.push(file);
      rights.sort((a, b) => b - a);
    }

    // The file of the king of `colour` on its first rank, or -1.
    #kingFile(colour) {
      const rank = homeRank(colour);
      for (let file = 0; file < 8; ++file) {
        const piece = this.#inner.get(square(file, rank));
        if (piece?.type === 'k' && piece.color === colour) return file;
      }
      return -1;
    }

    #rookFiles(colour) {
      const rank = homeRank(colour);
      const files = [];
      for (let file = 0; file < 8; ++file) {
        const piece = this.#inner.get(square(file, rank));
        if (piece?.type === 'r' && piece.color === colour) files.push(file);
      }
      return files;
    }

    #castlingField(rights, outermost) {
      let text = '';
      for (const colour of ['w', 'b']) {
        const king = this.#kingFile(colour);
        const rooks = this.#rookFiles(colour);
        for (const file of rights[colour]) {
          let letter = FILES[file];
          if (outermost) {
            const short = file > king;
            const outer = short ? Math.max(...rooks.filter((at) => at > king)) : Math.min(...rooks.filter((at) => at < king));
            if (outer === file) letter = short ? 'k' : 'q';
          }
          text += colour === 'w' ? letter.toUpperCase() : letter;
        }
      }
      return text || '-';
    }

    #withCastling(fen, rights) {
      const fields = fen.split(' ');
      fields[2] = this.#castlingField(rights, false);
      return fields.join(' ');
    }

    // The FEN, castling rights in Shredder-FEN (rook files: HAha).
    fen() {
      return this.#withCastling(this.#inner.fen(), this.#rights);
    }

    // The FEN, castling rights in X-FEN (KQkq for the outermost rooks).
    xFen() {
      const fields = this.#inner.fen().split(' ');
      fields[2] = this.#castlingField(this.#rights, true);
      return fields.join(' ');
    }

    turn() { return this.#inner.turn(); }
    get(at) { return this.#inner.get(at); }
    board() { return this.#inner.board(); }
    inCheck() { return this.#inner.inCheck(); }
    isCheck() { return this.#inner.inCheck(); }
    isAttacked(at, colour) { return this.#inner.isAttacked(at, colour); }
    isCheckmate() { return this.#inner.isCheckmate(); }
    isInsufficientMaterial() { return this.#inner.isInsufficientMaterial(); }
    isDrawByFiftyMoves() { return this.#inner.isDrawByFiftyMoves(); }
    isStalemate() { return this.#inner.isStalemate() && this.#castlings().length === 0; }
    isThreefoldRepetition() { return (this.#seen.get(this.#key()) ?? 0) >= 3; }
    isDraw() {
      return this.isDrawByFiftyMoves() || this.isStalemate() || this.isInsufficientMaterial() || this.isThreefoldRepetition();
    }
    isGameOver() { return this.isCheckmate() || this.isDraw(); }
    // The key of the position (its placement, side, rights and en passant square).
    hash() { return `960 ${this.#key()}`; }

    #key() {
      return this.fen().split(' ').slice(0, 4).join(' ');
    }

    #remember() {
      const key = this.#key();
      this.#seen.set(key, (this.#seen.get(key) ?? 0) + 1);
    }

    // The rights left after a move of chess.js's (a king's move loses its
    // side's; a move from or to a castling rook's square loses that one).
    #rightsAfter(move) {
      const rights = { w: [...this.#rights.w], b: [...this.#rights.b] };
      if (move.piece === 'k') rights[move.color] = [];
      for (const colour of ['w', 'b']) {
        rights[colour] = rights[colour].filter((file) => ![move.from, move.to].includes(square(file, homeRank(colour))));
      }
      return rights;
    }

    // chess.js's record of a move, with the castling rights of this game.
    #record(move, before) {
      const record = {
        color: move.color, from: move.from, to: move.to, piece: move.piece, flags: move.flags, san: move.san, lan: move.lan,
        before, after: this.#withCastling(move.after, this.#rightsAfter(move)),
      };
      if (move.captured) record.captured = move.captured;
      if (move.promotion) record.promotion = move.promotion;
      return record;
    }

    // The castling moves of the side to move, as move records (the king
    // takes its own rook; kingTo and rookTo are where the two end).
    #castlings() {
      const colour = this.turn();
      const rights = this.#rights[colour];
      if (!rights.length || this.#inner.inCheck()) return [];
      const rank = homeRank(colour);
      const king = this.#kingFile(colour);
      const fields = this.#inner.fen().split(' ');
      const rows = rowsOf(fields[0]);
      const row = rows[7 - rank];
      const found = [];
      for (const rook of rights) {
        const short = rook > king;
        const kingTo = short ? 6 : 2;
        const rookTo = short ? 5 : 3;
        const crossed = new Set([...span(king, kingTo), ...span(rook, rookTo)]);
        if ([...crossed].some((file) => file !== king && file !== rook && row[file] !== '.')) continue;
        // The king's way is judged with the rook gone, which may shield it now.
        const probeRows = rows.map((line) => [...line]);
        probeRows[7 - rank][rook] = '.';
        const probe = new Chess([placementOf(probeRows), fields[1], '-', '-', '0', '1'].join(' '));
        if (span(king, kingTo).some((file) => probe.isAttacked(square(file, rank), other(colour)))) continue;
        const afterRows = rows.map((line) => [...line]);
        const letter = (piece) => (colour === 'w' ? piece.toUpperCase() : piece);
        afterRows[7 - rank][king] = '.';
        afterRows[7 - rank][rook] = '.';
        afterRows[7 - rank][kingTo] = letter('k');
        afterRows[7 - rank][rookTo] = letter('r');
        const afterFields = [placementOf(afterRows), other(colour), '-', '-', String(Number(fields[4]) + 1),
          String(Number(fields[5]) + (colour === 'b' ? 1 : 0))];
        const after = new Chess(afterFields.join(' '));
        const suffix = after.isCheckmate() ? '#' : after.inCheck() ? '+' : '';
        const rightsAfter = { ...this.#rights, [colour]: [] };
        afterFields[2] = this.#castlingField(rightsAfter, false);
        const from = square(king, rank);
        const to = square(rook, rank);
        found.push({
          color: colour, from, to, piece: 'k', flags: short ? 'k' : 'q', san: (short ? 'O-O' : 'O-O-O') + suffix, lan: from + to,
          before: this.fen(), after: afterFields.join(' '), kingTo: square(kingTo, rank), rookTo: square(rookTo, rank),
        });
      }
      return found;
    }

    // The legal moves (of one square's piece, with `square`): SAN, or move records with `verbose`.
    moves({ verbose = false, square: from = undefined } = {}) {
      const before = this.fen();
      const plain = this.#inner.moves({ verbose: true, square: from }).map((move) => this.#record(move, before));
      const castlings = this.#castlings().filter((move) => from === undefined || move.from === from);
      const all = [...plain, ...castlings];
      return verbose ? all : all.map((move) => move.san);
    }

    // Plays a move: SAN (O-O and O-O-O for castling, 0-0 too), coordinates
    // (e2e4, e7e8q; castling as the king taking its own rook) or { from, to,
    // promotion }. Returns its record; throws when it is not legal here.
    move(wanted) {
      const illegal = () => new Error(`Invalid move: ${typeof wanted === 'string' ? wanted : JSON.stringify(wanted)}`);
      let from;
      let to;
      let promotion;
      if (typeof wanted === 'string') {
        const text = wanted.trim().replace(/[+#!?]+$/, '');
        const castling = /^([O0])-\1(-\1)?$/.exec(text);
        if (castling) {
          const short = !castling[2];
          const found = this.#castlings().find((move) => (move.flags === 'k') === short);
          if (!found) throw illegal();
          return this.#castle(found);
        }
        const coordinates = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(text);
        if (!coordinates) return this.#plain(() => this.#inner.move(text), illegal);
        [, from, to, promotion] = coordinates;
      } else if (wanted && typeof wanted === 'object') {
        ({ from, to, promotion } = wanted);
      } else {
        throw illegal();
      }
      const castling = this.#castlings().find((move) => move.from === from && move.to === to);
      if (castling) return this.#castle(castling);
      return this.#plain(() => this.#inner.move({ from, to, promotion: promotion || undefined }), illegal);
    }

    #plain(play, illegal) {
      const before = this.fen();
      let move;
      try {
        move = play();
      } catch {
        throw illegal();
      }
      const record = this.#record(move, before);
      this.#past.push(before);
      this.#rights = this.#rightsAfter(move);
      this.#remember();
      return record;
    }

    #castle(record) {
      this.#past.push(this.fen());
      const fields = record.after.split(' ');
      this.#inner.load([fields[0], fields[1], '-', ...fields.slice(3)].join(' '));
      this.#rights = { ...this.#rights, [record.color]: [] };
      this.#remember();
      return record;
    }

    // Takes the last move back; the position before it, or null when there was none.
    undo() {
      if (!this.#past.length) return null;
      const key = this.#key();
      this.#seen.set(key, this.#seen.get(key) - 1);
      const fen = this.#past.pop();
      const fields = fen.split(' ');
      this.#inner.load([fields[0], fields[1], '-', ...fields.slice(3)].join(' '));
      this.#rights = { w: [], b: [] };
      for (const letter of fields[2] === '-' ? '' : fields[2]) this.#takeRight(letter);
      return fen;
    }
  };
}

// What is wrong with the castling field of a Chess960 FEN (each right
// needs its king on its first rank and a rook of its side there), or null.
export function castlingProblem960(fen) {
  const fields = String(fen).trim().split(/\s+/);
  const castling = fields[2] ?? '-';
  if (castling === '-') return null;
  if (!/^[KQkqA-Ha-h]+$/.test(castling)) return `the castling rights are "${castling}"; in Chess960 they are rook files (HAha), KQkq, or -`;
  const rows = rowsOf(fields[0]);
  if (rows.length !== 8 || rows.some((row) => row.length !== 8)) return null;
  const seen = new Set();
  for (const letter of castling) {
    const colour = letter === letter.toUpperCase() ? 'w' : 'b';
    const row = rows[colour === 'w' ? 7 : 0];
    const mine = (piece) => (colour === 'w' ? piece.toUpperCase() : piece);
    const king = row.indexOf(mine('k'));
    const name = colour === 'w' ? 'White' : 'Black';
    if (king < 0) return `castling right ${letter} needs ${name}'s king on its first rank`;
    const lower = letter.toLowerCase();
    let file;
    if (lower === 'k') file = row.lastIndexOf(mine('r'));
    else if (lower === 'q') file = row.indexOf(mine('r'));
    else file = FILES.indexOf(lower);
    const short = file > king;
    if (file < 0 || row[file] !== mine('r') || (lower === 'k' && !short) || (lower === 'q' && short)) {
      return `castling right ${letter} needs a ${name.toLowerCase()} rook ${lower === 'k' ? 'on the king\'s right' : lower === 'q' ? 'on the king\'s left' : `on ${FILES[file]}${colour === 'w' ? 1 : 8}`}`;
    }
    const side = `${colour}${short ? 'k' : 'q'}`;
    if (seen.has(side)) return `castling rights ${castling} name two rooks on one side of a king`;
    seen.add(side);
  }
  return null;
}
