// The page's line to the server: JSON records over one WebSocket.
export function connect(handlers) {
  const url = `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/engine`;
  const socket = new WebSocket(url);
  const link = {
    open: false,
    send(record) {
      if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(record));
    },
    sendText(text) {
      if (socket.readyState === WebSocket.OPEN) socket.send(text);
    },
  };
  socket.addEventListener('open', () => {
    link.open = true;
  });
  socket.addEventListener('message', (event) => {
    let record;
    try {
      record = JSON.parse(event.data);
    } catch {
      return;
    }
    handlers.message(record);
  });
  socket.addEventListener('close', (event) => {
    link.open = false;
    handlers.closed(event);
  });
  return link;
}
