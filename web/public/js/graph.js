// The evaluation graph: one point per position of the game, White's share
// drawn light from the bottom; a click reports the position under it.
import { scoreValue } from './scores.js';

const WIDTH = 400;
const HEIGHT = 100;
const SVG = 'http://www.w3.org/2000/svg';

function element(name, attributes) {
  const node = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
  return node;
}

// Where position `ply` of `positions`, with `score`, is drawn: { x, y }.
export function graphPoint(ply, score, positions) {
  const count = Math.max(positions, 2);
  return { x: (ply / (count - 1)) * WIDTH, y: HEIGHT / 2 - (scoreValue(score) / 1000) * (HEIGHT / 2 - 2) };
}

// An SVG element with its attributes.
export function svgElement(name, attributes) {
  return element(name, attributes);
}

// `emptyText` labels a graph with no scores yet.
export function drawGraph(svg, scores, positions, current, emptyText = 'No scores yet: "Evaluation graph" scores every position') {
  svg.replaceChildren();
  const x = (ply) => graphPoint(ply, null, positions).x;
  const y = (score) => graphPoint(0, score, positions).y;
  const points = [];
  for (let ply = 0; ply < positions; ++ply) {
    if (scores[ply]) points.push(`${x(ply).toFixed(1)},${y(scores[ply]).toFixed(1)}`);
  }
  if (points.length) {
    // Over the positions searched, White's share light from the bottom and
    // Black's dark from the top; elsewhere the graph stays grey.
    const first = points[0].split(',')[0];
    const last = points[points.length - 1].split(',')[0];
    svg.append(element('polygon', { class: 'black-area', points: `${first},0 ${points.join(' ')} ${last},0` }));
    svg.append(element('polygon', { class: 'white-area', points: `${first},${HEIGHT} ${points.join(' ')} ${last},${HEIGHT}` }));
  }
  svg.append(element('line', { class: 'mid', x1: 0, y1: HEIGHT / 2, x2: WIDTH, y2: HEIGHT / 2 }));
  if (!points.length) {
    const label = element('text', { class: 'empty-label', x: WIDTH / 2, y: HEIGHT / 2 - 8, 'text-anchor': 'middle' });
    label.textContent = emptyText;
    svg.append(label);
  }
  if (current >= 0 && positions > 1) {
    svg.append(element('line', { class: 'cursor', x1: x(current), y1: 0, x2: x(current), y2: HEIGHT }));
  }
  svg.dataset.points = String(points.length);
}

// The position index under a click on the graph.
export function graphPly(svg, event, positions) {
  const box = svg.getBoundingClientRect();
  const share = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
  return Math.round(share * (Math.max(positions, 2) - 1));
}
