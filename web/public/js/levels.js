// The engine's strength for the next game: a few levels labelled with
// their Elo on the engine's UCI_Elo scale, and full strength, labelled with
// the top of that scale (which Orvel announces as its measured full
// strength). They are offered when the engine announces UCI_LimitStrength
// and UCI_Elo; the choice is kept with the page's choices.
import { preference, setPreference } from './storage.js';

// The rungs offered, those within the engine's range; at most eight of them.
const LADDER = [800, 1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600, 2800];
const MOST = 8;
export const FULL = 'full';

// The levels an engine with these options offers: [{ value, label, elo }], full strength last.
export function levelChoices(options) {
  const elo = options.find((option) => option.name === 'UCI_Elo' && option.type === 'spin');
  const limit = options.some((option) => option.name === 'UCI_LimitStrength' && option.type === 'check');
  const full = { value: FULL, label: 'Full strength', elo: null };
  if (!elo || !limit) return [full];
  let rungs = LADDER.filter((value) => value >= elo.min && value < elo.max);
  if (!rungs.length) rungs = [elo.min];
  if (rungs.length > MOST) rungs = Array.from({ length: MOST }, (_, i) => rungs[Math.round((i * (rungs.length - 1)) / (MOST - 1))]);
  return [...rungs.map((value) => ({ value: String(value), label: `Elo ${value}`, elo: value })),
    { ...full, label: `Full strength (Elo ${elo.max})`, elo: elo.max }];
}

export class LevelPicker {
  #select;
  #choices = [{ value: FULL, label: 'Full strength', elo: null }];

  // `select`: the level's <select>.
  constructor(select) {
    this.#select = select;
    select.addEventListener('change', () => setPreference('level', select.value));
    this.#draw();
  }

  // The engine's options are known: the levels it offers.
  offer(options) {
    this.#choices = levelChoices(options);
    this.#draw();
  }

  // { elo, label, limited }: the level of the next game (elo null when the engine has no scale).
  choice() {
    const found = this.#choices.find((choice) => choice.value === this.#select.value) ?? this.#choices[this.#choices.length - 1];
    return { elo: found.elo, label: found.label, limited: found.value !== FULL };
  }

  #draw() {
    const select = this.#select;
    const kept = String(preference('level', FULL));
    select.replaceChildren(...this.#choices.map((choice) => {
      const item = document.createElement('option');
      item.value = choice.value;
      item.textContent = choice.label;
      return item;
    }));
    select.value = this.#choices.some((choice) => choice.value === kept) ? kept : FULL;
    select.disabled = this.#choices.length === 1;
    select.title = this.#choices.length === 1 ? 'This engine offers no strength levels' : 'The engine\'s strength in the next game';
  }
}
