// The default search on the evaluation net (option UseNNUE): legal moves from
// positions full of castling, en passant and promotions, standard and
// Chess960, with one and with helper threads; a bench of its own, the same
// on every run and in both builds; Classic's bench unchanged by the switch;
// "eval" names the evaluation the search stands on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess, Chess960Game, playCoordinate } from '../driver/index.mjs';
import { executables, runScript, uciSession } from './line_session.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));

const DATA = process.env.ORVEL_TEST_DATA ?? join(HERE, '..', 'data');
const signature = (file) => Number(readFileSync(join(DATA, file), 'utf8').trim());

const POSITIONS = [
  { fen: 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', go: 'go depth 7' },
  { fen: 'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', go: 'go depth 7' },
  { fen: '1n2k2r/P5P1/8/8/8/8/1p4p1/R3K1N1 b Qk - 0 1', go: 'go depth 7' },
  { fen: '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1', go: 'go nodes 30000', threads: 2 },
  { fen: '1r3kr1/6p1/8/8/8/8/6P1/1R3KR1 w GBgb - 0 1', go: 'go depth 7', chess960: true },
  { fen: 'bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9', go: 'go nodes 30000', chess960: true, threads: 2 },
];

function benchNodes(lines) {
  const found = lines.filter((line) => line.startsWith('Nodes: '));
  assert.equal(found.length, 1, lines.join('\n'));
  return Number(found[0].slice('Nodes: '.length));
}

test('on the net (the default) the default search plays legal moves, with helper threads too, and eval says which evaluation it uses', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-search-net-'));
  try {
    for (const engine of executables()) {
      const session = await uciSession(engine, folder);
      try {
        session.send('setoption name OwnBook value false');
        session.send('position startpos');
        session.send('eval');
        session.send('isready');
        await session.expect(/^readyok$/);
        assert.ok(session.lines.some((line) => / used by the search$/.test(line) && line.startsWith('info string eval net ')),
          session.lines.join('\n'));
        session.send('setoption name UseNNUE value false');
        session.send('eval');
        await session.expect(/^info string eval assess -?\d+ \(the own evaluation, side to move's view\) used by the search$/);
        session.send('setoption name UseNNUE value true');
        session.send('eval');
        await session.expect(/^info string eval net -?\d+ \(the evaluation net, side to move's view\) used by the search$/);
        for (const { fen, go, chess960 = false, threads = 1 } of POSITIONS) {
          session.send(`setoption name UCI_Chess960 value ${chess960}`);
          session.send(`setoption name Threads value ${threads}`);
          session.send(`position fen ${fen}`);
          session.send(go);
          const line = await session.expect(/^bestmove /);
          const move = line.split(' ')[1];
          const legal = chess960 ? new Chess960Game(fen).play(move) : playCoordinate(new Chess(fen), move);
          assert.ok(legal, `${engine.name}: ${move} is legal in ${fen}`);
        }
        session.send('quit');
        assert.equal(await session.waitExit(), 0);
      } finally {
        session.kill();
      }
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('the bench on the net is the same on every run and in both builds, and assess is another; Classic ignores the switch', async () => {
  const totals = [];
  for (const engine of executables()) {
    const { code, lines } = await runScript(engine.path, [
      'uci', 'setoption name UseNNUE value true', 'bench', 'bench', 'setoption name UseNNUE value false', 'bench',
      'quit',
    ]);
    assert.equal(code, 0);
    const ends = lines.map((line, i) => (line.startsWith('Nodes: ') ? i : -1)).filter((i) => i >= 0);
    assert.equal(ends.length, 3, lines.join('\n'));
    const first = benchNodes(lines.slice(0, ends[0] + 1));
    const second = benchNodes(lines.slice(ends[0] + 1, ends[1] + 1));
    const assess = benchNodes(lines.slice(ends[1] + 1));
    assert.equal(second, first, `${engine.name}: the second bench on the net`);
    assert.equal(first, signature('bench-signature-default.txt'), 'the net is the default evaluation');
    assert.notEqual(assess, first, 'assess, not the net');
    totals.push({ name: engine.name, total: first });
  }
  for (const other of totals.slice(1)) assert.equal(other.total, totals[0].total, `${other.name} against ${totals[0].name}`);

  const [engine] = executables();
  const { lines } = await runScript(engine.path, [
    'uci', 'setoption name UseNNUE value true', 'setoption name Classic value true', 'bench', 'quit',
  ]);
  assert.equal(benchNodes(lines), signature('bench-signature.txt'), 'Classic stays the frozen search');
});
