// The analysis panel and the evaluation bar: they show one search (score,
// depth, nodes, speed, the move being searched, and the principal variation
// in SAN), the one they follow: the
// engine's thinking in a game, or the analysis of the shown position. While
// concealed (during a game, unless the player asks to see it) they show no
// score and no line, so the engine does not give its evaluation away.
import { chessAt } from './variant.js';
import { lineSan, playUci } from './rules.js';
import { scoreText, whiteShare } from './scores.js';

function nodeCount(nodes) {
  if (nodes >= 1e9) return `${(nodes / 1e9).toFixed(2)} G`;
  if (nodes >= 1e6) return `${(nodes / 1e6).toFixed(1)} M`;
  if (nodes >= 1e3) return `${Math.round(nodes / 1e3)} k`;
  return String(nodes);
}

// "searching Nf3 (3)": the move the search is on, in SAN, and its number.
function currentText(fen, current) {
  const played = fen ? playUci(chessAt(fen), current.move) : null;
  if (!played) return '';
  return current.number ? `searching ${played.san} (${current.number})` : `searching ${played.san}`;
}

export class AnalysisView {
  #elements;
  // The id of the search shown as it goes on, or null.
  #following = null;
  #concealed = false;
  #last = null;

  // `elements`: { score, depth, nodes, nps, current, pv, bar, barWhite, barText }.
  constructor(elements) {
    this.#elements = elements;
  }

  follow(id) {
    this.#following = id;
  }

  follows(id) {
    return this.#following === id;
  }

  // The id of the search followed, or null.
  get following() {
    return this.#following;
  }

  // Hides the score and line (true) or shows them again.
  conceal(on) {
    if (this.#concealed === on) return;
    this.#concealed = on;
    this.#elements.bar.classList.toggle('concealed', on);
    this.show(this.#last);
  }

  // Shows a search ({ score, depth, nps, pv, fen }), or nothing for null.
  show(found) {
    this.#last = found;
    const search = this.#concealed && found ? { depth: found.depth, nps: found.nps, nodes: found.nodes } : found;
    const { score, depth, nodes, nps, current, pv } = this.#elements;
    score.textContent = scoreText(search?.score);
    depth.textContent = search?.depth ?? '–';
    nodes.textContent = search?.nodes !== undefined ? nodeCount(search.nodes) : '–';
    nps.textContent = search?.nps !== undefined ? String(Math.round(search.nps / 1000)) : '–';
    current.textContent = search?.current ? currentText(search.fen, search.current) : '';
    pv.textContent = search?.pv ? lineSan(search.fen, search.pv) : '';
    this.#showBar(search?.score ?? null);
  }

  // White's part of the bar starts at White's side of the board.
  orient(orientation) {
    this.#elements.bar.classList.toggle('flipped', orientation === 'b');
  }

  #showBar(score) {
    const { bar, barWhite, barText } = this.#elements;
    const share = score ? whiteShare(score) : 0.5;
    barWhite.style.height = `${(share * 100).toFixed(1)}%`;
    barText.textContent = score ? scoreText(score, 1) : '';
    bar.dataset.score = score ? scoreText(score) : '';
    bar.dataset.ahead = share < 0.5 ? 'b' : 'w';
  }
}
