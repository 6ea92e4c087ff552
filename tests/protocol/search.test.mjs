// The search through the real executables: depth limit 0, mate scores,
// table sizes, and the two builds agreeing on everything but the clock.
// The scores and the eval line of the frozen search (option Classic) are
// its own: those cases set it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ENGINES, SANITIZED, runEngine, thinkingLines, moveReplies } from './engine_run.mjs';

const HEADER = 'depth score time nodes move\n';
const BACK_RANK = 'setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1';
// Position 5 of the built-in test suite.
const MIDDLE_GAME = 'setboard r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1';

if (ENGINES.length === 0) test('no engine executable given (ORVEL64 / ORVEL32)', { skip: true }, () => {});

for (const [name, exe] of ENGINES) {
  test(`${name}: sd 0 prints the header only and plays the first move with score -32000`, async () => {
    const r = await runEngine(exe, 'xboard\noption Classic=1\nnew\nlevel 40 5 0\nsd 0\nusermove e2e4\nquit\n');
    assert.equal(r.code, 0);
    assert.equal(r.stdout.split(HEADER).length, 2);
    assert.equal(thinkingLines(r.stdout).length, 0);
    assert.equal(moveReplies(r.stdout).length, 1);
    assert.match(r.stdout, /\neval score = -32000\n/);
  });

  test(`${name}: no clock given yet: the first move at once, score 0`, async () => {
    const r = await runEngine(exe, 'xboard\nnew\nusermove e2e4\nquit\n');
    assert.equal(r.code, 0);
    assert.equal(thinkingLines(r.stdout).length, 0);
    assert.equal(moveReplies(r.stdout).length, 1);
    assert.match(r.stdout, /\neval score = 0\n/);
  });

  test(`${name}: a mate is scored 29000 plus the game ply whatever its distance`, async () => {
    const r = await runEngine(exe, `xboard\noption Classic=1\n${BACK_RANK}\nlevel 40 5 0\nsd 4\ngo\nquit\n`);
    assert.equal(r.code, 0);
    assert.deepEqual(moveReplies(r.stdout), ['a1a8']);
    const lines = thinkingLines(r.stdout);
    assert.deepEqual([...new Set(lines.map((l) => l.depth))], [1, 2, 3, 4]);
    assert.equal(lines.at(-1).score, 29000);
  });

  test(`${name}: memory sizes, and values out of range that keep the old size, all leave a working table`, async () => {
    const sizes = SANITIZED ? ['1', '0', '-5', '40000000', '64'] : ['1', '0', '-5', '40000000', '45', '100', '64'];
    let input = 'xboard\nlevel 40 5 0\nsd 3\n';
    for (const s of sizes) input += `memory ${s}\n${MIDDLE_GAME}\ngo\n`;
    const r = await runEngine(exe, input + 'quit\n');
    assert.equal(r.code, 0);
    const replies = moveReplies(r.stdout);
    assert.equal(replies.length, sizes.length);
    assert.equal(r.stdout.split(HEADER).length, sizes.length + 1);
  });
}

const BUILDS = new Map(ENGINES);
test('both builds search alike: same thinking lines but for the time, same move, with either search', {
  skip: !(BUILDS.has('orvel64') && BUILDS.has('orvel')) && 'needs both executables',
}, async () => {
  for (const option of ['', 'option Classic=1\n']) {
    const input = `xboard\n${option}${MIDDLE_GAME}\nlevel 40 5 0\nsd ${SANITIZED ? 4 : 6}\ngo\nquit\n`;
    const [a, b] = await Promise.all([runEngine(BUILDS.get('orvel64'), input), runEngine(BUILDS.get('orvel'), input)]);
    const strip = (r) => thinkingLines(r.stdout).map((l) => `${l.depth} ${l.score} ${l.nodes} ${l.move}`);
    assert.ok(strip(a).length > 0, option);
    assert.deepEqual(strip(b), strip(a), option);
    assert.deepEqual(moveReplies(b.stdout), moveReplies(a.stdout), option);
  }
});
