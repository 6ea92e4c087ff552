// A position being set up by hand: the pieces by square ({ e1: 'K', e8: 'k' },
// FEN letters), the side to move, the castling rights the pieces allow, the
// en passant squares that can be taken, the FEN of it all, and what makes it
// no position to play, in plain words. The rules come from the caller's
// Chess class (chess.js), so it runs the same in the page and under node.
import { castlingProblem960, hasRookFiles } from './chess960.js';
import { fenProblem, placementProblem, squaresOf } from './import_text.js';

export { squaresOf };

const FILES = 'abcdefgh';

export function placementOf(board) {
  const ranks = [];
  for (let rank = 8; rank >= 1; --rank) {
    let text = '';
    let empty = 0;
    for (const file of FILES) {
      const piece = board[`${file}${rank}`];
      if (piece) {
        text += (empty || '') + piece;
        empty = 0;
      } else {
        empty += 1;
      }
    }
    ranks.push(text + (empty || ''));
  }
  return ranks.join('/');
}

// The castling rights the pieces allow, in FEN order (White's, then Black's;
// the short side first, the outer rook first): a king on its first rank
// off the corners and a rook of its side on that rank, each named by its
// rook's square. `letter` is the right in KQkq for a king on the e-file
// with a corner rook, else in Shredder-FEN (the rook's file; Chess960).
export function castlingOffered(board) {
  const offered = [];
  for (const [colour, rank, king, rook] of [['w', '1', 'K', 'R'], ['b', '8', 'k', 'r']]) {
    const kingFile = [...FILES].findIndex((file) => board[file + rank] === king);
    if (kingFile < 1 || kingFile > 6) continue;
    for (const short of [true, false]) {
      for (let step = 0; step < 7; ++step) {
        const file = short ? 7 - step : step;
        if ((short && file <= kingFile) || (!short && file >= kingFile) || board[FILES[file] + rank] !== rook) continue;
        const standard = kingFile === 4 && (file === 0 || file === 7);
        const letter = standard ? (short ? 'K' : 'Q') : FILES[file].toUpperCase();
        offered.push({ rook: FILES[file] + rank, colour, short, standard, letter: colour === 'w' ? letter : letter.toLowerCase() });
      }
    }
  }
  return offered;
}

// The rooks a FEN's castling field names on this board (KQkq as X-FEN reads
// them, the outer rook of the side; a file letter, that file's rook), and
// the letters the pieces do not allow (or that name a second rook on a
// side of the king).
export function castlingRooks(board, field) {
  const offered = castlingOffered(board);
  const rooks = [];
  const refused = [];
  for (const letter of field === '-' ? '' : field) {
    const colour = letter === letter.toUpperCase() ? 'w' : 'b';
    const lower = letter.toLowerCase();
    const right = offered.find((one) => one.colour === colour
      && (lower === 'k' ? one.short : lower === 'q' ? !one.short : one.rook[0] === lower));
    const wingTaken = right && rooks.some((rook) => {
      const kept = offered.find((one) => one.rook === rook);
      return kept.colour === right.colour && kept.short === right.short;
    });
    if (right && !wingTaken) rooks.push(right.rook);
    else refused.push(letter);
  }
  return { rooks, refused };
}

// The rights of these rooks that the pieces allow, one a side of each king
// (the first named of two), as castlingOffered gives them.
export function castlingChosen(board, rooks) {
  const offered = castlingOffered(board);
  const chosen = [];
  for (const rook of rooks) {
    const right = offered.find((one) => one.rook === rook);
    if (right && !chosen.some((kept) => kept.colour === right.colour && kept.short === right.short)) chosen.push(right);
  }
  const order = offered.map((one) => one.rook);
  return chosen.sort((one, two) => order.indexOf(one.rook) - order.indexOf(two.rook));
}

// The castling field for the rights of these rooks that the pieces allow
// (one a side of each king): KQkq when each is a standard one, else
// Shredder-FEN (the page's form of a Chess960 position).
export function castlingField(board, rooks) {
  const chosen = castlingChosen(board, rooks);
  if (!chosen.length) return '-';
  if (chosen.every((right) => right.standard)) return chosen.map((right) => right.letter).join('');
  return chosen.map((right) => (right.colour === 'w' ? right.rook[0].toUpperCase() : right.rook[0])).join('');
}

// The en passant squares of the side to move: behind an enemy pawn that
// may just have moved two squares (the two squares it crossed empty), with
// a pawn of the mover beside it to take it.
export function enPassantOffered(board, side) {
  const [rank, behind, start, own, enemy] = side === 'w' ? ['5', '6', '7', 'P', 'p'] : ['4', '3', '2', 'p', 'P'];
  const squares = [];
  for (let file = 0; file < 8; ++file) {
    const at = FILES[file];
    if (board[at + rank] !== enemy || board[at + behind] || board[at + start]) continue;
    const beside = [FILES[file - 1], FILES[file + 1]].filter(Boolean);
    if (beside.some((other) => board[other + rank] === own)) squares.push(at + behind);
  }
  return squares;
}

// The FEN of a set-up position (`castling`: the castling rooks' squares);
// rights and a square the pieces do not allow are left out, the counters
// are kept as they are given.
export function setupFen({ board, side, castling = [], enPassant = '-', halfmoves = 0, moveNumber = 1 }) {
  const passant = enPassantOffered(board, side).includes(enPassant) ? enPassant : '-';
  return `${placementOf(board)} ${side} ${castlingField(board, castling)} ${passant} ${halfmoves} ${moveNumber}`;
}

// What makes a typed FEN no FEN at all (its form, not its position), or null.
export function fenFormProblem(text) {
  const fields = text.trim().split(/\s+/);
  if (fields.length < 4 || fields.length > 6) {
    return 'it needs the board, the side to move, castling rights and the en passant square (and may have the two counters)';
  }
  const [placement, side, castling, passant, halfmoves = '0', moves = '1'] = fields;
  const placed = placementProblem(placement);
  if (placed) return placed;
  if (!/^[wb]$/.test(side)) return `the side to move is "${side}"; it must be w or b`;
  if (!/^(-|[KQkqA-Ha-h]{1,4})$/.test(castling)) return `the castling rights are "${castling}"; they are KQkq, rook files (HAha) or -`;
  if (!/^(-|[a-h][36])$/.test(passant)) return `the en passant square is "${passant}"; it is a square on rank 3 or 6, or -`;
  if (!/^\d{1,5}$/.test(halfmoves)) return `the halfmove count is "${halfmoves}"; it must be a whole number from 0 to 99999`;
  if (!/^\d{1,5}$/.test(moves) || Number(moves) < 1) return `the move number is "${moves}"; it must be a whole number from 1 to 99999`;
  return null;
}

// What makes the position no position to play, or null. Chess960 rights
// (rook files) are checked by its rules, the rest as in chess.
export function setupProblem(fen, Chess) {
  const fields = fen.split(' ');
  const board = squaresOf(fields[0]);
  for (const [colour, upper] of [['White', true], ['Black', false]]) {
    const pieces = Object.values(board).filter((piece) => (piece === piece.toUpperCase()) === upper);
    const pawns = pieces.filter((piece) => piece.toLowerCase() === 'p').length;
    if (pieces.length > 16) return `${colour} has ${pieces.length} pieces; a side has at most 16`;
    if (pawns > 8) return `${colour} has ${pawns} pawns; a side has at most 8`;
  }
  if (!hasRookFiles(fen)) return fenProblem(fen, Chess);
  return fenProblem([fields[0], fields[1], '-', ...fields.slice(3)].join(' '), Chess) ?? castlingProblem960(fen);
}
