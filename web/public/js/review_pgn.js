// A reviewed game in PGN and back: every position's score as an
// "[%eval …]" comment (pawns from White's view, or #N for a mate in N), the
// marks as NAGs ($6 inaccuracy, $2 mistake, $4 blunder) with the engine's
// better move named in the comment; and the same comments read back from a
// PGN into scores and better moves.
import { Chess } from '/vendor/chess.js/chess.js';
import { MARKS } from './review_judge.js';

const KIND_NAMES = { inaccuracy: 'Inaccuracy', mistake: 'Mistake', blunder: 'Blunder' };

// "[%eval 0.31]", "[%eval #-3]", or null for a position without a search (a mate on the board).
export function evalTag(score) {
  if (!score) return null;
  if (score.mate !== undefined) return score.mate === 0 ? null : `[%eval #${score.mate}]`;
  return `[%eval ${(score.cp / 100).toFixed(2)}]`;
}

export function readEvalTag(comment) {
  const found = /\[%eval\s+(#)?(-?\d+(?:\.\d+)?)\]/.exec(comment ?? '');
  if (!found) return null;
  if (found[1]) return { mate: Number.parseInt(found[2], 10) };
  return { cp: Math.round(Number(found[2]) * 100) };
}

// The notes pgnText writes: { start: comment, moves: [{ nag, comment }] }.
export function reviewNotes(verdict) {
  const scores = verdict.scores;
  const moves = verdict.moves.map((move, i) => {
    const parts = [];
    const tag = evalTag(scores[i + 1]);
    if (tag) parts.push(tag);
    if (move?.kind) parts.push(move.bestSan ? `${KIND_NAMES[move.kind]}: ${move.bestSan} was best.` : `${KIND_NAMES[move.kind]}.`);
    return { nag: move?.nag ?? null, comment: parts.length ? parts.join(' ') : null };
  });
  return { start: evalTag(scores[0]), moves };
}

// The review in a PGN's comments, for the game whose positions are `fens`
// (the start first): { scores, best } (best in UCI), or null when the text
// holds no scores.
export function readReviewNotes(text, fens) {
  const chess = new Chess();
  try {
    chess.loadPgn(text);
  } catch {
    return null;
  }
  const comments = new Map(chess.getComments().map(({ fen, comment }) => [fen, comment]));
  const scores = [];
  const best = [];
  let found = false;
  fens.forEach((fen, ply) => {
    const comment = comments.get(fen);
    const score = readEvalTag(comment);
    if (score) {
      scores[ply] = score;
      found = true;
    }
    const named = /(\S+) was best\./.exec(comment ?? '');
    if (named && ply > 0) {
      try {
        const move = new Chess(fens[ply - 1]).move(named[1]);
        best[ply - 1] = move.from + move.to + (move.promotion ?? '');
      } catch {
        // A move that is not legal there is no better move.
      }
    }
  });
  return found ? { scores, best } : null;
}

export const NAG_SYMBOLS = Object.fromEntries(MARKS.map((entry) => [entry.nag, entry.mark]));
