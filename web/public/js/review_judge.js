// The verdict on each move of a reviewed game, from the scores of the
// positions before and after it: the winning chance it gave away (a score
// turned into a chance by a logistic curve), a mark when that loss is large
// (inaccuracy ?!, mistake ?, blunder ??), an accuracy figure per move, and a
// summary per side. Pure functions of their arguments.

// The curve's steepness per centipawn (a pawn up is about a 59% chance).
const CURVE = 0.00368208;
// Losses of winning chance, in points of 0–100, from which a move is marked.
export const MARKS = [
  { mark: '??', kind: 'blunder', nag: '$4', from: 15 },
  { mark: '?', kind: 'mistake', nag: '$2', from: 10 },
  { mark: '?!', kind: 'inaccuracy', nag: '$6', from: 5 },
];

// White's winning chance, 0–100, of a score in White's view.
export function winChance(score) {
  if (score.mate !== undefined) {
    const sign = score.mate === 0 ? (score.mateSign ?? 0) : Math.sign(score.mate);
    return 50 + 50 * sign;
  }
  return 100 / (1 + Math.exp(-CURVE * score.cp));
}

// An accuracy of 0–100 for a move that lost `loss` points of winning chance.
export function moveAccuracy(loss) {
  const value = 103.1668 * Math.exp(-0.04354 * loss) - 3.1669;
  return Math.max(0, Math.min(100, value));
}

function markFor(loss) {
  return MARKS.find((entry) => loss >= entry.from) ?? null;
}

// `scores[ply]`: each position's score (White's view), `played[ply - 1]`: the
// move (UCI) that led to position `ply`, `best[ply]`: the engine's move (UCI)
// in position `ply`, `whiteFirst`: White moves first. Returns { moves, sides }:
// moves[ply - 1] = { ply, colour, loss, accuracy, mark, kind, nag, best } (or
// null where a score is missing), sides.w / sides.b = { inaccuracy, mistake,
// blunder, accuracy, moves }.
export function judgeGame({ scores, played, best, whiteFirst }) {
  const sides = {};
  for (const colour of ['w', 'b']) sides[colour] = { inaccuracy: 0, mistake: 0, blunder: 0, accuracy: null, moves: 0, sum: 0 };
  const moves = played.map((uci, i) => {
    const ply = i + 1;
    const before = scores[ply - 1];
    const after = scores[ply];
    if (!before || !after) return null;
    const colour = (i % 2 === 0) === whiteFirst ? 'w' : 'b';
    const sign = colour === 'w' ? 1 : -1;
    const loss = Math.max(0, sign * (winChance(before) - winChance(after)));
    const engineMove = best[ply - 1] ?? null;
    // The engine's own choice is never marked, whatever the noise of a short search.
    const mark = engineMove === uci ? null : markFor(loss);
    const accuracy = moveAccuracy(loss);
    const side = sides[colour];
    side.moves += 1;
    side.sum += accuracy;
    if (mark) side[mark.kind] += 1;
    return {
      ply, colour, loss, accuracy,
      mark: mark?.mark ?? null, kind: mark?.kind ?? null, nag: mark?.nag ?? null,
      best: mark ? engineMove : null,
    };
  });
  for (const side of Object.values(sides)) {
    side.accuracy = side.moves ? Math.round((side.sum / side.moves) * 10) / 10 : null;
    delete side.sum;
  }
  return { moves, sides };
}
