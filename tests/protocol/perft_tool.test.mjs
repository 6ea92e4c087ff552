// The orvel-perft developer tool: counts under the engine's own rules, the
// per-move breakdown, and its answers to bad arguments.
import { test } from 'node:test';
import assert from 'node:assert';
import { spawnSync } from 'node:child_process';

const PERFT = process.env.ORVEL_PERFT;
const SANITIZED = process.env.ORVEL_SANITIZED === '1';
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

function run(...args) {
  const result = spawnSync(PERFT, args, { encoding: 'latin1', timeout: 600000 });
  assert.strictEqual(result.error, undefined);
  return result;
}

function total(args) {
  const result = run(...args);
  assert.strictEqual(result.status, 0, result.stderr);
  const lines = result.stdout.trim().split('\n');
  return lines[lines.length - 1];
}

test('counts of the engine rules', { skip: !PERFT }, () => {
  const cases = [
    [START, '0', '1'],
    [START, '3', '8902'],
    [START, SANITIZED ? '4' : '5', SANITIZED ? '197281' : '4865609'],
    // Castling needs the rook square unattacked; queen promotions only.
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', '2', '482'],
    ['n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1', '3', '3253'],
    // No en passant capture at the root of a set-up position.
    ['rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', '1', '30'],
    // The two move counters may be left out.
    ['r3k2r/p6p/8/8/8/8/P6P/R3K2R w Kq', '2', '216'],
  ];
  for (const [fen, depth, expected] of cases) {
    assert.strictEqual(total([fen, depth]), expected, `${fen} depth ${depth}`);
  }
});

test('--divide lists every root move in generation order, then the total', { skip: !PERFT }, () => {
  const result = run(START, '2', '--divide');
  assert.strictEqual(result.status, 0, result.stderr);
  const lines = result.stdout.trim().split('\n');
  assert.strictEqual(lines.length, 21);
  assert.strictEqual(lines[20], '400');
  // The knights to the centre score highest and come first.
  assert.deepStrictEqual(lines.slice(0, 2), ['b1c3: 20', 'g1f3: 20']);
  const moves = lines.slice(0, 20).map((line) => line.split(': ')[0]);
  assert.strictEqual(new Set(moves).size, 20);
  for (const line of lines.slice(0, 20)) assert.match(line, /^[a-h][1-8][a-h][1-8]: 20$/);

  const kiwipete = run('r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', '2', '--divide');
  const rows = kiwipete.stdout.trim().split('\n');
  assert.strictEqual(rows.length, 49);
  assert.strictEqual(rows[48], '2035');
  const sum = rows.slice(0, 48).reduce((acc, line) => acc + Number(line.split(': ')[1]), 0);
  assert.strictEqual(sum, 2035);
  // Castling comes first (its order score is the highest of the list).
  assert.match(rows[0], /^e1[cg]1: /);
});

test('promotion moves are shown with their letter', { skip: !PERFT }, () => {
  const result = run('4k3/P7/8/8/8/8/8/4K3 w - - 0 1', '1', '--divide');
  assert.strictEqual(result.status, 0);
  assert.match(result.stdout, /^a7a8q: 1$/m);
});

test('bad positions and depths exit with status 2', { skip: !PERFT }, () => {
  const bad = [
    ['8/8/8/8/8/8/8/8 w - - 0 1', '1'],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1', '1'],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR', '1'],
    ['x'.repeat(400), '1'],
    [START, '-1'],
    [START, 'three'],
    [START, '2x'],
    [START],
    [START, '1', '--other'],
  ];
  for (const args of bad) {
    const result = run(...args);
    assert.strictEqual(result.status, 2, args.join(' '));
    assert.strictEqual(result.stdout, '');
    assert.notStrictEqual(result.stderr, '');
  }
});
