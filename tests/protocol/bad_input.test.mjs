// Whatever arrives on standard input, the engine keeps its game intact and
// goes on answering. Each case ends with legal commands whose output shows
// that the game is still the one it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ENGINES, START_ROWS, runEngine, boards, applyMoves, moveReplies } from './engine_run.mjs';

const ILLEGAL_POSITION = 'tellusererror Illegal position\n';

function illegalReplies(stdout) {
  return [...stdout.matchAll(/^Illegal move: (.*)$/gm)].map((m) => m[1]);
}

if (ENGINES.length === 0) test('no engine executable given (ORVEL64 / ORVEL32)', { skip: true }, () => {});

for (const [name, exe] of ENGINES) {
  test(`${name}: an overlong line is cut to its first 255 characters`, async () => {
    const input =
      'xboard\nnew\nforce\n' +
      'x'.repeat(600) + '\n' +
      // "usermove" cut after "userm": not a move, and the rest is no command.
      ' '.repeat(250) + 'usermove e2e4\n' +
      // "usermove" and its blanks fill the 255 characters: no move text there.
      'usermove' + ' '.repeat(247) + 'e2e4\n' +
      // The move text cut in two: only "e2" is left.
      'usermove ' + ' '.repeat(244) + 'e2e4\n' +
      'usermove d2d4\n';
    const r = await runEngine(exe, input);
    assert.equal(r.code, 0);
    assert.deepEqual(illegalReplies(r.stdout), ['e2']);
    const bs = boards(r.stdout);
    assert.equal(bs.length, 2);
    assert.deepEqual(bs[1], applyMoves(START_ROWS, ['d2d4']));
  });

  test(`${name}: NUL and non-ASCII bytes`, async () => {
    const input = Buffer.concat([
      Buffer.from('xboard\nnew\nforce\n'),
      Buffer.from('us\0ermove e2e4\n', 'latin1'),
      Buffer.from('\0usermove e2e4\n', 'latin1'),
      Buffer.from([0xff, 0xfe, 0x80, 0x0a]),
      Buffer.from('new\xc3\xa9\n', 'latin1'),
      Buffer.from('usermove \xc3\xa92e4\n', 'latin1'),
      Buffer.from('usermove e2\xffe4\n', 'latin1'),
      Buffer.from('sd \xff\xff\n', 'latin1'),
      // The text after a NUL byte is not part of the line.
      Buffer.from('usermove e2e4\0 garbage\n', 'latin1'),
      Buffer.from('usermove e7e5\n'),
    ]);
    const r = await runEngine(exe, input);
    assert.equal(r.code, 0);
    assert.deepEqual(illegalReplies(r.stdout), ['\xc3\xa92e4', 'e2\xffe4']);
    const bs = boards(r.stdout);
    assert.equal(bs.length, 3);
    assert.deepEqual(bs[2], applyMoves(START_ROWS, ['e2e4', 'e7e5']));
  });

  test(`${name}: missing and non-numeric arguments keep the old values`, async () => {
    const input =
      'xboard\nnew\nlevel\nlevel x y\nlevel 40\nlevel 40 ' + 'x'.repeat(200) + '\nlevel 40 1:' + '9'.repeat(150) + '\n' +
      'time\ntime abc\notim\nresult\nmemory\nmemory abc\n' +
      'level 40 5 0\nsd 2\nsd\nsd abc\nsd -\nsd \n' +
      'usermove e2e4\n';
    const r = await runEngine(exe, input);
    assert.equal(r.code, 0);
    assert.equal(moveReplies(r.stdout).length, 1);
    const depths = [...r.stdout.matchAll(/^(\d+) -?\d+ \d+ \d+ \S+$/gm)].map((m) => Number(m[1]));
    assert.equal(Math.max(...depths), 2, 'sd 2 still holds');
  });

  test(`${name}: memory and sd values out of range`, async () => {
    const input =
      'xboard\nmemory 0\nmemory -5\nmemory 40000000\nmemory 99999999999999999999\nmemory 1\n' +
      'sd 1000\nsd -3\nsd 99999999999999999999\nsd 3\nnew\nlevel 40 5 0\nusermove e2e4\n' +
      'sd 1000\nlevel 40 1 0\nnew\ntime 300\nusermove d2d4\nquit\n';
    const r = await runEngine(exe, input);
    assert.equal(r.code, 0);
    assert.equal(moveReplies(r.stdout).length, 2);
    assert.equal(boards(r.stdout).length, 6);
  });

  test(`${name}: usermove without text, unreadable text and illegal moves change nothing`, async () => {
    const input =
      'xboard\nnew\nforce\nusermove e2e4\n' +
      'usermove\nusermove   \nusermove z9z9\nusermove e7\nusermove e7e5x\nusermove e2e4\n' +
      'usermove e4e6\nusermove d1d3\nusermove e8e7\nusermove e7e8\nusermove e7e5q\n' +
      'usermove e7e5\nusermove g1f3\n';
    const r = await runEngine(exe, input);
    assert.equal(r.code, 0);
    assert.deepEqual(illegalReplies(r.stdout), ['z9z9', 'e7', 'e7e5x', 'e2e4', 'e4e6', 'd1d3', 'e8e7', 'e7e8', 'e7e5q']);
    const bs = boards(r.stdout);
    assert.equal(bs.length, 4);
    assert.deepEqual(bs[3], applyMoves(START_ROWS, ['e2e4', 'e7e5', 'g1f3']));
    // Force mode held through the rejected moves: nothing was searched.
    assert.equal(moveReplies(r.stdout).length, 0);
  });

  test(`${name}: an illegal move keeps an answered game from searching on go`, async () => {
    const r = await runEngine(exe, 'xboard\nnew\nsd 1\nusermove e2e4\nusermove a1a5\ngo\nquit\n');
    assert.equal(r.code, 0);
    assert.deepEqual(illegalReplies(r.stdout), ['a1a5']);
    assert.equal(moveReplies(r.stdout).length, 1);
  });

  test(`${name}: setboard lines that are not positions leave the game as it was`, async () => {
    const bad = [
      'setboard',
      'setboard garbage',
      'setboard 8/8/8/8/8/8/8/8 w - - 0 1',
      'setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1',
      'setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR',
      'setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1',
      'setboard rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
      'setboard rnbqqbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
      'setboard ' + 'K'.repeat(300) + ' w - - 0 1',
      'setboard ' + '8/'.repeat(100) + ' w',
    ];
    const input = 'xboard\nnew\nforce\nusermove e2e4\n' + bad.join('\n') + '\nusermove e7e5\n';
    const r = await runEngine(exe, input);
    assert.equal(r.code, 0);
    // The 300-character line is cut to 255: still a setboard line, and no position.
    assert.equal(r.stdout.split(ILLEGAL_POSITION).length - 1, bad.length);
    const bs = boards(r.stdout);
    assert.equal(bs.length, 3);
    assert.deepEqual(bs[2], applyMoves(START_ROWS, ['e2e4', 'e7e5']));
  });

  test(`${name}: a position with nine queens is set up and searched safely`, async () => {
    const r = await runEngine(exe,
      'xboard\nsetboard k7/2Q5/8/4Q3/8/7Q/1Q6/KQQQQQQ1 w - - 0 1\nsd 3\nlevel 40 5 0\ngo\nforce\nusermove a2a7\nquit\n');
    assert.equal(r.code, 0);
    assert.equal(boards(r.stdout).length, 1, 'go prints no board');
    assert.equal(moveReplies(r.stdout).length, 1);
    assert.deepEqual(illegalReplies(r.stdout), ['a2a7']);
  });

  test(`${name}: moves and searches before any new are refused safely`, async () => {
    const r = await runEngine(exe,
      'xboard\nusermove e2e4\ngo\nforce\nusermove e2e4\nresult 1-0\nnew\nforce\nusermove e2e4\n');
    assert.equal(r.code, 0);
    assert.deepEqual(illegalReplies(r.stdout), ['e2e4', 'e2e4']);
    assert.equal(moveReplies(r.stdout).length, 0);
    const bs = boards(r.stdout);
    assert.equal(bs.length, 2);
    assert.deepEqual(bs[1], applyMoves(START_ROWS, ['e2e4']));
  });

  test(`${name}: end of input in the middle of a line`, async () => {
    const a = await runEngine(exe, 'xboard\nnew\nforce\nusermove e2e4');
    assert.equal(a.code, 0);
    assert.deepEqual(boards(a.stdout).at(-1), applyMoves(START_ROWS, ['e2e4']));
    const b = await runEngine(exe, 'xboard\nnew\nusermo');
    assert.equal(b.code, 0);
    assert.equal(boards(b.stdout).length, 1);
  });

  test(`${name}: a last line without its newline is read whole, longer than the lines before it and at the line limit`, async () => {
    // The longest line handed out whole is 40958 characters; one more and it is cut, and UCI drops a cut line.
    const longest = 'isready' + ' '.repeat(40958 - 7);
    const cases = [
      ['uci\nisready', ['readyok']],
      ['uci\nisready\r', ['readyok']],
      [`uci\n${longest}`, ['readyok']],
      [`uci\n${longest} `, []],
      ['xboard\nping 123456789', ['pong 123456789']],
    ];
    for (const [input, replies] of cases) {
      const r = await runEngine(exe, input);
      assert.equal(r.code, 0);
      const seen = r.stdout.split('\n').filter((line) => /^(readyok|pong|info string)/.test(line));
      assert.deepEqual(seen, replies, JSON.stringify(input.slice(-20)));
    }
  });

  test(`${name}: a last line without its newline at the edge of the reader's first read`, () => {
    // Standard input from a file: the reader's first read takes this many bytes (its buffer less one).
    const FIRST_READ = (1 << 18) - 1;
    const folder = mkdtempSync(join(tmpdir(), 'orvel-edge-'));
    try {
      const protocols = [
        ['uci\n', 'isready\n', 'isready', 'readyok', 'readyok'],
        ['xboard\n', 'ping 1\n', 'ping 123456789', 'pong 1', 'pong 123456789'],
      ];
      // The last line ends with the first read, or starts in it and ends after it.
      for (const end of [FIRST_READ, FIRST_READ + 3]) {
        for (const [head, filler, last, fillerReply, lastReply] of protocols) {
          const count = Math.floor((end - head.length - last.length - 1) / filler.length);
          // A line of blanks, which changes nothing, puts the last line where it belongs.
          const blanks = ' '.repeat(end - head.length - count * filler.length - last.length - 1) + '\n';
          const input = head + filler.repeat(count) + blanks + last;
          assert.equal(input.length, end);
          const file = join(folder, 'input');
          writeFileSync(file, input);
          const fd = openSync(file, 'r');
          let r;
          try {
            r = spawnSync(exe, [], { cwd: folder, stdio: [fd, 'pipe', 'pipe'], maxBuffer: 1 << 24, timeout: 60000 });
          } finally {
            closeSync(fd);
          }
          assert.equal(r.status, 0);
          const replies = r.stdout.toString('latin1').split('\n').filter((line) => /^(readyok|pong|info string)/.test(line));
          assert.equal(replies.length, count + 1, `${last} ending at byte ${end}`);
          assert.ok(replies.slice(0, -1).every((line) => line === fillerReply));
          assert.equal(replies.at(-1), lastReply, `${last} ending at byte ${end}`);
        }
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test(`${name}: a force-mode game longer than the key history`, async () => {
    const shuffle = ['g1f3', 'g8f6', 'f3g1', 'f6g8'];
    const moves = [];
    for (let i = 0; i < 1200; i++) moves.push(shuffle[i % 4]);
    const input = 'xboard\nnew\nforce\n' + moves.map((m) => `usermove ${m}\n`).join('') +
      'usermove e2e4\nsd 2\nlevel 40 5 0\ngo\nquit\n';
    const r = await runEngine(exe, input, { timeoutMs: 300000 });
    assert.equal(r.code, 0);
    assert.equal(illegalReplies(r.stdout).length, 0);
    const bs = boards(r.stdout);
    assert.equal(bs.length, 1202);
    assert.deepEqual(bs.at(-1), applyMoves(START_ROWS, ['e2e4']));
    assert.equal(moveReplies(r.stdout).length, 1, 'black still finds a move at ply 1201');
  });
}
