// What GUIs and bridges send that trips engines: option lines in any case,
// with spaces, without a value; the info lines they parse; "d" and "eval".
import { test } from 'node:test';
import assert from 'node:assert';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cecpSession, executables, SANITIZED, uciSession } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;

// Each option line and every line it must be answered with (none for most).
const OPTION_LINES = [
  ['setoption name MultiPV value 2', []],
  ['setoption name multipv value 1', []],
  ['setoption name SKILL LEVEL value 20', []],
  ['setoption   name   Skill   Level   value   20  ', []],
  ['setoption name Hash Value 16', []],
  ['setoption name Clear Hash', []],
  ['setoption name clear hash value', []],
  ['setoption name UCI_Chess960', []],
  ['setoption name Ponder value', []],
  ['setoption name BookFile value', ['info string no book file: playing without a book']],
  ['setoption name bookfile value /no such dir/my book.bin',
    ['info string book /no such dir/my book.bin not found or not a regular file: playing without a book']],
  ['setoption name Foo Bar value 3', ['info string unknown option: Foo Bar']],
  ['setoption name Contempt Factor value 30', ['info string unknown option: Contempt Factor']],
  ['setoption name', ['info string setoption without a name']],
  ['setoption', ['info string setoption without a name']],
];

// The usual fields in the usual order, one space between words.
const INFO = /^info depth \d+ (seldepth \d+ )?(multipv \d+ )?score (cp|mate) -?\d+( lowerbound| upperbound)?( wdl \d+ \d+ \d+)? nodes \d+ nps \d+ (hashfull \d+ )?(tbhits \d+ )?time \d+( pv [a-h][1-8][a-h][1-8][qrbn]?( [a-h][1-8][a-h][1-8][qrbn]?)*)?$/;

function withEmptyFolder(body) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-habits-'));
    try {
      await body(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

// The lines the engine prints for `line`, up to the readyok of an isready after it.
async function answer(session, line) {
  const start = session.lines.length;
  session.send(line);
  session.send('isready');
  await session.expect(/^readyok$/, 20000 * SLOW);
  return session.lines.slice(start, session.lines.lastIndexOf('readyok'));
}

async function searchNodes(session, go) {
  session.send(go);
  await session.expect(/^bestmove /, 60000 * SLOW);
  const info = session.lines.filter((line) => INFO.test(line));
  return Number(/ nodes (\d+)/.exec(info.at(-1))[1]);
}

for (const engine of executables()) {
  test(`${engine.name}: option lines in any case, with spaces and without values`, withEmptyFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    try {
      for (const [line, expected] of OPTION_LINES) {
        assert.deepEqual((await answer(session, line)).filter((l) => l !== ''), expected, line);
      }
      // The lines took effect: MultiPV in lower case, UCI_Chess960 with TRUE.
      await answer(session, 'setoption name multipv value 2');
      session.send('position startpos');
      await searchNodes(session, 'go depth 3');
      const lines = session.lines.filter((line) => line.startsWith('info ') && !line.startsWith('info string'));
      for (const line of lines) {
        if (!line.includes(' currmove ')) assert.match(line, INFO);
        assert.doesNotMatch(line, /  | $/);
      }
      assert.ok(lines.some((line) => line.includes(' multipv 2 ')), lines.join('\n'));
      await answer(session, 'setoption name multipv value 1');
      await answer(session, 'setoption name uci_chess960 value TRUE');
      const perft = await answer(session, 'position fen r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1');
      assert.deepEqual(perft.filter((l) => l !== ''), []);
      session.send('go perft 1');
      await session.expect(/^Nodes searched: 24$/);
      // Castling on both sides, as the king taking its own rook.
      assert.ok(session.lines.includes('g1h1: 1') && session.lines.includes('g1a1: 1'), session.lines.join('\n'));
      session.send('quit');
      assert.equal(await session.waitExit(), 0);
    } finally {
      session.kill();
    }
  }));

  test(`${engine.name}: Clear Hash and ucinewgame clear the same`, withEmptyFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    try {
      const go = `go depth ${SANITIZED ? 5 : 7}`;
      session.send('position startpos moves e2e4 e7e5');
      const fresh = await searchNodes(session, go);
      const warm = await searchNodes(session, go);
      assert.notEqual(warm, fresh, 'the second search reads the first one\'s table');
      await answer(session, 'setoption name Clear Hash');
      assert.equal(await searchNodes(session, go), fresh);
      await searchNodes(session, go);
      await answer(session, 'ucinewgame');
      session.send('position startpos moves e2e4 e7e5');
      assert.equal(await searchNodes(session, go), fresh);
      session.send('quit');
      assert.equal(await session.waitExit(), 0);
    } finally {
      session.kill();
    }
  }));

  test(`${engine.name}: d and eval in both protocols, every line marked for the GUI`, withEmptyFolder(async (folder) => {
    const fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
    const uci = await uciSession(engine, folder);
    const cecp = await cecpSession(engine, folder);
    try {
      const viaUci = await answer(uci, `position fen ${fen}`).then(() => answer(uci, 'd'));
      const evalUci = await answer(uci, 'eval');
      cecp.send('force');
      cecp.send(`setboard ${fen}`);
      cecp.send('ping 1');
      await cecp.expect(/^pong 1$/);
      const start = cecp.lines.length;
      cecp.send('d');
      cecp.send('eval');
      cecp.send('ping 2');
      await cecp.expect(/^pong 2$/);
      const viaCecp = cecp.lines.slice(start, cecp.lines.indexOf('pong 2'));
      for (const [prefix, lines] of [['info string ', [...viaUci, ...evalUci]], ['# ', viaCecp]]) {
        const shown = lines.filter((line) => line !== '');
        assert.ok(shown.length >= 15, shown.join('\n'));
        for (const line of shown) assert.ok(line.startsWith(prefix), `${JSON.stringify(line)} starts with ${JSON.stringify(prefix)}`);
        const text = shown.map((line) => line.slice(prefix.length));
        assert.ok(text.includes(`fen ${fen}`), text.join('\n'));
        assert.ok(text.includes('8 r . b q k b n r'), text.join('\n'));
        assert.ok(text.some((line) => /^key [0-9a-f]{16}$/.test(line)), text.join('\n'));
        const total = text.find((line) => line.startsWith('eval total '));
        assert.match(total ?? '', /^eval total -?\d+ /);
      }
      uci.send('quit');
      cecp.send('quit');
      assert.equal(await uci.waitExit(), 0);
      assert.equal(await cecp.waitExit(), 0);
    } finally {
      uci.kill();
      cecp.kill();
    }
  }));
}
