// Times the import of a PGN file of many games (10,000 by default, a few
// MB, with clock comments on every move, NAGs and variations): in node the
// reader's index of the games and the reading of one game; with --browser
// also the page itself, from choosing the file to the game list shown, and
// its longest task in that time (how long the page could not answer; the
// browser reports tasks over 50 ms), and a click on a game to its board.
//   node web/scripts/pgn_import_time.mjs [games] [--browser] [--keep FILE]
// The browser part needs the engine built (make build) and Chromium.
import { writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Chess } from 'chess.js';
import { indexGames, readGame } from '../public/js/pgn_reader.js';
import { writePgn } from '../public/js/pgn_writer.js';
import { addMove, createTree } from '../public/js/move_tree.js';

const args = process.argv.slice(2);
const count = Number.parseInt(args.find((arg) => /^\d+$/.test(arg)) ?? '10000', 10);
const inBrowser = args.includes('--browser');
const keepAt = args.includes('--keep') ? args[args.indexOf('--keep') + 1] : null;

// A fixed sequence of choices, so that every run builds the same file.
let seed = 2024;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

// A random game of 20 to 80 plies, a NAG now and then and a side line at
// every tenth move; every fourth game has a clock comment on each move.
function randomGame(number) {
  const chess = new Chess();
  const tree = createTree(chess.fen(), {
    Event: `Generated ${Math.floor(number / 100) + 1}`, Site: 'Orvel', Date: '2025.01.01', Round: String(number + 1),
    White: `Player ${number % 97}`, Black: `Player ${(number * 7) % 89}`, Result: '*',
  });
  let at = tree.root;
  const seconds = [180, 180];
  const length = 20 + Math.floor(random() * 61);
  const clocked = number % 4 === 0;
  for (let ply = 0; ply < length && !chess.isGameOver(); ++ply) {
    const moves = chess.moves({ verbose: true });
    if (ply % 10 === 9 && at.parent) {
      const side = new Chess(at.parent.fen).moves({ verbose: true });
      const other = side[Math.floor(random() * side.length)];
      if (other.lan !== at.uci) {
        addMove(at.parent, { san: other.san, uci: other.lan, fen: other.after, from: other.from, to: other.to, comments: ['also possible'] });
      }
    }
    const move = moves[Math.floor(random() * moves.length)];
    chess.move(move);
    seconds[ply % 2] -= Math.floor(random() * 6);
    const clock = seconds[ply % 2];
    at = addMove(at, {
      san: move.san, uci: move.lan, fen: chess.fen(), from: move.from, to: move.to,
      comments: clocked ? [`[%clk 0:${String(Math.floor(clock / 60)).padStart(2, '0')}:${String(clock % 60).padStart(2, '0')}]`] : [],
      nags: random() < 0.05 ? [1 + Math.floor(random() * 6)] : [],
    });
  }
  return writePgn(tree, '*');
}

function time(work) {
  const start = performance.now();
  const value = work();
  return { value, ms: performance.now() - start };
}

const distinct = Array.from({ length: Math.min(count, 200) }, (_, i) => randomGame(i));
const text = Array.from({ length: count }, (_, i) => distinct[i % distinct.length]
  .replace(/\[Round "\d+"\]/, `[Round "${i + 1}"]`)).join('\n');
console.log(`${count} games, ${(text.length / 1e6).toFixed(2)} MB`);
if (keepAt) writeFileSync(keepAt, text);

const runs = [];
let games;
for (let i = 0; i < 5; ++i) {
  const run = time(() => indexGames(text));
  games = run.value;
  runs.push(run.ms);
}
runs.sort((a, b) => a - b);
console.log(`node: index of ${games.length} games: median ${runs[2].toFixed(1)} ms (min ${runs[0].toFixed(1)}, max ${runs[4].toFixed(1)}, 5 runs)`);
const one = time(() => readGame(text, games[count - 1], Chess));
console.log(`node: reading the last game (${one.value.root ? 'moves and variations' : ''}): ${one.ms.toFixed(1)} ms`);

if (inBrowser) {
  const { launchBrowser, startServer } = await import('../test/support.mjs');
  const folder = mkdtempSync(join(tmpdir(), 'orvel-pgn-'));
  const file = join(folder, 'many.pgn');
  writeFileSync(file, text);
  const server = await startServer({ ORVEL_TRACE: '0' });
  const browser = await launchBrowser();
  try {
    const samples = [];
    for (let i = 0; i < 3; ++i) {
      const page = await browser.newPage();
      await page.setViewport({ width: 1280, height: 860 });
      await page.goto(server.url, { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.engine === 'ready', { timeout: 20000 });
      await page.evaluate(() => {
        window.longestTask = 0;
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
        }).observe({ type: 'longtask' });
      });
      await page.$eval('#import-panel', (panel) => { panel.open = true; });
      const input = await page.$('#import-file');
      const started = await page.evaluate(() => performance.now());
      await input.uploadFile(file);
      await page.waitForFunction((n) => document.getElementById('game-picker').dataset.games === String(n), { timeout: 120000 }, count);
      const listed = await page.evaluate(() => performance.now());
      await page.click(`#game-list [data-game="${i + 1}"]`);
      await page.waitForFunction((round) => document.body.dataset.settled === 'yes' &&
        document.getElementById('game-tags').textContent.includes(`round ${round}`), { timeout: 20000 }, i + 2);
      const shown = await page.evaluate(() => performance.now());
      const longest = await page.evaluate(() => window.longestTask);
      samples.push({ listed: listed - started, opened: shown - listed, longest });
      await page.close();
    }
    for (const [i, sample] of samples.entries()) {
      const longest = sample.longest ? `${sample.longest.toFixed(0)} ms` : 'none over 50 ms';
      console.log(`browser run ${i + 1}: file chosen to game list ${sample.listed.toFixed(0)} ms; a click on a game to its board ${sample.opened.toFixed(0)} ms; longest task ${longest}`);
    }
  } finally {
    await browser.close();
    await server.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}
