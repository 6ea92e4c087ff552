// The page's look: the light or dark theme (the system's setting, or the
// one the switch sets), and the board's colours and piece set, a few of
// each, all served from the page's own files. The choices are kept; the
// theme is the root element's data-theme, the board's are handed to the
// board. It announces 'board' ({ board, pieces }) when those change.
import { Events } from './events.js';
import { preference, setPreference } from './storage.js';

export const THEMES = ['system', 'light', 'dark'];
const THEME_NAMES = { system: 'Theme: system', light: 'Theme: light', dark: 'Theme: dark' };
export const BOARDS = { default: 'Wood', green: 'Green', blue: 'Blue', 'chess-club': 'Club', 'black-and-white': 'Black and white' };
export const PIECE_SETS = { standard: 'Classic', staunty: 'Staunty' };

export class Looks extends Events {
  #switch;
  #boardSelect;
  #piecesSelect;
  #theme;

  // `parts`: { themeSwitch (button), board, pieces (selects) }.
  constructor({ themeSwitch, board, pieces }) {
    super();
    this.#switch = themeSwitch;
    this.#boardSelect = board;
    this.#piecesSelect = pieces;
    const kept = preference('theme', 'system');
    this.#theme = THEMES.includes(kept) ? kept : 'system';
    for (const [select, choices, name] of [[board, BOARDS, 'board-theme'], [pieces, PIECE_SETS, 'piece-set']]) {
      select.replaceChildren(...Object.entries(choices).map(([value, label]) => Object.assign(document.createElement('option'), { value, textContent: label })));
      const chosen = preference(name, Object.keys(choices)[0]);
      select.value = chosen in choices ? chosen : Object.keys(choices)[0];
      select.addEventListener('change', () => {
        setPreference(name, select.value);
        this.emit('board', this.board);
      });
    }
    themeSwitch.addEventListener('click', () => {
      this.#theme = THEMES[(THEMES.indexOf(this.#theme) + 1) % THEMES.length];
      setPreference('theme', this.#theme);
      this.#apply();
    });
    this.#apply();
  }

  // The board's colours and piece set chosen: { board, pieces }.
  get board() { return { board: this.#boardSelect.value, pieces: this.#piecesSelect.value }; }

  #apply() {
    const root = document.documentElement;
    if (this.#theme === 'system') delete root.dataset.theme;
    else root.dataset.theme = this.#theme;
    this.#switch.textContent = THEME_NAMES[this.#theme];
    this.#switch.setAttribute('aria-label', `${THEME_NAMES[this.#theme]}; press for the next`);
  }
}
