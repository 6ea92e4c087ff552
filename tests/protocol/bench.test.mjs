// The bench node total is a signature of the search: the same in both
// builds, in both protocols and on every run, and equal to the recorded one.
// Each search has its own: the default search in
// bench-signature-default.txt, the frozen one (option Classic) in
// bench-signature.txt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { executables, runScript, SANITIZED } from './line_session.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));

const DATA = process.env.ORVEL_TEST_DATA ?? join(HERE, '..', 'data');
const signature = (file) => Number(readFileSync(join(DATA, file), 'utf8').trim());
const CLASSIC_SIGNATURE = signature('bench-signature.txt');
const SIGNATURE = signature('bench-signature-default.txt');

function benchReport(lines) {
  const positions = lines.filter((line) => /^position \d+: nodes \d+ move [a-h][1-8][a-h][1-8][qrbn]?$/.test(line));
  const nodes = lines.filter((line) => line.startsWith('Nodes: '));
  const nps = lines.filter((line) => /^NPS: \d+$/.test(line));
  assert.equal(nodes.length, 1, lines.join('\n'));
  assert.equal(nps.length, 1, lines.join('\n'));
  const total = Number(nodes[0].slice('Nodes: '.length));
  const sum = positions.reduce((s, line) => s + Number(line.split(' ')[3]), 0);
  assert.equal(sum, total);
  return { total, positions };
}

for (const engine of executables()) {
  test(`${engine.name}: bench matches the recorded signature in CECP and UCI mode, with one thread whatever the setting`, async () => {
    // A second bench in the same run shows that nothing of the first one
    // (tables, histories, game record) leaks into it; the sanitizer build
    // runs one. "cores" and Threads leave the bench on one thread: with
    // helpers the count would differ from run to run. Classic switches to
    // the frozen search and back.
    const benches = SANITIZED
      ? [['cores 3', 'bench', SIGNATURE]]
      : [['', 'bench', SIGNATURE], ['cores 3', 'bench', SIGNATURE], ['option Classic=1', 'bench', CLASSIC_SIGNATURE],
        ['option Classic=0', 'bench', SIGNATURE]];
    const script = benches.flatMap(([before, bench]) => (before ? [before, bench] : [bench]));
    const cecp = await runScript(engine.path, ['xboard', ...script, 'quit'], { timeoutMs: 600000 });
    assert.equal(cecp.code, 0);
    const ends = cecp.lines.flatMap((line, i) => (line.startsWith('Nodes: ') ? [i] : []));
    assert.equal(ends.length, benches.length, cecp.lines.join('\n'));
    let from = 0;
    ends.forEach((end, i) => {
      const report = benchReport(cecp.lines.slice(from, end + 2));
      assert.ok(report.positions.length >= 30, 'at least 30 positions');
      assert.equal(report.total, benches[i][2], `bench ${i + 1} after "${benches[i][0]}"`);
      from = end + 2;
    });
    for (const [classic, expected] of [[[], SIGNATURE], [['setoption name Classic value true'], CLASSIC_SIGNATURE]]) {
      const uci = await runScript(engine.path,
        ['uci', 'setoption name Hash value 8', 'setoption name Threads value 4', ...classic, 'bench', 'quit'], {
          timeoutMs: 600000,
        });
      assert.equal(uci.code, 0);
      assert.equal(benchReport(uci.lines).total, expected, classic.join(''));
    }
  });
}

for (const engine of executables()) {
  test(`${engine.name}: "bench" as the only command-line argument runs the bench and ends with "N nodes N nps"; other arguments change nothing`, async () => {
    const run = await runScript(engine.path, [], { args: ['bench'], timeoutMs: 600000 });
    assert.equal(run.code, 0);
    const lines = run.lines.filter((line) => line !== '');
    assert.equal(benchReport(lines).total, SIGNATURE);
    const last = /^(\d+) nodes (\d+) nps$/.exec(lines.at(-1));
    assert.ok(last, lines.at(-1));
    assert.equal(Number(last[1]), SIGNATURE);
    assert.equal(`NPS: ${last[2]}`, lines.at(-2));
    const session = ['xboard', 'protover 2', 'ping 1', 'quit'];
    const plain = await runScript(engine.path, session);
    for (const args of [['bench', 'now'], ['--help'], ['uci'], ['']]) {
      const other = await runScript(engine.path, session, { args });
      assert.deepEqual(other, plain, JSON.stringify(args));
    }
  });
}

// As OpenBench builds an engine: `make EXE=NAME` in the source folder (seen
// here as the commands make would run).
test('make EXE=NAME builds the 64-bit engine alone and copies it to NAME; without EXE, the usual build', () => {
  const source = join(DATA, '..', '..');
  const named = execFileSync('make', ['-n', '-C', source, 'EXE=Orvel-dev'], { encoding: 'utf8' });
  assert.match(named, /-DORVEL_BUILD_32=OFF/);
  assert.match(named, /--target orvel64/);
  assert.match(named, /^cp build-exe\/orvel64 Orvel-dev$/m);
  assert.doesNotMatch(named, /setup\.sh/);
  const usual = execFileSync('make', ['-n', '-C', source], { encoding: 'utf8' });
  assert.match(usual, /setup\.sh/);
  assert.doesNotMatch(usual, /build-exe|ORVEL_BUILD_32/);
});
