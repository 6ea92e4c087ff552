// The endgame table panel in a real browser, with the test tables: on a
// KQvKR position every legal move's result and distance to zeroing is
// fathom's (run here on the position after each move), the moves stand
// best first, and one is played by the keys; on a phone the rows are
// touch targets and one is played by a tap; the start position has too
// many pieces, and a server without tables says so.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import { importText, pageSuite, waitForData, waitForReady } from './browser_support.mjs';
import { findChromium, startServer, topDir } from './support.mjs';

const FATHOM = '/usr/games/fathom';
const TABLES = join(topDir, 'tests', 'data', 'syzygy');
const chromium = findChromium();
const skip = !chromium ? 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM'
  : !existsSync(FATHOM) ? 'no fathom (Debian\'s fathom package)' : false;

// White to move wins by capturing the rook or by a fork; two checks let
// the rook take the queen (draws), one queen move loses it.
const KQKR = '8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1';
const FLIP = { Win: 'loss', CursedWin: 'blessed-loss', Draw: 'draw', BlessedLoss: 'cursed-win', Loss: 'win' };
const RANK = { win: 4, 'cursed-win': 3, draw: 2, 'blessed-loss': 1, loss: 0 };

// fathom's result and DTZ of each move's position, for the side that moved.
function fathomMoves(fen) {
  const expected = {};
  for (const move of new Chess(fen).moves({ verbose: true })) {
    const child = new Chess(fen);
    child.move(move);
    if (child.isCheckmate()) {
      expected[move.san] = { result: 'win', dtz: '0' };
      continue;
    }
    const out = execFileSync(FATHOM, [`--path=${TABLES}`, child.fen()], { encoding: 'utf8' });
    expected[move.san] = { result: FLIP[/\[WDL "(\w+)"\]/.exec(out)[1]], dtz: /\[DTZ "(\d+)"\]/.exec(out)[1] };
  }
  return expected;
}

// fathom's own lists of the position's winning, drawing and losing moves.
function fathomLists(fen) {
  const out = execFileSync(FATHOM, [`--path=${TABLES}`, fen], { encoding: 'utf8' });
  const list = (name) => new RegExp(`\\[${name} "([^"]*)"\\]`).exec(out)[1].split(', ').filter(Boolean).sort();

  return { win: list('WinningMoves'), draw: list('DrawingMoves'), loss: list('LosingMoves') };
}

const rows = (page) => page.$$eval('#tables-list li', (items) => items.map((item) => ({
  san: item.querySelector('.table-san').textContent, result: item.dataset.result, dtz: item.dataset.dtz,
  uci: item.dataset.uci, text: item.textContent,
})));

async function tablesShow(page, fen, state = 'ok') {
  await page.waitForFunction((want, wantState) => {
    const panel = document.getElementById('tables-panel');
    return panel.dataset.state === wantState && (wantState !== 'ok' || document.getElementById('tables-list').dataset.fen === want);
  }, { timeout: 30000 }, fen, state);
}

describe('the endgame table panel', { skip }, () => {
  const suite = pageSuite({ env: { SYZYGY_PATH: TABLES } });

  async function openPage(viewport = { width: 1280, height: 900 }, server = suite.server) {
    const page = await suite.newPage();
    await page.setViewport(viewport);
    // Each page starts afresh, not with the game an earlier one left.
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: server.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
    await cdp.detach();
    await page.goto(server.url, { waitUntil: 'load' });
    await waitForReady(page);
    return page;
  }

  test('KQvKR: each move\'s result and DTZ as fathom probes them, best first, a move played by the keys', async () => {
    const page = await openPage();
    assert.equal((await importText(page, KQKR)).error, false);
    await page.click('#tables-panel > summary');
    await tablesShow(page, KQKR);
    const shown = await rows(page);
    const expected = fathomMoves(KQKR);
    assert.equal(shown.length, Object.keys(expected).length);
    for (const row of shown) assert.deepEqual({ result: row.result, dtz: row.dtz }, expected[row.san], row.san);
    // The same split as fathom's lists of the position (it has no cursed results here).
    const lists = fathomLists(KQKR);
    const of = (result) => shown.filter((row) => row.result === result).map((row) => row.san.replace(/[+#]$/, '')).sort();
    assert.deepEqual({ win: of('win'), draw: of('draw'), loss: of('loss') }, lists);
    // Best first: results never rise; among the wins a zeroing capture first, then the fewest plies to zeroing.
    for (let i = 1; i < shown.length; ++i) assert.ok(RANK[shown[i - 1].result] >= RANK[shown[i].result], shown[i].san);
    assert.match(shown[0].san, /x/);
    const quiet = shown.filter((row) => row.result === 'win' && !row.san.includes('x')).map((row) => Number(row.dtz));
    assert.deepEqual(quiet, [...quiet].sort((a, b) => a - b));
    assert.match(await page.$eval('#tables-status', (line) => line.textContent), /White wins/);
    await (await page.$('#tables-panel')).screenshot({ path: join(suite.output, 'tables-panel.png') });

    // Tab reaches the first move; ↓ goes to the next, Enter plays it.
    await page.focus('#tables-list li[tabindex="0"]');
    await page.keyboard.press('ArrowDown');
    const focused = await page.evaluate(() => document.activeElement.dataset.uci);
    assert.equal(focused, shown[1].uci);
    await page.keyboard.press('Enter');
    const after = new Chess(KQKR);
    after.move({ from: shown[1].uci.slice(0, 2), to: shown[1].uci.slice(2, 4) });
    await waitForData(page, 'fen', after.fen());
    // The panel follows: Black's moves now.
    await tablesShow(page, after.fen());
    const reply = await rows(page);
    const replyExpected = fathomMoves(after.fen());
    for (const row of reply) assert.deepEqual({ result: row.result, dtz: row.dtz }, replyExpected[row.san], row.san);
  });

  test('on a phone: rows of 44 px, a move played by a tap', async () => {
    const page = await openPage({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    assert.equal((await importText(page, KQKR)).error, false);
    await page.$eval('#tables-panel', (panel) => panel.scrollIntoView());
    await page.tap('#tables-panel > summary');
    await tablesShow(page, KQKR);
    const sizes = await page.$$eval('#tables-list li', (items) => items.map((item) => {
      const box = item.getBoundingClientRect();
      return { height: box.height, right: box.right };
    }));
    assert.ok(sizes.every((size) => size.height >= 44), JSON.stringify(sizes));
    assert.ok(sizes.every((size) => size.right <= 390), 'the rows fit the screen');
    const first = (await rows(page))[0];
    await page.$eval('#tables-list li', (item) => item.scrollIntoView({ block: 'center' }));
    await page.tap('#tables-list li');
    const after = new Chess(KQKR);
    after.move({ from: first.uci.slice(0, 2), to: first.uci.slice(2, 4) });
    await waitForData(page, 'fen', after.fen());
  });

  test('too many pieces, and a server without tables', async () => {
    const page = await openPage();
    await page.click('#tables-panel > summary');
    await tablesShow(page, null, 'too-many');
    assert.match(await page.$eval('#tables-status', (line) => line.textContent), /Too many pieces: 32 on the board, the tables hold up to 4/);
    await page.close();

    const bare = await startServer({ SYZYGY_PATH: '' });
    try {
      const other = await openPage(undefined, bare);
      assert.equal((await importText(other, KQKR)).error, false);
      await other.click('#tables-panel > summary');
      await tablesShow(other, null, 'none');
      assert.match(await other.$eval('#tables-status', (line) => line.textContent), /No endgame tables configured/);
      await other.close();
    } finally {
      await bare.stop();
    }
  });
});
