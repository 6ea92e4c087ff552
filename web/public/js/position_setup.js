// A position being set up by hand: the pieces by square ({ e1: 'K', e8: 'k' },
// FEN letters), the side to move, the castling rights the pieces allow, the
// en passant squares that can be taken, the FEN of it all, and what makes it
// no position to play, in plain words. The rules come from the caller's
// Chess class (chess.js), so it runs the same in the page and under node.
import { fenProblem, squaresOf } from './import_text.js';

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

const RIGHTS = { K: ['e1', 'K', 'h1', 'R'], Q: ['e1', 'K', 'a1', 'R'], k: ['e8', 'k', 'h8', 'r'], q: ['e8', 'k', 'a8', 'r'] };

// The castling rights the pieces allow (king and rook at home), in FEN order.
export function castlingOffered(board) {
  return Object.keys(RIGHTS).filter((right) => {
    const [kingSquare, king, rookSquare, rook] = RIGHTS[right];
    return board[kingSquare] === king && board[rookSquare] === rook;
  });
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

// The FEN of a set-up position; rights and a square the pieces do not allow are left out.
export function setupFen({ board, side, castling = '', enPassant = '-' }) {
  const offered = castlingOffered(board);
  const rights = [...castling].filter((right) => offered.includes(right)).join('') || '-';
  const passant = enPassantOffered(board, side).includes(enPassant) ? enPassant : '-';
  return `${placementOf(board)} ${side} ${rights} ${passant} 0 1`;
}

// What makes the position no position to play, or null.
export function setupProblem(fen, Chess) {
  const board = squaresOf(fen.split(' ')[0]);
  for (const [colour, upper] of [['White', true], ['Black', false]]) {
    const pieces = Object.values(board).filter((piece) => (piece === piece.toUpperCase()) === upper);
    const pawns = pieces.filter((piece) => piece.toLowerCase() === 'p').length;
    if (pieces.length > 16) return `${colour} has ${pieces.length} pieces; a side has at most 16`;
    if (pawns > 8) return `${colour} has ${pawns} pawns; a side has at most 8`;
  }
  return fenProblem(fen, Chess);
}
