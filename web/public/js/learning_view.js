// What "Learn from your mistakes" shows: its button under the review, and
// while a round goes on, the exercise (which move was marked, what is
// asked), the verdict on the move tried, the engine's line, the counts of
// solved and failed, and the buttons to see the answer, go on or stop. It
// announces 'start', 'reveal', 'next' and 'stop'.
import { Events } from './events.js';
import { colourName } from './rules.js';

const KIND_MARKS = { inaccuracy: '?!', mistake: '?', blunder: '??' };

function moveLabel(fen, san) {
  const [, side, , , , number] = fen.split(' ');
  return `${number}${side === 'w' ? '.' : '...'} ${san}`;
}

export class LearningView extends Events {
  #parts;

  // `parts`: { start, box, task, verdict, line, counts, reveal, next, stop }.
  constructor(parts) {
    super();
    this.#parts = parts;
    parts.start.addEventListener('click', () => this.emit('start'));
    parts.reveal.addEventListener('click', () => this.emit('reveal'));
    parts.next.addEventListener('click', () => this.emit('next'));
    parts.stop.addEventListener('click', () => this.emit('stop'));
  }

  // `learning`: the Learning; `offered`: how many exercises the reviewed
  // game holds for the player (null: no review); `fenAt(ply)`, `sanAt(ply)` read the game.
  show(learning, offered, fenAt, sanAt) {
    const { start, box, task, verdict, line, counts, reveal, next } = this.#parts;
    const item = learning.current;
    const state = learning.state;
    start.hidden = offered === null || learning.active;
    start.disabled = !offered;
    start.textContent = offered ? `Learn from your mistakes (${offered})` : 'Learn from your mistakes (none marked)';
    box.hidden = !learning.active;
    document.body.dataset.learning = state ?? '';
    if (!learning.active) return;
    const tally = learning.counts();
    counts.textContent = `Solved ${tally.solved} · failed ${tally.failed} · ${Math.min(tally.at + 1, tally.total)} of ${tally.total}`;
    const round = learning.round;
    if (state === 'finished') {
      task.textContent = `Done: ${tally.solved} of ${tally.total} solved.`;
      verdict.textContent = '';
      line.textContent = '';
    } else if (item) {
      const played = moveLabel(fenAt(item.ply - 1), `${sanAt(item.ply)}${KIND_MARKS[item.kind]}`);
      const article = /^[aeiou]/.test(item.kind) ? 'an' : 'a';
      task.textContent = `${played} was ${article} ${item.kind}. Find a better move for ${colourName(item.colour)}.`;
      const tried = round.tried?.san;
      verdict.dataset.state = state;
      verdict.textContent = {
        asking: tried ? '' : 'Your move on the board (or typed).',
        judging: `${tried}: the engine is looking at it…`,
        solved: `${tried ?? ''} Right${item.bestSan && tried !== item.bestSan ? `; the engine's choice was ${item.bestSan}` : ''}.`.trim(),
        failed: tried ? `${tried} is not good enough. The engine's move: ${item.bestSan ?? item.best}.` : `The engine's move: ${item.bestSan ?? item.best}.`,
      }[state] ?? '';
      line.textContent = state === 'failed' || state === 'solved' ? (round.line ? `Line: ${round.line}` : '') : '';
    }
    reveal.hidden = state !== 'asking';
    next.hidden = !(state === 'solved' || state === 'failed');
    next.textContent = tally.at + 1 >= tally.total ? 'Finish' : 'Next mistake';
  }
}
