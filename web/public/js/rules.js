// What the rules say about a position (chess.js does the moves): how a game
// ends, whether a side can still mate, the material left, and a line of
// moves in SAN.
import { chessAt } from './variant.js';

// The reasons a game ends on the board itself (not by clock, resignation or agreement).
export const BOARD_ENDS = new Set(['checkmate', 'stalemate', 'threefold repetition', 'fifty-move rule',
  'insufficient material']);

export function colourName(colour) {
  return colour === 'w' ? 'White' : 'Black';
}

export function otherColour(colour) {
  return colour === 'w' ? 'b' : 'w';
}

// Plays a move given as e2e4 or e7e8q; the move played, or null if it is not legal.
export function playUci(chess, move) {
  try {
    return chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
  } catch {
    return null;
  }
}

export function uciOf(played) {
  return played.from + played.to + (played.promotion ?? '');
}

// The end of the game by the rules, or null.
export function boardEnd(chess) {
  if (chess.isCheckmate()) {
    return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  }
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  return null;
}

// Only a side with no more than a king and a minor piece cannot mate.
export function cannotMate(chess, colour) {
  const men = chess.board().flat().filter((piece) => piece && piece.color === colour && piece.type !== 'k');
  return men.length === 0 || (men.length === 1 && (men[0].type === 'n' || men[0].type === 'b'));
}

// Pieces left on the board, both sides together (knight and bishop 3, rook 5, queen 9).
export function endgameMaterial(chess) {
  const values = { n: 3, b: 3, r: 5, q: 9 };
  return chess.board().flat().reduce((sum, piece) => sum + (piece ? values[piece.type] ?? 0 : 0), 0);
}

// The square of the side to move's king when it is in check, or null.
export function checkedKing(chess) {
  if (!chess.inCheck()) return null;
  const king = chess.board().flat().find((piece) => piece?.type === 'k' && piece.color === chess.turn());
  return king ? king.square : null;
}

// A line of moves from a position in SAN with move numbers ("5. Qb3 Qe7 6. ...");
// it stops at the first move that is not legal.
export function lineSan(fen, moves) {
  const chess = chessAt(fen);
  const words = [];
  let number = Number.parseInt(fen.split(' ')[5], 10) || 1;
  for (const move of moves) {
    const played = playUci(chess, move);
    if (!played) break;
    if (played.color === 'w') words.push(`${number}. ${played.san}`);
    else words.push(words.length === 0 ? `${number}... ${played.san}` : played.san);
    if (played.color === 'b') number += 1;
  }
  return words.join(' ');
}
