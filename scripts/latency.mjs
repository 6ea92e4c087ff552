#!/usr/bin/env node
// How fast the engine answers while it thinks on its move: from "?" to its
// "move", and from "force" (followed by "ping") to the "pong", each measured
// 20 times during searches with a long budget. A benchmark, not a test:
//
//   node scripts/latency.mjs [engine] [tries]      (engine: build/orvel64)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { EngineProcess } from '../tests/driver/index.mjs';

const engine = resolve(process.argv[2] ?? 'build/orvel64');
const tries = Number(process.argv[3] ?? 20);
const folder = mkdtempSync(join(tmpdir(), 'orvel-latency-'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const openings = ['e2e4', 'd2d4', 'c2c4', 'g1f3', 'b1c3'];

async function expectLine(child, pattern, what) {
  const line = await child.waitFor((text) => pattern.test(text), 60000, what);
  if (line === null) throw child.failure(`no ${what}`);
  return performance.now();
}

// One engine for all tries; each try starts a search of 30 s (40 moves in
// 20 min), lets it run for a while, then interrupts it.
const child = new EngineProcess(engine, { cwd: folder });
child.send('xboard');
child.send('protover 2');
await expectLine(child, /^feature done=1/, 'features');
const results = { '?': [], force: [] };
for (let i = 0; i < 2 * tries; i++) {
  const kind = i % 2 === 0 ? '?' : 'force';
  child.send('new');
  child.send('level 40 20 0');
  child.send(`usermove ${openings[i % openings.length]}`);
  await expectLine(child, /^depth score time nodes move$/, 'the search to start');
  await sleep(300 + (i * 37) % 400);
  child.drain();
  const sent = performance.now();
  if (kind === '?') {
    child.send('?');
    results[kind].push(await expectLine(child, /^move /, 'move') - sent);
  } else {
    child.send('force');
    child.send(`ping ${i}`);
    results[kind].push(await expectLine(child, new RegExp(`^pong ${i}$`), 'pong') - sent);
  }
}
await child.close('quit');
rmSync(folder, { recursive: true, force: true });

const median = (list) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
console.log(`engine: ${engine}, ${tries} tries each`);
for (const [kind, list] of Object.entries(results)) {
  const reply = kind === '?' ? 'move' : 'pong (after "force", "ping")';
  console.log(`"${kind}" to ${reply}: median ${median(list).toFixed(2)} ms, worst ${Math.max(...list).toFixed(2)} ms`);
}
