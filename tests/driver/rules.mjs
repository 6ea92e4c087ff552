// The rules of chess come from chess.js, an implementation independent of the
// engines under test.
let chessModule;
try {
  chessModule = await import('chess.js');
} catch (error) {
  throw new Error(
    'the protocol test driver needs chess.js, which is not installed: run "npm ci" in tests/driver ' +
      `(scripts/setup.sh and "make test" do this) [${error.message}]`,
  );
}
export const { Chess } = chessModule;

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

const MOVE_TEXT = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/;

// Plays a move in coordinate notation (e2e4, e1g1, e7e8q); returns the chess.js
// move, or null when the text is not a legal move here.
export function playCoordinate(chess, text) {
  const parts = MOVE_TEXT.exec(text);
  if (!parts) return null;
  try {
    return chess.move({ from: parts[1], to: parts[2], promotion: parts[3] || undefined });
  } catch {
    return null;
  }
}

export function coordinateOf(move) {
  return move.from + move.to + (move.promotion ?? '');
}

// How the game stands: null while it goes on, otherwise { result, reason }.
export function gameOutcome(chess) {
  const winner = chess.turn() === 'w' ? '0-1' : '1-0';
  if (chess.isCheckmate()) return { result: winner, reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  return null;
}

// A small seeded generator, so a failing game can be played again from its seed.
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// `plies` random legal moves from the start position that do not end the game.
export function randomOpening(plies, random, fen = START_FEN) {
  for (let attempt = 0; attempt < 100; attempt++) {
    const chess = new Chess(fen);
    const moves = [];
    while (moves.length < plies) {
      const legal = chess.moves({ verbose: true });
      if (legal.length === 0) break;
      const move = legal[Math.floor(random() * legal.length)];
      chess.move(move);
      moves.push(coordinateOf(move));
    }
    if (moves.length === plies && !gameOutcome(chess)) return moves;
  }
  throw new Error(`no random opening of ${plies} plies found`);
}

function positionKey(chess) {
  return chess.fen().split(' ').slice(0, 4).join(' ');
}

function shuffled(list, random) {
  const copy = list.slice();
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

// A legal game of at least `plies` half-moves from the start position in which no
// position occurs twice and the fifty-move rule never applies: the pieces wander
// without capturing or checking, and a pawn steps forward one square whenever eighty
// half-moves have passed without one. Returns the moves in coordinate notation.
export function longGameWithoutRepetition(plies, random) {
  for (let attempt = 0; attempt < 20; attempt++) {
    const chess = new Chess();
    const seen = new Set([positionKey(chess)]);
    const moves = [];
    let stuck = false;
    while (moves.length < plies && !stuck) {
      const sinceProgress = Number(chess.fen().split(' ')[4]);
      // Checks are left out: the only answer to one might be a capture.
      const quiet = chess.moves({ verbose: true })
        .filter((move) => !move.captured && !move.promotion && !/[+#]$/.test(move.san));
      const pawnSteps = quiet.filter((move) => move.piece === 'p' && Math.abs(move.to.charCodeAt(1) - move.from.charCodeAt(1)) === 1);
      const pieceMoves = quiet.filter((move) => move.piece !== 'p');
      const candidates = sinceProgress >= 80
        ? [...shuffled(pawnSteps, random), ...shuffled(pieceMoves, random)]
        : [...shuffled(pieceMoves, random), ...shuffled(pawnSteps, random)];
      stuck = true;
      for (const move of candidates) {
        chess.move(move);
        const key = positionKey(chess);
        if (!seen.has(key) && !gameOutcome(chess)) {
          seen.add(key);
          moves.push(coordinateOf(move));
          stuck = false;
          break;
        }
        chess.undo();
      }
    }
    if (!stuck) return moves;
  }
  throw new Error(`no game of ${plies} plies without repetition found`);
}
