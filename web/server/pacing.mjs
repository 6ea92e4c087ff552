// How much of the server one page may take. The time spent on its requests
// comes out of a bucket that fills at RATE_MS a second up to BURST_MS.
// When the bucket is empty, or the requests read but not yet handled pass
// MAX_BACKLOG bytes, or the replies the page has not taken pass MAX_UNSENT
// bytes, its connection is no longer read until all are back in bounds
// (half of each), so that TCP holds what it sends. A page that leaves
// MAX_UNREAD bytes of replies untaken (an endless analysis goes on
// answering) is cut off, and what was kept for it is freed.
import { performance } from 'node:perf_hooks';

export const RATE_MS = 100;
export const BURST_MS = 100;
export const MAX_BACKLOG = 32 * 1024;
export const MAX_UNSENT = 64 * 1024;
export const MAX_UNREAD = 4 * 1024 * 1024;
// What a reply waiting to be sent costs beyond its text.
const RECORD_OVERHEAD = 64;

// The bucket alone; `now` is a clock in milliseconds.
export function createBudget({ rate = RATE_MS, burst = BURST_MS, now = () => performance.now() } = {}) {
  let credit = burst;
  let filledAt = now();
  const fill = () => {
    const time = now();
    credit = Math.min(burst, credit + ((time - filledAt) * rate) / 1000);
    filledAt = time;
  };
  return {
    spend(ms) {
      fill();
      credit -= ms;
    },
    left() {
      fill();
      return credit;
    },
    // How long until `wanted` milliseconds are in the bucket.
    waitMs(wanted = 0) {
      fill();
      return credit >= wanted ? 0 : ((wanted - credit) * 1000) / rate;
    },
  };
}

// A page's WebSocket under those bounds: send() queues a record, spend()
// charges time taken for the page, charged() runs work and charges it,
// backlog() tells how many bytes of requests wait to be handled.
export function pacedConnection(ws, {
  budget = createBudget(), maxBacklog = MAX_BACKLOG, maxUnsent = MAX_UNSENT, maxUnread = MAX_UNREAD,
} = {}) {
  let unsent = 0;
  let waiting = 0;
  let timer = null;
  const update = () => {
    if (ws.readyState !== ws.OPEN) return;
    if (unsent > maxUnread) {
      ws.terminate();
      return;
    }
    const wait = budget.waitMs();
    const share = ws.isPaused ? 0.5 : 1;
    const held = wait > 0 || unsent > maxUnsent * share || waiting > maxBacklog * share;
    if (held && !ws.isPaused) ws.pause();
    else if (!held && ws.isPaused) ws.resume();
    if (wait > 0 && timer === null) {
      timer = setTimeout(() => {
        timer = null;
        update();
      }, Math.ceil(wait));
    }
  };
  const connection = {
    send(record) {
      if (ws.readyState !== ws.OPEN) return;
      const text = JSON.stringify(record);
      const size = text.length + RECORD_OVERHEAD;
      unsent += size;
      ws.send(text, () => {
        unsent -= size;
        if (ws.isPaused) update();
      });
      if (unsent > maxUnsent) update();
    },
    spend(ms) {
      budget.spend(ms);
      update();
    },
    backlog(bytes) {
      waiting = bytes;
      update();
    },
    charged(work) {
      const started = performance.now();
      try {
        return work();
      } finally {
        connection.spend(performance.now() - started);
      }
    },
    waitMs: (wanted) => budget.waitMs(wanted),
    unsent: () => unsent,
    close() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
  return connection;
}
