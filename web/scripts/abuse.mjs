// Measures how the server holds up while one page misbehaves:
//   stall: the page sends 20 searches of 42 KB at once, each a different
//          game of 6,000 plies; another page pings every 10 ms, and the
//          worst and median round trips of its pings are printed.
//   flood: the page sends 300,000 pings (or --pings N) and never reads the
//          answers; the server's resident memory is printed before, at its
//          highest while the page stays, and 5 to 30 s after it closed.
//   node web/scripts/abuse.mjs [stall|flood|both] [--pings 300000] [--server web/server/main.mjs]
// Needs the engine built (make build). --server runs another copy of the
// server (for example one exported from an earlier commit) with this
// tree's engine.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { longGames, openClient, startServer } from '../test/support.mjs';

const args = process.argv.slice(2);
const serverAt = args.indexOf('--server');
const serverScript = serverAt >= 0 ? resolve(args.splice(serverAt, 2)[1]) : undefined;
const pingsAt = args.indexOf('--pings');
const pings = pingsAt >= 0 ? Number.parseInt(args.splice(pingsAt, 2)[1], 10) : 300000;
const which = args[0] ?? 'both';
const sleep = (ms) => new Promise((wake) => setTimeout(wake, ms));

function residentMb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

async function engineOf(client) {
  return client.next((record) => record.type === 'engine', 20000, 'the engine record');
}

// The misbehaving page runs in a thread of its own, so that the time it
// takes to send is not counted in the other page's round trips.
async function abuseFromThread() {
  const { workerData, parentPort } = await import('node:worker_threads');
  const abuser = openClient({ host: workerData.host });
  await engineOf(abuser);
  const games = longGames(20, 6000);
  parentPort.postMessage({ ready: true, bytes: JSON.stringify({ type: 'go', id: 1, moves: games[0] }).length,
    plies: games[0].length, count: games.length });
  await new Promise((start) => parentPort.once('message', start));
  const started = performance.now();
  games.forEach((moves, i) => abuser.send({ type: 'go', id: i + 1, moves, limits: { movetime: 50 } }));
  const last = await abuser.next((record) => record.type === 'error' || (record.type === 'bestmove' && record.id === games.length),
    120000, 'the answer to the last search');
  parentPort.postMessage({ answered: performance.now() - started, type: last.type });
  await abuser.close();
}

async function stall() {
  const server = await startServer({ ORVEL_TRACE: '0' }, serverScript);
  try {
    const other = openClient(server);
    await engineOf(other);
    const { Worker } = await import('node:worker_threads');
    const worker = new Worker(new URL(import.meta.url), { workerData: { host: server.host }, argv: ['abuser'] });
    const fromWorker = () => new Promise((done, fail) => {
      worker.once('message', done);
      worker.once('error', fail);
    });
    const shape = await fromWorker();
    const sentAt = new Map();
    const trips = [];
    other.socket.on('message', (data) => {
      const record = JSON.parse(data.toString('utf8'));
      if (record.type !== 'pong') return;
      trips.push(performance.now() - sentAt.get(record.id));
    });
    let id = 0;
    const pinger = setInterval(() => {
      sentAt.set(++id, performance.now());
      other.send({ type: 'ping', id });
    }, 10);
    await sleep(300);
    worker.postMessage('go');
    const last = await fromWorker();
    await sleep(500);
    clearInterval(pinger);
    await sleep(100);
    const sorted = [...trips].sort((a, b) => a - b);
    console.log(`stall: ${shape.count} searches of ${shape.bytes} bytes (${shape.plies} plies); ` +
      `the last one answered (${last.type}) after ${last.answered.toFixed(0)} ms`);
    console.log(`stall: the other page's ping round trip: worst ${sorted[sorted.length - 1].toFixed(1)} ms, ` +
      `median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms (${sorted.length} pings, ${id - sorted.length} unanswered)`);
    await other.close();
    await worker.terminate();
  } finally {
    await server.stop();
  }
}

async function flood() {
  const server = await startServer({ ORVEL_TRACE: '0' }, serverScript);
  try {
    const pid = server.child.pid;
    const client = openClient(server);
    await engineOf(client);
    await sleep(500);
    const before = residentMb(pid);
    client.socket.pause();
    const count = pings;
    for (let id = 1; id <= count; ++id) client.send({ type: 'ping', id });
    let highest = before;
    // The page stays for half a minute.
    for (let tick = 0; tick < 300; ++tick) {
      await sleep(100);
      highest = Math.max(highest, residentMb(pid));
    }
    const unsentByPage = client.socket.bufferedAmount;
    client.socket.terminate();
    const after = [];
    for (const wait of [5, 10, 20, 30]) {
      await sleep(wait * 1000 - (after.length ? [5, 10, 20, 30][after.length - 1] * 1000 : 0));
      after.push(`${residentMb(pid).toFixed(1)} MB ${wait} s`);
    }
    console.log(`flood: ${count} pings never read; server memory ${before.toFixed(1)} MB before, ` +
      `${highest.toFixed(1)} MB at most while the page stays; after it closed: ${after.join(', ')}` +
      ` (${(unsentByPage / 1e6).toFixed(1)} MB of pings were left unread by the server)`);
  } finally {
    await server.stop();
  }
}

if (which === 'abuser') await abuseFromThread();
if (which === 'stall' || which === 'both') await stall();
if (which === 'flood' || which === 'both') await flood();
