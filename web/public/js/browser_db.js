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
// Why the last thing was not kept: 'full', 'blocked', 'newer', 'unavailable' (or null).
let failure = null;

// Why the browser did not keep the last thing the page asked it to keep, in
// words that end a sentence beginning "… could not be kept in the browser:";
// null when nothing failed.
export function keepFailure() {
  return {
    full: 'its storage for this page is full',
    blocked: 'a tab of an older version of this page holds the page\'s database (close that tab, then try again)',
    newer: 'the page\'s database was made by a newer version of this page',
    unavailable: 'it keeps no database for this page (a private window, or storage blocked in its settings)',
  }[failure] ?? null;
}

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
        // (Opened late, once a tab that held it let it go: the calls from now on have it.)
        opening = Promise.resolve(db);
        resolve(db);
      };
      request.onerror = () => {
        failure = request.error?.name === 'VersionError' ? 'newer' : 'unavailable';
        opening = null;
        resolve(null);
      };
      // A tab of an older page holds the database: nothing is kept while it
      // does (a second request would wait behind this one, so none is made).
      request.onblocked = () => {
        failure = 'blocked';
        resolve(null);
      };
    } catch {
      failure = 'unavailable';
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
      transaction.onabort = () => {
        failure = transaction.error?.name === 'QuotaExceededError' ? 'full' : 'unavailable';
        resolve(false);
      };
      work(transaction.objectStore(name));
      transaction.commit?.();
    } catch (error) {
      failure = error?.name === 'QuotaExceededError' ? 'full' : 'unavailable';
      try {
        transaction?.abort();
      } catch {
        // Ended already.
      }
      resolve(false);
    }
  });
}
