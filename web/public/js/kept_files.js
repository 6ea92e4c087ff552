// The PGN files the player imported, kept in the browser (IndexedDB: a
// file of thousands of games is more than local storage takes) for the
// explorer of their games: kept, listed (their ids alone, or with their
// text), read one at a time, forgotten. Every call resolves, to nothing or
// an empty list when the browser keeps none.
import { FILES, inStore, writeIn } from './browser_db.js';

// Keeps a file ({ name, text, games }); resolves to its id once it is
// written, or null (browser_db's keepFailure says why).
export async function keepFile({ name, text, games }) {
  let id = null;
  const written = await writeIn(FILES, (store) => {
    store.add({ name, text, games, added: new Date().toISOString() }).onsuccess = (event) => { id = event.target.result; };
  });
  return written ? id : null;
}

// Every kept file: [{ id, name, text, games, added }], oldest first.
export function keptFiles() {
  return inStore(FILES, 'readonly', (store) => store.getAll(), []);
}

// The ids of the kept files, oldest first (no text read).
export function keptFileIds() {
  return inStore(FILES, 'readonly', (store) => store.getAllKeys(), []);
}

// One kept file, or null.
export async function keptFile(id) {
  return (await inStore(FILES, 'readonly', (store) => store.get(id), null)) ?? null;
}

export function forgetFile(id) {
  return inStore(FILES, 'readwrite', (store) => store.delete(id), undefined);
}
