// The bench node total is a signature of the search: the same in both
// builds, in both protocols and on every run, and equal to the recorded one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { executables, runScript, SANITIZED } from './line_session.mjs';

const DATA = process.env.ORVEL_TEST_DATA ?? join(import.meta.dirname, '..', 'data');
const SIGNATURE = Number(readFileSync(join(DATA, 'bench-signature.txt'), 'utf8').trim());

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
  test(`${engine.name}: bench matches the recorded signature in CECP and UCI mode`, async () => {
    // A second bench in the same run shows that nothing of the first one
    // (tables, game record) leaks into it; the sanitizer build runs one.
    const benches = SANITIZED ? ['bench'] : ['bench', 'bench'];
    const cecp = await runScript(engine.path, ['xboard', ...benches, 'quit'], { timeoutMs: 600000 });
    assert.equal(cecp.code, 0);
    const ends = cecp.lines.flatMap((line, i) => (line.startsWith('Nodes: ') ? [i] : []));
    assert.equal(ends.length, benches.length, cecp.lines.join('\n'));
    let from = 0;
    for (const end of ends) {
      const report = benchReport(cecp.lines.slice(from, end + 2));
      assert.ok(report.positions.length >= 30, 'at least 30 positions');
      assert.equal(report.total, SIGNATURE);
      from = end + 2;
    }
    const uci = await runScript(engine.path, ['uci', 'setoption name Hash value 8', 'bench', 'quit'], {
      timeoutMs: 600000,
    });
    assert.equal(uci.code, 0);
    assert.equal(benchReport(uci.lines).total, SIGNATURE);
  });
}

for (const engine of executables()) {
  test(`${engine.name}: bench with several threads sums their nodes; back to one thread, the signature again`, { skip: SANITIZED && 'too slow under the sanitizers' }, async () => {
    const run = await runScript(engine.path, ['xboard', 'cores 3', 'bench', 'cores 1', 'bench', 'quit'], { timeoutMs: 600000 });
    assert.equal(run.code, 0);
    const ends = run.lines.flatMap((line, i) => (line.startsWith('Nodes: ') ? [i] : []));
    assert.equal(ends.length, 2, run.lines.join('\n'));
    const threaded = benchReport(run.lines.slice(0, ends[0] + 2));
    // Three threads to the same depths visit more nodes than one.
    assert.ok(threaded.total > SIGNATURE, `${threaded.total} nodes with 3 threads`);
    assert.equal(benchReport(run.lines.slice(ends[0] + 2, ends[1] + 2)).total, SIGNATURE);
  });
}
