// Chess960 through both protocols and both builds: perft against the counts
// recorded with the reference engine, castling in and out in each
// protocol's form, and whole games refereed move by move.
import { test } from 'node:test';
import assert from 'node:assert';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { executables, runScript, SANITIZED, startSession } from './line_session.mjs';
import { CecpEngine, Chess960Game, UciEngine, playGame, seededRandom, startFen960 } from '../driver/index.mjs';

const DATA = process.env.ORVEL_TEST_DATA;
const ROWS = readFileSync(join(DATA, 'chess960-perft.tsv'), 'utf8').trim().split('\n')
  .map((line) => line.split('\t'))
  .map(([fen, depth, count, label]) => ({ fen, depth: Number(depth), count, label }));

// The fen line of "d": "info string fen ..." in UCI, "# fen ..." in CECP.
const fenOf = (lines) => lines.filter((line) => /^(info string|#) fen /.test(line))
  .map((line) => line.replace(/^(info string|#) fen /, ''));

for (const engine of executables()) {
  test(`${engine.name}: go perft of every start position to depth 4, of the castling cases and of standard positions equals the reference`, async () => {
    // The deep rows only where the engine runs at full speed.
    const rows = ROWS.filter((row) => row.depth <= (SANITIZED ? 4 : row.label.startsWith('start') ? 6 : 5))
      .filter((row) => !SANITIZED || !row.label.startsWith('start') || Number(row.label.split(' ')[1]) % 32 === 0);
    const wrong = [];
    for (const chess960 of [true, false]) {
      const part = rows.filter((row) => row.label.startsWith('standard') !== chess960);
      const script = ['uci', `setoption name UCI_Chess960 value ${chess960}`];
      for (const row of part) script.push(`position fen ${row.fen}`, `go perft ${row.depth}`);
      script.push('quit');
      const { code, lines } = await runScript(engine.path, script, { timeoutMs: 600000 });
      assert.equal(code, 0);
      const totals = lines.filter((line) => line.startsWith('Nodes searched: ')).map((line) => line.split(': ')[1]);
      assert.equal(totals.length, part.length);
      part.forEach((row, i) => {
        if (totals[i] !== row.count) wrong.push(`${row.label} depth ${row.depth}: ${totals[i]} for ${row.count} (${row.fen})`);
      });
    }
    assert.deepEqual(wrong, []);
  });

  test(`${engine.name}: castling in and out in UCI (king takes own rook) and CECP (O-O, O-O-O)`, async () => {
    // Each case: a Chess960 position, the castling as UCI and CECP write it,
    // and the position after it.
    const cases = [
      ['r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1', 'g1h1', 'O-O', 'r5kr/8/8/8/8/8/8/R4RK1 b kq'],
      ['r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1', 'g1a1', 'O-O-O', 'r5kr/8/8/8/8/8/8/2KR3R b kq'],
      ['1r3kr1/6p1/8/8/8/8/6P1/1R3KR1 b GBgb - 0 1', 'f8g8', 'O-O', '1r3rk1/6p1/8/8/8/8/6P1/1R3KR1 w KQ'],
      ['2rk3r/2p5/8/8/8/8/2P5/2RK3R b HChc - 0 1', 'd8c8', 'O-O-O', '2kr3r/2p5/8/8/8/8/2P5/2RK3R w KQ'],
      // X-FEN in and out: K is the outermost rook, a file letter an inner one.
      ['rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1', 'e1b1', 'O-O-O', 'rr2k2r/8/8/8/8/8/8/R1KR3R b kb'],
    ];
    const fenKey = (fen) => fen.split(' ').slice(0, 3).join(' ');
    for (const [start, uci, cecp, after] of cases) {
      const viaUci = await runScript(engine.path, [
        'uci', 'setoption name UCI_Chess960 value true', `position fen ${start} moves ${uci}`, 'd', 'quit',
      ]);
      const viaCecp = await runScript(engine.path, [
        'xboard', 'protover 2', 'new', 'variant fischerandom', 'force', `setboard ${start}`, `usermove ${cecp}`, 'd', 'quit',
      ]);
      for (const [protocol, run] of [['UCI', viaUci], ['CECP', viaCecp]]) {
        const fens = fenOf(run.lines);
        assert.equal(fens.length, 1, `${protocol} ${start}: ${run.lines.join('\n')}`);
        assert.equal(fenKey(fens[0]), after, `${protocol} ${start} ${protocol === 'UCI' ? uci : cecp}`);
      }
    }
    // The engine's own castling: the one legal move here.
    const only = 'k3r3/8/8/8/8/6p1/6P1/5KRB w G - 0 1';
    const uci = await runScript(engine.path, ['uci', 'setoption name UCI_Chess960 value true', `position fen ${only}`, 'go depth 2', 'go perft 1', 'quit']);
    assert.ok(uci.lines.some((line) => /^bestmove f1g1\b/.test(line)), uci.lines.join('\n'));
    assert.ok(uci.lines.includes('f1g1: 1'), uci.lines.join('\n'));
    const cecp = await runScript(engine.path, ['xboard', 'protover 2', 'new', 'variant fischerandom', `setboard ${only}`, 'sd 2', 'go', 'quit']);
    assert.ok(cecp.lines.includes('move O-O'), cecp.lines.join('\n'));
  });

  test(`${engine.name}: standard chess takes the king taking its own rook as castling, and writes e1g1`, async () => {
    const open = 'e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 b1c3 d7d6 d2d3 c8e6 c1e3 d8d7 d1d2';
    const uci = await runScript(engine.path, ['uci', `position startpos moves ${open} e8a8 e1h1`, 'd', 'quit']);
    assert.deepEqual(fenOf(uci.lines), ['2kr1b1r/pppq1ppp/2npbn2/4p3/2B1P3/2NPBN2/PPPQ1PPP/R4RK1 b - - 6 8']);
    const cecp = await runScript(engine.path, [
      'xboard', 'protover 2', 'new', 'force', ...open.split(' ').map((m) => `usermove ${m}`), 'usermove e8a8', 'usermove O-O', 'd', 'quit',
    ]);
    assert.deepEqual(fenOf(cecp.lines).map((fen) => fen.split(' ').slice(0, 3).join(' ')), ['2kr1b1r/pppq1ppp/2npbn2/4p3/2B1P3/2NPBN2/PPPQ1PPP/R4RK1 b -']);
    // Without Chess960 the engine's castling stays the king's two-file move.
    const perft = await runScript(engine.path, ['uci', 'position fen r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq - 0 1', 'go perft 1', 'quit']);
    assert.ok(perft.lines.includes('e1g1: 1') && perft.lines.includes('e1c1: 1'), perft.lines.join('\n'));
  });
}

// True when every move of the line is legal in turn from fen and written in
// the protocol's form (castling: 'uci' king takes rook, 'cecp' O-O).
function legalLine(fen, moves, protocol = 'uci') {
  const game = new Chess960Game(fen);
  return moves.every((move) => game.play(move)?.[protocol] === move);
}

for (const engine of executables()) {
  test(`${engine.name}: searches with threads, MultiPV, a level and analysis in Chess960 give legal lines`, async () => {
    // Castling is open to both sides at once.
    const fen = 'rk2r3/1ppqbppp/p1n2n2/3pp3/3PP3/P1N2N2/1PPQBPPP/RK2R3 w EAea - 0 8';
    const uci = startSession(engine.path);
    const cecp = startSession(engine.path);
    try {
      for (const line of ['uci', 'setoption name UCI_Chess960 value true', 'setoption name Threads value 2',
        'setoption name MultiPV value 3', `position fen ${fen}`, `go depth ${SANITIZED ? 3 : 6}`]) uci.send(line);
      await uci.expect(/^bestmove /, 60000);
      for (const line of ['setoption name Threads value 1', 'setoption name MultiPV value 1',
        'setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value 1000',
        `position fen ${fen}`, 'go movetime 300']) uci.send(line);
      await uci.expect(/^bestmove /, 60000);
      const lines = uci.lines.filter((line) => / pv /.test(line));
      const ranks = new Set(lines.map((line) => / multipv (\d+) /.exec(line)?.[1]).filter(Boolean));
      assert.deepEqual([...ranks].sort(), ['1', '2', '3'], uci.lines.join('\n'));
      for (const line of lines) assert.ok(legalLine(fen, line.split(' pv ')[1].split(' ')), line);
      const best = uci.lines.filter((line) => line.startsWith('bestmove ')).map((line) => line.split(' ')[1]);
      assert.equal(best.length, 2);
      for (const move of best) assert.ok(legalLine(fen, [move]), move);

      for (const line of ['xboard', 'protover 2', 'new', 'variant fischerandom', 'force', `setboard ${fen}`, 'post',
        'analyze']) cecp.send(line);
      // Thinking lines: ply score time nodes, then the line in CECP's form.
      const thinking = /^ *(\d+) -?\d+ \d+ \d+ \S/;
      await cecp.expect((line) => Number(thinking.exec(line)?.[1]) >= (SANITIZED ? 3 : 5), 60000);
      cecp.send('exit');
      cecp.send('quit');
      await cecp.waitExit(20000);
      const shown = cecp.lines.filter((line) => thinking.test(line));
      for (const line of shown) {
        const pv = line.trim().split(/\s+/).slice(4).filter((word) => !/^[(<{]/.test(word));
        assert.ok(legalLine(fen, pv, 'cecp'), line);
      }
      uci.send('quit');
      await uci.waitExit(20000);
    } finally {
      uci.kill();
      cecp.kill();
    }
  });
}

test('Chess960 games through both protocols, refereed move by move', { timeout: 600000 }, async () => {
  const list = executables();
  const random = seededRandom(960);
  let castlings = 0;
  for (const [i, { path, name }] of list.entries()) {
    const other = list[(i + 1) % list.length];
    // One engine speaks UCI, the other CECP; then the colours change.
    for (const round of [0, 1]) {
      const uci = await new UciEngine(path, { name: `${name} uci` }).start();
      const cecp = await new CecpEngine(other.path, { name: `${other.name} cecp` }).start();
      try {
        const fen = startFen960(Math.floor(random() * 960));
        const [white, black] = round === 0 ? [uci, cecp] : [cecp, uci];
        const game = await playGame(white, black, {
          fen, variant: 'chess960', depth: SANITIZED ? 2 : 4, maxPlies: 80,
          timeControl: { mps: 0, baseSeconds: 600, incSeconds: 0 },
        });
        assert.ok(game.plies > 0, `${fen}: ${game.moves.join(' ')}`);
        const replay = new Chess960Game(fen);
        castlings += game.moves.filter((move) => replay.play(move)?.cecp.startsWith('O-O')).length;
      } finally {
        await uci.quit();
        await cecp.quit();
      }
    }
  }
  // The games castle (the engines' searches are fixed by depth and seed).
  if (!SANITIZED) assert.ok(castlings > 0);
});
