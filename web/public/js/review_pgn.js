// A review as notes on the game's moves, and back: every position's score
// as an "[%eval …]" comment (pawns from White's view, or #N for a mate in
// N), the marks as NAGs (6 inaccuracy ?!, 2 mistake ?, 4 blunder ??) with
// the engine's better move named in the comment. The move tree keeps them,
// so the PGN export carries them and an import gives them back.
import { commentParts } from './move_tree.js';

const KIND_NAMES = { inaccuracy: 'Inaccuracy', mistake: 'Mistake', blunder: 'Blunder' };
const NAGS = { inaccuracy: 6, mistake: 2, blunder: 4 };
// The NAGs a review puts on moves (and replaces when it runs again).
export const REVIEW_NAGS = Object.values(NAGS);

// "[%eval 0.31]", "[%eval #-3]", or null for a position without a search (a mate on the board).
export function evalTag(score) {
  if (!score) return null;
  if (score.mate !== undefined) return score.mate === 0 ? null : `[%eval #${score.mate}]`;
  return `[%eval ${(score.cp / 100).toFixed(2)}]`;
}

// A comment a review wrote: an evaluation, with the verdict on the move after it.
export function isReviewComment(comment) {
  return /^\[%eval [^\]]+\]( (Inaccuracy|Mistake|Blunder)(: \S+ was best)?\.)?$/.test(comment);
}

// The notes for GameRecord.annotateLine: notes[ply] = { comment, nag }.
export function reviewNotes(verdict) {
  const notes = [{ comment: evalTag(verdict.scores[0]), nag: null }];
  verdict.moves.forEach((move, i) => {
    const parts = [];
    const tag = evalTag(verdict.scores[i + 1]);
    if (tag) parts.push(tag);
    if (tag && move?.kind) parts.push(move.bestSan ? `${KIND_NAMES[move.kind]}: ${move.bestSan} was best.` : `${KIND_NAMES[move.kind]}.`);
    notes.push({ comment: parts.length ? parts.join(' ') : null, nag: move?.kind ? NAGS[move.kind] : null });
  });
  return notes;
}

// A review in the comments of a line: `line[ply]` = { comments, fenBefore }
// for each position (the start first). Returns { scores, best } (best in
// SAN, by the position it was better in), or null when no score is there.
export function readReviewNotes(line) {
  const scores = [];
  const best = [];
  let found = false;
  line.forEach(({ comments }, ply) => {
    for (const comment of comments) {
      if (!isReviewComment(comment)) continue;
      const score = commentParts(comment).eval;
      if (score) {
        scores[ply] = score;
        found = true;
      }
      const named = /(\S+) was best\.$/.exec(comment);
      if (named && ply > 0) best[ply - 1] = named[1];
    }
  });
  return found ? { scores, best } : null;
}
