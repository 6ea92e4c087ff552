// The explorer's games: under its moves, the games that reached the shown
// position (players, result, date and the move played there), a page of
// them at a time, with the choices that order and narrow them (newest or
// best-scoring first; result, dates, opponent), announced as 'choices'. A
// game pressed, or Enter on it, is announced as 'open' ({ source, at });
// ↑ and ↓ go from game to game.
import { Events } from './events.js';

export const PAGE = 50;
const RESULT_WORDS = { '1-0': 'White won', '1/2-1/2': 'Drawn', '0-1': 'Black won', '*': 'No result' };

export class ExplorerGamesView extends Events {
  #parts;
  #shown = PAGE;
  #list = [];
  #key = null;
  #openable = false;

  // `parts`: { box, order, result, from, to, opponent, status, list, more }.
  constructor(parts) {
    super();
    this.#parts = parts;
    for (const field of [parts.order, parts.result, parts.from, parts.to]) {
      field.addEventListener('change', () => this.emit('choices', this.choices));
    }
    parts.opponent.addEventListener('input', () => this.emit('choices', this.choices));
    parts.more.addEventListener('click', () => {
      this.#shown += PAGE;
      this.#draw();
    });
    parts.list.addEventListener('click', (event) => {
      const item = event.target.closest?.('[data-source]');
      if (item && this.#openable) this.emit('open', { source: item.dataset.source, at: Number(item.dataset.at) });
    });
    parts.list.addEventListener('keydown', (event) => {
      const item = event.target.closest?.('[data-source]');
      if (!item) return;
      if ((event.key === 'Enter' || event.key === ' ') && this.#openable) {
        event.preventDefault();
        event.stopPropagation();
        this.emit('open', { source: item.dataset.source, at: Number(item.dataset.at) });
      } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        event.stopPropagation();
        (event.key === 'ArrowDown' ? item.nextElementSibling : item.previousElementSibling)?.focus();
      }
    });
  }

  // The choices as gameList (explorer_games.js) takes them.
  get choices() {
    const { order, result, from, to, opponent } = this.#parts;
    return { order: order.value, result: result.value, from: from.value, to: to.value, opponent: opponent.value };
  }

  setChoices({ order = 'newest', result = '', from = '', to = '', opponent = '' } = {}) {
    Object.assign(this.#parts.order, { value: order });
    Object.assign(this.#parts.result, { value: result });
    Object.assign(this.#parts.from, { value: from });
    Object.assign(this.#parts.to, { value: to });
    Object.assign(this.#parts.opponent, { value: opponent });
  }

  // `request`: null (nothing to show) or { key, list }: `key` names what the
  // list is made from, `list()` makes it (gameList's games). The same key
  // draws nothing again (the page redraws often; the key focus stays).
  show(request, openable) {
    const key = request?.key ?? null;
    if (key === this.#key && openable === this.#openable) return;
    if (key !== this.#key) {
      this.#shown = PAGE;
      this.#list = request ? request.list() : [];
    }
    this.#key = key;
    this.#openable = openable;
    this.#parts.box.hidden = request === null;
    this.#draw();
  }

  #draw() {
    const { status, list, more, box } = this.#parts;
    const games = this.#list;
    const shown = games.slice(0, this.#shown);
    box.dataset.games = String(games.length);
    status.textContent = games.length
      ? `${games.length.toLocaleString('en')} game${games.length === 1 ? '' : 's'} reached this position` +
        (games.length > shown.length ? `; the first ${shown.length.toLocaleString('en')} shown` : '')
      : 'No game reached this position with these choices.';
    more.hidden = games.length <= shown.length;
    list.replaceChildren(...shown.map((game, index) => {
      const item = document.createElement('li');
      item.dataset.source = game.source;
      item.dataset.at = String(game.at);
      item.tabIndex = index === 0 ? 0 : -1;
      item.classList.toggle('playable', this.#openable);
      const cells = [
        ['explorer-game-players', `${game.white || '?'} – ${game.black || '?'}`],
        ['explorer-game-result', game.result === '1/2-1/2' ? '½–½' : game.result],
        ['explorer-game-date', game.shownDate],
        ['explorer-game-move', game.san],
      ];
      for (const [className, text] of cells) {
        const cell = document.createElement('span');
        cell.className = className;
        cell.textContent = text;
        item.append(cell);
      }
      item.title = `${this.#openable ? 'Open ' : ''}${game.white || '?'} – ${game.black || '?'}, ${RESULT_WORDS[game.result] ?? game.result}` +
        `${game.shownDate ? `, ${game.shownDate}` : ''}; ${game.san} was played here`;
      return item;
    }));
  }
}
