// Engine scores: from the side to move's view in the engine's lines, from
// White's view on the page (bar, graph, analysis line).

// Centipawn values this large are mate scores of engines that report mates
// as centipawns.
const MATE_CP = 20000;

// { cp } or { mate } seen by the side to move, to White's view.
export function whiteView(score, whiteToMove) {
  if (!score) return null;
  const sign = whiteToMove ? 1 : -1;
  if (score.mate !== undefined) return { mate: score.mate * sign };
  if (Math.abs(score.cp) >= MATE_CP) return { mate: 0, mateSign: Math.sign(score.cp) * sign };
  return { cp: score.cp * sign };
}

// `digits`: the decimals of a pawn score (two in the analysis, one in the bar).
export function scoreText(score, digits = 2) {
  if (!score) return '–';
  // "#" for a mate on the board, "M3" when White mates in 3, "-M3" when Black does.
  if (score.mate !== undefined) {
    if (score.mate === 0) return '#';
    return score.mate > 0 ? `M${score.mate}` : `-M${-score.mate}`;
  }
  const pawns = score.cp / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(digits);
}

// A number for the bar and the graph, clamped to ±10 pawns.
export function scoreValue(score) {
  if (!score) return 0;
  if (score.mate !== undefined) {
    const sign = score.mate === 0 ? (score.mateSign ?? 0) : Math.sign(score.mate);
    return 1000 * sign;
  }
  return Math.max(-1000, Math.min(1000, score.cp));
}

// Share of the bar that is White's, from 0 to 1.
export function whiteShare(score) {
  const value = scoreValue(score);
  return 1 / (1 + Math.exp(-value / 250));
}
