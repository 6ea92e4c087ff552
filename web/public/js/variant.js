// Which rules a position follows: chess.js's, or Chess960's for a position
// whose castling rights name rook files (Shredder-FEN, the form the page
// keeps every Chess960 position in; one without rights plays the same under
// both). A game is Chess960 by its Variant tag; its start is one of the 960
// by number, or drawn at random.
import { Chess } from '/vendor/chess.js/chess.js';
import { castlingProblem960, chess960Rules, hasRookFiles, startFen960 } from './chess960.js';

export { hasRookFiles };
import { fenProblem } from './import_text.js';

export const Chess960 = chess960Rules(Chess);

// The position of a FEN with the rules it follows (chess.js's methods either way).
export function chessAt(fen) {
  return fen !== undefined && hasRookFiles(fen) ? new Chess960(fen) : new Chess(fen);
}

// Whether a Variant tag names Chess960 (as the usual readers and writers spell it).
export function namesChess960(variant) {
  return typeof variant === 'string' && /^\s*(chess\s*-?\s*960|fischer\s*random(\s*chess)?|fischerandom|960|frc)\s*$/i.test(variant);
}

// Whether a game with these tags and this start is a Chess960 game.
export function isChess960(headers, startFen = undefined) {
  return namesChess960(headers?.Variant) || (startFen !== undefined && hasRookFiles(startFen));
}

// The rules class for reading a game with these tags.
export function rulesOf(headers) {
  return namesChess960(headers?.Variant) ? Chess960 : Chess;
}

// A start position: the one numbered `number`, or one drawn at random when it is null.
export function chess960Start(number = null) {
  const drawn = number ?? Math.floor(Math.random() * 960);
  return { number: drawn, fen: startFen960(drawn) };
}

// What is wrong with a FEN of a Chess960 position (castling rights in
// Shredder-FEN or X-FEN), in plain words, or null.
export function fenProblem960(text) {
  const fields = String(text).trim().split(/\s+/);
  if (fields.length >= 4) fields[2] = '-';
  return fenProblem(fields.join(' '), Chess) ?? castlingProblem960(text);
}

// A Chess960 start FEN as PGN's FEN tag writes it (X-FEN, as most readers take it).
export function xFenOf(fen) {
  return hasRookFiles(fen) ? new Chess960(fen).xFen() : fen;
}
