// The endgame tables' requests: what the page may ask is checked, and the
// prober is only ever run with the tables' folder and a FEN the server
// wrote itself, as an argument array (a stand-in prober records what it
// was given); hostile requests are refused before anything runs. A prober
// that hangs is cut by the time limit, and the real server answers
// GET /tables with and without SYZYGY_PATH (and gives its engines the
// tables).
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { answerTables, createTables, findTables, readFathom } from '../server/tables.mjs';
import { openClient, startServer, topDir, waitUntil } from './support.mjs';

const TABLES = join(topDir, 'tests', 'data', 'syzygy');
const FATHOM = '/usr/games/fathom';
const KQKR = '8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1';
const ANSWER = '[WDL "Draw"]\n[DTZ "0"]\n';

const folder = mkdtempSync(join(tmpdir(), 'orvel-tables-'));
after(() => rmSync(folder, { recursive: true, force: true }));

// A prober that writes each of its arguments on a line of `log` and
// answers a draw (or sleeps first).
function standIn(name, { sleep = 0 } = {}) {
  const path = join(folder, name);
  const log = `${path}.log`;
  writeFileSync(path, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${log}'; done\n` +
    `${sleep ? `exec sleep ${sleep}\n` : ''}printf '${ANSWER.replace(/\n/g, '\\n')}'\n`);
  chmodSync(path, 0o755);
  return { path, runs: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []) };
}

// The request as the HTTP server hands it over.
function request(query, headers = {}) {
  return [{ headers: { host: 'localhost:8080', ...headers } }, new URL(`/tables${query}`, 'http://localhost:8080')];
}

describe('table requests', () => {
  test('the tables found on a path: folders that exist, their largest table; others passed over', () => {
    assert.deepEqual(findTables(`${TABLES}:/no/such/folder::${TABLES}\n`), { folders: [TABLES], largest: 4 });
    assert.deepEqual(findTables(''), { folders: [], largest: 0 });
    assert.deepEqual(findTables(folder).largest, 0);
    assert.equal(readFathom('[WDL "CursedWin"]\n[DTZ "57"]\n').wdl, 'CursedWin');
    assert.equal(readFathom('[WDL "Win; rm"]\n[DTZ "5"]\n'), null);
    assert.equal(readFathom('error: unable to probe tablebase'), null);
  });

  test('hostile and malformed requests are refused and run nothing; good ones run the FEN as written afresh', async () => {
    const prober = standIn('fathom-args');
    const tables = createTables({ path: TABLES, fathom: prober.path });
    const refused = [
      ['?fen=' + encodeURIComponent(`${KQKR}; rm -rf /`), 400],
      ['?fen=' + encodeURIComponent(`--path=/etc ${KQKR}`), 400],
      ['?fen=' + encodeURIComponent(`${KQKR}\nquit`), 400],
      ['?fen=' + encodeURIComponent('$(touch /tmp/x) w - - 0 1'), 400],
      ['?fen=' + encodeURIComponent(`8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1${' '.repeat(100)}x`), 400],
      ['?fen=' + encodeURIComponent('8/8/8/3k4/8/8/1r6/KQ6 w - -'.replace('KQ6', 'KQ7')), 400],
      // The side not to move in check; a pawn on the last rank; no king.
      ['?fen=' + encodeURIComponent('4k3/8/8/8/8/8/8/r3K2Q b - - 0 1'), 400],
      ['?fen=' + encodeURIComponent('P7/8/8/3k4/8/8/8/K7 w - - 0 1'), 400],
      ['?fen=' + encodeURIComponent('8/8/8/8/8/8/1r6/KQ6 w - - 0 1'), 400],
      ['?fen=' + encodeURIComponent('k7/8/8/8/8/8/8/RK5R w HA - 0 1'), 400],
      ['?fen=', 400],
      [`?fen=${encodeURIComponent(KQKR)}&fen=${encodeURIComponent(KQKR)}`, 400],
      [`?fen=${encodeURIComponent(KQKR)}&path=/etc`, 400],
      ['?path=/etc', 400],
    ];
    for (const [query, code] of refused) {
      const [answerCode, answer] = await answerTables(tables, ...request(query));
      assert.equal(answerCode, code, query);
      assert.equal(answer.state, 'refused', query);
    }
    for (const headers of [{ origin: 'http://evil.example' }, { 'sec-fetch-site': 'cross-site' }]) {
      const [code] = await answerTables(tables, ...request(`?fen=${encodeURIComponent(KQKR)}`, headers));
      assert.equal(code, 403, JSON.stringify(headers));
    }
    assert.deepEqual(prober.runs(), [], 'no refused request ran the prober');

    // Spaces, four fields: written afresh; the prober is given the path and that FEN, one per position.
    const [code, answer] = await answerTables(tables, ...request(`?fen=${encodeURIComponent('  8/8/8/3k4/8/8/1r6/KQ6   w - -  ')}`));
    assert.equal(code, 200);
    assert.equal(answer.state, 'ok');
    assert.equal(answer.fen, KQKR);
    const runs = prober.runs();
    const paths = runs.filter((line) => line.startsWith('--path='));
    const fens = runs.filter((line) => !line.startsWith('--path='));
    assert.deepEqual([...new Set(paths)], [`--path=${TABLES}`]);
    assert.equal(fens.length, answer.moves.length + 1, 'the position and each after a move');
    assert.ok(fens.includes(KQKR));
    for (const fen of fens) assert.match(fen, /^[1-8pnbrqkPNBRQK/]+ [wb] - - \d+ \d+$/);
    // Asked again: answered from what was kept.
    await answerTables(tables, ...request(`?fen=${encodeURIComponent(KQKR)}`));
    assert.equal(prober.runs().length, runs.length);
  });

  test('positions the tables do not hold, and a server without tables', async () => {
    const prober = standIn('fathom-none');
    const tables = createTables({ path: TABLES, fathom: prober.path });
    const start = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
    assert.deepEqual(await tables.probe(start), { state: 'too-many', fen: start, men: 32, largest: 4 });
    assert.equal((await tables.probe('4k3/8/8/8/8/8/8/R3K3 w Q - 0 1')).state, 'castling');
    assert.deepEqual(prober.runs(), []);
    const none = createTables({ path: '', fathom: prober.path });
    assert.equal(none.configured, false);
    assert.equal((await none.probe(KQKR)).state, 'none');
    assert.deepEqual(await answerTables(none, ...request('')), [200, { state: 'none', largest: 0 }]);
  });

  test('too many runs waiting: new requests are turned away until they are done', async () => {
    const prober = standIn('fathom-queue', { sleep: 30 });
    const tables = createTables({ path: TABLES, fathom: prober.path, timeoutMs: 200, running: 1, queue: 4 });
    const first = tables.probe('8/8/8/8/8/2k5/8/KQ6 w - - 0 1');
    const [code, answer] = await answerTables(tables, ...request(`?fen=${encodeURIComponent(KQKR)}`));
    assert.deepEqual([code, answer.state], [503, 'busy']);
    assert.equal((await first).state, 'ok');
    assert.equal((await answerTables(tables, ...request(`?fen=${encodeURIComponent(KQKR)}`)))[0], 200);
  });

  test('a prober that hangs is cut by the time limit: the moves stay unknown', async () => {
    const prober = standIn('fathom-slow', { sleep: 30 });
    const tables = createTables({ path: TABLES, fathom: prober.path, timeoutMs: 300 });
    const started = Date.now();
    const answer = await tables.probe('8/8/8/8/8/2k5/8/KQ6 w - - 0 1');
    assert.ok(Date.now() - started < 25000, 'cut well before the prober would end');
    assert.equal(answer.state, 'ok');
    assert.equal(answer.root, null);
    assert.ok(answer.moves.every((move) => move.result === null));
  });
});

describe('the server\'s tables', () => {
  let withTables;
  let without;
  before(async () => {
    withTables = await startServer({ SYZYGY_PATH: TABLES });
    without = await startServer({ SYZYGY_PATH: '' });
  });
  after(async () => {
    await withTables?.stop();
    await without?.stop();
  });

  test('GET /tables says what is configured; a position is probed, hostile text refused', async () => {
    const ask = async (server, query, headers = {}) => {
      const response = await fetch(`${server.url}tables${query}`, { headers });
      return [response.status, await response.json()];
    };
    assert.deepEqual(await ask(withTables, ''), [200, { state: 'ready', largest: 4 }]);
    assert.deepEqual(await ask(without, ''), [200, { state: 'none', largest: 0 }]);
    const [code, answer] = await ask(withTables, `?fen=${encodeURIComponent(KQKR)}`);
    assert.equal(code, 200);
    assert.equal(answer.moves.length, 15);
    if (existsSync(FATHOM)) assert.equal(answer.root.result, 'win');
    assert.equal((await ask(withTables, `?fen=${encodeURIComponent(`${KQKR}; rm -rf /`)}`))[0], 400);
    assert.equal((await ask(withTables, `?fen=${encodeURIComponent(KQKR)}`, { origin: 'http://evil.example' }))[0], 403);
    assert.equal((await ask(without, `?fen=${encodeURIComponent(KQKR)}`))[1].state, 'none');
  });

  test('the engines are given the same tables', async () => {
    const client = openClient(withTables);
    try {
      await client.next((record) => record.type === 'engine', 20000, 'the engine');
      const line = `setoption name SyzygyPath value ${TABLES}`;
      await waitUntil(() => withTables.sentLines().includes(line), 20000, line);
    } finally {
      await client.close();
    }
  });
});
