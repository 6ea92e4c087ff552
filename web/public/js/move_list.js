// The move list: the game's moves in SAN by move number, the shown one
// marked, and the buttons to step through them. A click on a move or a
// button, or an arrow key, announces the position wanted: 'show' (ply),
// 'step' (-1 or +1 from the shown one) or 'end' (the last one).
import { Events } from './events.js';

export class MoveList extends Events {
  #list;
  #nav;

  // `list`: the <ol>; `nav`: the buttons { first, back, forward, last }.
  constructor(list, nav) {
    super();
    this.#list = list;
    this.#nav = nav;
    nav.first.addEventListener('click', () => this.emit('show', 0));
    nav.back.addEventListener('click', () => this.emit('step', -1));
    nav.forward.addEventListener('click', () => this.emit('step', 1));
    nav.last.addEventListener('click', () => this.emit('end'));
    list.addEventListener('click', (event) => {
      const ply = event.target.dataset?.ply;
      if (ply) this.emit('show', Number(ply));
    });
    document.addEventListener('keydown', (event) => {
      if (event.target.closest?.('input, textarea, select')) return;
      if (event.key === 'ArrowLeft') this.emit('step', -1);
      if (event.key === 'ArrowRight') this.emit('step', 1);
    });
  }

  // Shows the moves `san` played from `startFen`, position `view` marked.
  show(startFen, san, view) {
    const list = this.#list;
    list.replaceChildren();
    const fields = startFen.split(' ');
    let number = Number.parseInt(fields[5], 10) || 1;
    let white = fields[1] !== 'b';
    let row = null;
    san.forEach((text, i) => {
      if (white || !row) {
        row = document.createElement('li');
        const label = document.createElement('span');
        label.className = 'number';
        label.textContent = `${number}.`;
        row.append(label);
        if (!white) row.append(document.createElement('span'));
        list.append(row);
      }
      const item = document.createElement('span');
      item.className = 'move';
      item.dataset.ply = String(i + 1);
      item.textContent = text;
      if (view === i + 1) item.classList.add('current');
      row.append(item);
      if (!white) {
        number += 1;
        row = null;
      }
      white = !white;
    });
    list.querySelector('.current')?.scrollIntoView({ block: 'nearest' });
    const { first, back, forward, last } = this.#nav;
    first.disabled = view === 0;
    back.disabled = view === 0;
    forward.disabled = view === san.length;
    last.disabled = view === san.length;
  }
}
