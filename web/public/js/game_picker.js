// The list of games in an imported PGN file: players, result, date, event
// and opening, filtered by what the user types, a page of them at a time
// (so a file of ten thousand games lists at once, and every game can be
// reached). A click picks one; so does Enter on the one in focus, which ↑
// and ↓ move (across pages), with Page Up / Page Down a page and Home / End
// the first and last. ↓ in the filter goes to the list.
import { gameSummary } from './pgn_reader.js';

export const PAGE = 100;

const counted = (count, word) => `${count.toLocaleString('en')} ${word}${count === 1 ? '' : 's'}`;

function cell(className, text) {
  const item = document.createElement('span');
  item.className = className;
  item.textContent = text;
  return item;
}

// `box` holds a filter input (.game-filter), a count (.game-count), a list
// (ol) and the page buttons (.game-prev, .game-next); `pick(index)` is
// called with the chosen game's index.
export function createGamePicker(box, pick) {
  const filter = box.querySelector('.game-filter');
  const count = box.querySelector('.game-count');
  const list = box.querySelector('ol');
  const previous = box.querySelector('.game-prev');
  const next = box.querySelector('.game-next');
  let rows = [];
  let matches = [];
  let page = 0;
  let chosen = -1;

  function match() {
    const words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    matches = words.length ? rows.filter((row) => words.every((word) => row.search.includes(word))) : rows;
    page = 0;
  }

  // Draws the page; `focus` is the place on it of the game to focus, if any.
  function draw(focus = null) {
    const pages = Math.max(1, Math.ceil(matches.length / PAGE));
    page = Math.min(Math.max(page, 0), pages - 1);
    const shown = matches.slice(page * PAGE, (page + 1) * PAGE);
    list.replaceChildren(...shown.map((row) => {
      const item = document.createElement('li');
      item.dataset.game = String(row.index);
      item.tabIndex = -1;
      item.setAttribute('role', 'option');
      if (row.index === chosen) item.setAttribute('aria-selected', 'true');
      const { summary } = row;
      item.append(cell('game-number', `${summary.number}.`), cell('game-players', summary.players),
        cell('game-result', summary.result), cell('game-when', [summary.date, summary.event].filter(Boolean).join(' · ')),
        cell('game-opening', summary.opening));
      return item;
    }));
    // One item of the page takes the Tab key: the chosen one, or the first.
    const tabStop = list.querySelector('[aria-selected="true"]') ?? list.firstElementChild;
    if (tabStop) tabStop.tabIndex = 0;
    const filtered = filter.value.trim() !== '';
    const of = filtered ? `${matches.length.toLocaleString('en')} ${matches.length === 1 ? 'matches' : 'match'}` : '';
    const range = matches.length > PAGE
      ? `${(page * PAGE + 1).toLocaleString('en')}–${(page * PAGE + shown.length).toLocaleString('en')} of ${matches.length.toLocaleString('en')} shown`
      : '';
    count.textContent = [counted(rows.length, 'game'), of, range].filter(Boolean).join('; ');
    previous.disabled = page === 0;
    next.disabled = page >= pages - 1;
    box.dataset.page = String(page);
    if (focus !== null) {
      const target = list.children[Math.min(Math.max(focus, 0), list.children.length - 1)];
      target?.focus();
    }
  }

  function choose(target) {
    const item = target.closest?.('li[data-game]');
    if (!item) return;
    chosen = Number(item.dataset.game);
    for (const other of list.querySelectorAll('[aria-selected]')) other.removeAttribute('aria-selected');
    for (const other of list.querySelectorAll('[tabindex="0"]')) other.tabIndex = -1;
    item.setAttribute('aria-selected', 'true');
    item.tabIndex = 0;
    pick(chosen);
  }

  // Moves the focus to the game `place` places on from the one in focus (across pages).
  function step(from, by) {
    const at = page * PAGE + from + by;
    const target = Math.min(Math.max(at, 0), matches.length - 1);
    if (target < 0) return;
    const targetPage = Math.floor(target / PAGE);
    if (targetPage !== page) {
      page = targetPage;
      draw(target - page * PAGE);
    } else {
      list.children[target - page * PAGE]?.focus();
    }
  }

  list.addEventListener('click', (event) => choose(event.target));
  list.addEventListener('keydown', (event) => {
    const item = event.target.closest?.('li[data-game]');
    if (!item) return;
    const place = [...list.children].indexOf(item);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: PAGE, PageUp: -PAGE, Home: -Infinity, End: Infinity };
    if (event.key === 'Enter' || event.key === ' ') {
      choose(item);
    } else if (event.key in moves) {
      const by = moves[event.key];
      step(place, Number.isFinite(by) ? by : (by > 0 ? matches.length : -matches.length));
    } else {
      return;
    }
    // The keys are the list's here, not the move list's.
    event.preventDefault();
    event.stopPropagation();
  });
  filter.addEventListener('input', () => {
    match();
    draw();
  });
  filter.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' || !list.firstElementChild) return;
    event.preventDefault();
    list.firstElementChild.focus();
  });
  previous.addEventListener('click', () => {
    page -= 1;
    draw();
  });
  next.addEventListener('click', () => {
    page += 1;
    draw();
  });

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
      match();
      draw();
    },
    hide() {
      rows = [];
      matches = [];
      box.dataset.games = '0';
      box.hidden = true;
      list.replaceChildren();
    },
  };
}
