// The engine options each kind of search needs, set just before it starts:
// a game's moves (and pondering) at the level chosen for that game with one
// line, analysis at full strength with the lines asked for, the graph and
// the review at full strength with one line; and whether the book's moves
// are drawn at random by weight (BookVariety) for every search. Only options
// the engine announced are sent, and only when they change.
// Skill Level is another road to the same strengths: the level picker is the one way in.
const OWNED = ['UCI_LimitStrength', 'UCI_Elo', 'MultiPV', 'BookVariety', 'Skill Level'];

export class EngineSetup {
  #engine;
  // What the engine was last told, by option name.
  #sent = new Map();
  #level = { limited: false, elo: null };
  #lines = 1;
  // BookVariety wanted, or null to leave it as the engine was set up.
  #variety = null;
  // Values the engine was set up with other than its announced defaults.
  #setUp = {};

  constructor(engine) {
    this.#engine = engine;
  }

  // The options this module sets, which the settings panel leaves alone.
  static owns(name) {
    return OWNED.includes(name);
  }

  // A new engine knows nothing of what the last one was told; `setUp`:
  // values the server set it up with ({ BookVariety: true }).
  forget(setUp = {}) {
    this.#sent.clear();
    this.#setUp = { ...setUp };
  }

  setVariety(on) {
    this.#variety = on;
  }

  // The level of the game now played: { limited, elo }.
  setLevel(level) {
    this.#level = { limited: Boolean(level.limited), elo: level.elo };
  }

  // Lines wanted in analysis.
  setLines(count) {
    this.#lines = count;
  }

  get lines() { return this.#lines; }

  // Sets what a search for `purpose` needs.
  prepare(purpose) {
    const playing = purpose === 'move' || purpose === 'ponder';
    const wanted = {
      UCI_LimitStrength: playing && this.#level.limited,
      MultiPV: purpose === 'analyse' ? this.#lines : 1,
    };
    if (wanted.UCI_LimitStrength) wanted.UCI_Elo = this.#level.elo;
    if (this.#variety !== null) wanted.BookVariety = this.#variety;
    for (const [name, value] of Object.entries(wanted)) this.#set(name, value);
  }

  #set(name, value) {
    const option = this.#engine.options.find((known) => known.name === name);
    if (!option || value === null || value === undefined) return;
    if (option.type === 'spin') value = Math.max(option.min, Math.min(option.max, value));
    const known = this.#sent.has(name) ? this.#sent.get(name) : (name in this.#setUp ? this.#setUp[name] : option.default);
    if (known === value) return;
    this.#sent.set(name, value);
    this.#engine.setOption(name, value);
  }
}
