// The bridge server: what a page may ask, what it may not, and how the
// server keeps a page served when its engine dies or hangs.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { hostname, networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Chess } from 'chess.js';
import {
  enginePath, floodPings, longGames, openClient, processAlive, startServer, topDir, waitUntil,
} from './support.mjs';

function get(server, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const [hostname, port] = server.host.split(':');
    const req = request({ hostname, port, path, headers }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

async function engineOf(client) {
  return client.next((record) => record.type === 'engine', 20000, 'the engine record');
}

// A quick search that must answer with a legal move of the position.
async function searchAnswers(client, id, moves = ['e2e4']) {
  client.send({ type: 'go', id, moves, limits: { depth: 3 } });
  const best = await client.next((record) => record.type === 'bestmove' && record.id === id, 20000, `bestmove ${id}`);
  const chess = new Chess();
  for (const move of moves) chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
  assert.ok(chess.moves({ verbose: true }).some((move) => move.lan === best.move), `legal reply ${best.move}`);
  return best;
}

function refusal(client, what) {
  return client.next((record) => record.type === 'error' || record.type === 'bestmove', 10000, `the refusal of ${what}`);
}

// Every line the server sent to an engine is one of the commands it builds.
const COMMAND = new RegExp('^(uci|isready|ucinewgame|stop|ponderhit|quit' +
  '|setoption name [A-Za-z ]+( value (true|false|\\d+))?' +
  '|position (startpos|fen [1-8pnbrqkPNBRQK/]+ [wb] (-|[KQkq]+) (-|[a-h][36]) \\d+ \\d+)( moves( [a-h][1-8][a-h][1-8][qrbn]?)+)?' +
  '|go( ponder)?( (wtime|btime|winc|binc|movestogo|movetime|depth) \\d+)*( infinite)?)$');

// Both builds of the engine behind the server (under CTest, those it names).
const orvel32 = process.env.ORVEL32 || (process.env.ORVEL64 ? '' : join(topDir, 'build', 'orvel'));
const BUILDS = [['orvel64', enginePath], ['orvel', orvel32]];
for (const [build, path] of BUILDS) describe(`the server with ${build}`, { skip: !(path && existsSync(path)) && `no ${build}` }, () => {
  let server;
  before(async () => {
    server = await startServer({ ORVEL_ENGINE: path, ORVEL_MAX_ENGINES: '2', ORVEL_ENGINE_TIMEOUT_MS: '3000' });
  });
  after(async () => {
    await server.stop();
  });

  test('prints its address on the loopback interface and serves the page and its libraries', async () => {
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    const page = await get(server, '/');
    assert.equal(page.status, 200);
    assert.match(page.body, /<title>Orvel<\/title>/);
    assert.match(page.headers['content-security-policy'], /default-src 'self'/);
    for (const path of ['/js/app.js', '/vendor/chess.js/chess.js', '/vendor/cm-chessboard/src/Chessboard.js',
      '/vendor/cm-chessboard/assets/pieces/standard.svg', '/vendor/cm-chessboard/assets/pieces/staunty.svg', '/data/openings/e.tsv']) {
      assert.equal((await get(server, path)).status, 200, path);
    }
  });

  test('serves nothing outside its folders and answers only for its own host', async () => {
    for (const path of ['/../package.json', '/%2e%2e/package.json', '/vendor/chess.js/..%2f..%2f..%2fpackage.json',
      '/vendor/cm-chessboard/src/../../../../server/main.mjs', '/server/main.mjs', '/.hidden', '/js/%00app.js',
      '/vendor/cm-chessboard/package.json']) {
      assert.equal((await get(server, path)).status, 404, path);
    }
    assert.equal((await get(server, '/', { Host: 'attacker.example:80' })).status, 403);
  });

  test('a page served elsewhere cannot open an engine', async () => {
    const client = openClient(server, { Origin: 'http://attacker.example' });
    await assert.rejects(client.next(() => true, 5000, 'anything'), /connection ended|Unexpected server response: 403/);
  });

  test('refuses injected commands and malformed messages, and stays usable', async () => {
    const client = openClient(server);
    const engine = await engineOf(client);
    assert.deepEqual(engine.options.map((option) => option.name).slice(0, 3), ['Hash', 'Clear Hash', 'OwnBook']);
    const cases = [
      ['a move with a newline and quit', { type: 'go', id: 1, moves: ['e2e4\nquit'], limits: { depth: 2 } }],
      ['quit as a move', { type: 'go', id: 2, moves: ['quit'], limits: { depth: 2 } }],
      ['a move with a trailing command', { type: 'go', id: 3, moves: ['e2e4 quit'] }],
      ['an illegal move', { type: 'go', id: 4, moves: ['e2e5'] }],
      ['a king promotion', { type: 'go', id: 5, fen: '8/4P3/8/8/8/k7/8/K7 w - - 0 1', moves: ['e7e8k'] }],
      ['moves that are no list', { type: 'go', id: 6, moves: 'e2e4' }],
      ['a FEN with a command after it', { type: 'go', id: 7, fen: '4k3/8/8/8/8/8/8/4K3 w - - 0 1\nquit' }],
      ['a FEN of nonsense', { type: 'go', id: 8, fen: 'rnbqkbnr/pppppppp/8/8 w' }],
      ['a FEN with the side not to move in check', { type: 'go', id: 9, fen: '4k3/8/8/8/8/8/4R3/4K3 w - - 0 1' }],
      ['a FEN with a pawn on the last rank', { type: 'go', id: 10, fen: 'P3k3/8/8/8/8/8/8/4K3 w - - 0 1' }],
      ['a limit of text', { type: 'go', id: 11, limits: { movetime: '100\nquit' } }],
      ['a negative clock', { type: 'go', id: 12, limits: { wtime: -5, btime: 100 } }],
      ['an unknown limit', { type: 'go', id: 13, limits: { mate: 3 } }],
      ['an unknown field', { type: 'go', id: 14, moves: [], command: 'quit' }],
      ['an option with a command in its name', { type: 'setoption', name: 'Hash value 1\nquit', value: 1 }],
      ['an option the engine does not have', { type: 'setoption', name: 'Threads value 64', value: 1 }],
      ['an option value out of range', { type: 'setoption', name: 'Hash', value: 40000000 }],
      ['an option value of text', { type: 'setoption', name: 'OwnBook', value: 'true\nquit' }],
      ['pondering without a Ponder option', { type: 'go', id: 15, mode: 'ponder', limits: { wtime: 1000, btime: 1000 } }],
      ['a ponder hit with no ponder search', { type: 'ponderhit', id: 16 }],
      ['an unknown message kind', { type: 'quit' }],
      ['an unknown message kind named like an object method', { type: 'constructor' }],
      ['a message without a kind', { id: 3 }],
      ['a message that is no object', '["go"]'],
      ['a message that is no JSON', 'position startpos\nquit'],
      ['an oversized message', JSON.stringify({ type: 'go', id: 17, moves: Array(20000).fill('e2e4') })],
    ];
    const ponders = engine.options.some((option) => option.name === 'Ponder');
    for (const [what, message] of cases) {
      // An engine that ponders takes a ponder search, of course.
      if (ponders && message.mode === 'ponder') continue;
      client.send(message);
      const answer = await refusal(client, what);
      assert.equal(answer.type, 'error', `${what}: ${JSON.stringify(answer)}`);
      assert.equal(answer.code, 'refused', what);
    }
    assert.match((await (async () => { client.send('x'.repeat(70000)); return refusal(client, 'long'); })()).message, /too long/);
    await searchAnswers(client, 100);
    assert.ok(processAlive(engine.pid), 'the same engine still runs');
    const sent = server.sentLines();
    for (const line of sent) assert.match(line, COMMAND, `a command the server builds: ${JSON.stringify(line)}`);
    assert.ok(!sent.includes('quit'), 'no quit was sent');
    await client.close();
  });

  test('a newer search stops the running one; a stopped endless search answers', async () => {
    const client = openClient(server);
    await engineOf(client);
    client.send({ type: 'go', id: 1, mode: 'analyse', moves: ['e2e4'] });
    await client.next((record) => record.type === 'info' && record.id === 1 && record.pv?.length, 20000, 'analysis info');
    client.send({ type: 'go', id: 2, moves: ['e2e4', 'e7e5'], limits: { movetime: 200 } });
    const first = await client.next((record) => record.type === 'bestmove', 20000, 'the stopped search');
    assert.deepEqual([first.id, first.stopped], [1, true]);
    const second = await client.next((record) => record.type === 'bestmove', 20000, 'the new search');
    assert.deepEqual([second.id, second.stopped], [2, false]);
    client.send({ type: 'setoption', name: 'Hash', value: 16 });
    client.send({ type: 'go', id: 3, fen: '4k3/8/8/8/8/8/8/R3K3 w Q - 0 1', mode: 'analyse' });
    await client.next((record) => record.type === 'info' && record.id === 3 && record.score, 20000, 'endgame info');
    client.send({ type: 'stop', id: 3 });
    const third = await client.next((record) => record.type === 'bestmove' && record.id === 3, 20000, 'stop');
    assert.equal(third.stopped, true);
    assert.ok(server.sentLines().includes('setoption name Hash value 16'));
    // Settings wait for the running search; a flood of them is cut off.
    client.send({ type: 'go', id: 4, mode: 'analyse', moves: ['d2d4'] });
    for (let i = 0; i < 100; ++i) client.send({ type: 'setoption', name: 'OwnBook', value: i % 2 === 0 });
    const flood = await client.next((record) => record.type === 'error', 10000, 'the refusal of the flood');
    assert.match(flood.message, /too many requests are waiting/);
    client.send({ type: 'stop', id: 4 });
    await client.next((record) => record.type === 'bestmove' && record.id === 4, 20000, 'the stopped search');
    await searchAnswers(client, 5);
    await client.close();
  });

  test('a killed engine is reported and replaced, and the search it owed is answered', async () => {
    const client = openClient(server);
    const engine = await engineOf(client);
    client.send({ type: 'go', id: 1, moves: ['d2d4'], limits: { movetime: 3000 } });
    await client.next((record) => record.type === 'info' && record.id === 1, 20000, 'search info');
    process.kill(engine.pid, 'SIGKILL');
    const lost = await client.next((record) => record.type === 'engine-lost', 10000, 'the loss');
    assert.match(lost.reason, /SIGKILL/);
    const next = await engineOf(client);
    assert.notEqual(next.pid, engine.pid);
    const best = await client.next((record) => record.type === 'bestmove' && record.id === 1, 20000, 'the owed move');
    assert.equal(best.stopped, false);
    assert.ok(new Chess('rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1').moves({ verbose: true })
      .some((move) => move.lan === best.move));
    await client.close();
  });

  test('a ponder search the lost engine owed: a hit makes it the search for the move, a miss drops it', async () => {
    // Engines that take a second to start, so that the page answers before the new one is ready.
    const folder = mkdtempSync(join(tmpdir(), 'orvel-slow-start-'));
    const slowEngine = join(folder, 'engine');
    writeFileSync(slowEngine, `#!/bin/sh\nsleep 1\nexec '${path}'\n`, { mode: 0o755 });
    const slowServer = await startServer({ ORVEL_ENGINE: slowEngine });
    const clock = { wtime: 2000, btime: 2000 };
    const cases = [
      ['a ponder hit', { type: 'ponderhit', id: 1 }, 'go wtime 2000 btime 2000'],
      ['a miss', { type: 'go', id: 2, moves: ['e2e4', 'c7c5'], limits: { movetime: 300 } }, 'go movetime 300'],
    ];
    try {
      for (const [what, answer, command] of cases) {
        const client = openClient(slowServer);
        const engine = await engineOf(client);
        client.send({ type: 'setoption', name: 'Ponder', value: true });
        client.send({ type: 'go', id: 1, mode: 'ponder', moves: ['e2e4', 'e7e5'], limits: clock });
        await client.next((record) => record.type === 'info' && record.id === 1, 20000, 'ponder info');
        process.kill(engine.pid, 'SIGKILL');
        await client.next((record) => record.type === 'engine-lost', 10000, 'the loss');
        client.send(answer);
        const best = await client.next((record) => record.type === 'bestmove' || record.type === 'error', 20000,
          `the move after ${what}`);
        assert.deepEqual([best.type, best.id, best.stopped], ['bestmove', answer.id, false], `${what}: ${JSON.stringify(best)}`);
        const sent = slowServer.sentLines();
        const replacement = sent.slice(sent.lastIndexOf('uci'));
        assert.deepEqual(replacement.filter((line) => line.startsWith('go')), [command], what);
        await client.close();
      }
    } finally {
      await slowServer.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('an engine that stops answering is replaced', async () => {
    const client = openClient(server);
    const engine = await engineOf(client);
    client.send({ type: 'go', id: 1, mode: 'analyse', moves: [] });
    await client.next((record) => record.type === 'info' && record.id === 1, 20000, 'analysis info');
    process.kill(engine.pid, 'SIGSTOP');
    const lost = await client.next((record) => record.type === 'engine-lost', 15000, 'the loss');
    assert.match(lost.reason, /stopped answering/);
    const next = await engineOf(client);
    assert.notEqual(next.pid, engine.pid);
    await client.next((record) => record.type === 'info' && record.id === 1, 20000, 'analysis info again');
    await waitUntil(() => !processAlive(engine.pid), 5000, 'the hung engine to be gone');
    await client.close();
  });

  test('one engine per page, at most the set number, each ended with its page', async () => {
    const first = openClient(server);
    const second = openClient(server);
    const engines = [await engineOf(first), await engineOf(second)];
    const third = openClient(server);
    const busy = await third.next((record) => record.type === 'error', 10000, 'the refusal');
    assert.equal(busy.code, 'busy');
    assert.match(busy.message, /All 2 engines are in use/);
    await waitUntil(() => third.closed !== null, 5000, 'the refused connection to close');
    await first.close();
    await waitUntil(() => !processAlive(engines[0].pid), 5000, 'the closed page\'s engine to end');
    assert.ok(processAlive(engines[1].pid));
    const fourth = openClient(server);
    await engineOf(fourth);
    await searchAnswers(fourth, 1, ['g1f3']);
    await second.close();
    await fourth.close();
    await waitUntil(() => !processAlive(engines[1].pid), 5000, 'the second engine to end');
  });
});

// Pondering and mate scores, with an engine that has both.
const STOCKFISH = '/usr/games/stockfish';
describe('the server with an engine that ponders (Stockfish)', { skip: !existsSync(STOCKFISH) && 'no stockfish' }, () => {
  let server;
  before(async () => {
    server = await startServer({ ORVEL_ENGINE: STOCKFISH });
  });
  after(async () => {
    await server.stop();
  });

  test('ponders until the ponder hit, reports mate scores, and keeps text options from the page', async () => {
    const client = openClient(server);
    const engine = await engineOf(client);
    const ponder = engine.options.find((option) => option.name === 'Ponder');
    assert.deepEqual([ponder.type, ponder.default], ['check', false]);
    client.send({ type: 'setoption', name: 'Ponder', value: true });
    client.send({ type: 'setoption', name: 'Threads', value: 1 });
    const text = engine.options.find((option) => option.type === 'string');
    client.send({ type: 'setoption', name: text.name, value: 'quit' });
    assert.equal((await refusal(client, 'a text option')).code, 'refused');

    client.send({ type: 'go', id: 1, mode: 'ponder', moves: ['e2e4', 'e7e5'], limits: { wtime: 2000, btime: 2000 } });
    await client.next((record) => record.type === 'info' && record.id === 1, 10000, 'ponder info');
    // No move while pondering, however long it takes.
    await new Promise((wake) => setTimeout(wake, 1500));
    assert.ok(!client.records.some((record) => record.type === 'bestmove'), 'no bestmove before the ponder hit');
    client.send({ type: 'ponderhit', id: 1 });
    const best = await client.next((record) => record.type === 'bestmove' && record.id === 1, 10000, 'bestmove after the hit');
    assert.equal(best.stopped, false);
    assert.match(best.move, /^[a-h][1-8][a-h][1-8]$/);

    client.send({ type: 'go', id: 2, fen: '7k/8/6K1/8/8/8/8/R7 w - - 0 1', limits: { depth: 6 } });
    const mate = await client.next((record) => record.type === 'info' && record.id === 2 && record.score?.mate !== undefined,
      10000, 'a mate score');
    assert.equal(mate.score.mate, 1);
    assert.equal((await client.next((record) => record.type === 'bestmove' && record.id === 2)).move, 'a1a8');
    const sent = server.sentLines();
    assert.ok(sent.includes('setoption name Ponder value true'));
    assert.ok(sent.some((line) => /^go ponder wtime 2000 btime 2000$/.test(line)));
    assert.ok(sent.includes('ponderhit'));
    assert.ok(!sent.some((line) => line.startsWith(`setoption name ${text.name}`)));
    await client.close();
  });
});

// A page that asks too much, and pages from elsewhere.
describe('the server under a misbehaving page', { skip: !existsSync(enginePath) && 'no orvel64' }, () => {
  let server;
  before(async () => {
    server = await startServer({ ORVEL_TRACE: '1' });
  });
  after(async () => {
    await server.stop();
  });

  test('a page that sends long games to check holds up no other page', async () => {
    const other = openClient(server);
    const abuser = openClient(server);
    await engineOf(other);
    await engineOf(abuser);
    const games = longGames(20, 6000);
    const sentAt = new Map();
    const trips = [];
    other.socket.on('message', (data) => {
      const record = JSON.parse(data.toString('utf8'));
      if (record.type === 'pong') trips.push(performance.now() - sentAt.get(record.id));
    });
    let id = 0;
    const pinger = setInterval(() => {
      sentAt.set(++id, performance.now());
      other.send({ type: 'ping', id });
    }, 20);
    games.forEach((moves, i) => abuser.send({ type: 'go', id: i + 1, moves, limits: { movetime: 50 } }));
    const last = await abuser.next((record) => record.type === 'error' || (record.type === 'bestmove' && record.id === 20),
      60000, 'the answer to the last search');
    clearInterval(pinger);
    await waitUntil(() => trips.length === id, 5000, 'the last pongs');
    assert.equal(last.type, 'bestmove');
    // Before, every game was replayed as it came, for a third of a second each.
    const worst = Math.max(...trips);
    assert.ok(worst < 1000, `the other page waited ${worst.toFixed(0)} ms for a pong`);
    const replay = new Chess();
    for (const move of games[19].slice(0, 5900)) replay.move({ from: move.slice(0, 2), to: move.slice(2, 4) });
    const positions = server.sentLines().filter((line) => line.startsWith('position '));
    assert.equal(positions[positions.length - 1], `position fen ${replay.fen()} moves ${games[19].slice(5900).join(' ')}`);
    await other.close();
    await abuser.close();
  });

  test('a page that does not take its replies is no longer read, and ends with its connection', async () => {
    const flood = await floodPings(server, 1000000);
    // The server reads on while TCP holds its pongs, then no more.
    let unread = flood.unsent();
    let steady = 0;
    await waitUntil(() => {
      steady = flood.unsent() === unread ? steady + 1 : 0;
      unread = flood.unsent();
      return steady >= 60;
    }, 120000, 'the server to stop reading');
    assert.ok(unread > 0, 'the server read every ping without sending the pongs');
    flood.destroy();
    const client = openClient(server);
    await engineOf(client);
    await searchAnswers(client, 1);
    await client.close();
  });

  test('with HOST=0.0.0.0, only its own names and addresses are answered (no DNS rebinding)', async () => {
    const open = await startServer({ HOST: '0.0.0.0', ORVEL_ALLOWED_HOSTS: 'chess.lan,board.example' });
    try {
      const port = open.host.split(':')[1];
      const target = { host: `127.0.0.1:${port}` };
      const address = Object.values(networkInterfaces()).flat().find((entry) => entry.family === 'IPv4' && !entry.internal);
      const cases = [
        [`evil.example:${port}`, `http://evil.example:${port}`, false],
        [`evil.example:${port}`, undefined, false],
        [`127.0.0.1:${port}`, `http://evil.example:${port}`, false],
        [`127.0.0.1:${port}`, `http://127.0.0.1:${port}`, true],
        [`localhost:${port}`, undefined, true],
        [`${hostname()}:${port}`, `http://${hostname()}:${port}`, true],
        [`Chess.LAN:${port}`, `http://Chess.LAN:${port}`, true],
        ...(address ? [[`${address.address}:${port}`, `http://${address.address}:${port}`, true]] : []),
      ];
      for (const [host, origin, accepted] of cases) {
        const what = `Host ${host}, Origin ${origin}`;
        if (origin === undefined || origin === `http://${host}`) {
          assert.equal((await get(target, '/', { Host: host })).status, accepted ? 200 : 403, what);
        }
        const client = openClient(target, origin === undefined ? { Host: host } : { Host: host, Origin: origin });
        if (accepted) await engineOf(client);
        else await assert.rejects(client.next(() => true, 5000, 'anything'), /connection ended|Unexpected server response: 403/, what);
        await client.close();
      }
    } finally {
      await open.stop();
    }
  });
});
