// The player's own games, kept in the browser: every game against the
// engine that ended, with its date, players, level, result and PGN, newest
// first. Nothing leaves the machine. The store is handed in (the page's
// localStorage by default), so that the list can be read without a page.
export const LIBRARY_KEY = 'orvel-library';
const KEY = LIBRARY_KEY;
// The oldest games go once the list is this long.
export const MOST_GAMES = 500;

function defaultStore() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// The saved games as the page writes them: entries without a PGN are
// dropped, and the others' fields made what the page reads (an id as text,
// one for an entry without, text for the players, level, result and date,
// a count of half-moves), so that every game listed can be opened and deleted.
export function savedGames(store = defaultStore()) {
  let games;
  try {
    games = JSON.parse(store?.getItem(KEY) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(games)) return [];
  const text = (value) => (typeof value === 'string' ? value : '');
  const seen = new Set();
  const entries = [];
  games.forEach((entry, index) => {
    if (typeof entry?.pgn !== 'string') return;
    let id = typeof entry.id === 'string' || Number.isFinite(entry.id) ? String(entry.id) : `kept-${index}`;
    if (seen.has(id)) id = `${id}-${index}`;
    seen.add(id);
    entries.push({
      ...entry, id, white: text(entry.white) || '?', black: text(entry.black) || '?', level: text(entry.level),
      result: text(entry.result), date: text(entry.date), plies: Number.isSafeInteger(entry.plies) && entry.plies >= 0 ? entry.plies : 0,
    });
  });
  return entries;
}

function write(games, store) {
  try {
    store?.setItem(KEY, JSON.stringify(games));
    return true;
  } catch {
    return false;
  }
}

// Keeps a finished game ({ white, black, level, result, pgn, plies }); false when the browser refuses.
export function saveFinishedGame(entry, store = defaultStore(), now = new Date()) {
  const games = savedGames(store);
  const id = `${now.getTime().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
  games.unshift({ id, date: now.toISOString(), ...entry });
  // A full store gives up its oldest games first.
  for (let keep = Math.min(games.length, MOST_GAMES); keep > 0; keep = Math.floor(keep * 0.9)) {
    if (write(games.slice(0, keep), store)) return true;
  }
  return false;
}

export function deleteSavedGame(id, store = defaultStore()) {
  write(savedGames(store).filter((entry) => entry.id !== String(id)), store);
}

// Every saved game as one PGN text, oldest first.
export function allGamesPgn(store = defaultStore()) {
  return savedGames(store).reverse().map((entry) => entry.pgn.trimEnd()).join('\n\n') + '\n';
}
