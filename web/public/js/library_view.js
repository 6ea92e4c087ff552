// The "Your games" panel: the saved games, newest first, each with its
// date, players, level and result and the buttons to open it (to look at
// it or play on from it), review it or delete it; and one to download them
// all as one PGN file. It announces 'open' (id), 'review' (id), 'delete'
// (id) and 'export'.
import { Events } from './events.js';

function when(iso) {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  const pad = (number) => String(number).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

function moveCount(plies) {
  const moves = Math.ceil(plies / 2);
  return moves === 1 ? '1 move' : `${moves} moves`;
}

export class LibraryView extends Events {
  #list;
  #exportButton;

  // `list`: the <ol> of games; `exportButton`: the "Download all" button.
  constructor({ list, exportButton }) {
    super();
    this.#list = list;
    this.#exportButton = exportButton;
    exportButton.addEventListener('click', () => this.emit('export'));
    list.addEventListener('click', (event) => {
      const button = event.target.closest?.('button[data-action]');
      const row = button?.closest('li[data-id]');
      if (row) this.emit(button.dataset.action, row.dataset.id);
    });
  }

  // Shows the saved games; `ready`: an engine is there to review with.
  show(games, ready) {
    const list = this.#list;
    list.replaceChildren();
    this.#exportButton.disabled = games.length === 0;
    if (!games.length) {
      const empty = document.createElement('li');
      empty.className = 'empty';
      empty.textContent = 'No games yet: every game you finish against the engine is kept here, in this browser.';
      list.append(empty);
      return;
    }
    for (const entry of games) {
      const row = document.createElement('li');
      row.dataset.id = entry.id;
      const title = document.createElement('span');
      title.className = 'saved-players';
      title.textContent = `${entry.white} – ${entry.black}`;
      const facts = document.createElement('span');
      facts.className = 'saved-facts';
      facts.textContent = [entry.result, entry.level, moveCount(entry.plies ?? 0), when(entry.date)].filter(Boolean).join(' · ');
      const buttons = document.createElement('span');
      buttons.className = 'saved-buttons';
      for (const [action, label] of [['open', 'Open'], ['review', 'Review'], ['delete', 'Delete']]) {
        const button = document.createElement('button');
        button.dataset.action = action;
        button.textContent = label;
        if (action === 'review') button.disabled = !ready;
        buttons.append(button);
      }
      row.append(title, facts, buttons);
      list.append(row);
    }
  }
}
