#!/usr/bin/env node
// Time and nodes to a fixed depth on the bench positions, for several UCI
// engines side by side in one run (one thread, a new game and 16 MB of hash
// per position). A benchmark, not a test:
//
//   node scripts/depth_bench.mjs [--depth 13] [--cap 60] [--positions 1-44]
//        --engine LABEL=PATH[,Option=Value...] [--engine ...]
//
// For example, the engine's own search, the frozen one and Debian's Ethereal:
//   node scripts/depth_bench.mjs --engine orvel=build/orvel64 \
//     --engine classic=build/orvel64,Classic=true --engine ethereal=/usr/games/ethereal-chess
//
// A search still short of the depth after --cap seconds is stopped and shown
// as "> cap". Prints a line per position and engine, then each engine's
// totals and medians over the positions that every engine finished.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function benchPositions() {
  const source = readFileSync(resolve(ROOT, 'src/frontend/bench.cpp'), 'utf8');
  const table = source.slice(source.indexOf('BENCH_POSITIONS[]'), source.indexOf('};'));
  return [...table.matchAll(/"([^"]+)"/g)].map((m) => m[1]);
}

function parseArgs(argv) {
  const o = { depth: 13, cap: 60, engines: [], range: null };
  for (let i = 2; i < argv.length; i++) {
    const flag = argv[i];
    const value = () => argv[++i];
    if (flag === '--depth') o.depth = Number(value());
    else if (flag === '--cap') o.cap = Number(value());
    else if (flag === '--positions') o.range = value().split('-').map(Number);
    else if (flag === '--engine') {
      const [label, rest] = value().split(/=(.*)/s);
      const [path, ...settings] = rest.split(',');
      o.engines.push({ label, path: resolve(path), options: settings.map((s) => s.split('=')) });
    } else throw new Error(`unknown option ${flag}`);
  }
  if (!o.engines.length) throw new Error('name at least one --engine LABEL=PATH');
  return o;
}

// One search to the depth: resolves with { ms, nodes, done }.
function searchToDepth(engine, fen, depth, capSeconds) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(engine.path, [], { stdio: ['pipe', 'pipe', 'ignore'] });
    let buffer = '';
    let last = null;
    let done = false;
    let timer = null;
    const send = (line) => child.stdin.write(`${line}\n`);
    child.on('error', reject);
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, end).trim();
        buffer = buffer.slice(end + 1);
        if (line === 'uciok') {
          send('setoption name Threads value 1');
          send('setoption name Hash value 16');
          for (const [name, value] of engine.options) send(`setoption name ${name} value ${value}`);
          send('ucinewgame');
          send('isready');
        } else if (line === 'readyok') {
          send(`position fen ${fen}`);
          send(`go depth ${depth}`);
          timer = setTimeout(() => send('stop'), capSeconds * 1000);
        } else if (line.startsWith('info') && / depth /.test(line) && / nodes /.test(line) && / time /.test(line)) {
          const d = Number(/ depth (\d+)/.exec(line)[1]);
          const info = { depth: d, ms: Number(/ time (\d+)/.exec(line)[1]), nodes: Number(/ nodes (\d+)/.exec(line)[1]) };
          if (/ pv /.test(line) && !/ (lowerbound|upperbound)/.test(line)) last = info;
          if (d >= depth && / pv /.test(line)) done = true;
        } else if (line.startsWith('bestmove')) {
          clearTimeout(timer);
          send('quit');
          child.stdin.end();
          resolvePromise({ ms: last ? last.ms : 0, nodes: last ? last.nodes : 0, reached: last ? last.depth : 0, done });
        }
      }
    });
    send('uci');
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
}

const options = parseArgs(process.argv);
let positions = benchPositions();
if (options.range) positions = positions.slice(options.range[0] - 1, options.range[1]);
const results = options.engines.map(() => []);
for (let p = 0; p < positions.length; p++) {
  const cells = [];
  for (let e = 0; e < options.engines.length; e++) {
    const r = await searchToDepth(options.engines[e], positions[p], options.depth, options.cap);
    results[e].push(r);
    cells.push(`${options.engines[e].label} ${r.done ? `${r.ms} ms ${r.nodes} nodes` : `> ${options.cap} s (depth ${r.reached})`}`);
  }
  console.log(`position ${p + 1}: ${cells.join(' | ')}`);
}
const finished = positions.map((_, p) => results.every((r) => r[p].done));
console.log(`depth ${options.depth}; ${finished.filter(Boolean).length} of ${positions.length} positions finished by every engine:`);
for (let e = 0; e < options.engines.length; e++) {
  const kept = results[e].filter((_, p) => finished[p]);
  const ms = kept.reduce((a, r) => a + r.ms, 0);
  const nodes = kept.reduce((a, r) => a + r.nodes, 0);
  console.log(`${options.engines[e].label}: total ${(ms / 1000).toFixed(2)} s, ${nodes} nodes; median ${median(kept.map((r) => r.ms))} ms, ${median(kept.map((r) => r.nodes))} nodes; nps ${ms ? Math.round(nodes * 1000 / ms) : 0}; unfinished ${results[e].filter((r) => !r.done).length}`);
}
