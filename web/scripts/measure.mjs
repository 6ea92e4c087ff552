// Measures, in headless Chromium, how long the page takes to load (to the
// load event, and until the engine is ready to play) and the delay from the
// engine's bestmove (as the server reads it) to the move on the board (the
// first frame painted with it, and the end of its animation); medians of 20.
//   node web/scripts/measure.mjs [samples]
// Needs the engine built (make build) and Chromium (scripts/setup.sh).
import { clickSquare } from '../test/browser_support.mjs';
import { launchBrowser, startServer } from '../test/support.mjs';

const samples = Number.parseInt(process.argv[2] ?? '20', 10);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function summary(name, values) {
  const text = (value) => value.toFixed(1);
  console.log(`${name}: median ${text(median(values))} ms (min ${text(Math.min(...values))}, max ${text(Math.max(...values))}, n=${values.length})`);
}

// A fixed sequence of choices, so that every run plays the same way.
let seed = 12345;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

const server = await startServer({ ORVEL_TRACE: '0' });
const browser = await launchBrowser();
try {
  const loads = [];
  const ready = [];
  // One page stays closed before the next opens: one engine at a time.
  for (let i = 0; i < samples; ++i) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 860 });
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.engine === 'ready', { timeout: 20000 });
    const timing = await page.evaluate(() => ({
      load: performance.getEntriesByType('navigation')[0].loadEventEnd,
      ready: performance.getEntriesByName('orvel-engine-ready')[0].startTime,
    }));
    loads.push(timing.load);
    ready.push(timing.ready);
    await page.close();
  }
  summary('page load (navigation start to load event)', loads);
  summary('page ready (navigation start to engine ready)', ready);

  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.engine === 'ready', { timeout: 20000 });
  const count = () => page.evaluate(() => window.orvel.stats.moves.filter((entry) => entry.animatedAt).length);
  while ((await count()) < samples) {
    await page.select('#time-control', 'move1');
    await page.click('#new-game');
    while (!(await page.evaluate(() => document.body.dataset.result)) && (await count()) < samples) {
      await page.waitForFunction(() => document.body.dataset.thinking === 'no' || document.body.dataset.result,
        { timeout: 30000 });
      if (await page.evaluate(() => document.body.dataset.result)) break;
      const moves = await page.evaluate(() => window.orvel.live.moves({ verbose: true })
        .filter((move) => !move.promotion || move.promotion === 'q').map((move) => [move.from, move.to, move.color, move.promotion]));
      const [from, to, colour, promotion] = moves[Math.floor(random() * moves.length)];
      const before = await page.evaluate(() => document.body.dataset.plies);
      await clickSquare(page, from);
      await clickSquare(page, to);
      if (promotion) {
        const queen = `.promotion-dialog-button-group[data-piece="${colour}q"] rect`;
        await page.waitForSelector(queen, { visible: true });
        await (await page.$(queen)).click();
      }
      await page.waitForFunction((plies) => document.body.dataset.plies !== plies, { timeout: 30000 }, before);
    }
  }
  await new Promise((wake) => setTimeout(wake, 500));
  const stats = (await page.evaluate(() => window.orvel.stats.moves)).filter((entry) => entry.animatedAt).slice(0, samples);
  summary('bestmove to page (server read to page handler)', stats.map((entry) => entry.receivedAt - entry.bestmoveAt));
  summary('bestmove to move on the board (first frame painted)', stats.map((entry) => entry.paintedAt - entry.bestmoveAt));
  summary('bestmove to move animation done', stats.map((entry) => entry.animatedAt - entry.bestmoveAt));
} finally {
  await browser.close();
  await server.stop();
}
