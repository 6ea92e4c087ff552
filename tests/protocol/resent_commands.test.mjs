// xboard commands that some GUIs and bridges send again before every move:
// "level" with the moves left in the period and the clock as its base,
// "memory" and "cores" with the values already in force. They must neither
// upset the clock nor throw away the table or a ponder search.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { CecpEngine, playGame, closeEngines, randomOpening, seededRandom } from '../driver/index.mjs';
import { cecpSession, executables, runScript, SANITIZED } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const MIDDLE_GAME = 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9';
const THINKING = /^(\d+) (-?\d+) (\d+) (\d+) \S+/;
const PERIOD = { mps: 40, baseSeconds: 10, incSeconds: 0 };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The nodes of the last thinking line of each search in the output.
function lastNodesOfEachSearch(lines) {
  const searches = [];
  for (const line of lines) {
    if (line === 'depth score time nodes move') searches.push(null);
    const m = THINKING.exec(line);
    if (m && searches.length > 0) searches[searches.length - 1] = Number(m[4]);
  }
  return searches;
}

// The processor time a process has used so far (user and system), in
// milliseconds, from /proc (Linux; clock ticks of 10 ms).
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ').pop().split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 10;
}

// python-chess's xboard driver: "level <moves left in the period> <clock> <increment>"
// before the clocks of every move. Each period's end is kept twice: the
// clock left as the referee sees it, and the period less the processor time
// the engine (one search thread, no pondering) spent in it, which a busy
// machine's scheduling does not eat into.
class LevelBeforeEveryMove extends CecpEngine {
  constructor(path, options) {
    super(path, options);
    this.periodEnds = [];
    this.periodCpuEnds = [];
  }

  async think(args) {
    const pid = this.process.child.pid;
    if (args.movesToGo === PERIOD.mps) this.periodCpuStart = cpuMs(pid);
    const seconds = Math.max(0, Math.floor(args.ownMs / 1000));
    this.process.send(`level ${args.movesToGo ?? 0} ${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')} 0`);
    const reply = await super.think(args);
    if (reply && args.movesToGo === 1) {
      this.periodEnds.push(args.ownMs - reply.elapsedMs);
      this.periodCpuEnds.push(PERIOD.baseSeconds * 1000 - (cpuMs(pid) - this.periodCpuStart));
    }
    return reply;
  }
}

for (const engine of executables()) {
  test(`${engine.name}: memory with the table's size and cores with the thread count keep what the engine has`, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-resent-'));
    try {
      // The same search twice ("undo" takes the engine's move back); between
      // them the command, and whether the second search finds its work in the table.
      const cases = [
        ['memory 64', true],
        ['cores 1', true],
        ['memory 64\ncores 1\nmemory 64', true],
        ['memory 32', false],
        ['memory', false],
      ];
      for (const [between, kept] of cases) {
        // The frozen search, whose second search takes nearly everything from a kept table.
        const script = ['xboard', 'protover 2', 'option Classic=1', 'post', `setboard ${MIDDLE_GAME}`, 'sd 7', 'st 100', 'go', 'force', 'undo',
          ...between.split('\n'), 'go', 'quit'];
        const { code, lines } = await runScript(resolve(engine.path), script, { cwd: folder, timeoutMs: 120000 * SLOW });
        assert.equal(code, 0);
        const [first, second] = lastNodesOfEachSearch(lines);
        if (kept) assert.ok(second * 10 < first, `${between}: ${first} nodes, then ${second}`);
        else assert.ok(second * 2 > first, `${between}: ${first} nodes, then ${second} from an empty table`);
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test(`${engine.name}: level, memory and cores that change nothing keep the ponder search going`, async () => {
    // [lines sent while the engine ponders, whether the ponder search goes on]
    const cases = [
      [['memory 64', 'cores 1', 'level 39 0:29 0', 'time 2900', 'otim 2900'], true],
      [['memory 32', 'time 2900', 'otim 2900'], false],
      [['cores 2', 'time 2900', 'otim 2900'], false],
    ];
    for (const [lines, goesOn] of cases) {
      const session = await cecpSession(engine);
      try {
        for (const line of ['hard', 'new', 'level 40 0:30 0', 'time 3000', 'otim 3000', 'usermove e2e4']) session.send(line);
        await session.expect(/^move /, 20000 * SLOW);
        session.send('hint');
        const hint = (await session.expect(/^Hint: /, 3000 * SLOW)).split(' ')[1];
        await sleep(300);
        const from = session.lines.length;
        for (const line of lines) session.send(line);
        session.send(`usermove ${hint}`);
        await session.expect(/^move /, 20000 * SLOW);
        const answered = session.lines.slice(from, session.cursor);
        // A ponder hit goes on with the ponder search; a new search prints its header.
        const headers = answered.filter((line) => line === 'depth score time nodes move').length;
        assert.equal(headers, goesOn ? 0 : 1, `${lines.join(', ')}:\n${answered.join('\n')}`);
        session.send('quit');
        assert.equal(await session.waitExit(5000 * SLOW), 0);
      } finally {
        session.kill();
      }
    }
  });
}

test('a 40-moves-in-10-s xboard game with level sent before every move keeps a reserve at the end of the period', { timeout: 600000 }, async (t) => {
  await Promise.all(executables().map(async (engine) => {
    // Both sides are driven so, and are as strong as each other: the game
    // lasts. One that ends before move 40 (a mate, a repetition) is played
    // again from another opening.
    let reachedEnd = false;
    for (let seed = 0; seed < 5 && !reachedEnd; seed++) {
      const engines = ['white', 'black'].map((side) => new LevelBeforeEveryMove(engine.path, { name: `${engine.name} (${side})` }));
      let failed = true;
      try {
        for (const e of engines) await e.start();
        // The referee scores a move more than 2 s past the clock as a loss on
        // time and fails the test; on the clock itself the reserve is measured
        // in processor time, which a busy machine cannot eat.
        const game = await playGame(engines[0], engines[1], {
          timeControl: PERIOD,
          opening: seed === 0 ? [] : randomOpening(2, seededRandom(seed)),
          maxPlies: 82,
          timeMarginMs: 2000,
        });
        failed = false;
        const ends = engines.flatMap((e) => e.periodEnds);
        const cpuEnds = engines.flatMap((e) => e.periodCpuEnds);
        reachedEnd = ends.length > 0;
        t.diagnostic(`${engine.name}: ${game.result} (${game.reason}, ${game.plies} plies), ${ends.map(Math.round)} ms left ` +
          `after move 40 (${cpuEnds} ms of processor time)`);
        // Sent once, the same control keeps about a quarter of a second.
        for (const left of cpuEnds) assert.ok(left >= 100, `${engine.name}: ${left} ms of processor time left after move 40`);
      } finally {
        await closeEngines(engines, failed);
      }
    }
    assert.ok(reachedEnd, `${engine.name}: no game reached move 40`);
  }));
});
