// The PGN files the player imported, kept in the browser (IndexedDB: a
// file of thousands of games is more than local storage takes) for the
// explorer of their games: kept, listed with their text, forgotten. Every
// call resolves, to nothing or an empty list when the browser keeps none.
const DATABASE = 'orvel';
const STORE = 'pgn-files';

let opening = null;

function database() {
  opening ??= new Promise((resolve) => {
    try {
      const request = indexedDB.open(DATABASE, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE, { keyPath: 'id', autoIncrement: true });
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
  return opening;
}

// Runs `work(store)` in a transaction; resolves to the request's result (or `fallback`).
async function inStore(mode, work, fallback) {
  const db = await database();
  if (!db) return fallback;
  return new Promise((resolve) => {
    try {
      const request = work(db.transaction(STORE, mode).objectStore(STORE));
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(fallback);
    } catch {
      resolve(fallback);
    }
  });
}

// Keeps a file ({ name, text, games }); resolves to its id, or null.
export function keepFile({ name, text, games }) {
  return inStore('readwrite', (store) => store.add({ name, text, games, added: new Date().toISOString() }), null);
}

// Every kept file: [{ id, name, text, games, added }], oldest first.
export function keptFiles() {
  return inStore('readonly', (store) => store.getAll(), []);
}

export function forgetFile(id) {
  return inStore('readwrite', (store) => store.delete(id), undefined);
}
