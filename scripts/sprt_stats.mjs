// The statistic of an SPRT on game pairs (each opening played once with each
// colour), as engine testers run it.
//
// A pair scores 0, 1/4, 1/2, 3/4 or 1 (its points over two): the pentanomial
// counts [LL, LD, DD+WL, WD, WW] give the mean m and variance v of the pair
// score. Under a hypothesis the mean pair score is s; with pairs taken as
// normal with variance v, the log-likelihood ratio of s1 against s0 over N
// pairs with sample mean m is
//   sum over pairs of ((x - s0)^2 - (x - s1)^2) / (2 v)
//   = N ((m - s0)^2 - (m - s1)^2) / (2 v)
//   = N (s1 - s0) (2 m - s0 - s1) / (2 v).
// Wald's bounds for error rates alpha (accepting H1 when H0 holds) and beta
// (accepting H0 when H1 holds): H1 once LLR >= log((1 - beta) / alpha), H0
// once LLR <= log(beta / (1 - alpha)).
//
// The Elo bounds are logistic (s = 1 / (1 + 10^(-elo / 400))) or normalized:
// normalized Elo is (score - 1/2) / (standard deviation of one game) * 800 / ln 10,
// one game's variance being taken as twice a pair's, so nElo bounds become
// pair-score bounds s = 1/2 + nElo * sqrt(2 v) * ln 10 / 800.

export const PAIR_SCORES = [0, 0.25, 0.5, 0.75, 1];
export const PAIR_NAMES = ['LL', 'LD', 'DD/WL', 'WD', 'WW'];
const Z95 = 1.959963984540054;

export function scoreOfElo(elo) {
  return 1 / (1 + 10 ** (-elo / 400));
}

export function eloOfScore(score) {
  if (score <= 0) return -Infinity;
  if (score >= 1) return Infinity;
  return -400 * Math.log10(1 / score - 1);
}

// Mean and variance (per pair) of the pair score over counts [LL, LD, DD+WL, WD, WW].
export function pairMoments(counts) {
  const pairs = counts.reduce((sum, n) => sum + n, 0);
  if (pairs === 0) return { pairs, mean: 0.5, variance: 0 };
  const mean = counts.reduce((sum, n, i) => sum + n * PAIR_SCORES[i], 0) / pairs;
  const variance = counts.reduce((sum, n, i) => sum + n * (PAIR_SCORES[i] - mean) ** 2, 0) / pairs;
  return { pairs, mean, variance };
}

export function llrBounds(alpha = 0.05, beta = 0.05) {
  return { lower: Math.log(beta / (1 - alpha)), upper: Math.log((1 - beta) / alpha) };
}

// The pair-score means under H0 and H1.
export function hypothesisScores({ elo0, elo1, model = 'logistic', variance }) {
  if (model === 'normalized') {
    const scale = Math.sqrt(2 * variance) * Math.LN10 / 800;
    return [0.5 + elo0 * scale, 0.5 + elo1 * scale];
  }
  if (model !== 'logistic') throw new Error(`no Elo model "${model}" (logistic or normalized)`);
  return [scoreOfElo(elo0), scoreOfElo(elo1)];
}

// LLR of H1 (elo1) against H0 (elo0). 0 while the pair scores have no spread
// (no pairs yet, or all alike), where the normal model says nothing.
export function llr(counts, { elo0 = 0, elo1 = 5, model = 'logistic' } = {}) {
  const { pairs, mean, variance } = pairMoments(counts);
  if (pairs === 0 || variance <= 0) return 0;
  const [s0, s1] = hypothesisScores({ elo0, elo1, model, variance });
  return (pairs * (s1 - s0) * (2 * mean - s0 - s1)) / (2 * variance);
}

// Logistic Elo of the mean score with its 95% interval (from the pair
// variance), and normalized Elo with its interval.
export function eloEstimate(counts) {
  const { pairs, mean, variance } = pairMoments(counts);
  // No spread yet (no pairs, or all alike): no interval.
  const margin = variance > 0 ? Z95 * Math.sqrt(variance / pairs) : Infinity;
  const elo = eloOfScore(mean);
  const low = eloOfScore(mean - margin);
  const high = eloOfScore(mean + margin);
  const gameSd = Math.sqrt(2 * variance);
  const toNelo = (score) => ((score - 0.5) / gameSd) * (800 / Math.LN10);
  return {
    pairs,
    score: mean,
    elo,
    low,
    high,
    plusMinus: Number.isFinite(low) && Number.isFinite(high) ? (high - low) / 2 : Infinity,
    nelo: gameSd > 0 ? toNelo(mean) : 0,
    neloPlusMinus: gameSd > 0 ? (margin / gameSd) * (800 / Math.LN10) : Infinity,
  };
}

// "accept H1", "accept H0" or null while the test goes on.
export function verdict(value, bounds) {
  if (value >= bounds.upper) return 'H1';
  if (value <= bounds.lower) return 'H0';
  return null;
}

// Pentanomial index of a pair from A's points in its two games (1, 0.5, 0 each).
export function pairIndex(first, second) {
  return Math.round((first + second) * 2);
}
