// CECP commands that GUIs send beyond the basic set: ping, undo, remove, st
// and the ones accepted without a reply.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { executables, startSession, runScript, SANITIZED } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const FEATURES = [
  'feature myname="Orvel 0203 LX"',
  'feature reuse=1',
  'feature setboard=1',
  'feature memory=1',
  'feature smp=1',
  'feature usermove=1',
  'feature san=0',
  'feature time=1',
  'feature debug=1',
  'feature ping=1',
  'feature sigint=0',
  'feature variants="normal,fischerandom"',
  'feature egt="syzygy"',
  'feature option="MultiPV -spin 1 1 64"',
  'feature option="Move_Overhead -spin 10 0 5000"',
  'feature option="SyzygyProbeLimit -spin 7 0 7"',
  'feature option="UCI_LimitStrength -check 0"',
  'feature option="UCI_Elo -spin 2400 800 2400"',
  'feature option="Skill_Level -spin 20 0 20"',
  'feature option="LevelSeed -spin 0 0 2147483647"',
  'feature option="BookFile -file book.bin"',
  'feature option="BookVariety -check 0"',
  'feature option="Classic -check 0"',
  'feature option="EvalFile -file <built-in>"',
  'feature done=1',
];

// Runs in an empty folder, so that no book.bin answers the opening moves.
function withEmptyFolder(body) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-cecp-'));
    try {
      await body(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

// The board printouts in the output, each as its nine lines joined.
function boards(lines) {
  const found = [];
  lines.forEach((line, i) => {
    if (line === '###ABCDEFGH###') found.push(lines.slice(i, i + 9).join('\n'));
  });
  return found;
}

for (const engine of executables()) {
  test(
    `${engine.name}: ping is answered after every earlier command, ping=1 announced`,
    withEmptyFolder(async (folder) => {
      const { code, lines } = await runScript(
        engine.path,
        ['xboard', 'protover 2', 'ping 1', 'new', 'sd 3', 'usermove e2e4', 'ping 2', 'ping', 'quit'],
        { cwd: folder },
      );
      assert.equal(code, 0);
      const first = lines.indexOf(FEATURES[0]);
      assert.deepEqual(lines.slice(first, first + FEATURES.length), FEATURES);
      const pong1 = lines.indexOf('pong 1');
      const move = lines.findIndex((line) => /^move [a-h][1-8][a-h][1-8]/.test(line));
      const pong2 = lines.indexOf('pong 2');
      assert.ok(pong1 > first + FEATURES.length - 1, lines.join('\n'));
      assert.ok(move > pong1 && pong2 > move, lines.join('\n'));
      assert.equal(lines[pong2 + 1], 'pong');
    }),
  );

  test(
    `${engine.name}: commands accepted silently`,
    withEmptyFolder(async (folder) => {
      const words = ['post', 'nopost', 'hard', 'easy', 'computer', 'name Some Opponent', 'rating 2100 1900',
        'accepted ping', 'rejected smp', 'variant normal'];
      const { lines } = await runScript(engine.path, ['xboard', 'ping 1', ...words, 'ping 2', 'quit'], { cwd: folder });
      const pong1 = lines.indexOf('pong 1');
      assert.equal(lines[pong1 + 1], 'pong 2', lines.join('\n'));
    }),
  );

  test(
    `${engine.name}: undo and remove take back plies`,
    withEmptyFolder(async (folder) => {
      const { code, lines } = await runScript(
        engine.path,
        [
          'xboard', 'new', 'force', 'usermove e2e4', 'usermove e7e5', 'usermove g1f3', 'undo', 'remove',
          // Nothing left to take back: both do nothing.
          'remove', 'undo',
          'go', 'ping 1', 'quit',
        ],
        { cwd: folder },
      );
      assert.equal(code, 0);
      const printed = boards(lines);
      // new, three moves, undo, remove.
      assert.equal(printed.length, 6, lines.join('\n'));
      const [initial, , afterE5, , undone, removed] = printed;
      assert.equal(undone, afterE5);
      assert.equal(removed, initial);
      // The engine then plays for White, the side to move again.
      const move = lines.find((line) => line.startsWith('move '));
      assert.match(move, /^move [a-h][12][a-h][34]/);
    }),
  );

  test(
    `${engine.name}: undo after a setboard that keeps the side to move`,
    withEmptyFolder(async (folder) => {
      // The side field x keeps White, the side to move before the setboard.
      const { lines } = await runScript(
        engine.path,
        ['xboard', 'new', 'setboard 4k3/8/8/8/8/8/8/4K3 x - - 0 1', 'force', 'usermove e1e2', 'usermove e8e7',
          'usermove e2e3', 'undo', 'usermove e2d3', 'ping 1', 'quit'],
        { cwd: folder },
      );
      assert.deepEqual(lines.filter((line) => line.startsWith('Illegal')), []);
      const printed = boards(lines);
      assert.equal(printed.at(-2), printed.at(-4), 'undo restores the position after e8e7');
      assert.match(printed.at(-1), /#3 ---K----/);
    }),
  );

  test(
    `${engine.name}: remove after the engine's reply restores the position and the side to move`,
    withEmptyFolder(async (folder) => {
      const { lines } = await runScript(
        engine.path,
        ['xboard', 'new', 'sd 2', 'usermove e2e4', 'remove', 'usermove d2d4', 'ping 1', 'quit'],
        { cwd: folder },
      );
      const printed = boards(lines);
      // new, e2e4, reply, remove, d2d4, reply.
      assert.equal(printed.length, 6, lines.join('\n'));
      assert.equal(printed[3], printed[0]);
      assert.match(printed[4], /#4 ---P----\n#3 --------\n#2 PPP-PPPP/);
      const moves = lines.filter((line) => line.startsWith('move '));
      assert.equal(moves.length, 2);
      assert.match(moves[1], /^move [a-h][78][a-h][56]/);
    }),
  );

  test(
    `${engine.name}: st fixes the time per move until the next level`,
    withEmptyFolder(async (folder) => {
      const session = startSession(engine.path, { cwd: folder });
      try {
        session.send('xboard');
        session.send('st 1');
        session.send('new');
        session.send('time 100000');
        session.send('otim 100000');
        session.send('ping 1');
        await session.expect(/^pong 1$/);
        let started = Date.now();
        session.send('go');
        await session.expect(/^move /, 5000 * SLOW);
        const fixed = Date.now() - started;
        assert.ok(fixed >= 500 && fixed <= 1500 * SLOW, `st 1 move took ${fixed} ms`);
        // "level" ends it: 1 minute for 40 moves with 4 seconds left gives a short budget.
        session.send('level 40 1 0');
        session.send('time 400');
        session.send('ping 2');
        await session.expect(/^pong 2$/);
        started = Date.now();
        session.send('go');
        await session.expect(/^move /, 5000 * SLOW);
        const leveled = Date.now() - started;
        assert.ok(leveled < 500 * SLOW, `level budget move took ${leveled} ms`);
        session.send('quit');
        assert.equal(await session.waitExit(), 0);
      } finally {
        session.kill();
      }
    }),
  );
}
