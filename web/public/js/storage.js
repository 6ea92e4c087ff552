// The games in progress, kept in the browser's local storage as they
// change, one for each tab of the page (its key named in the tab's session
// storage), so that a reload finds the tab's own game again and two tabs
// never share one; a tab opened later takes up the newest game of a tab
// that was closed. The page's own choices are kept here too. Clocks are
// kept as the time left at a moment of the wall clock, so that the side to
// move's time runs on while the page is away.
const KEY = 'orvel-game';
const VERSION = 1;
// Games kept for tabs, beside those of open tabs; the oldest go first.
const MOST_KEPT = 8;
// The key of this tab's game, once the tab has claimed one (claimTab).
let tabKey = null;

function sessionStore() {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

function defaultStore() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// Keeps `record` (plain data); false when the browser refuses (private
// windows, a full store).
export function saveGame(record, store = defaultStore()) {
  if (!store) return false;
  const text = JSON.stringify({ version: VERSION, savedAt: Date.now(), record });
  for (let tries = 0; tries < 2; ++tries) {
    try {
      store.setItem(tabKey ?? KEY, text);
      return true;
    } catch {
      // A full store gives up the games of closed tabs, then refuses.
      if (!dropClosedGames(store)) return false;
    }
  }
  return false;
}

// The record kept last, or null when there is none or it cannot be read.
export function loadGame(store = defaultStore()) {
  if (!store) return null;
  try {
    const kept = JSON.parse(store.getItem(tabKey ?? KEY) ?? 'null');
    if (!kept || kept.version !== VERSION || typeof kept.record !== 'object' || !kept.record) return null;
    return kept.record;
  } catch {
    return null;
  }
}

export function forgetGame(store = defaultStore()) {
  try {
    store?.removeItem(tabKey ?? KEY);
  } catch {
    // Nothing was kept, or nothing can be.
  }
}

// Tabs hold a lock named after their key while they are open (where the
// browser has locks); a kept game whose lock is free is a closed tab's.
const LOCKS = globalThis.navigator?.locks ?? null;

// Holds the lock `name` for the life of the page; true when it was got
// within `waitMs` (a tab reloaded may still hold it for a moment).
function holdLock(name, waitMs) {
  if (!LOCKS) return Promise.resolve(true);
  return new Promise((granted) => {
    const options = waitMs > 0 ? { signal: AbortSignal.timeout(waitMs) } : { ifAvailable: true };
    LOCKS.request(name, options, (lock) => {
      granted(Boolean(lock));
      return lock ? new Promise(() => {}) : null;
    }).catch(() => granted(false));
  });
}

function tabKeys(store) {
  const keys = [];
  for (let i = 0; i < store.length; ++i) {
    const key = store.key(i);
    if (key?.startsWith(`${KEY}:`)) keys.push(key);
  }
  return keys;
}

function savedAt(store, key) {
  try {
    return Number(JSON.parse(store.getItem(key))?.savedAt) || 0;
  } catch {
    return 0;
  }
}

// A kept game worth taking up: one with moves, or a game against the engine.
function worthKeeping(store, key) {
  try {
    const record = JSON.parse(store.getItem(key))?.record?.game;
    const nodes = record?.tree?.nodes ?? record?.tree?.root?.children;
    return record?.mode === 'play' || (Array.isArray(nodes) && nodes.length > (record.tree.nodes ? 1 : 0));
  } catch {
    return false;
  }
}

// Keys of kept games whose tab is closed, the newest first.
async function closedTabKeys(store) {
  const held = LOCKS ? new Set((await LOCKS.query()).held.map((lock) => lock.name)) : new Set();
  return tabKeys(store).filter((key) => key !== tabKey && !held.has(key))
    .sort((one, two) => savedAt(store, two) - savedAt(store, one));
}

// Drops the oldest game of a closed tab; false when there is none.
function dropClosedGames(store) {
  const keys = tabKeys(store).filter((key) => key !== tabKey).sort((one, two) => savedAt(store, one) - savedAt(store, two));
  if (!keys.length) return false;
  store.removeItem(keys[0]);
  return true;
}

function newTabKey() {
  return `${KEY}:${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

// Claims this tab's game: the one it kept before a reload, or for a new
// tab the newest game a closed tab left (or one kept by an older page,
// under the plain key). A tab copied from another starts with a copy of
// that one's game. Returns 'own', 'taken up' (a closed tab's game), or
// 'new'; the game is then read with loadGame.
export async function claimTab(store = defaultStore(), session = sessionStore()) {
  if (!store) return 'new';
  let named = null;
  try {
    named = session?.getItem(KEY) ?? null;
  } catch {
    named = null;
  }
  let outcome = 'new';
  if (named?.startsWith(`${KEY}:`) && await holdLock(named, 1500)) {
    tabKey = named;
    outcome = 'own';
  } else {
    tabKey = null;
    if (!named) {
      for (const key of await closedTabKeys(store)) {
        if (!worthKeeping(store, key)) {
          store.removeItem(key);
          continue;
        }
        if (await holdLock(key, 0)) {
          tabKey = key;
          outcome = 'taken up';
          break;
        }
      }
    }
    if (!tabKey) {
      const key = newTabKey();
      await holdLock(key, 0);
      const copied = named ? store.getItem(named) : store.getItem(KEY);
      tabKey = key;
      try {
        if (copied) store.setItem(key, copied);
        if (!named && copied) {
          store.removeItem(KEY);
          outcome = 'taken up';
        }
      } catch {
        // The tab starts without a game.
      }
    }
  }
  try {
    session?.setItem(KEY, tabKey);
  } catch {
    // Without session storage a reload is a new visit.
  }
  // Only the newest games of closed tabs are kept.
  const closed = await closedTabKeys(store);
  for (const key of closed.slice(MOST_KEPT)) store.removeItem(key);
  return outcome;
}

// The page's own choices (not the engine's settings), by name.
const CHOICES = 'orvel-page';

export function preference(name, fallback, store = defaultStore()) {
  try {
    const values = JSON.parse(store?.getItem(CHOICES) ?? '{}') ?? {};
    return name in values ? values[name] : fallback;
  } catch {
    return fallback;
  }
}

export function setPreference(name, value, store = defaultStore()) {
  try {
    const values = JSON.parse(store?.getItem(CHOICES) ?? '{}') ?? {};
    values[name] = value;
    store?.setItem(CHOICES, JSON.stringify(values));
  } catch {
    // The choice still holds for this visit.
  }
}

// Clocks to keep: each side's time left (`leftOf(colour)`, in ms) and the
// running side, stamped with the wall clock.
export function clocksToKeep(clocks, leftOf, wallNow = Date.now()) {
  if (!clocks) return null;
  if (clocks.kind !== 'clock') return { kind: clocks.kind };
  return {
    kind: 'clock', w: Math.max(0, leftOf('w')), b: Math.max(0, leftOf('b')), inc: clocks.inc,
    running: clocks.running ?? null, at: wallNow,
  };
}

// The most a clock may hold: what the engine's search takes (a kept clock
// beyond it was not written by the page).
export const MOST_CLOCK_MS = 1_000_000_000;

// The times left now of kept clocks: the running side has lost the time
// since they were kept (never below zero). Null when they are not clocks
// the page kept: times that are not numbers, below zero or above `mostMs`.
export function clocksFromKept(kept, wallNow = Date.now(), mostMs = MOST_CLOCK_MS) {
  if (!kept || typeof kept !== 'object') return null;
  if (kept.kind === 'move') return { kind: 'move', running: null };
  if (kept.kind !== 'clock') return null;
  const numbers = ['w', 'b', 'inc', 'at'].every((key) => Number.isFinite(kept[key]) && kept[key] >= 0);
  if (!numbers || [kept.w, kept.b, kept.inc].some((ms) => ms > mostMs)) return null;
  const left = { w: kept.w, b: kept.b };
  if (kept.running === 'w' || kept.running === 'b') {
    left[kept.running] = Math.max(0, left[kept.running] - Math.max(0, wallNow - kept.at));
  }
  return { kind: 'clock', w: left.w, b: left.b, inc: kept.inc, running: kept.running === 'w' || kept.running === 'b' ? kept.running : null };
}
