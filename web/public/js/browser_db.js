// The page's database in the browser (IndexedDB): the player's saved
// games, the PGN files kept for the explorer, and the explorer's index of
// them. Opened once; a tab that holds an older version lets a newer page
// take it over. Every call resolves, to `fallback` when the browser keeps
// nothing.
const DATABASE = 'orvel';
const VERSION = 3;
export const GAMES = 'saved-games';
export const FILES = 'pgn-files';
export const INDEX = 'explorer-index';

let opening = null;

function database() {
  opening ??= new Promise((resolve) => {
    try {
      const request = indexedDB.open(DATABASE, VERSION);
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(FILES)) db.createObjectStore(FILES, { keyPath: 'id', autoIncrement: true });
        if (!db.objectStoreNames.contains(INDEX)) db.createObjectStore(INDEX);
        if (!db.objectStoreNames.contains(GAMES)) db.createObjectStore(GAMES, { keyPath: 'id' });
      };
      request.onsuccess = () => {
        const db = request.result;
        db.onversionchange = () => {
          db.close();
          opening = null;
        };
        resolve(db);
      };
      request.onerror = () => resolve(null);
      // A tab of an older page holds the database: nothing is kept this time, and the next call tries again.
      request.onblocked = () => {
        opening = null;
        resolve(null);
      };
    } catch {
      resolve(null);
    }
  });
  return opening;
}

// Runs `work(store)` in a transaction of the store named; resolves to the request's result (or `fallback`).
export async function inStore(name, mode, work, fallback) {
  const db = await database();
  if (!db) return fallback;
  return new Promise((resolve) => {
    try {
      const request = work(db.transaction(name, mode).objectStore(name));
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(fallback);
    } catch {
      resolve(fallback);
    }
  });
}

// Whether the browser keeps a database for the page.
export async function hasDatabase() {
  return (await database()) !== null;
}

// Runs `work(store)` (its requests) in a transaction of the store named;
// resolves to true once the transaction is written, false when it is not
// (storage full, the database gone, none kept).
export async function writeIn(name, work) {
  const db = await database();
  if (!db) return false;
  return new Promise((resolve) => {
    let transaction = null;
    try {
      transaction = db.transaction(name, 'readwrite');
      transaction.oncomplete = () => resolve(true);
      transaction.onabort = () => resolve(false);
      work(transaction.objectStore(name));
      transaction.commit?.();
    } catch {
      try {
        transaction?.abort();
      } catch {
        // Ended already.
      }
      resolve(false);
    }
  });
}
