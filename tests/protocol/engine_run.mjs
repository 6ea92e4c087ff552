// Running the real executables as a GUI would: feed a command stream on
// standard input, close it, and collect everything printed until the process
// ends. End of input ends the engine like "quit".
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

// Both builds when they are given; each case runs once per build.
// Paths are resolved here: the engines run in a directory of their own.
export const ENGINES = [
  ['orvel64', process.env.ORVEL64],
  ['orvel', process.env.ORVEL32],
].filter(([, path]) => path).map(([name, path]) => [name, resolve(path)]);

export const SANITIZED = process.env.ORVEL_SANITIZED === '1';

// The start position as the engine prints it (rank 8 first).
export const START_ROWS = [
  'rnbqkbnr', 'pppppppp', '--------', '--------',
  '--------', '--------', 'PPPPPPPP', 'RNBQKBNR',
];

// Runs exe with `input` (string or Buffer) in a fresh working directory, so
// that no book.bin is found. Resolves to { code, signal, stdout, stderr }.
export function runEngine(exe, input, { timeoutMs = 120000 } = {}) {
  const cwd = mkdtempSync(join(tmpdir(), 'orvel-'));
  return new Promise((resolve, reject) => {
    const child = spawn(exe, [], { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`engine did not end within ${timeoutMs} ms`));
    }, timeoutMs);
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    // The engine may end before it has read everything ("quit", "perft").
    child.stdin.on('error', () => {});
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      rmSync(cwd, { recursive: true, force: true });
      resolve({
        code,
        signal,
        stdout: Buffer.concat(out).toString('latin1'),
        stderr: Buffer.concat(err).toString('latin1'),
      });
    });
    child.stdin.end(input);
  });
}

// Every board printout in the output, each as eight rows from rank 8 down.
export function boards(stdout) {
  const lines = stdout.split('\n');
  const found = [];
  for (let i = 0; i < lines.length; i++) {
    if (!lines[i].endsWith('###ABCDEFGH###')) continue;
    const rows = [];
    for (let r = 0; r < 8; r++) {
      const m = /^#([1-8]) (.{8})$/.exec(lines[i + 1 + r] ?? '');
      if (!m || Number(m[1]) !== 8 - r) throw new Error(`malformed board at line ${i}: ${lines[i + 1 + r]}`);
      rows.push(m[2]);
    }
    found.push(rows);
  }
  return found;
}

// Plays plain coordinate moves (no castling, en passant or promotion) on a
// board given as rows from rank 8 down.
export function applyMoves(rows, moves) {
  const grid = rows.map((r) => r.split(''));
  for (const mv of moves) {
    const f = (c) => c.charCodeAt(0) - 97;
    const r = (c) => 8 - Number(c);
    const piece = grid[r(mv[1])][f(mv[0])];
    grid[r(mv[1])][f(mv[0])] = '-';
    grid[r(mv[3])][f(mv[2])] = piece;
  }
  return grid.map((r) => r.join(''));
}

// The thinking lines "depth score time nodes move" of the output.
export function thinkingLines(stdout) {
  return [...stdout.matchAll(/^(\d+) (-?\d+) (\d+) (\d+) ([a-h][1-8][a-h][1-8][qrbn]?)$/gm)].map((m) => ({
    depth: Number(m[1]),
    score: Number(m[2]),
    centiseconds: Number(m[3]),
    nodes: Number(m[4]),
    move: m[5],
  }));
}

// The replies "move xxxx" of the output.
export function moveReplies(stdout) {
  return [...stdout.matchAll(/^move ([a-h][1-8][a-h][1-8][qrbn]?)$/gm)].map((m) => m[1]);
}
