// The net's data and trainer at a tiny scale: the same seed makes the same
// games whatever the number of game processes; every kept position is one
// to learn from (not in check, no mate score, a result); the trainer makes
// the same net twice from the same seed, and the engine takes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Chess } from '../driver/index.mjs';
import { runScript } from './line_session.mjs';

const DATAGEN = process.env.ORVEL_DATAGEN;
const TRAIN = process.env.ORVEL_TRAIN;
const ENGINE = process.env.ORVEL64;
const POSITIONS = 400;

function run(path, args) {
  const result = spawnSync(path, args, { encoding: 'latin1', timeout: 120000 });
  assert.equal(result.error, undefined);
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

// A dump line "rows side score S result R ply P" as a FEN and its fields.
function parseDump(line) {
  const [rows, side, , score, , result, , ply] = line.split(' ');
  const placement = rows.replace(/\.+/g, (dots) => String(dots.length));
  return { fen: `${placement} ${side} - - 0 1`, score: Number(score), result, ply: Number(ply) };
}

test('orvel-datagen: the same seed gives the same file with 1 and 3 game processes; kept positions are quiet', {
  skip: !DATAGEN && 'orvel-datagen is not built',
}, () => {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-datagen-'));
  try {
    const files = [1, 3].map((threads) => {
      const out = join(folder, `t${threads}.bin`);
      const said = run(DATAGEN, ['--out', out, '--positions', String(POSITIONS), '--threads', String(threads),
        '--seed', '11', '--nodes', '400']);
      assert.match(said, new RegExp(`^${POSITIONS} positions from \\d+ games into `, 'm'));
      return out;
    });
    const [one, three] = files.map((file) => readFileSync(file));
    assert.equal(one.length, 32 * POSITIONS);
    assert.ok(one.equals(three), 'the same bytes');
    const other = join(folder, 'other.bin');
    run(DATAGEN, ['--out', other, '--positions', String(POSITIONS), '--threads', '2', '--seed', '12', '--nodes', '400']);
    assert.ok(!readFileSync(other).equals(one), 'another seed, other games');

    const records = run(DATAGEN, ['--dump', files[0]]).trim().split('\n').map(parseDump);
    assert.equal(records.length, POSITIONS);
    const results = new Set();
    for (const record of records) {
      const chess = new Chess(record.fen);
      assert.ok(!chess.inCheck(), `not in check: ${record.fen}`);
      assert.ok(Math.abs(record.score) < 28000, `no mate score: ${record.score}`);
      assert.ok(record.ply >= 8, 'after the random plies');
      results.add(record.result);
    }
    assert.ok([...results].every((r) => ['1-0', '0-1', '1/2'].includes(r)));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('orvel-train: the same seed trains the same net, which the engine loads', {
  skip: (!DATAGEN || !TRAIN || !ENGINE) && 'orvel-datagen, orvel-train or orvel64 is not built',
}, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-train-'));
  try {
    const data = join(folder, 'data.bin');
    run(DATAGEN, ['--out', data, '--positions', String(POSITIONS), '--threads', '2', '--seed', '3', '--nodes', '300']);
    const nets = ['a', 'b'].map((name) => {
      const out = join(folder, `${name}.nnue`);
      const said = run(TRAIN, ['--data', data, '--out', out, '--epochs', '2', '--batch', '64', '--threads', '2',
        '--seed', '5']);
      assert.match(said, /^epoch 2: loss [\d.]+, held out [\d.]+/m);
      return out;
    });
    const [a, b] = nets.map((file) => readFileSync(file));
    assert.ok(a.equals(b), 'the same net');
    // A checkpoint turned into a net file gives the same bytes as the trainer wrote.
    const checkpoint = join(folder, 'c.ckpt');
    run(TRAIN, ['--data', data, '--out', join(folder, 'c.nnue'), '--epochs', '2', '--batch', '64', '--threads', '2',
      '--seed', '5', '--checkpoint', checkpoint]);
    run(TRAIN, ['--quantise', checkpoint, '--out', join(folder, 'd.nnue')]);
    assert.ok(readFileSync(join(folder, 'd.nnue')).equals(a));

    const { lines } = await runScript(ENGINE, ['xboard', `option EvalFile=${nets[0]}`, 'new', 'nnue', 'quit']);
    assert.ok(lines.includes(`# net file ${nets[0]} loaded`), lines.join('\n'));
    assert.ok(lines.some((line) => /^nnue 0 start scalar -?\d+ -?\d+/.test(line)));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
