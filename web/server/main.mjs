// Serves the page and bridges each open page to an engine process of its
// own. Settings come from the environment:
//   PORT (8080), HOST (127.0.0.1), ORVEL_ENGINE (build/orvel64),
//   ORVEL_ENGINE_DIR (the source folder, where book.bin is looked for),
//   ORVEL_MAX_ENGINES (4), ORVEL_ENGINE_TIMEOUT_MS (10000),
//   ORVEL_ALLOWED_HOSTS (more names this server may be reached by, with
//   commas between them), ORVEL_TRACE=1 (every line to and from the
//   engines on standard error),
//   ORVEL_BOOK (a Polyglot book every engine uses, its moves drawn by weight
//   so that games vary; `make play` gives Debian's gnuchess-book when installed),
//   SYZYGY_PATH (folders of Syzygy endgame tables, with ':' between them: the
//   page's table panel probes them with ORVEL_FATHOM, /usr/games/fathom, and
//   every engine is given them as SyzygyPath).
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import { hostChecker } from './hosts.mjs';
import { pacedConnection } from './pacing.mjs';
import { createSession } from './session.mjs';
import { findStaticFile, staticRoutes } from './static_files.mjs';
import { FATHOM, answerTables, createTables } from './tables.mjs';

const tables = createTables({ path: process.env.SYZYGY_PATH ?? '', fathom: process.env.ORVEL_FATHOM || FATHOM });
const bookSetup = [
  ...(process.env.ORVEL_BOOK
    ? [`setoption name BookFile value ${process.env.ORVEL_BOOK}`, 'setoption name BookVariety value true'] : []),
  ...(tables.configured ? [`setoption name SyzygyPath value ${tables.path}`] : []),
];
// What the page is told of that book, to say which one is in use.
const bookInUse = process.env.ORVEL_BOOK ? { file: process.env.ORVEL_BOOK, variety: true } : null;

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const topDir = resolve(webDir, '..');

function positiveNumber(text, fallback, what) {
  if (text === undefined || text === '') return fallback;
  const number = Number(text);
  if (!Number.isSafeInteger(number) || number < 0) {
    console.error(`orvel-web: ${what} must be a whole number, not "${text}"`);
    process.exit(2);
  }
  return number;
}

const port = positiveNumber(process.env.PORT, 8080, 'PORT');
const host = process.env.HOST || '127.0.0.1';
const maxEngines = positiveNumber(process.env.ORVEL_MAX_ENGINES, 4, 'ORVEL_MAX_ENGINES');
const timeoutMs = positiveNumber(process.env.ORVEL_ENGINE_TIMEOUT_MS, 10000, 'ORVEL_ENGINE_TIMEOUT_MS');
const enginePath = resolve(process.env.ORVEL_ENGINE || join(topDir, 'build', 'orvel64'));
const engineDir = resolve(process.env.ORVEL_ENGINE_DIR || topDir);
const trace = process.env.ORVEL_TRACE === '1' ? (text) => process.stderr.write(`${text}\n`) : null;
const routes = staticRoutes(webDir);
const { hostAccepted, originAccepted } = hostChecker(host, process.env.ORVEL_ALLOWED_HOSTS ?? '');

const SECURITY_HEADERS = {
  'Content-Security-Policy': "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
    "img-src 'self' data: blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'",
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cache-Control': 'no-cache',
};

const server = createServer(async (request, response) => {
  if (!hostAccepted(request)) {
    response.writeHead(403, { 'Content-Type': 'text/plain' }).end('forbidden host\n');
    return;
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { 'Content-Type': 'text/plain', Allow: 'GET, HEAD' }).end('method not allowed\n');
    return;
  }
  const url = new URL(request.url, 'http://localhost');
  if (url.pathname === '/tables') {
    const [code, record] = await answerTables(tables, request, url);
    const body = Buffer.from(JSON.stringify(record));
    response.writeHead(code, { 'Content-Type': 'application/json', 'Content-Length': body.length, ...SECURITY_HEADERS });
    response.end(request.method === 'HEAD' ? undefined : body);
    return;
  }
  const file = await findStaticFile(routes, url.pathname);
  if (!file) {
    response.writeHead(404, { 'Content-Type': 'text/plain', ...SECURITY_HEADERS }).end('not found\n');
    return;
  }
  response.writeHead(200, { 'Content-Type': file.type, 'Content-Length': file.body.length, ...SECURITY_HEADERS });
  response.end(request.method === 'HEAD' ? undefined : file.body);
});

// Frames up to a megabyte are read and answered (those over the message
// limit with an error); a larger one ends the connection.
const sockets = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
const sessions = new Set();

server.on('upgrade', (request, socket, head) => {
  const url = new URL(request.url, 'http://localhost');
  if (url.pathname !== '/engine' || !hostAccepted(request) || !originAccepted(request)) {
    socket.end('HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n');
    return;
  }
  sockets.handleUpgrade(request, socket, head, (ws) => connect(ws));
});

function connect(ws) {
  const pacing = pacedConnection(ws);
  const send = pacing.send;
  if (sessions.size >= maxEngines) {
    send({ type: 'error', code: 'busy',
      message: `All ${maxEngines} engines are in use by other open pages. Close one of them and reload this page.` });
    ws.close(1013, 'all engines in use');
    return;
  }
  const session = createSession({ send, pacing, engine: { path: enginePath, cwd: engineDir, setup: bookSetup, book: bookInUse }, timeoutMs, trace });
  sessions.add(session);
  ws.on('message', (data, isBinary) => {
    session.receive(isBinary ? '\u0000binary' : data.toString('utf8'));
  });
  const end = () => {
    pacing.close();
    if (!sessions.delete(session)) return;
    session.close();
  };
  ws.on('close', end);
  ws.on('error', end);
}

server.listen(port, host, () => {
  const address = server.address();
  const shown = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  console.log(`Orvel is ready at http://${shown}:${address.port}/ (engine ${enginePath}; Ctrl-C ends it)`);
});
server.on('error', (error) => {
  console.error(`orvel-web: ${error.message}`);
  process.exit(1);
});

function shutdown() {
  for (const session of sessions) session.close();
  sessions.clear();
  setTimeout(() => process.exit(0), 300).unref();
  server.close();
}
process.on('SIGINT', shutdown);
process.on('SIGTERM', shutdown);
