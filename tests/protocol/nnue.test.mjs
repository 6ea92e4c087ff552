// The evaluation net through the executables: the accumulator updated move
// by move equals a fresh one on every instruction set of the build, in
// both builds, with the same scores in both; EvalFile refuses a net file
// that is missing, short or of another shape and keeps the net in use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { executables, runScript, startSession } from './line_session.mjs';
import { NET_LINES } from './net_positions.mjs';

const HIDDEN = 256;
const NET_BYTES = 32 + 2 * (768 * HIDDEN + HIDDEN + 2 * HIDDEN + 1);
const CPU_HAS_AVX2 = (() => {
  try {
    return /\bavx2\b/.test(readFileSync('/proc/cpuinfo', 'latin1'));
  } catch {
    return false;
  }
})();

// "nnue PLY MOVE path updated refreshed ..." as {ply, move, paths: {name: [updated, refreshed]}}.
function netLines(lines) {
  return lines
    .filter((line) => line.startsWith('nnue '))
    .map((line) => {
      const [, ply, move, ...rest] = line.split(' ');
      const paths = {};
      for (let i = 0; i < rest.length; i += 3) paths[rest[i]] = [Number(rest[i + 1]), Number(rest[i + 2])];
      return { line, ply: Number(ply), move, paths };
    });
}

// A net file of the engine's shape with seeded weights.
function netFile(seed) {
  const bytes = Buffer.alloc(NET_BYTES);
  bytes.write('ORVN', 0, 'latin1');
  [1, 768, HIDDEN, 1, 255, 64, 400].forEach((v, i) => bytes.writeUInt32LE(v, 4 + 4 * i));
  let state = seed;
  const next = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state;
  };
  const outputStart = 32 + 2 * (768 * HIDDEN + HIDDEN);
  for (let offset = 32; offset < NET_BYTES; offset += 2) {
    const value = offset < outputStart ? (next() % 161) - 80 : (next() % 255) - 127;
    bytes.writeInt16LE(value, offset);
  }
  return bytes;
}

const builds = executables();

test('the updated accumulator equals a refreshed one after every move, on every path, and both builds agree', async () => {
  const outputs = [];
  for (const build of builds) {
    const { code, lines } = await runScript(build.path, ['xboard', ...NET_LINES, 'quit']);
    assert.equal(code, 0);
    assert.ok(!lines.some((line) => line.startsWith('Illegal move')), lines.join('\n'));
    const checks = netLines(lines);
    assert.equal(checks.length, NET_LINES.filter((l) => l.startsWith('nnue')).length * 2 +
      NET_LINES.filter((l) => l.startsWith('nnue')).reduce((n, l) => n + l.split(' ').length - 1, 0));
    const expectedPaths = ['scalar', 'sse2', ...(build.name === 'orvel64' && CPU_HAS_AVX2 ? ['avx2'] : [])];
    let start = null;
    for (const check of checks) {
      assert.doesNotMatch(check.line, /sums-differ/);
      assert.deepEqual(Object.keys(check.paths), expectedPaths, check.line);
      const [score] = check.paths.scalar;
      for (const [name, [updated, refreshed]] of Object.entries(check.paths)) {
        assert.equal(updated, refreshed, `${build.name} ${name}: ${check.line}`);
        assert.equal(updated, score, `${build.name} ${name} against scalar: ${check.line}`);
      }
      if (check.move === 'start') start = check;
      if (check.move === 'back') assert.deepEqual(check.paths, start.paths, 'taken back to the start');
    }
    outputs.push({ name: build.name, scores: checks.map((c) => `${c.ply} ${c.move} ${c.paths.scalar[0]}`) });
  }
  for (const other of outputs.slice(1)) assert.deepEqual(other.scores, outputs[0].scores, `${other.name} against ${outputs[0].name}`);
});

test('EvalFile loads a net of the right shape and refuses any other, keeping the net in use', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-nnue-'));
  try {
    const good = netFile(7);
    const wrongShape = Buffer.from(good);
    wrongShape.writeUInt32LE(512, 12);
    writeFileSync(join(folder, 'good.nnue'), good);
    writeFileSync(join(folder, 'short.nnue'), good.subarray(0, 5000));
    writeFileSync(join(folder, 'wide.nnue'), wrongShape);
    for (const build of builds) {
      const engine = startSession(build.path, { cwd: folder });
      try {
        engine.send('xboard');
        engine.send('protover 2');
        await engine.expect(/^feature option="EvalFile -file <built-in>"$/);
        await engine.expect(/^feature done=1$/);
        assert.ok(!engine.lines.some((line) => line.includes('UseNNUE')), 'the switch is not listed');
        const score = async () => {
          engine.send('nnue');
          const line = await engine.expect(/^nnue 0 start /);
          await engine.expect(/^nnue 0 back /);
          return netLines([line])[0].paths.scalar[0];
        };
        engine.send('new');
        const builtIn = await score();
        const refusals = [
          ['missing.nnue', /^# net file missing.nnue not found or not a regular file: keeping the net in use$/],
          ['short.nnue', /^# net file short.nnue is too short \(5000 bytes, a net is \d+\): keeping the net in use$/],
          ['wide.nnue', /^# net file wide.nnue is not a net of this engine's shape .*: keeping the net in use$/],
        ];
        for (const [name, message] of refusals) {
          engine.send(`option EvalFile=${name}`);
          await engine.expect(message);
          assert.equal(await score(), builtIn, `${build.name}: ${name} leaves the built-in net`);
        }
        engine.send('option EvalFile=good.nnue');
        await engine.expect(/^# net file good.nnue loaded$/);
        const loaded = await score();
        assert.notEqual(loaded, builtIn, 'another net, another score');
        engine.send('option EvalFile=short.nnue');
        await engine.expect(/too short/);
        assert.equal(await score(), loaded, 'a refused file keeps the loaded net');
        engine.send('option EvalFile=<built-in>');
        await engine.expect(/^# net: the built-in one$/);
        assert.equal(await score(), builtIn);
        engine.send('quit');
        await engine.waitExit();
      } finally {
        engine.kill();
      }

      // UCI: the option, its messages, and a search on the net.
      const { lines } = await runScript(build.path, [
        'uci',
        'setoption name EvalFile value short.nnue',
        'setoption name EvalFile value good.nnue',
        'setoption name UseNNUE value true',
        'position startpos moves e2e4',
        'go depth 3',
        'isready',
        'quit',
      ], { cwd: folder });
      assert.ok(lines.includes('option name EvalFile type string default <built-in>'), lines.join('\n'));
      assert.ok(!lines.some((line) => line.includes('UseNNUE')), 'the switch is not listed');
      assert.ok(lines.some((line) => /^info string net file short.nnue is too short/.test(line)), lines.join('\n'));
      assert.ok(lines.includes('info string net file good.nnue loaded'), lines.join('\n'));
      assert.ok(lines.some((line) => /^bestmove [a-h][1-8][a-h][1-8]/.test(line)), lines.join('\n'));
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
