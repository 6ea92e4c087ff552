// The Windows executables (make windows) under Wine, driven through pipes as
// a GUI on Windows drives them. The handshake, perft, bench, test, the
// net's scores, a fixed-depth search, the book and Chess960 print the same
// bytes as the Linux build of the same kind (the times aside); a game against
// itself with "?" and "force" during its searches; UCI "go infinite" and
// "stop"; two threads.
// One Wine server, kept for the whole file, serves every run; its prefix
// lives in the build folder.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Chess, playCoordinate } from '../driver/index.mjs';
import { startSession } from './line_session.mjs';
import { NET_LINES } from './net_positions.mjs';

const WINDOWS_DIR = process.env.ORVEL_WINDOWS ? resolve(process.env.ORVEL_WINDOWS) : null;
const DATA = process.env.ORVEL_TEST_DATA;
const MIDDLE_GAME = 'r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1';
// Chess960: the castling rook shields its king (74868 paths of 4 plies), and
// a position where castling (king f1, rook g1) is the one legal move.
const CHESS960 = 'k7/8/8/8/8/8/8/qRK4R w HB - 0 1';
const CASTLING_ONLY = 'k3r3/8/8/8/8/6p1/6P1/5KRB w G - 0 1';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
// A Polyglot entry: the initial position's key, e2e4, weight 1.
const START_E2E4 = Buffer.from('463b96181691fc9c031c000100000000', 'hex');

// Every Wine program of this file: the prefix in the build folder, no debug
// channels, no offer to install Mono or Gecko when the prefix is made.
if (WINDOWS_DIR) {
  process.env.WINEPREFIX = join(WINDOWS_DIR, 'wine');
  process.env.WINEDEBUG = '-all';
  process.env.WINEDLLOVERRIDES = 'mscoree,mshtml=';
}

// A Windows path for Wine: given a Unix path, Wine would start the program
// through start.exe, a process in between that a kill would not reach (and
// whose CPU time is not the engine's). The same happens when the loader of
// 32-bit programs is given a 64-bit one, so that one gets Wine's 64-bit
// loader (Debian keeps it out of the PATH).
const windowsPath = (path) => `Z:${path.replaceAll('/', '\\')}`;
const WINE64 = ['/usr/lib/wine/wine64', '/usr/bin/wine64'].find((path) => existsSync(path)) ?? 'wine';
const wineCommand = (path) => [path.endsWith('64.exe') ? WINE64 : 'wine', windowsPath(path)];

// The executables and, where it is built, the Linux executable of the same
// kind, whose output theirs must equal.
const BUILDS = [
  { name: 'orvel64.exe', linux: process.env.ORVEL64 },
  { name: 'orvel.exe', linux: process.env.ORVEL32 },
].map((build) => ({ ...build, path: WINDOWS_DIR && join(WINDOWS_DIR, build.name) }));

// Runs `path` (a Windows executable under Wine, or a Linux one) on a whole
// script in a fresh folder; resolves to its output. With `until`, the last
// line waits until the output matches it (a "quit" after the move).
function runScript(path, lines, { until, prepare, timeoutMs = 60000 } = {}) {
  const wine = path.endsWith('.exe');
  const cwd = mkdtempSync(join(tmpdir(), 'orvel-windows-'));
  if (prepare) prepare(cwd);
  return new Promise((done, fail) => {
    const [command, ...args] = wine ? wineCommand(path) : [path];
    const child = spawn(command, args, { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    let err = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`${path} did not finish within ${timeoutMs} ms`));
    }, timeoutMs);
    const last = until ? lines.at(-1) : null;
    let waiting = last !== null;
    child.stdout.on('data', (data) => {
      out.push(data);
      if (waiting && until.test(Buffer.concat(out).toString('latin1'))) {
        waiting = false;
        child.stdin.end(`${last}\n`);
      }
    });
    child.stderr.on('data', (data) => { err += data; });
    child.stdin.on('error', () => {});
    child.on('error', fail);
    child.on('close', (code) => {
      clearTimeout(timer);
      rmSync(cwd, { recursive: true, force: true });
      done({ code, stdout: Buffer.concat(out).toString('latin1'), stderr: err });
    });
    const text = (last === null ? lines : lines.slice(0, -1)).map((line) => `${line}\n`).join('');
    if (last === null) child.stdin.end(text);
    else child.stdin.write(text);
  });
}

function session(build, folder) {
  const [command, ...args] = wineCommand(build.path);
  return startSession(command, { cwd: folder, args });
}

// The xboard handshake (Wine's first start of a session can be slow).
async function xboardHandshake(engine) {
  engine.send('xboard');
  engine.send('protover 2');
  await engine.expect(/^feature done=1$/, 20000);
}

// Why nothing here can run, or null.
function whyNoWine() {
  if (!WINDOWS_DIR) return 'the Windows executables are tested from the plain build only';
  if (spawnSync('wine', ['--version']).error) return 'Wine is not installed (scripts/setup.sh installs it)';
  return null;
}

const noWine = whyNoWine();
for (const build of BUILDS) {
  if (!noWine && !existsSync(build.path)) build.skip = `${build.name} is not built (make windows)`;
}
if (!noWine && BUILDS.some((build) => !build.skip)) {
  mkdirSync(process.env.WINEPREFIX, { recursive: true });
  // One server for every run of the file; should the file end without
  // stopping it, it leaves 30 s after its last program.
  spawnSync('wineserver', ['-p30'], { stdio: 'ignore' });
  after(() => spawnSync('wineserver', ['-k'], { stdio: 'ignore' }));
  // The first program made in a new prefix takes a while longer (it makes
  // the prefix); one that cannot run says why on its standard error.
  for (const build of BUILDS.filter((each) => !each.skip)) {
    const probe = await runScript(build.path, ['quit'], { timeoutMs: 180000 });
    if (!/^Orvel /m.test(probe.stdout)) {
      const why = probe.stderr.trim().split('\n').at(-1) ?? '';
      build.skip = `Wine cannot run ${build.name} here (${why}; orvel.exe needs wine32:i386)`;
    }
  }
}

// The output with what depends on the clock taken out: the time field of
// the thinking lines and the times of "test" and "bench".
function untimed(stdout) {
  return stdout
    .replace(/^(\d+ -?\d+ )\d+( \d+ [a-h])/gm, '$1_$2')
    .replace(/^(time: |total seconds: |NPS: ).*$/gm, '$1_')
    .replace(/^(info .*) nps \d+ time \d+/gm, '$1 nps _ time _');
}

for (const build of BUILDS) {
  const skipped = (t) => {
    const why = noWine ?? build.skip;
    if (why) t.skip(why);
    return Boolean(why);
  };

  test(`${build.name}: handshake, perft, bench, test, searches and the book print what the Linux build prints`, async (t) => {
    if (skipped(t)) return;
    const signature = (file) => readFileSync(join(DATA, file), 'latin1').trim();
    const afterMove = ['xboard', 'new', 'go', 'quit'];
    // The frozen search (option Classic) as ever, the default search by
    // its own signature.
    const classic = 'option Classic=1';
    const cases = [
      { script: ['xboard', 'protover 2', 'quit'], expect: /^feature done=1$/m },
      { script: ['perft'], expect: /^Nodecount:119060324 $/m },
      { script: ['xboard', classic, 'bench', 'quit'], expect: new RegExp(`^Nodes: ${signature('bench-signature.txt')}$`, 'm') },
      { script: ['xboard', 'bench', 'quit'], expect: new RegExp(`^Nodes: ${signature('bench-signature-default.txt')}$`, 'm') },
      { script: [classic, 'test'], expect: /^total found: 3 $/m },
      { script: ['test'], expect: /^total found: [0-6] $/m },
      // The net's scores, updated move by move and refreshed, on every
      // instruction set of the build.
      { script: ['xboard', ...NET_LINES, 'quit'], expect: /^nnue 20 a5e5 scalar /m },
      // A table of 46 MB: 2^21 entries in the 64-bit builds, 2^20 in the
      // 32-bit ones (their node counts differ).
      {
        script: ['xboard', classic, 'memory 46', `setboard ${MIDDLE_GAME}`, 'post', 'st 60', 'sd 7', 'go', 'quit'],
        until: /^move /m,
        expect: /^move a1d1$/m,
      },
      {
        script: ['xboard', 'memory 46', `setboard ${MIDDLE_GAME}`, 'post', 'st 60', 'sd 7', 'go', 'quit'],
        until: /^move /m,
        expect: /^move [a-h][1-8][a-h][1-8]$/m,
      },
      // A book of one entry, e2e4 from the initial position; a folder
      // named book.bin, which is no book.
      {
        script: afterMove,
        until: /^move /m,
        prepare: (cwd) => writeFileSync(join(cwd, 'book.bin'), START_E2E4),
        expect: /^# Bookmove:move e2e4$/m,
      },
      {
        script: afterMove,
        until: /^move /m,
        prepare: (cwd) => mkdirSync(join(cwd, 'book.bin')),
        expect: /^# no book.bin found$/m,
      },
      // Chess960: perft in UCI, and castling, the one legal move, written
      // as each protocol writes it.
      {
        script: ['uci', 'setoption name UCI_Chess960 value true', `position fen ${CHESS960}`, 'go perft 4',
          `position fen ${CASTLING_ONLY}`, 'go depth 2', 'quit'],
        until: /^bestmove /m,
        expect: /^Nodes searched: 74868$[^]*^bestmove f1g1\b/m,
      },
      {
        script: ['xboard', 'protover 2', 'new', 'variant fischerandom', `setboard ${CASTLING_ONLY}`, 'sd 2', 'go', 'quit'],
        until: /^move /m,
        expect: /^move O-O$/m,
      },
    ];
    for (const { script, expect, ...options } of cases) {
      const [windows, linux] = await Promise.all([
        runScript(build.path, script, options),
        build.linux ? runScript(build.linux, script, options) : null,
      ]);
      assert.equal(windows.code, 0, script.join(', '));
      assert.doesNotMatch(windows.stdout, /\r/, 'newlines as they are');
      assert.match(windows.stdout, expect);
      if (linux) assert.equal(untimed(windows.stdout), untimed(linux.stdout), script.join(', '));
    }
  });

  test(`${build.name}: a game against itself with "?" and "force" during its searches`, async (t) => {
    if (skipped(t)) return;
    const folder = mkdtempSync(join(tmpdir(), 'orvel-windows-'));
    const engine = session(build, folder);
    try {
      await xboardHandshake(engine);
      engine.send('new');
      // A budget of 30 s a move: "?" and "force" end the long searches.
      engine.send('level 40 20 0');
      const chess = new Chess();
      const played = async (timeoutMs) => {
        const move = (await engine.expect(/^move /, timeoutMs)).split(' ')[1];
        assert.ok(playCoordinate(chess, move), `${move} is legal after ${chess.history().join(' ')}`);
      };
      for (let ply = 0; ply < 8; ply++) {
        const interrupt = ['', '?', '', 'force'][ply % 4];
        engine.send(interrupt ? 'sd 40' : 'sd 4');
        engine.send('go');
        if (!interrupt) {
          await played(20000);
          continue;
        }
        await engine.expect(/^depth score time nodes move$/, 10000);
        await sleep(300);
        const asked = Date.now();
        if (interrupt === '?') {
          engine.send('?');
          await played(10000);
          assert.ok(Date.now() - asked < 4000, `move ${Date.now() - asked} ms after "?"`);
        } else {
          engine.send('force');
          engine.send(`ping ${ply}`);
          await engine.expect(new RegExp(`^pong ${ply}$`), 10000);
          assert.ok(Date.now() - asked < 4000, `pong ${Date.now() - asked} ms after "force"`);
          // The search ended without a move; the engine then moves when told.
          engine.send('sd 4');
          engine.send('go');
          const next = engine.cursor;
          await played(20000);
          assert.ok(engine.lines.slice(next).some((line) => line === 'depth score time nodes move'), 'searched again');
        }
      }
      assert.equal(chess.history().length, 8);
      assert.equal(engine.lines.filter((line) => /^move /.test(line)).length, 8, 'one move a ply');
      engine.send('quit');
      assert.equal(await engine.waitExit(10000), 0);
    } finally {
      engine.kill();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test(`${build.name}: UCI go infinite searches until stop`, async (t) => {
    if (skipped(t)) return;
    const folder = mkdtempSync(join(tmpdir(), 'orvel-windows-'));
    const engine = session(build, folder);
    try {
      engine.send('uci');
      await engine.expect(/^uciok$/, 20000);
      engine.send('isready');
      await engine.expect(/^readyok$/);
      engine.send('position startpos moves e2e4');
      engine.send('go infinite');
      await engine.expect(/^info depth \d+ /, 10000);
      await sleep(1000);
      engine.send('isready');
      await engine.expect(/^readyok$/, 5000);
      assert.deepEqual(engine.lines.filter((line) => line.startsWith('bestmove')), [], 'no move before stop');
      const stopped = Date.now();
      engine.send('stop');
      const best = (await engine.expect(/^bestmove /, 10000)).split(' ')[1];
      assert.ok(Date.now() - stopped < 4000, `bestmove ${Date.now() - stopped} ms after stop`);
      assert.ok(legalAfterE4(best), `${best} answers e2e4`);
      engine.send('quit');
      assert.equal(await engine.waitExit(10000), 0);
    } finally {
      engine.kill();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test(`${build.name}: cores 2 searches with two threads; quit ends them`, async (t) => {
    if (skipped(t)) return;
    const folder = mkdtempSync(join(tmpdir(), 'orvel-windows-'));
    const engine = session(build, folder);
    try {
      await xboardHandshake(engine);
      engine.send('cores 2');
      engine.send(`setboard ${MIDDLE_GAME}`);
      engine.send('st 2');
      engine.send('ping 1');
      await engine.expect(/^pong 1$/, 10000);
      // The most threads the process runs during the search, against after
      // it (Wine's own threads and the input relay count in both).
      const before = threadsOf(engine.child.pid);
      engine.send('go');
      let during = 0;
      const started = Date.now();
      while (!engine.pending().some((line) => line.startsWith('move ')) && Date.now() - started < 20000) {
        during = Math.max(during, threadsOf(engine.child.pid));
        await sleep(20);
      }
      await engine.expect(/^move [a-h][1-8][a-h][1-8]$/, 20000);
      engine.send('ping 2');
      await engine.expect(/^pong 2$/, 10000);
      const after = threadsOf(engine.child.pid);
      assert.equal(during - after, 1, `${during} threads during the search, ${after} after`);
      assert.equal(after, before, 'no thread left after the search');
      // "quit" during a search with its helper thread.
      engine.send('level 40 20 0');
      engine.send('new');
      engine.send('usermove e2e4');
      await engine.expect(/^depth score time nodes move$/, 10000);
      await sleep(300);
      engine.send('quit');
      assert.equal(await engine.waitExit(10000), 0);
    } finally {
      engine.kill();
      rmSync(folder, { recursive: true, force: true });
    }
  });
}

function legalAfterE4(move) {
  const chess = new Chess();
  playCoordinate(chess, 'e2e4');
  return playCoordinate(chess, move) !== null;
}

// The number of threads the process runs now, from /proc.
function threadsOf(pid) {
  return Number(/^Threads:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))[1]);
}
