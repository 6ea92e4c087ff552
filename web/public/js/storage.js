// The game in progress, kept in the browser's local storage as it changes,
// so that a reload or another tab of the page finds it again; and the
// page's own choices. Clocks are
// kept as the time left at a moment of the wall clock, so that the side to
// move's time runs on while the page is away.
const KEY = 'orvel-game';
const VERSION = 1;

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
  try {
    store.setItem(KEY, JSON.stringify({ version: VERSION, savedAt: Date.now(), record }));
    return true;
  } catch {
    return false;
  }
}

// The record kept last, or null when there is none or it cannot be read.
export function loadGame(store = defaultStore()) {
  if (!store) return null;
  try {
    const kept = JSON.parse(store.getItem(KEY) ?? 'null');
    if (!kept || kept.version !== VERSION || typeof kept.record !== 'object' || !kept.record) return null;
    return kept.record;
  } catch {
    return null;
  }
}

export function forgetGame(store = defaultStore()) {
  try {
    store?.removeItem(KEY);
  } catch {
    // Nothing was kept, or nothing can be.
  }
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

// The times left now of kept clocks: the running side has lost the time
// since they were kept (never below zero).
export function clocksFromKept(kept, wallNow = Date.now()) {
  if (!kept) return null;
  if (kept.kind !== 'clock') return { kind: kept.kind, running: null };
  const numbers = ['w', 'b', 'inc', 'at'].every((key) => Number.isFinite(kept[key]));
  if (!numbers) return null;
  const left = { w: kept.w, b: kept.b };
  if (kept.running === 'w' || kept.running === 'b') {
    left[kept.running] = Math.max(0, left[kept.running] - Math.max(0, wallNow - kept.at));
  }
  return { kind: 'clock', w: left.w, b: left.b, inc: kept.inc, running: kept.running === 'w' || kept.running === 'b' ? kept.running : null };
}
