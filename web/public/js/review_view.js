// What a review shows: its button (Review game / Cancel review), the
// progress bar, the summary per side (counts of ?!, ? and ?? and an
// accuracy) and the dots on the evaluation graph. The marks and the
// engine's better moves are notes on the moves, which the move list shows.
import { colourName } from './rules.js';
import { graphPoint, svgElement } from './graph.js';

export class ReviewView {
  #elements;

  // `elements`: { button, progress, summary, graph }.
  constructor(elements) {
    this.#elements = elements;
  }

  // `review`: the Review; `positions`: the game's positions; `enabled`: a review may start.
  show(review, positions, enabled) {
    const { button, progress, summary } = this.#elements;
    const job = review.progress;
    button.disabled = !job && !enabled;
    button.textContent = job ? `Cancel review (${job.ply}/${job.total}${job.paused ? ', waiting for the server' : ''})` : 'Review game';
    button.setAttribute('aria-pressed', String(Boolean(job)));
    progress.hidden = !job;
    if (job) {
      progress.max = job.total;
      progress.value = job.ply;
    }
    const verdict = review.verdict();
    this.#summary(summary, verdict);
    this.#dots(verdict, positions);
  }

  #summary(element, verdict) {
    element.replaceChildren();
    element.hidden = !verdict;
    if (!verdict) return;
    const table = document.createElement('table');
    const head = table.createTHead().insertRow();
    for (const text of ['', 'Inaccuracies ?!', 'Mistakes ?', 'Blunders ??', 'Accuracy']) {
      const cell = document.createElement('th');
      cell.textContent = text;
      head.append(cell);
    }
    const body = table.createTBody();
    for (const colour of ['w', 'b']) {
      const side = verdict.sides[colour];
      const row = body.insertRow();
      row.dataset.side = colour;
      const values = [colourName(colour), side.inaccuracy, side.mistake, side.blunder,
        side.accuracy === null ? '–' : `${side.accuracy.toFixed(1)}%`];
      for (const value of values) row.insertCell().textContent = String(value);
    }
    element.append(table);
    if (verdict.ms !== null && verdict.ms !== undefined) {
      const note = document.createElement('div');
      note.className = 'review-time';
      note.textContent = `Reviewed in ${(verdict.ms / 1000).toFixed(1)} s`;
      element.append(note);
    }
  }

  #dots(verdict, positions) {
    const svg = this.#elements.graph;
    for (const old of svg.querySelectorAll('.review-dot')) old.remove();
    if (!verdict) return;
    for (const move of verdict.moves) {
      if (!move?.mark) continue;
      const { x, y } = graphPoint(move.ply, verdict.scores[move.ply], positions);
      svg.append(svgElement('circle', { class: `review-dot ${move.kind}`, cx: x.toFixed(1), cy: y.toFixed(1), r: 3.5 }));
    }
  }
}
