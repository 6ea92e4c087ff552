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

export function savedGames(store = defaultStore()) {
  try {
    const games = JSON.parse(store?.getItem(KEY) ?? '[]');
    return Array.isArray(games) ? games.filter((entry) => typeof entry?.pgn === 'string' && entry.id) : [];
  } catch {
    return [];
  }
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
  write(savedGames(store).filter((entry) => entry.id !== id), store);
}

// Every saved game as one PGN text, oldest first.
export function allGamesPgn(store = defaultStore()) {
  return savedGames(store).reverse().map((entry) => entry.pgn.trimEnd()).join('\n\n') + '\n';
}
