// The page in a real browser against what a user brings that is out of the
// ordinary: two tabs at once, a readout after Stop and an import, a click
// on the graph, very long and very deep games, a game past the server's
// move limit, old Mac files, records in the browser the page did not
// write, and a review cut by a server restart.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import {
  bodyData, chooseTimeControl, drag, importText, pageSuite, waitForData, waitForReady,
} from './browser_support.mjs';
import { findChromium, longGames, startServer } from './support.mjs';

const chromium = findChromium();
const skip = chromium ? false : 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM';
const OPERA = '1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 Bxf3 5. Qxf3 dxe5 6. Bc4 Nf6 7. Qb3 Qe7 8. Nc3 c6 9. Bg5 b5 ' +
  '10. Nxb5 cxb5 11. Bxb5+ Nbd7 12. O-O-O Rd8 13. Rxd7 Rxd7 14. Rd1 Qe6 15. Bxd7+ Nxd7 16. Qb8+ Nxb8 17. Rd8# 1-0';

const sleep = (ms) => new Promise((wake) => setTimeout(wake, ms));

// A game of knights going out and back, `plies` long, as PGN (SAN without numbers).
function longPgn(plies) {
  const chess = new Chess();
  const words = longGames(1, plies)[0].map((move) => chess.move({ from: move.slice(0, 2), to: move.slice(2, 4) }).san);
  return `[Event "Long"]\n\n${words.join(' ')} *\n`;
}

// Variations `depth` deep, each opened inside the one before: a white
// knight goes out (or back), Black's reply Nc6 is replaced by the other
// knight's move, and so on.
function nestedPgn(depth) {
  const words = [];
  for (let level = 0; level < depth; ++level) {
    words.push(level % 2 ? 'Ng1' : 'Nf3', 'Nc6', '(', level % 2 ? 'Ng8' : 'Nf6');
  }
  return `[Event "Deep"]\n\n${words.join(' ')}${')'.repeat(depth)} *\n`;
}

const score = /^([+-]?\d+\.\d\d|-?M\d+|#)$/;

describe('the page with odd input', { skip }, () => {
  const suite = pageSuite({ ignoredConsole: /WebSocket|ERR_CONNECTION_REFUSED|ERR_CONNECTION_RESET/ });

  // A page of `at` (the test server by default); `fresh` clears the games
  // earlier pages kept.
  async function openPage({ fresh = true, at = suite.server, viewport = { width: 1280, height: 860 } } = {}) {
    const page = await suite.newPage();
    await page.setViewport(viewport);
    if (fresh) {
      const cdp = await page.createCDPSession();
      await cdp.send('Storage.clearDataForOrigin', { origin: at.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
      await cdp.detach();
    }
    await page.goto(at.url, { waitUntil: 'load' });
    await waitForReady(page);
    return page;
  }

  async function newGame(page, { side = 'w', time = 'move1', minutes = 5 } = {}) {
    await page.select('#side', side);
    await chooseTimeControl(page, time, minutes, 0);
    await page.$eval('#notice', (notice) => { if (!notice.hidden) notice.querySelector('.notice-close')?.click(); });
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
  }

  const firstMoves = (page) => page.$$eval('#move-list .move[data-ply]', (items) => items.slice(0, 2).map((item) => item.textContent));
  const readout = (page) => page.evaluate(() => ({
    score: document.getElementById('an-score').textContent, pv: document.getElementById('an-pv').textContent,
    bar: document.getElementById('eval-text').textContent,
  }));
  const waitForScore = (page, timeout = 30000) => page.waitForFunction((pattern) => new RegExp(pattern).test(
    document.getElementById('an-score').textContent), { timeout }, score.source);

  test('two tabs keep a game each over a reload; a tab opened later takes up the game of one closed', async () => {
    const one = await openPage();
    const two = await openPage({ fresh: false });
    // (Only the tab in front draws its board.)
    await one.bringToFront();
    await newGame(one);
    await drag(one, 'e2', 'e4');
    await waitForData(one, 'plies', '2', 30000);
    await two.bringToFront();
    await newGame(two);
    await drag(two, 'd2', 'd4');
    await waitForData(two, 'plies', '2', 30000);
    const ones = await firstMoves(one);
    const twos = await firstMoves(two);
    assert.equal(ones[0], 'e4');
    assert.equal(twos[0], 'd4');
    for (const [page, moves] of [[one, ones], [two, twos]]) {
      await page.bringToFront();
      await page.reload({ waitUntil: 'load' });
      await waitForReady(page);
      assert.deepEqual(await firstMoves(page), moves);
      assert.equal(await bodyData(page, 'mode'), 'play');
      assert.equal(await bodyData(page, 'thinking'), 'no', 'the engine thinks in no other tab\'s game');
    }
    await one.close();
    const three = await openPage({ fresh: false });
    assert.deepEqual(await firstMoves(three), ones, 'the closed tab\'s game is back');
    assert.match(await three.$eval('#notice', (notice) => notice.textContent), /closed earlier/);
    await drag(three, 'g1', 'f3');
    await waitForData(three, 'plies', '4', 30000);
  });

  test('the readout and the bar follow the shown position: cleared by an import, "#" on a mate', async () => {
    const page = await openPage();
    await page.click('#analyse');
    await waitForScore(page);
    await page.click('#analyse');
    assert.match((await readout(page)).pv, /\w/, 'the stopped analysis stays for its position');
    await importText(page, OPERA);
    assert.deepEqual(await readout(page), { score: '#', pv: '', bar: '#' });
    assert.equal(await page.$eval('#eval-bar', (bar) => bar.dataset.ahead), 'w');
    await page.click('#nav-back');
    await waitForData(page, 'view', '32');
    assert.deepEqual(await readout(page), { score: '–', pv: '', bar: '' });
  });

  test('a click on the evaluation graph scrolls the move list, not the page', async () => {
    const page = await openPage({ viewport: { width: 1280, height: 600 } });
    await importText(page, longPgn(160));
    await page.$eval('#graph', (graph) => graph.scrollIntoView({ block: 'center' }));
    const place = () => page.$eval('#graph', (graph) => {
      const box = graph.getBoundingClientRect();
      return { top: box.top, left: box.left, width: box.width, height: box.height, scrolled: window.scrollY };
    });
    const before = await place();
    for (const [share, view] of [[0.1, '16'], [0.9, '144']]) {
      await page.mouse.click(before.left + before.width * share, before.top + before.height / 2);
      await waitForData(page, 'view', view, 5000);
      assert.deepEqual(await place(), before, 'the graph stays under the pointer');
      const inside = await page.evaluate(() => {
        const list = document.getElementById('move-list').getBoundingClientRect();
        const current = document.querySelector('#move-list .current').getBoundingClientRect();
        return current.top >= list.top - 1 && current.bottom <= list.bottom + 1;
      });
      assert.ok(inside, `move ${view} is in the list's view`);
    }
  });

  test('a game of 4,000 plies and one of 3,000 nested variations are kept over a reload and analysed', async () => {
    const page = await openPage();
    const long = await importText(page, longPgn(4000));
    assert.equal(long.error, false, long.text);
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    assert.equal(await bodyData(page, 'plies'), '4000');
    await page.click('#analyse');
    await waitForScore(page);
    await page.click('#analyse');
    const deep = await importText(page, nestedPgn(3000));
    assert.equal(deep.error, false, deep.text);
    const shown = await page.$$eval('#move-list .move', (items) => items.length);
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    assert.equal(await page.$$eval('#move-list .move', (items) => items.length), shown, 'every variation is back');
    await page.$$eval('#move-list .subvariation .move', (items) => items[items.length - 1].click());
    await page.click('#analyse');
    await waitForScore(page);
  });

  test('a game past the server\'s move limit: its reading shows progress, its analysis and review are not refused', async () => {
    const page = await openPage();
    await page.evaluate(() => {
      window.said = [];
      new MutationObserver(() => window.said.push(document.getElementById('import-message').textContent))
        .observe(document.getElementById('import-message'), { childList: true, characterData: true, subtree: true });
    });
    const answer = await importText(page, longPgn(8000));
    assert.equal(answer.error, false, answer.text);
    assert.ok((await page.evaluate(() => window.said)).some((text) => /^Reading the moves… [\d,]+ moves so far/.test(text)),
      'the reading says how far it is');
    await page.click('#analyse');
    await waitForScore(page);
    await page.click('#analyse');
    await page.click('#review');
    await page.waitForFunction(() => /Cancel review \(([3-9]|\d\d+)\//.test(document.getElementById('review').textContent), { timeout: 30000 });
    await page.click('#review');
    const notice = await page.$eval('#notice', (element) => (element.hidden ? '' : element.textContent));
    assert.doesNotMatch(notice, /refused/);
  });

  test('PGN with lone CR line ends reads as with LF: line comments end at the line, both games are there', async () => {
    const page = await openPage();
    const text = '[Event "One"]\r[White "Ann"]\r\r1. e4 e5 ; the usual\r2. Nf3 Nc6 3. Bb5 a6 *\r\r[Event "Two"]\r\r1. d4 d5 *\r';
    const answer = await importText(page, text);
    assert.equal(answer.error, false, answer.text);
    assert.match(answer.text, /^2 games read/);
    assert.equal(await bodyData(page, 'plies'), '6');
    await page.click('#game-list [data-game="1"]');
    await waitForData(page, 'plies', '2');
  });

  // Puts a game kept by a page, changed by `edit`, where a new tab takes it up.
  async function keptAndEdited(edit) {
    const page = await openPage();
    await newGame(page, { side: 'b', time: 'custom', minutes: 1 });
    await waitForData(page, 'plies', '1', 30000);
    await page.evaluate((source) => {
      const key = Object.keys(localStorage).find((name) => name.startsWith('orvel-game:'));
      const kept = JSON.parse(localStorage.getItem(key));
      new Function('kept', source)(kept);
      localStorage.removeItem(key);
      localStorage.setItem('orvel-game:edited', JSON.stringify(kept));
    }, edit);
    await page.close();
  }

  test('records in the browser the page did not write are repaired or dropped, and no game hangs', async () => {
    for (const edit of [
      'kept.record.clocks = null;',
      'kept.record.clocks.w = 1e15; kept.record.clocks.b = 1e15;',
      'kept.record.game.tc = { kind: "clock", baseMs: "soon" };',
      'kept.record.game.tree.nodes[1].uci = "e2e5";',
    ]) {
      await keptAndEdited(edit);
      const page = await openPage({ fresh: false });
      await sleep(300);
      const mode = await bodyData(page, 'mode');
      if (mode === 'play') {
        assert.equal(await bodyData(page, 'plies'), '1', edit);
        const move = new Chess(await bodyData(page, 'fen')).moves({ verbose: true })[0];
        await drag(page, move.from, move.to);
        await waitForData(page, 'plies', '3', 30000);
      } else {
        await drag(page, 'e2', 'e4');
        await waitForData(page, 'view', '1', 5000);
      }
      assert.doesNotMatch(await page.$eval('#notice', (notice) => notice.textContent), /refused/, edit);
      await page.close();
    }
    // A saved game whose id is a number can be opened and deleted.
    const page = await openPage();
    await page.evaluate(() => localStorage.setItem('orvel-library', JSON.stringify([
      { id: 17, pgn: '[White "Ann"]\n[Black "Ben"]\n\n1. e4 e5 *\n', white: 'Ann', black: 'Ben', plies: 2, result: '*' },
      { pgn: '1. d4 *\n', white: null, plies: 'x' },
    ])));
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await page.$eval('#library-panel', (panel) => { panel.open = true; }).catch(() => {});
    const rows = () => page.$$eval('#library-list li[data-id]', (items) => items.map((item) => item.textContent));
    assert.equal((await rows()).length, 2);
    await page.click('#library-list li[data-id="17"] button[data-action="open"]');
    await waitForData(page, 'plies', '2');
    await page.click('#library-list li[data-id="17"] button[data-action="delete"]');
    await page.waitForFunction(() => document.querySelectorAll('#library-list li[data-id]').length === 1);
  });

  test('the engine at a level is named once with its rating; counts in words; the review table breaks no word', async () => {
    const page = await openPage({ viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 } });
    await page.select('#level', '800');
    await newGame(page, { side: 'w' });
    const names = await page.$eval('#game-tags', (tags) => tags.textContent);
    assert.match(names, /Orvel[^()]*\(Elo 800\)/);
    assert.doesNotMatch(names, /\(800\)/);
    // On a phone the game's buttons are behind the Game tab.
    await page.click('#panel-tabs [data-tab="play"]');
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '0-1');
    const answer = await importText(page, '[Event "One"]\n\n1. e4 *\n');
    assert.match(answer.text, /^Game loaded: 1 move, 1 half-move in its main line\.$/);
    await importText(page, OPERA);
    await page.click('#review');
    await page.waitForSelector('#review-summary:not([hidden])', { timeout: 60000 });
    const broken = await page.$$eval('#review-summary th', (cells) => cells.filter((cell) => {
      // A word broken inside shows as more line boxes than the words it has.
      const range = document.createRange();
      range.selectNodeContents(cell);
      const lines = new Set([...range.getClientRects()].map((box) => Math.round(box.top)));
      return lines.size > cell.textContent.trim().split(/\s+/).length;
    }).map((cell) => cell.textContent));
    assert.deepEqual(broken, []);
    assert.ok(await page.$eval('#review-summary', (box) => box.scrollWidth <= box.clientWidth), 'the table fits the phone');
  });

  test('a review cut by a server restart goes on when the server is back, and says so', async () => {
    const own = await startServer();
    const port = own.host.split(':').pop();
    let again = null;
    try {
      const page = await openPage({ at: own });
      await importText(page, OPERA);
      await page.click('#review');
      await page.waitForFunction(() => /Cancel review \([1-9]/.test(document.getElementById('review').textContent), { timeout: 30000 });
      await own.stop();
      await waitForData(page, 'engine', 'offline', 10000);
      assert.match(await page.$eval('#review', (button) => button.textContent), /waiting for the server/);
      again = await startServer({ PORT: port });
      await waitForReady(page);
      assert.match(await page.$eval('#notice', (notice) => notice.textContent), /review goes on/);
      await page.waitForSelector('#review-summary:not([hidden])', { timeout: 60000 });
    } finally {
      await own.stop();
      await again?.stop();
    }
  });
});
