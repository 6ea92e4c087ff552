// Shared by the web tests: the server run as a child process, a WebSocket
// client that waits for records, and the browser.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

export const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const topDir = resolve(webDir, '..');
export const enginePath = process.env.ORVEL64 || join(topDir, 'build', 'orvel64');
// Screenshots and downloads of the tests.
export const outputDir = process.env.ORVEL_WEB_OUTPUT || join(topDir, 'build', 'tests', 'web');

export function outputFolder() {
  mkdirSync(outputDir, { recursive: true });
  return outputDir;
}

// Starts the server (or another copy of it) on a free port; resolves once
// it prints its address.
export function startServer(env = {}, script = join(webDir, 'server', 'main.mjs')) {
  const child = spawn(process.execPath, [script], {
    env: { ...process.env, PORT: '0', ORVEL_ENGINE: enginePath, ORVEL_TRACE: '1', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const server = { child, stderr: '', stdout: '', exited: false };
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { server.stderr += chunk; });
  child.on('exit', () => { server.exited = true; });
  // A server that does not end by itself is killed (the timer keeps the
  // caller alive until then, so that no server outlives its test).
  server.stop = () => new Promise((done) => {
    if (server.exited) return done();
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    child.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    child.kill('SIGTERM');
  });
  // Lines the server sent to its engines.
  server.sentLines = () => server.stderr.split('\n').filter((line) => line.startsWith('> ')).map((line) => line.slice(2));
  return new Promise((resolveStart, rejectStart) => {
    const timer = setTimeout(() => rejectStart(new Error(`server did not start: ${server.stdout}${server.stderr}`)), 10000);
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      server.stdout += chunk;
      const found = /http:\/\/([^/\s]+)\//.exec(server.stdout);
      if (found && !server.url) {
        clearTimeout(timer);
        server.host = found[1];
        server.url = `http://${found[1]}/`;
        resolveStart(server);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      if (!server.url) rejectStart(new Error(`server exited (${code}): ${server.stdout}${server.stderr}`));
    });
  });
}

// A page's connection without the page: records in, records out.
export function openClient(server, headers = {}) {
  const socket = new WebSocket(`ws://${server.host}/engine`, { headers });
  const client = { socket, records: [], waiter: null, closed: null };
  socket.on('message', (data) => {
    client.records.push(JSON.parse(data.toString('utf8')));
    client.waiter?.();
  });
  socket.on('close', (code, reason) => {
    client.closed = { code, reason: reason.toString() };
    client.waiter?.();
  });
  socket.on('error', (error) => {
    client.error = error;
    client.waiter?.();
  });
  client.send = (record) => socket.send(typeof record === 'string' ? record : JSON.stringify(record));
  // The next record for which accept(record) holds; earlier ones are dropped.
  client.next = async (accept, timeoutMs = 20000, what = 'a record') => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      while (client.records.length) {
        const record = client.records.shift();
        if (accept(record)) return record;
      }
      if (client.closed || client.error) {
        throw new Error(`connection ended while waiting for ${what}: ${JSON.stringify(client.closed ?? client.error.message)}`);
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no ${what} within ${timeoutMs} ms`);
      await new Promise((wake) => {
        const timer = setTimeout(wake, left);
        client.waiter = () => { clearTimeout(timer); client.waiter = null; wake(); };
      });
    }
  };
  client.close = () => new Promise((done) => {
    if (client.closed || socket.readyState === WebSocket.CLOSED) return done();
    socket.once('close', () => done());
    socket.close();
  });
  return client;
}

// Games that part within their first two plies (up to 32 of them):
// knights out and back, so that every move stays legal however long.
export function longGames(count, plies) {
  const white = [['g1f3', 'f3g1'], ['g1h3', 'h3g1'], ['b1c3', 'c3b1'], ['b1a3', 'a3b1']];
  const black = [['g8f6', 'f6g8'], ['g8h6', 'h6g8'], ['b8c6', 'c6b8'], ['b8a6', 'a6b8']];
  const openings = [['e2e3', 'e7e6'], ['d2d3', 'd7d6'], ['e2e4', 'e7e5'], ['d2d4', 'd7d5']];
  const games = [];
  for (let i = 0; i < count; ++i) {
    const [out, back] = [white[i % 4], black[Math.floor(i / 4) % 4]];
    const moves = i < 16 ? [] : [...openings[i % 4]];
    while (moves.length < plies) moves.push(out[0], back[0], out[1], back[1]);
    games.push(moves.slice(0, plies));
  }
  return games;
}

// A page that sends `count` pings at once and reads nothing after the
// handshake: the WebSocket is spoken by hand, so that the pings are
// buffers of a thousand (masked with a zero key, which leaves the text as
// it is), each written when TCP took the one before; unsent() counts the
// bytes not yet taken.
export function floodPings(server, count) {
  const [host, port] = server.host.split(':');
  const chunks = [];
  for (let first = 1; first <= count; first += 1000) {
    const frames = [];
    for (let id = first; id < first + 1000 && id <= count; ++id) {
      const text = Buffer.from(JSON.stringify({ type: 'ping', id }));
      frames.push(Buffer.from([0x81, 0x80 | text.length, 0, 0, 0, 0]), text);
    }
    chunks.push(Buffer.concat(frames));
  }
  return new Promise((resolve, reject) => {
    const socket = connect({ host, port: Number(port) });
    socket.on('error', reject);
    socket.write(`GET /engine HTTP/1.1\r\nHost: ${server.host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
    let head = '';
    socket.on('data', function handshake(chunk) {
      head += chunk.toString('latin1');
      if (!head.includes('\r\n\r\n')) return;
      socket.off('data', handshake);
      socket.pause();
      if (!head.startsWith('HTTP/1.1 101')) {
        socket.destroy();
        reject(new Error(`no WebSocket: ${head.split('\r\n')[0]}`));
        return;
      }
      let next = 0;
      let unsent = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
      const write = (written = 0) => {
        unsent -= written;
        if (next >= chunks.length || socket.destroyed) return;
        const chunk = chunks[next++];
        socket.write(chunk, () => write(chunk.length));
      };
      write();
      socket.unsent = () => unsent;
      resolve(socket);
    });
  });
}

export function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export async function waitUntil(condition, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((wake) => setTimeout(wake, 50));
  }
}

// Debian's chromium, or the one ORVEL_CHROMIUM names.
export function findChromium() {
  const named = process.env.ORVEL_CHROMIUM;
  if (named) return existsSync(named) ? named : null;
  for (const folder of (process.env.PATH ?? '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(folder, name);
      if (folder && existsSync(path)) return path;
    }
  }
  return null;
}

// Headless Chromium with a fresh profile; it never fetches anything by itself.
export async function launchBrowser() {
  const { default: puppeteer } = await import('puppeteer-core');
  const executablePath = findChromium();
  const profile = mkdtempSync(join(tmpdir(), 'orvel-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, headless: true, args, protocolTimeout: 60000 });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}
