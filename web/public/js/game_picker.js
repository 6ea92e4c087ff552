// The list of games in an imported PGN file: players, result, date, event
// and opening, filtered by what the user types; a click picks one. Only the
// first matches are drawn, so a file of ten thousand games lists at once.
import { gameSummary } from './pgn_reader.js';

const SHOWN = 200;

const counted = (count, word) => `${count.toLocaleString('en')} ${word}${count === 1 ? '' : 's'}`;

function cell(className, text) {
  const item = document.createElement('span');
  item.className = className;
  item.textContent = text;
  return item;
}

// `box` holds a filter input (.game-filter), a count (.game-count) and a
// list (ol); `pick(index)` is called with the chosen game's index.
export function createGamePicker(box, pick) {
  const filter = box.querySelector('.game-filter');
  const count = box.querySelector('.game-count');
  const list = box.querySelector('ol');
  let rows = [];
  let chosen = -1;

  function draw() {
    const words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    const matches = words.length ? rows.filter((row) => words.every((word) => row.search.includes(word))) : rows;
    list.replaceChildren(...matches.slice(0, SHOWN).map((row) => {
      const item = document.createElement('li');
      item.dataset.game = String(row.index);
      item.tabIndex = 0;
      item.setAttribute('role', 'option');
      if (row.index === chosen) item.setAttribute('aria-selected', 'true');
      const { summary } = row;
      item.append(cell('game-number', `${summary.number}.`), cell('game-players', summary.players),
        cell('game-result', summary.result), cell('game-when', [summary.date, summary.event].filter(Boolean).join(' · ')),
        cell('game-opening', summary.opening));
      return item;
    }));
    const total = rows.length;
    count.textContent = matches.length > SHOWN
      ? `${counted(total, 'game')}; the first ${SHOWN} of ${matches.length.toLocaleString('en')} shown — type to narrow them`
      : `${counted(total, 'game')}${words.length ? `; ${matches.length.toLocaleString('en')} ${matches.length === 1 ? 'matches' : 'match'}` : ''}`;
  }

  function choose(target) {
    const item = target.closest?.('li[data-game]');
    if (!item) return;
    chosen = Number(item.dataset.game);
    for (const other of list.querySelectorAll('[aria-selected]')) other.removeAttribute('aria-selected');
    item.setAttribute('aria-selected', 'true');
    pick(chosen);
  }

  list.addEventListener('click', (event) => choose(event.target));
  list.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(event.target);
    }
  });
  filter.addEventListener('input', draw);

  return {
    // Shows the games of an index (entries of indexGames).
    show(games) {
      rows = games.map((game, index) => {
        const summary = gameSummary(game, index + 1);
        return { index, summary, search: Object.values(summary).join(' ').toLowerCase() };
      });
      chosen = -1;
      filter.value = '';
      box.dataset.games = String(rows.length);
      box.hidden = rows.length < 2;
      draw();
    },
    hide() {
      rows = [];
      box.dataset.games = '0';
      box.hidden = true;
      list.replaceChildren();
    },
  };
}
