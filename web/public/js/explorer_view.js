// The explorer panel: for the shown position, the moves of the player's
// games (saved and imported) with their number of games, the share of
// White's wins, draws and Black's wins as a bar, and the average result; a
// move pressed is announced as 'play' (e2e4). A move that leads to a named
// opening carries its name. Above them the choice of
// games (all, or the player's as White or as Black) and the player's name
// in imported files ('side', 'name'); below, the files kept, each with a
// button to forget it ('forget', id).
import { Events } from './events.js';

const percent = (part, whole) => (whole ? Math.round((part / whole) * 100) : 0);
const counted = (count, word) => `${count.toLocaleString('en')} ${word}${count === 1 ? '' : 's'}`;

export class ExplorerView extends Events {
  #parts;

  // `parts`: { panel, side, name, status, list, files }.
  constructor(parts) {
    super();
    this.#parts = parts;
    parts.side.addEventListener('change', () => this.emit('side', parts.side.value || null));
    parts.name.addEventListener('change', () => this.emit('name', parts.name.value.trim()));
    parts.list.addEventListener('click', (event) => {
      const move = event.target.closest?.('[data-uci]')?.dataset.uci;
      if (move) this.emit('play', move);
    });
    parts.list.addEventListener('keydown', (event) => {
      const move = event.target.closest?.('[data-uci]')?.dataset.uci;
      if (move && (event.key === 'Enter' || event.key === ' ')) {
        event.preventDefault();
        event.stopPropagation();
        this.emit('play', move);
      }
    });
    parts.files.addEventListener('click', (event) => {
      const id = event.target.closest?.('[data-file]')?.dataset.file;
      if (id) this.emit('forget', Number(id));
    });
    parts.panel.addEventListener('toggle', () => this.emit('toggle', parts.panel.open));
  }

  get open() { return this.#parts.panel.open; }

  setChoices(side, name) {
    this.#parts.side.value = side ?? '';
    this.#parts.name.value = name;
  }

  // `status`: a line on the index; `moves`: movesAt's list (or null: not shown now).
  show(status, moves, playable) {
    const { status: line, list } = this.#parts;
    line.textContent = status;
    if (!moves) {
      list.replaceChildren();
      return;
    }
    const total = moves.reduce((sum, move) => sum + move.games, 0);
    if (!moves.length) {
      const empty = document.createElement('li');
      empty.className = 'empty';
      empty.textContent = 'None of your games reached this position.';
      list.replaceChildren(empty);
      return;
    }
    list.replaceChildren(...moves.map((move) => {
      const item = document.createElement('li');
      item.dataset.uci = move.uci;
      item.tabIndex = playable ? 0 : -1;
      item.classList.toggle('playable', playable);
      item.title = playable ? `Play ${move.san}` : move.san;
      const decided = move.white + move.draws + move.black;
      const bar = document.createElement('span');
      bar.className = 'result-bar';
      bar.setAttribute('aria-label', `White won ${percent(move.white, decided)}%, drawn ${percent(move.draws, decided)}%, Black won ${percent(move.black, decided)}%`);
      for (const [part, share] of [['white', move.white], ['draw', move.draws], ['black', move.black]]) {
        const piece = document.createElement('span');
        piece.className = part;
        piece.style.flexGrow = String(share);
        if (percent(share, decided) >= 15) piece.textContent = `${percent(share, decided)}%`;
        bar.append(piece);
      }
      if (move.opening) item.title = `${item.title} · ${move.opening.eco} ${move.opening.name}`;
      const cells = [
        ['explorer-move', move.san],
        ['explorer-games', `${move.games.toLocaleString('en')} (${percent(move.games, total)}%)`],
      ];
      for (const [className, text] of cells) {
        const cell = document.createElement('span');
        cell.className = className;
        cell.textContent = text;
        item.append(cell);
      }
      item.append(decided ? bar : Object.assign(document.createElement('span'), { className: 'result-bar none', textContent: 'no results' }));
      const score = document.createElement('span');
      score.className = 'explorer-score';
      score.textContent = move.score === null ? '–' : `${(move.score * 100).toFixed(0)}%`;
      score.title = 'Average result for White';
      item.append(score);
      if (move.opening) {
        const name = document.createElement('span');
        name.className = 'explorer-opening';
        name.textContent = `${move.opening.eco} ${move.opening.name}`;
        item.append(name);
      }
      return item;
    }));
  }

  // The files kept: [{ id, name, games }].
  showFiles(files) {
    const { files: box } = this.#parts;
    box.replaceChildren(...files.map((file) => {
      const item = document.createElement('li');
      item.append(`${file.name} (${counted(file.games, 'game')}) `);
      const forget = document.createElement('button');
      forget.dataset.file = String(file.id);
      forget.textContent = 'Forget';
      item.append(forget);
      return item;
    }));
  }
}
