// The explorer's list of games for a position: the games the index found
// there (explorer_index.js's gamesAt), narrowed by result, by date and by
// opponent, in one of two orders: the newest first, or the best-scoring
// first (the best result for the side to move in the position, then the
// newest). Dates are a PGN Date tag (2024.03.05, parts unknown as ??) or
// the moment a game was saved (ISO); a game without one comes last. Pure.

const SCORE = { '1-0': 1, '1/2-1/2': 0.5, '0-1': 0 };

// A date as sortable text: "2024-03-05" (unknown parts "??"), a saved
// game's "2024-03-05T10:31:02"; "" for none.
export function dateKey(text) {
  const value = String(text ?? '').trim();
  const iso = /^(\d{4}-\d\d-\d\d)(T\d\d:\d\d:\d\d)?/.exec(value);
  if (iso) return iso[1] + (iso[2] ?? '');
  const pgn = /^(\d{4}|\?{4})[.-](\d\d|\?\?)[.-](\d\d|\?\?)$/.exec(value) ?? /^(\d{4})(?:[.-](\d\d|\?\?))?$/.exec(value);
  if (!pgn || pgn[1] === '????') return '';
  return `${pgn[1]}-${pgn[2] ?? '??'}-${pgn[3] ?? '??'}`;
}

// The day shown for a date key ("2024-03-05", "2024-03", "2024").
export function shownDate(key) {
  return key.slice(0, 10).replace(/-\?\?/g, '');
}

// The earliest and latest days a date key may stand for.
const earliest = (key) => key.slice(0, 10).replace(/\?\?/g, '00');
const latest = (key) => key.slice(0, 10).replace(/\?\?/g, '99');
const sortable = (key) => key.replace(/\?/g, '0');

// The opponent's name in a game: the side the player did not play, or either when it is nobody's.
function opponentMatches(game, text) {
  const names = game.mine === 'w' ? [game.black] : game.mine === 'b' ? [game.white] : [game.white, game.black];
  return names.some((name) => name.toLowerCase().includes(text));
}

// The games of `games` (gamesAt's records) that pass the choices, in their
// order, each with its date key: `order` 'newest' or 'best'; `result`
// '1-0', '1/2-1/2', '0-1' or '' (any); `from`, `to` days (YYYY-MM-DD, or
// '' for no bound); `opponent` a part of a name; `turn` the side to move.
export function gameList(games, { order = 'newest', result = '', from = '', to = '', opponent = '', turn = 'w' } = {}) {
  const wanted = opponent.trim().toLowerCase();
  const kept = [];
  for (const game of games) {
    if (result && game.result !== result) continue;
    const date = dateKey(game.date);
    if ((from || to) && !date) continue;
    if (from && latest(date) < from) continue;
    if (to && earliest(date) > to) continue;
    if (wanted && !opponentMatches(game, wanted)) continue;
    const white = SCORE[game.result];
    const score = white === undefined ? -1 : turn === 'w' ? white : 1 - white;
    kept.push({ game, key: date ? sortable(date) : '', score, date });
  }
  const newest = (one, two) => {
    if (one.key !== two.key) {
      if (!one.key || !two.key) return one.key ? -1 : 1;
      return one.key < two.key ? 1 : -1;
    }
    return two.game.id - one.game.id;
  };
  kept.sort(order === 'best' ? (one, two) => two.score - one.score || newest(one, two) : newest);
  return kept.map(({ game, date }) => ({ ...game, date, shownDate: date ? shownDate(date) : '' }));
}
