// Times the explorer's index of a library of 10,000 games (or the number
// given): the indexing in slices (total time and the longest slice, which
// is the longest task the page gets from it), a look-up of the moves in a
// position (the median and the slowest of positions from the games), the
// list of the games that reached a position (all of them at the initial
// one: found, ordered and narrowed as the explorer's list does it), the
// index written out for IndexedDB and read back (what a reload does with a
// kept index), and a source taken out. With --browser also the page
// itself: the file imported and indexed (the longest slice, and the
// longest task the browser saw, which it reports over 50 ms), then a
// reload with the index kept (time to read it back and to be up to date,
// and the longest task meanwhile).
// Games are random but seeded: openings drawn from a few common first
// moves, then random legal moves, so most positions are met only once.
//   node --expose-gc web/scripts/explorer_time.mjs [games] [--browser]
// The browser part needs the engine built (make build) and Chromium.
import { Chess } from 'chess.js';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ExplorerIndex, DEPTH } from '../public/js/explorer_index.js';
import { gameList } from '../public/js/explorer_games.js';

const args = process.argv.slice(2);
const count = Number.parseInt(args.find((arg) => /^\d+$/.test(arg)) ?? '10000', 10);
const inBrowser = args.includes('--browser');
// mulberry32, seeded.
let seed = 12345;
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const OPENINGS = [['e4', 'e5', 'Nf3', 'Nc6'], ['e4', 'c5', 'Nf3', 'd6'], ['d4', 'd5', 'c4', 'e6'], ['d4', 'Nf6', 'c4', 'g6'], ['c4', 'e5'], ['Nf3', 'd5']];

const made = performance.now();
const games = [];
const probes = [];
for (let i = 0; i < count; ++i) {
  const chess = new Chess();
  const sans = [];
  for (const san of OPENINGS[i % OPENINGS.length].slice(0, 1 + Math.floor(random() * 4))) sans.push(chess.move(san).san);
  while (sans.length < DEPTH) {
    const moves = chess.moves();
    if (!moves.length) break;
    sans.push(chess.move(moves[Math.floor(random() * moves.length)]).san);
    if (i % 50 === 0 && sans.length % 7 === 0) probes.push(chess.fen());
  }
  games.push({
    sans, result: ['1-0', '0-1', '1/2-1/2', '*'][i % 4], me: i % 3 === 0 ? 'w' : i % 3 === 1 ? 'b' : null,
    players: i % 3 === 0 ? ['You', `P${i}`] : i % 3 === 1 ? [`P${i}`, 'You'] : [`P${i}`, 'Q'], source: `file:${i % 2}`,
    date: `${2000 + Math.floor(random() * 26)}.${String(1 + Math.floor(random() * 12)).padStart(2, '0')}.${String(1 + Math.floor(random() * 28)).padStart(2, '0')}`,
    at: i >> 1,
  });
  games[i].names = games[i].players;
}
console.log(`${count} games of up to ${DEPTH} plies made in ${((performance.now() - made) / 1000).toFixed(1)} s`);

const index = new ExplorerIndex(Chess);
let longest = 0;
let sliceStart = performance.now();
const started = performance.now();
await index.addGames(games, {
  sliceMs: 12,
  pause: async () => {
    longest = Math.max(longest, performance.now() - sliceStart);
    await new Promise((wake) => setImmediate(wake));
    sliceStart = performance.now();
  },
});
longest = Math.max(longest, performance.now() - sliceStart);
global.gc?.();
console.log(`indexed in ${((performance.now() - started) / 1000).toFixed(1)} s: ${index.positions} positions; longest slice ${longest.toFixed(1)} ms; heap ${(process.memoryUsage().heapUsed / 1e6).toFixed(0)} MB with the games`);

probes.push(new Chess().fen());
const times = probes.map((fen) => {
  const chess = new Chess(fen);
  const at = performance.now();
  index.movesAt(chess);
  index.movesAt(chess, 'w');
  return performance.now() - at;
}).sort((a, b) => a - b);
const start = index.movesAt(new Chess());
console.log(`look-ups of ${times.length} positions (all games and as White): median ${times[times.length >> 1].toFixed(3)} ms, slowest ${times[times.length - 1].toFixed(3)} ms; the initial position has ${start.length} moves over ${start.reduce((sum, move) => sum + move.games, 0)} games`);

// The explorer's list of games: found, then ordered and narrowed (the page draws its first 50).
const listTimes = (fen, choices) => {
  const chess = new Chess(fen);
  const runs = [];
  let length = 0;
  for (let run = 0; run < 9; ++run) {
    const at = performance.now();
    length = gameList(index.gamesAt(chess), { ...choices, turn: chess.turn() }).length;
    runs.push(performance.now() - at);
  }
  runs.sort((a, b) => a - b);
  return { median: runs[runs.length >> 1], slowest: runs[runs.length - 1], length };
};
for (const [what, choices] of [['newest first', {}], ['best first', { order: 'best' }], ['an opponent and dates', { opponent: 'p1', from: '2010-01-01', to: '2019-12-31' }]]) {
  const start = listTimes(new Chess().fen(), choices);
  const deep = probes.slice(0, 40).map((fen) => listTimes(fen, choices).median).sort((a, b) => a - b);
  console.log(`list of games, ${what}: the initial position's ${start.length} games in ${start.median.toFixed(1)} ms (median of 9, slowest ${start.slowest.toFixed(1)} ms); `
    + `positions from the games: median ${deep[deep.length >> 1].toFixed(3)} ms`);
}

const ms = (value) => `${value.toFixed(1)} ms`;
const slices = [];
const written = await (async () => {
  const at = performance.now();
  const data = await index.write({ sliceMs: 12, pause: () => new Promise((wake) => setImmediate(wake)), slices });
  return { data, ms: performance.now() - at };
})();
const bytes = Object.values(written.data).reduce((sum, part) => sum + (part.byteLength ?? (typeof part === 'string' ? part.length * 2 : 0)), 0);
const copy = structuredClone(written.data);
const again = new ExplorerIndex(Chess);
const readAt = performance.now();
await again.read(copy, { sliceMs: 12, pause: () => new Promise((wake) => setImmediate(wake)), slices });
const readMs = performance.now() - readAt;
const same = probes.every((fen) => JSON.stringify(again.movesAt(new Chess(fen))) === JSON.stringify(index.movesAt(new Chess(fen))));
const removeAt = performance.now();
await again.removeSources(['file:1'], { sliceMs: 12, pause: () => new Promise((wake) => setImmediate(wake)), slices });
const removeMs = performance.now() - removeAt;
console.log(`kept index: written in ${ms(written.ms)} (${(bytes / 1e6).toFixed(1)} MB), read back in ${ms(readMs)} (${same ? 'the same look-ups' : 'LOOK-UPS DIFFER'}); `
  + `half the games taken out in ${ms(removeMs)} (${again.games} left); longest slice of these ${ms(Math.max(...slices.map((slice) => slice.ms)))}`);

if (inBrowser) {
  const { launchBrowser, startServer } = await import('../test/support.mjs');
  const folder = mkdtempSync(join(tmpdir(), 'orvel-explorer-'));
  const file = join(folder, 'library.pgn');
  const results = { '1-0': '1-0', '0-1': '0-1', '1/2-1/2': '1/2-1/2', '*': '*' };
  writeFileSync(file, games.map((game, i) => {
    const moves = game.sans.map((san, ply) => (ply % 2 ? san : `${ply / 2 + 1}. ${san}`)).join(' ');
    return `[Event "Library"]\n[Round "${i + 1}"]\n[Date "${game.date}"]\n[White "${game.players[0]}"]\n[Black "${game.players[1]}"]\n[Result "${results[game.result]}"]\n\n${moves} ${results[game.result]}\n`;
  }).join('\n'));
  const server = await startServer({ ORVEL_TRACE: '0' });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 860 });
    // Every task over 50 ms from the page's start.
    await page.evaluateOnNewDocument(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push({ ms: entry.duration, at: entry.startTime });
      }).observe({ type: 'longtask', buffered: true });
    });
    await page.goto(server.url, { waitUntil: 'load' });
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: server.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
    await cdp.detach();
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.engine === 'ready' && window.orvel.explorer.readyMs !== null, { timeout: 30000 });
    await page.evaluate(() => { window.longTasks = []; });
    await page.$eval('#import-panel', (panel) => { panel.open = true; });
    const started = await page.evaluate(() => performance.now());
    await (await page.$('#import-file')).uploadFile(file);
    await page.waitForFunction((n) => window.orvel.explorer.games === n && !window.orvel.explorer.busy, { timeout: 900000, polling: 500 }, count);
    const built = await page.evaluate((from) => ({ ms: performance.now() - from, stats: window.orvel.explorer, long: window.longTasks }), started);
    const longest = (list) => (list.length ? `${Math.max(...list.map((task) => task.ms)).toFixed(0)} ms (${list.length} over 50 ms)` : 'none over 50 ms');
    console.log(`browser: ${count} games imported and indexed in ${(built.ms / 1000).toFixed(1)} s (${built.stats.slices} slices of ${built.stats.sliceMs} ms, `
      + `the longest ${ms(built.stats.longestSliceMs)}); longest task ${longest(built.long)}`);
    // The list of games at the initial position (all of them), made again for another order and drawn.
    await page.click('#explorer-panel summary');
    // The file's first game is on the board: its first position is the initial one.
    await page.keyboard.press('Home');
    await page.waitForFunction((n) => document.getElementById('explorer-games').dataset.games === String(n), { timeout: 60000 }, count);
    const listed = await page.evaluate(() => {
      const order = document.getElementById('explorer-order');
      const runs = [];
      for (const value of ['best', 'newest', 'best', 'newest', 'best']) {
        const at = performance.now();
        order.value = value;
        order.dispatchEvent(new Event('change'));
        runs.push(performance.now() - at);
      }
      return runs.sort((a, b) => a - b);
    });
    console.log(`browser: the list of the initial position's ${count} games made and drawn in ${ms(listed[2])} (median of 5, slowest ${ms(listed[4])})`);
    await page.click('#explorer-panel summary');
    for (let run = 1; run <= 3; ++run) {
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => window.orvel.explorer.readyMs !== null && !window.orvel.explorer.busy, { timeout: 60000, polling: 50 });
      const reload = await page.evaluate(() => ({ stats: window.orvel.explorer, long: window.longTasks, loaded: performance.now() }));
      const from = reload.stats.readyAt - reload.stats.readyMs;
      const explorer = reload.long.filter((task) => task.at + task.ms > from && task.at < reload.stats.readyAt);
      console.log(`browser reload ${run}: kept index of ${reload.stats.games} games read back in ${ms(reload.stats.readMs)}, up to date `
        + `${ms(reload.stats.readyMs)} after the explorer started, ${ms(reload.stats.readyAt)} after the reload (${reload.stats.indexed} games indexed again); longest task since the page opened ${longest(reload.long)}, `
        + `while the explorer read its index ${longest(explorer)}`);
    }
  } finally {
    await browser.close();
    await server.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}
