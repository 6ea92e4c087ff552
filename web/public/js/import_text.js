// Pasted or loaded text: is it a FEN or PGN, and, for a FEN, what is wrong
// with it in plain words. The rules come from the caller's Chess class.

const PLACEMENT = /^[pnbrqkPNBRQK1-8]+(\/[pnbrqkPNBRQK1-8]*)*$/;

// A FEN is one line whose first field is a board of ranks split by "/";
// anything with tag pairs, move numbers or several lines is taken for PGN.
export function looksLikeFen(text) {
  const trimmed = text.trim();
  if (!trimmed || trimmed.includes('[') || trimmed.includes('\n') || /\d+\.\s*\S/.test(trimmed)) return false;
  const first = trimmed.split(/\s+/)[0];
  return first.includes('/') && /^[pnbrqkPNBRQK0-9/]+$/.test(first);
}

// What is wrong with a FEN's placement (ranks, pieces, squares), or null.
export function placementProblem(placement) {
  const ranks = placement.split('/');
  if (ranks.length !== 8) return `it has ${ranks.length} ranks between the slashes; a board has 8`;
  if (!PLACEMENT.test(placement)) {
    const wrong = placement.replace(/[pnbrqkPNBRQK1-8/]/g, '')[0] ?? '0';
    return `"${wrong}" is no piece or count of empty squares (pieces are pnbrqk and PNBRQK, empty squares 1 to 8)`;
  }
  for (let i = 0; i < 8; ++i) {
    const squares = [...ranks[i]].reduce((sum, char) => sum + (/\d/.test(char) ? Number(char) : 1), 0);
    const digits = /\d\d/.exec(ranks[i]);
    if (digits) {
      return `rank ${8 - i} ("${ranks[i]}") has two counts of empty squares side by side ("${digits[0]}"); write them as one number`;
    }
    if (squares !== 8) {
      return `rank ${8 - i} ("${ranks[i]}") has ${squares} square${squares === 1 ? '' : 's'}; a rank has 8`;
    }
  }
  return null;
}

// The men of a FEN's placement by square ({ e1: 'K', e8: 'k' }); squares
// past the eighth file of a rank are left out.
export function squaresOf(placement) {
  const board = {};
  placement.split('/').forEach((rank, i) => {
    let file = 0;
    for (const char of rank) {
      if (/\d/.test(char)) {
        file += Number(char);
      } else {
        if (file < 8) board[`${'abcdefgh'[file]}${8 - i}`] = char;
        file += 1;
      }
    }
  });
  return board;
}

// The FEN the text stands for (counters added when left out) and what is
// wrong with it, or null when it is a position that can be played.
export function fenProblem(text, Chess) {
  const fields = text.trim().split(/\s+/);
  if (fields.length < 4) {
    return 'it needs at least four fields: the board, the side to move (w or b), castling rights (KQkq or -) and the en passant square (or -)';
  }
  if (fields.length > 6) return `it has ${fields.length} fields; a FEN has at most 6`;
  const [placement, side, castling, passant, halfmoves = '0', moves = '1'] = fields;
  const placed = placementProblem(placement);
  if (placed) return placed;
  const board = squaresOf(placement);
  const count = (piece) => Object.values(board).filter((char) => char === piece).length;
  if (count('K') !== 1) return `it has ${count('K')} white kings; there must be one`;
  if (count('k') !== 1) return `it has ${count('k')} black kings; there must be one`;
  const backPawn = Object.entries(board).find(([square, piece]) => /p/i.test(piece) && /[18]$/.test(square));
  if (backPawn) return `a pawn stands on ${backPawn[0]}; pawns cannot stand on the first or last rank`;
  if (side !== 'w' && side !== 'b') return `the side to move is "${side}"; it must be w or b`;
  if (castling !== '-' && !/^K?Q?k?q?$/.test(castling)) return `the castling rights are "${castling}"; they must be some of KQkq in that order, or -`;
  const rights = { K: ['e1', 'K', 'h1', 'R'], Q: ['e1', 'K', 'a1', 'R'], k: ['e8', 'k', 'h8', 'r'], q: ['e8', 'k', 'a8', 'r'] };
  for (const right of castling === '-' ? [] : castling) {
    const [kingSquare, king, rookSquare, rook] = rights[right];
    if (board[kingSquare] !== king || board[rookSquare] !== rook) {
      return `castling right ${right} needs the king on ${kingSquare} and a rook on ${rookSquare}`;
    }
  }
  if (passant !== '-') {
    const rank = side === 'w' ? '6' : '3';
    if (!/^[a-h][36]$/.test(passant) || passant[1] !== rank) {
      return `the en passant square is "${passant}"; with ${side === 'w' ? 'White' : 'Black'} to move it must be on rank ${rank}, or -`;
    }
  }
  if (!/^\d{1,5}$/.test(halfmoves)) return `the halfmove count is "${halfmoves}"; it must be a whole number from 0 to ${MOST_COUNT}`;
  if (!/^\d{1,5}$/.test(moves) || Number(moves) < 1) return `the move number is "${moves}"; it must be a whole number from 1 to ${MOST_COUNT}`;
  const fen = [placement, side, castling, passant, halfmoves, moves].join(' ');
  let chess;
  try {
    chess = new Chess(fen);
  } catch (error) {
    return String(error.message).replace(/^Invalid FEN:\s*/i, '');
  }
  const waiting = side === 'w' ? 'b' : 'w';
  const kingSquare = Object.keys(board).find((square) => board[square] === (waiting === 'w' ? 'K' : 'k'));
  if (chess.isAttacked(kingSquare, side)) {
    return `${waiting === 'w' ? 'White' : 'Black'} is in check while ${side === 'w' ? 'White' : 'Black'} is to move`;
  }
  return checkProblem(chess, board, side, passant, Chess);
}

// The counters of a FEN go up to five digits (as far as the engine reads them).
const MOST_COUNT = 99999;

const SLIDERS = /[bqrBQR]/;
const at = (square) => ['abcdefgh'.indexOf(square[0]), Number(square[1]) - 1];

// Whether three squares lie on one line.
function inLine(one, two, three) {
  const [[x1, y1], [x2, y2], [x3, y3]] = [one, two, three].map(at);
  return (x2 - x1) * (y3 - y1) === (x3 - x1) * (y2 - y1);
}

// What makes the check on the side to move one no move can give, or null.
// A move checks with the piece moved and at most one more, uncovered on a
// line it leaves (so by a bishop, rook or queen), never from both ends of
// one line; after a pawn's two-square push (an en passant square) the check
// is the pawn's or one it uncovered.
function checkProblem(chess, board, side, passant, Chess) {
  const name = side === 'w' ? 'White' : 'Black';
  const king = Object.keys(board).find((square) => board[square] === (side === 'w' ? 'K' : 'k'));
  const checkers = chess.attackers(king, side === 'w' ? 'b' : 'w');
  if (checkers.length === 0) return null;
  const pieces = checkers.map((square) => `${board[square]} on ${square}`).join(', ');
  if (checkers.length > 2) {
    return `${name} is in check from ${checkers.length} pieces (${pieces}); a move gives check from at most two`;
  }
  if (passant !== '-') {
    const pushedTo = passant[0] + (side === 'w' ? '5' : '4');
    const pushedFrom = passant[0] + (side === 'w' ? '7' : '2');
    if (checkers.length > 1) {
      return `${name} is in check from two pieces (${pieces}), but the last move was a pawn's push to ${pushedTo} (en passant ${passant}), which gives one check at most`;
    }
    if (checkers[0] === pushedTo) return null;
    const before = { ...board, [pushedFrom]: board[pushedTo] };
    delete before[pushedTo];
    const rows = [];
    for (let rank = 8; rank >= 1; --rank) {
      rows.push([...'abcdefgh'].map((file) => before[file + rank] ?? '1').join('').replace(/1+/g, (ones) => String(ones.length)));
    }
    const earlier = new Chess(`${rows.join('/')} ${side === 'w' ? 'b' : 'w'} - - 0 1`);
    if (earlier.isAttacked(king, side === 'w' ? 'b' : 'w')) {
      return `${name} is in check from the ${pieces}, which was there before the last move (a pawn's push to ${pushedTo}, en passant ${passant})`;
    }
    return null;
  }
  if (checkers.length === 2) {
    if (inLine(checkers[0], checkers[1], king)) {
      return `${name} is in check from two pieces on one line with the king (${pieces}); no move gives both`;
    }
    if (!checkers.some((square) => SLIDERS.test(board[square]))) {
      return `${name} is in check from two pieces (${pieces}), neither a bishop, rook or queen; a second check comes only from a line a move uncovers`;
    }
  }
  return null;
}

// A FEN with its counters, when the text leaves them out.
export function fullFen(text) {
  const fields = text.trim().split(/\s+/);
  if (fields.length === 4) fields.push('0', '1');
  if (fields.length === 5) fields.push('1');
  return fields.join(' ');
}
