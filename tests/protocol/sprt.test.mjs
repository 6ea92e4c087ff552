// The SPRT script: its statistic on known pentanomial counts, and short runs
// of the script itself (format of its report, faults scored as losses).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  llr, llrBounds, eloEstimate, pairMoments, verdict, pairIndex,
} from '../../scripts/sprt_stats.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const SCRIPT = join(ROOT, 'scripts/sprt.mjs');
const ORVEL64 = process.env.ORVEL64;
const ORVEL32 = process.env.ORVEL32;

// Counts [LL, LD, DD+WL, WD, WW] and what they give, worked out apart from the
// script: the LLR as the sum over the five outcomes of each pair's normal
// log-likelihood ratio, Elo from the mean pair score, the interval from its
// standard error (1.96 sigma).
const CASES = [
  { counts: [10, 30, 50, 40, 20], elo0: 0, elo1: 5, llr: 0.653223, elo: 34.8601, plusMinus: 31.1870, nelo: 44.3635 },
  { counts: [10, 30, 50, 40, 20], elo0: 0, elo1: 10, llr: 1.204951, elo: 34.8601 },
  { counts: [120, 1900, 5200, 2000, 130], elo0: 0, elo1: 5, llr: -0.799193, elo: 2.2296, plusMinus: 2.5488, nelo: 4.3562 },
  { counts: [120, 1900, 5200, 2000, 130], elo0: -5, elo1: 0, llr: 13.983552 },
  { counts: [120, 1900, 5200, 2000, 130], elo0: 0, elo1: 5, model: 'normalized', llr: 1.437742 },
  { counts: [300, 2000, 5000, 1900, 280], elo0: 0, elo1: 5, llr: -12.129016, elo: -2.5655, plusMinus: 2.8323, nelo: -4.4798 },
  { counts: [1, 1, 1, 1, 1], elo0: 0, elo1: 5, llr: -0.001035, elo: 0, plusMinus: 251.7769 },
  // No spread at all: no evidence either way.
  { counts: [0, 0, 10, 0, 0], elo0: 0, elo1: 5, llr: 0, elo: 0 },
  { counts: [0, 0, 0, 0, 0], elo0: 0, elo1: 5, llr: 0 },
];

test('the GSPRT statistic on known pentanomial counts', () => {
  for (const c of CASES) {
    const what = `${JSON.stringify(c.counts)} [${c.elo0}, ${c.elo1}] ${c.model ?? 'logistic'}`;
    const value = llr(c.counts, { elo0: c.elo0, elo1: c.elo1, model: c.model });
    assert.ok(Math.abs(value - c.llr) < 1e-5, `LLR of ${what}: ${value}, not ${c.llr}`);
    const estimate = eloEstimate(c.counts);
    for (const key of ['elo', 'plusMinus', 'nelo']) {
      if (c[key] !== undefined) assert.ok(Math.abs(estimate[key] - c[key]) < 1e-3, `${key} of ${what}: ${estimate[key]}, not ${c[key]}`);
    }
  }
  // A sample exactly between the hypotheses favours neither.
  const between = [0, 1, 0, 1, 0];
  assert.equal(pairMoments(between).mean, 0.5);
  assert.ok(Math.abs(llr(between, { elo0: -5, elo1: 5 })) < 1e-12);
  // Wald's bounds, and the verdicts at them.
  const bounds = llrBounds(0.05, 0.05);
  assert.ok(Math.abs(bounds.upper - 2.944439) < 1e-6 && Math.abs(bounds.lower + 2.944439) < 1e-6);
  const loose = llrBounds(0.05, 0.1);
  assert.ok(Math.abs(loose.upper - 2.890372) < 1e-6 && Math.abs(loose.lower + 2.251292) < 1e-6);
  assert.deepEqual([verdict(2.95, bounds), verdict(-2.95, bounds), verdict(0, bounds)], ['H1', 'H0', null]);
  // Pair outcomes from A's points in its two games.
  assert.deepEqual([pairIndex(0, 0), pairIndex(0, 0.5), pairIndex(1, 0), pairIndex(0.5, 0.5), pairIndex(1, 0.5), pairIndex(1, 1)],
    [0, 1, 2, 2, 3, 4]);
});

function runScript(args, env = {}) {
  return new Promise((done) => {
    execFile(process.execPath, [SCRIPT, ...args], { env: { ...process.env, ...env }, timeout: 120000 },
      (error, stdout, stderr) => done({ status: error ? error.code : 0, stdout, stderr }));
  });
}

// The report's lines, whatever the numbers.
const REPORT = [
  /^A: \S+ \(.+\) Threads=1 Hash=16/m,
  /^SPRT elo0 0 elo1 5 \(logistic\), alpha 0\.05 beta 0\.05, LLR bounds \(-2\.94, 2\.94\), at most 4 games$/m,
  /^games 2: W \d+ D \d+ L \d+ \| pairs LL \d+ LD \d+ DD\/WL \d+ WD \d+ WW \d+ \| Elo \S+ \+- \S+ \| LLR -?\d+\.\d\d \(-2\.94, 2\.94\)$/m,
  /^SPRT \[0, 5\] logistic, tc 500 nodes a move: game cap of 4 reached: inconclusive$/m,
  /^Games: 4, W: \d+ D: \d+ L: \d+ \(A scores \d+\.\d%\)$/m,
  /^Pentanomial \[LL, LD, DD\/WL, WD, WW\]: \[\d+, \d+, \d+, \d+, \d+\] \(2 pairs\)$/m,
  /^Elo: \S+ \+- \S+ \(95%\), nElo: \S+ \+- \S+$/m,
  /^LLR: -?\d+\.\d\d \(-2\.94, 2\.94\)$/m,
  /^Faults \(each a loss for the engine at fault\): A: illegal moves 0, time losses 0, crashes 0; B: illegal moves 0, time losses 0, crashes 0$/m,
  /^Time margin 100 ms; /m,
];

test('two pairs at 500 nodes a move: the report and the PGN', { skip: !ORVEL64 && 'ORVEL64 is not set' }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-sprt-test-'));
  try {
    const pgn = join(folder, 'games.pgn');
    const run = await runScript(['--engine-a', ORVEL64, '--engine-b', ORVEL32 ?? ORVEL64, '--nodes', '500',
      '--max-games', '4', '--concurrency', '2', '--report-every', '1', '--pgn', pgn]);
    assert.equal(run.status, 1, `inconclusive at the cap: exit 1\n${run.stdout}\n${run.stderr}`);
    for (const line of REPORT) assert.match(run.stdout, line);
    const games = readFileSync(pgn, 'utf8');
    assert.equal(games.match(/^\[Event "SPRT"\]$/gm)?.length, 4, games);
    assert.match(games, /\{end of opening\}/);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a faulty engine loses its games and its faults are listed', { skip: !ORVEL64 && 'ORVEL64 is not set' }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-sprt-test-'));
  try {
    // Speaks UCI and answers every "go" with a move no position allows.
    const fake = join(folder, 'fake-engine.mjs');
    writeFileSync(fake, `#!${process.execPath}
import { createInterface } from 'node:readline';
createInterface({ input: process.stdin }).on('line', (line) => {
  if (line === 'uci') console.log('id name fake\\nuciok');
  else if (line === 'isready') console.log('readyok');
  else if (line.startsWith('go')) { if (process.env.FAKE_CRASH) process.exit(3); console.log('bestmove a1a1'); }
  else if (line === 'quit') process.exit(0);
});
`);
    chmodSync(fake, 0o755);
    for (const [env, kind] of [[{}, 'illegal moves 2, time losses 0, crashes 0'], [{ FAKE_CRASH: '1' }, 'illegal moves 0, time losses 0, crashes 2']]) {
      const run = await runScript(['--engine-a', ORVEL64, '--engine-b', fake, '--nodes', '500', '--max-games', '2',
        '--concurrency', '2'], env);
      assert.equal(run.status, 1, `${run.stdout}\n${run.stderr}`);
      assert.match(run.stdout, /^Games: 2, W: 2 D: 0 L: 0 /m);
      assert.match(run.stdout, /^Pentanomial \[LL, LD, DD\/WL, WD, WW\]: \[0, 0, 0, 0, 1\] \(1 pairs\)$/m);
      assert.match(run.stdout, new RegExp(`; B: ${kind}$`, 'm'));
      assert.equal(run.stdout.match(/^ {2}game [12] \([AB] white, opening .+\): B (illegal move|crash): /gm)?.length, 2, run.stdout);
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
