// Console and xboard transcripts through the real executables, and piped
// scripts of either protocol that are read while the engine searches.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ENGINES, SANITIZED, START_ROWS, runEngine, boards, applyMoves, thinkingLines, moveReplies,
} from './engine_run.mjs';
import { Chess, playCoordinate, longGameWithoutRepetition, seededRandom } from '../driver/index.mjs';

const FEATURES =
  'feature myname="Orvel 0203 LX"\n' +
  'feature reuse=1\n' +
  'feature setboard=1\n' +
  'feature memory=1\n' +
  'feature smp=1\n' +
  'feature usermove=1\n' +
  'feature san=0\n' +
  'feature time=1\n' +
  'feature debug=1\n' +
  // Added to the ten: GUIs send ping only when it is announced, and the
  // engine ignores the interrupt signal.
  'feature ping=1\n' +
  'feature sigint=0\n' +
  // Standard chess and Chess960.
  'feature variants="normal,fischerandom"\n' +
  // Syzygy tables, set with "egtpath syzygy PATH".
  'feature egt="syzygy"\n' +
  // The options xboard's engine-settings dialog shows.
  'feature option="MultiPV -spin 1 1 64"\n' +
  'feature option="Move_Overhead -spin 10 0 5000"\n' +
  'feature option="SyzygyProbeLimit -spin 7 0 7"\n' +
  'feature option="UCI_LimitStrength -check 0"\n' +
  'feature option="UCI_Elo -spin 2400 800 2400"\n' +
  'feature option="Skill_Level -spin 20 0 20"\n' +
  'feature option="LevelSeed -spin 0 0 2147483647"\n' +
  'feature option="BookFile -file book.bin"\n' +
  'feature option="BookVariety -check 0"\n' +
  // The frozen search instead of the default one.
  'feature option="Classic -check 0"\n' +
  'feature option="EvalFile -file <built-in>"\n' +
  'feature done=1\n';

// Polyglot reference keys of the start position and after e2e4, d7d5, e4e5,
// f7f5, e1e2, e8f7; "hash" prints their low 32 bits.
const REFERENCE_KEYS = [
  0x463b96181691fc9cn, 0x823c9b50fd114196n, 0x0756b94461c50fb0n, 0x662fafb965db29d4n,
  0x22a48b5a8e47ff78n, 0x652a607ca3f242c1n, 0x00fdd303c946bdd9n,
];

const BANNER = /^\nOrvel 0203 LX by [^\n]+\n[^\n]*[Cc]opyright[^\n]*\n\n/;

function afterBanner(stdout) {
  const m = BANNER.exec(stdout);
  assert.ok(m, `no banner in ${JSON.stringify(stdout.slice(0, 200))}`);
  return stdout.slice(m[0].length);
}

if (ENGINES.length === 0) test('no engine executable given (ORVEL64 / ORVEL32)', { skip: true }, () => {});

for (const [name, exe] of ENGINES) {
  test(`${name}: banner, console prompt and quit`, async () => {
    const r = await runEngine(exe, 'quit\n');
    assert.equal(r.code, 0);
    assert.equal(afterBanner(r.stdout), '> ');
  });

  test(`${name}: xboard and protover handshake`, async () => {
    const r = await runEngine(exe, 'xboard\nprotover 2\nquit\n');
    assert.equal(r.code, 0);
    // The prompt is printed before "xboard" is read, never after.
    assert.equal(afterBanner(r.stdout), '> feature done=0\n' + FEATURES);
  });

  test(`${name}: protover matches inside a word; white, black, random, cores, otim, unknown commands print nothing`, async () => {
    const r = await runEngine(exe, 'xboard\nxprotoverx 2\nwhite\nblack\nrandom\ncores 4\notim 500\nfoo bar\nresult 1-0\nquit\n');
    assert.equal(r.code, 0);
    assert.equal(afterBanner(r.stdout), '> feature done=0\n' + FEATURES);
  });

  test(`${name}: blank lines and lines of blanks are ignored`, async () => {
    const r = await runEngine(exe, '\n   \n\t \nquit\n');
    assert.equal(r.code, 0);
    assert.equal(afterBanner(r.stdout), '> > > > ');
  });

  test(`${name}: end of input ends the process with status 0`, async () => {
    const r = await runEngine(exe, 'new\n');
    assert.equal(r.code, 0);
    assert.deepEqual(boards(r.stdout), [START_ROWS]);
  });

  test(`${name}: new and setboard print the board`, async () => {
    const r = await runEngine(exe,
      'xboard\nnew\nsetboard 1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b ---- - 0 1\nquit\n');
    assert.equal(r.code, 0);
    assert.equal(afterBanner(r.stdout),
      '> feature done=0\n' +
      '###ABCDEFGH###\n#8 rnbqkbnr\n#7 pppppppp\n#6 --------\n#5 --------\n' +
      '#4 --------\n#3 --------\n#2 PPPPPPPP\n#1 RNBQKBNR\n' +
      '###ABCDEFGH###\n#8 -k-r----\n#7 pp-b-R--\n#6 ---q--pp\n#5 ----p---\n' +
      '#4 --B-----\n#3 ----Q---\n#2 PPP--B--\n#1 --K-----\n');
  });

  test(`${name}: a usermove game line prints both boards, the reply and the eval line`, async () => {
    const r = await runEngine(exe, 'xboard\nnew\nlevel 40 5 0\nsd 2\nusermove e2e4\nquit\n');
    assert.equal(r.code, 0);
    const out = afterBanner(r.stdout);
    const m = /^> feature done=0\n(###[^]*?)# no book\.bin found\ndepth score time nodes move\n([^]*?)(###[^]*?)move ([a-h][1-8][a-h][1-8])\n\neval score = (-?\d+)\n$/.exec(out);
    assert.ok(m, out);
    const bs = boards(out);
    assert.equal(bs.length, 3);
    assert.deepEqual(bs[1], applyMoves(START_ROWS, ['e2e4']));
    assert.deepEqual(bs[2], applyMoves(bs[1], [m[4]]));
    const lines = thinkingLines(m[2]);
    assert.equal(lines.at(-1).depth, 2);
    assert.equal(lines.at(-1).move, m[4]);
    assert.equal(Number(m[5]), lines.at(-1).score);
  });

  test(`${name}: force mode records moves without searching; go then plays for the side to move`, async () => {
    const r = await runEngine(exe, 'xboard\nnew\nsd 1\nforce\nusermove e2e4\nusermove e7e5\ngo\nquit\n');
    assert.equal(r.code, 0);
    const bs = boards(r.stdout);
    assert.equal(bs.length, 3, 'boards of new, e2e4 and e7e5 only: go prints no board');
    assert.deepEqual(bs[2], applyMoves(START_ROWS, ['e2e4', 'e7e5']));
    const replies = moveReplies(r.stdout);
    assert.equal(replies.length, 1);
    assert.match(replies[0], /^[a-h][12][a-h][1-5]$/, 'a white move');
    assert.doesNotMatch(r.stdout, /eval score/);
    // The search ran once, after "go".
    assert.equal(r.stdout.split('depth score time nodes move\n').length, 2);
    assert.ok(r.stdout.indexOf('depth score') > r.stdout.lastIndexOf('###ABCDEFGH###'));
  });

  test(`${name}: go after an answered usermove is ignored until new`, async () => {
    const r = await runEngine(exe, 'xboard\nnew\nsd 1\nusermove e2e4\ngo\ngo\nnew\ngo\nquit\n');
    assert.equal(r.code, 0);
    assert.equal(moveReplies(r.stdout).length, 2);
  });

  test(`${name}: go after force plays again from where the game stands`, async () => {
    const r = await runEngine(exe, 'xboard\nnew\nsd 1\nusermove e2e4\nforce\ngo\nquit\n');
    assert.equal(r.code, 0);
    const replies = moveReplies(r.stdout);
    assert.equal(replies.length, 2);
    assert.match(replies[0], /^[a-h][78][a-h][5-6]$/, 'black answers e2e4');
    assert.match(replies[1], /^[a-h][12][a-h][1-5]$/, 'then white moves on go');
  });

  test(`${name}: sd bounds the search depth`, async () => {
    const r = await runEngine(exe, 'xboard\nnew\nlevel 40 5 0\nsd 3\nusermove e2e4\nsd 0x2\nusermove d2d4\nquit\n');
    assert.equal(r.code, 0);
    const [first, second] = r.stdout.split('depth score time nodes move\n').slice(1);
    assert.ok(second, r.stdout);
    assert.deepEqual([...new Set(thinkingLines(first).map((l) => l.depth))], [1, 2, 3]);
    assert.deepEqual([...new Set(thinkingLines(second).map((l) => l.depth))], [1, 2]);
  });

  test(`${name}: level and time bound the search by the clock`, async () => {
    // level 40 1: 60 / 40 = 1 second a move; time 300 then leaves
    // (300 - 100 * 1) / 39 / 100, about 0.05 seconds.
    const r = await runEngine(exe, 'xboard\nnew\nlevel 40 1 0\ntime 300\notim 300\nusermove e2e4\nquit\n');
    assert.equal(r.code, 0);
    assert.equal(moveReplies(r.stdout).length, 1);
    const lines = thinkingLines(r.stdout);
    assert.ok(lines.length > 0);
    assert.ok(lines.at(-1).depth < 96);
    for (const l of lines) assert.ok(l.centiseconds <= (SANITIZED ? 200 : 50), `${l.centiseconds} cs`);
  });

  test(`${name}: level reads minutes and seconds as decimal numbers`, async () => {
    // A budget of a second or more lets the search reach depth 4 at once; a
    // budget of 0 seconds stops it at its first node.
    const cases = [
      ['level 4 0:09 0', true],   // 9 s for 4 moves: 2 s
      ['level 1 0:08 0', true],   // 8 s
      ['level 1 08 0', true],     // 8 minutes
      ['level 2 1:08 0', true],   // 34 s
      ['level 1 00:00 0', false],
      ['level 40 0:30 0', false], // 30 s for 40 moves: 0 s
    ];
    for (const [level, searches] of cases) {
      const r = await runEngine(exe, `xboard\nnew\n${level}\nsd 4\nusermove e2e4\nquit\n`);
      assert.equal(r.code, 0);
      assert.equal(moveReplies(r.stdout).length, 1, level);
      const depths = [...new Set(thinkingLines(r.stdout).map((l) => l.depth))];
      assert.deepEqual(depths, searches ? [1, 2, 3, 4] : [], level);
    }
  });

  test(`${name}: result announces a mate only when the last score is above 29900`, async () => {
    // The frozen search scores a mate 29000 plus the game ply: above 29900
    // only late in a game, so reach ply 1003 by shuffling knights, then the
    // fool's mate.
    const shuffle = ['g1f3', 'g8f6', 'f3g1', 'f6g8'];
    let input = 'xboard\noption Classic=1\nnew\nsd 2\nlevel 40 5 0\nusermove e2e4\nresult 1-0\nforce\n';
    for (let i = 0; i < 1000; i++) input += `usermove ${shuffle[i % 4]}\n`;
    input += 'new\nforce\n';
    for (let i = 0; i < 1000; i++) input += `usermove ${shuffle[i % 4]}\n`;
    input += 'usermove f2f3\nusermove e7e5\nusermove g2g4\ngo\nresult 0-1 {Black mates}\nquit\n';
    const r = await runEngine(exe, input);
    assert.equal(r.code, 0);
    assert.deepEqual(moveReplies(r.stdout).slice(-1), ['d8h4']);
    const lines = thinkingLines(r.stdout);
    assert.ok(lines.at(-1).score > 29900, `${lines.at(-1).score}`);
    assert.equal(r.stdout.split('\ncomputer mates\n').length, 2, 'announced once, after the mate only');
    assert.ok(r.stdout.endsWith('move d8h4\n\ncomputer mates\n'));
  });

  test(`${name}: hash prints the seven reference key lines and the game goes on from there`, async () => {
    const r = await runEngine(exe, 'xboard\nhash\nforce\nusermove g1f3\nquit\n');
    assert.equal(r.code, 0);
    const expected = REFERENCE_KEYS.map((k) => `# hash ${(k & 0xffffffffn).toString(16)} \n`).join('');
    assert.ok(r.stdout.includes(expected), r.stdout);
    const bs = boards(r.stdout);
    assert.equal(bs.length, 8, 'start board, six moves, then g1f3');
    const afterSix = applyMoves(START_ROWS, ['e2e4', 'd7d5', 'e4e5', 'f7f5', 'e1e2', 'e8f7']);
    assert.deepEqual(bs[6], afterSix);
    assert.deepEqual(bs[7], applyMoves(afterSix, ['g1f3']));
  });

  // perft and test also run in the sanitizer build (some 15 seconds each there).
  test(`${name}: perft counts the start position to depth 6 and ends the run`, async () => {
    const r = await runEngine(exe, 'perft\nhash\n', { timeoutMs: 600000 });
    assert.equal(r.code, 0);
    const out = afterBanner(r.stdout);
    assert.equal(out,
      '> Doing Perft depth 6:\n' +
      '###ABCDEFGH###\n#8 rnbqkbnr\n#7 pppppppp\n#6 --------\n#5 --------\n' +
      '#4 --------\n#3 --------\n#2 PPPPPPPP\n#1 RNBQKBNR\n' +
      'Nodecount:119060324 \n');
  });

  test(`${name}: test runs the six positions, prints the totals and ends the run`, async () => {
    // The frozen search (option Classic) chooses its six moves and counts
    // its nodes as ever, at depth 9; the default search prints the same
    // report from depth 18.
    const runs = [
      { option: 'option Classic=1\n', depth: 9, chosen: ['d6d1', 'f2f3', 'f6f5', 'd4f3', 'c3d5', 'a2a4'], found: 3, nodes: 16496701 },
      { option: '', depth: 18 },
    ];
    for (const { option, depth, chosen, found, nodes } of runs) {
      const r = await runEngine(exe, `xboard\n${option}test\nhash\n`, { timeoutMs: 900000 });
      assert.equal(r.code, 0);
      const announcements = ['d6d1', 'd5', 'f6f5', 'e5e6', 'c3d5', 'g5g6'];
      const parts = r.stdout.split(/^Doing BK Test (0[1-6]):\n/m);
      assert.equal(parts.length, 13, r.stdout);
      const moves = [];
      for (let i = 0; i < 6; i++) {
        assert.equal(parts[1 + 2 * i], `0${i + 1}`);
        const body = parts[2 + 2 * i];
        assert.equal(boards(body).length, 1);
        assert.match(body, /# no book\.bin found\ndepth score time nodes move\n/);
        const m = new RegExp(`\\nsearched: ${announcements[i]}\\nfound:move ([a-h][1-8][a-h][1-8][qrbn]?)\\ntime: \\d+\\.\\d{6} \\n`)
          .exec(body);
        assert.ok(m, body);
        moves.push(m[1]);
        assert.equal(thinkingLines(body).at(-1).depth, depth);
      }
      const totals = /\n\n\ntotal found: ([0-6]) \ntotal seconds: \d+ \ntotal nodes: (-?\d+) \n\n\n$/.exec(parts[12]);
      assert.ok(totals, parts[12]);
      if (chosen) assert.deepEqual([moves, Number(totals[1]), Number(totals[2])], [chosen, found, nodes], option);
      assert.doesNotMatch(r.stdout, /# hash/, 'the run ended after test');
    }
  });
}

// Piped scripts, written at once: each behaves as if nothing were read
// while a search runs, whatever its length (longer than the reader's
// buffer, too), and no line is lost.
const padded = (text, length) => text + ' '.repeat(length - text.length);
const bestMoves = (stdout) => [...stdout.matchAll(/^bestmove (\S+)/gm)].map((m) => m[1]);
const legalAfter = (moves, reply) => playCoordinate(new Chess(fenAfterMoves(moves)), reply) !== null;

function fenAfterMoves(moves) {
  const chess = new Chess();
  for (const move of moves) playCoordinate(chess, move);
  return chess.fen();
}

const LONG_GAME = longGameWithoutRepetition(80, seededRandom(14));

// A UCI line of `length` characters (padded with blanks) ending in `ending`;
// whole: it is read (and sets up e2e4), else it is dropped.
function longUciLine(length, ending, whole) {
  return {
    name: `a UCI line of ${length} characters ending in ${ending === '\r\n' ? 'CRLF' : 'LF'} is ${whole ? 'read whole' : 'dropped'}`,
    input: `uci${ending}${padded('position startpos moves e2e4', length)}${ending}go depth 1${ending}quit${ending}`,
    check(stdout) {
      const best = bestMoves(stdout);
      assert.equal(best.length, 1, stdout);
      assert.ok(legalAfter(whole ? ['e2e4'] : [], best[0]), best[0]);
    },
  };
}

const PIPED_SCRIPTS = [
  {
    name: 'a move, 30,000 pings and quit: the move, then every pong in order',
    input: 'xboard\nnew\nst 1\nusermove e2e4\n' +
      Array.from({ length: 30000 }, (_, i) => `ping ${i + 1}\n`).join('') + 'quit\n',
    check(stdout) {
      assert.equal(moveReplies(stdout).length, 1, 'the move');
      const pongs = [...stdout.matchAll(/^pong (\d+)$/gm)];
      assert.equal(pongs.length, 30000);
      assert.ok(pongs.every((m, i) => Number(m[1]) === i + 1), 'in order');
      assert.ok(pongs[0].index > stdout.search(/^move /m), 'after the move');
    },
  },
  {
    name: '1,000 pairs of an 80-ply position and go depth 3, then quit: 1,000 legal best moves',
    input: 'uci\n' +
      `position startpos moves ${LONG_GAME.join(' ')}\ngo depth 3\n`.repeat(1000) + 'quit\n',
    check(stdout) {
      const best = bestMoves(stdout);
      assert.equal(best.length, 1000);
      const legal = new Set(new Chess(fenAfterMoves(LONG_GAME)).moves({ verbose: true }).map((m) => m.lan));
      assert.ok(best.every((move) => legal.has(move)), 'legal');
    },
  },
  longUciLine(40958, '\r\n', true),
  longUciLine(40958, '\n', true),
  longUciLine(40959, '\r\n', false),
  longUciLine(40959, '\n', false),
];

for (const [name, exe] of ENGINES) {
  for (const script of PIPED_SCRIPTS) {
    test(`${name}: piped: ${script.name}`, async () => {
      const r = await runEngine(exe, script.input, { timeoutMs: SANITIZED ? 600000 : 120000 });
      assert.equal(r.code, 0);
      script.check(r.stdout);
    });
  }
}
