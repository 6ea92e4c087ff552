// The real xboard drives the engine, headless under Xvfb: its analysis mode
// shows the engine's analysis, and a game with pondering on ("hard") against
// Phalanx ends with no illegal move and no loss on time. Skipped when xboard,
// xvfb-run or phalanx is not installed (scripts/setup.sh installs them).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const ORVEL64 = process.env.ORVEL64 && resolve(process.env.ORVEL64);
const XBOARD = '/usr/games/xboard';
const XVFB_RUN = '/usr/bin/xvfb-run';
const PHALANX = '/usr/games/phalanx';
const missing = !ORVEL64 ? 'ORVEL64 is not set'
  : !existsSync(XBOARD) ? 'xboard is not installed'
    : !existsSync(XVFB_RUN) ? 'xvfb-run is not installed (xvfb, xauth)' : false;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A deadline to race against: it does not keep the test process alive.
const deadline = (ms) => new Promise((r) => setTimeout(() => r(false), ms).unref());

// xboard under xvfb-run in its own process group, so that the whole group
// (xvfb-run, Xvfb, xboard and the engines) can be ended together.
function runXboard(folder, args) {
  const child = spawn(XVFB_RUN, ['-a', XBOARD,
    '-fcp', ORVEL64, '-fd', folder,
    '-firstComputerString', '', '-secondComputerString', '',
    '-autoCallFlag', 'true', '-saveSettingsOnExit', 'false', '-xexit',
    '-debug', '-nameOfDebugFile', join(folder, 'debug.txt'), ...args],
  { cwd: folder, detached: true, stdio: 'ignore' });
  const exited = new Promise((r) => child.on('exit', r));
  const end = async () => {
    for (const signal of ['SIGTERM', 'SIGKILL']) {
      try {
        process.kill(-child.pid, signal);
      } catch {
        return;
      }
      if (await Promise.race([exited.then(() => true), deadline(3000)])) return;
    }
  };
  return { exited, end };
}

// The debug file's lines, as far as it is written.
function debugLines(folder) {
  const path = join(folder, 'debug.txt');
  return existsSync(path) ? readFileSync(path, 'latin1').split('\n') : [];
}

async function withFolder(body) {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-xboard-'));
  try {
    await body(folder);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

test('xboard in analysis mode shows the engine\'s analysis', { skip: missing }, () => withFolder(async (folder) => {
  const xboard = runXboard(folder, ['-initialMode', 'Analysis']);
  try {
    // Thinking lines with whole variations, and stat01 answers to xboard's ".".
    const deadline = Date.now() + 60000;
    let analysis = [];
    let stats = [];
    while (Date.now() < deadline && (analysis.length < 5 || stats.length < 1)) {
      await sleep(500);
      const lines = debugLines(folder);
      analysis = lines.filter((line) => /<first : \d+ -?\d+ \d+ \d+ [a-h][1-8][a-h][1-8]/.test(line));
      stats = lines.filter((line) => /<first : stat01: \d+ \d+ \d+ \d+ \d+/.test(line));
    }
    const lines = debugLines(folder);
    assert.ok(lines.some((line) => /first : analyze/.test(line)), 'xboard asked for analysis');
    assert.ok(analysis.length >= 5, `analysis lines:\n${lines.slice(-40).join('\n')}`);
    assert.ok(analysis.some((line) => line.split(' ').length > 8), 'variations of several moves');
    assert.ok(stats.length >= 1, `stat01 lines:\n${lines.slice(-40).join('\n')}`);
    assert.ok(!lines.some((line) => /<first : move /.test(line)), 'no move in analysis');
  } finally {
    await xboard.end();
  }
}));

test('a game under xboard with pondering, against Phalanx', { skip: missing || (!existsSync(PHALANX) && 'phalanx is not installed') }, () => withFolder(async (folder) => {
  const games = join(folder, 'games.pgn');
  const xboard = runXboard(folder, [
    '-scp', `${PHALANX} -l-`, '-sd', folder,
    '-matchGames', '2', '-timeControl', '0:10', '-movesPerSession', '40', '-ponderNextMove', 'true',
    '-saveGameFile', games,
  ]);
  try {
    const finished = await Promise.race([xboard.exited.then(() => true), deadline(600000)]);
    assert.ok(finished, 'the match ended');
    const lines = debugLines(folder);
    assert.ok(lines.some((line) => />first : hard/.test(line)), 'pondering was on');
    assert.ok(!lines.some((line) => /<first : Illegal move/.test(line)), 'xboard sent no move the engine refused');
    const pgn = readFileSync(games, 'latin1');
    const results = [...pgn.matchAll(/^\[Result "([^"]+)"\]/gm)].map((m) => m[1]);
    assert.equal(results.length, 2, pgn);
    for (const result of results) assert.match(result, /^(1-0|0-1|1\/2-1\/2)$/, pgn);
    // How each game ended, in xboard's words: no illegal move, and no loss
    // on time by Orvel (a slow opponent losing on time is its own fault).
    for (const game of pgn.split('[Event ').slice(1)) {
      const orvelWhite = /\[White "Orvel/.test(game);
      const ending = /\{([^}]*)\} (1-0|0-1|1\/2-1\/2|\*)\s*$/.exec(game)?.[1] ?? '';
      assert.doesNotMatch(ending, /illegal/i, game);
      const onTime = /(White|Black) (wins|loses) on time/i.exec(ending);
      if (onTime) {
        const loserWhite = (onTime[1].toLowerCase() === 'white') === (onTime[2].toLowerCase() === 'loses');
        assert.notEqual(loserWhite, orvelWhite, `Orvel lost on time: ${game}`);
      } else {
        assert.doesNotMatch(ending, /time|forfeit/i, game);
      }
    }
  } finally {
    await xboard.end();
  }
}));
