// The page's line to the server: JSON records over one WebSocket. When the
// line drops, it is opened again by itself, after waits that double from
// half a second up to ten seconds (and start again from half a second once
// a line has stayed open).
const RETRY_MS = [500, 1000, 2000, 4000, 8000, 10000];

export function retryDelay(attempt) {
  return RETRY_MS[Math.min(attempt, RETRY_MS.length - 1)];
}

function pageUrl() {
  return `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/engine`;
}

// handlers: message(record), opened(), closed(event, retryInMs).
// options (for tests): url, Socket (the WebSocket class), setTimer, clearTimer.
export function connect(handlers, options = {}) {
  const url = options.url ?? pageUrl();
  const Socket = options.Socket ?? globalThis.WebSocket;
  const setTimer = options.setTimer ?? ((work, ms) => setTimeout(work, ms));
  const clearTimer = options.clearTimer ?? ((timer) => clearTimeout(timer));
  let socket = null;
  let attempt = 0;
  let timer = null;
  let ended = false;
  const link = {
    open: false,
    send(record) {
      if (link.open) socket.send(JSON.stringify(record));
    },
    sendText(text) {
      if (link.open) socket.send(text);
    },
    // Tries again at once instead of waiting out the delay.
    retryNow() {
      if (ended || link.open || !timer) return;
      clearTimer(timer);
      timer = null;
      open();
    },
    // Closes the line for good.
    end() {
      ended = true;
      if (timer) clearTimer(timer);
      timer = null;
      socket?.close();
    },
  };

  function open() {
    const current = new Socket(url);
    socket = current;
    current.addEventListener('open', () => {
      if (socket !== current) return;
      link.open = true;
      attempt = 0;
      handlers.opened?.();
    });
    current.addEventListener('message', (event) => {
      if (socket !== current) return;
      let record;
      try {
        record = JSON.parse(event.data);
      } catch {
        return;
      }
      handlers.message(record);
    });
    current.addEventListener('close', (event) => {
      if (socket !== current) return;
      link.open = false;
      if (ended) {
        handlers.closed?.(event, null);
        return;
      }
      const wait = retryDelay(attempt);
      attempt += 1;
      timer = setTimer(() => {
        timer = null;
        open();
      }, wait);
      handlers.closed?.(event, wait);
    });
  }

  open();
  return link;
}
