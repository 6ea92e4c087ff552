// The explorer's list of games in a real browser: a kept file of games, two
// of which reach the same position of the French by different move orders
// (and a third by the first order); at that position all three are listed
// with their players, results, dates and the move each played there, the
// newest or the best-scoring first, narrowed by result, dates and
// opponent; a game pressed opens at that position, another by the keys. A
// saved game opened from the list is the saved game (notes on it written
// back), and a game with notes kept nowhere else is replaced only when asked.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import { bodyData, importText, pageSuite, waitForData, waitForReady } from './browser_support.mjs';
import { findChromium } from './support.mjs';

const chromium = findChromium();
const skip = chromium ? false : 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM';

const GAMES = [
  '[White "Ann"]\n[Black "Bo"]\n[Date "2023.05.01"]\n[Result "1-0"]\n\n1. e4 e6 2. d4 d5 3. Nc3 Nf6 1-0\n',
  '[White "Cy"]\n[Black "Di"]\n[Date "2024.02.10"]\n[Result "0-1"]\n\n1. d4 e6 2. e4 d5 3. e5 c5 0-1\n',
  '[White "Gil"]\n[Black "Hal"]\n[Date "2025.01.01"]\n[Result "1-0"]\n\n1. e4 e5 2. Nf3 1-0\n',
  '[White "Ed"]\n[Black "Fay"]\n[Date "2022.??.??"]\n[Result "1/2-1/2"]\n\n1. e4 e6 2. d4 d5 3. exd5 exd5 1/2-1/2\n',
];
const FRENCH = (() => {
  const chess = new Chess();
  for (const san of ['e4', 'e6', 'd4', 'd5']) chess.move(san);
  return chess.fen();
})();

describe('the explorer\'s games', { skip }, () => {
  const suite = pageSuite();

  test('a transposition: both orders listed at the position, ordered and narrowed, opened there by a click and by the keys', async () => {
    const page = await suite.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: suite.server.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
    await cdp.detach();
    await page.goto(suite.server.url, { waitUntil: 'load' });
    await waitForReady(page);
    const file = join(suite.output, 'explorer-games.pgn');
    writeFileSync(file, GAMES.join('\n'));
    await page.$eval('#import-panel', (panel) => { panel.open = true; });
    await (await page.$('#import-file')).uploadFile(file);
    await page.waitForFunction(() => document.getElementById('game-picker').dataset.games === '4', { timeout: 20000 });
    await page.waitForFunction(() => window.orvel.explorer.games === 4 && !window.orvel.explorer.busy, { timeout: 20000 });
    await page.click('#explorer-panel summary');
    await page.keyboard.press('Home');
    await waitForData(page, 'view', '0');
    await waitForData(page, 'explorer', 'e4:3 d4:1', 20000);
    for (const move of ['e2e4', 'e7e6', 'd2d4', 'd7d5']) {
      await page.waitForSelector(`#explorer-list li[data-uci="${move}"]`, { timeout: 20000 });
      await page.click(`#explorer-list li[data-uci="${move}"]`);
    }
    await waitForData(page, 'fen', FRENCH);
    await waitForData(page, 'explorer', 'e5:1 exd5:1 Nc3:1', 20000);

    const rows = () => page.$$eval('#explorer-games-list li', (items) => items.map((item) => [...item.children].map((cell) => cell.textContent).join('|')));
    const listed = async (expected) => {
      await page.waitForFunction((count) => document.getElementById('explorer-games').dataset.games === String(count), { timeout: 20000 }, expected.length)
        .catch(() => {});
      assert.deepEqual(await rows(), expected);
    };
    const ann = 'Ann – Bo|1-0|2023-05-01|Nc3';
    const cy = 'Cy – Di|0-1|2024-02-10|e5';
    const ed = 'Ed – Fay|½–½|2022|exd5';
    await listed([cy, ann, ed]);
    assert.match(await page.$eval('#explorer-games-status', (line) => line.textContent), /^3 games reached this position$/);
    await (await page.$('#explorer-panel')).screenshot({ path: join(suite.output, 'explorer-games.png') });
    // Best for White (to move) first, then each choice alone.
    await page.select('#explorer-order', 'best');
    await listed([ann, ed, cy]);
    await page.select('#explorer-order', 'newest');
    await page.select('#explorer-result', '0-1');
    await listed([cy]);
    await page.select('#explorer-result', '');
    const setDate = (id, value) => page.$eval(`#${id}`, (input, text) => {
      input.value = text;
      input.dispatchEvent(new Event('change'));
    }, value);
    await setDate('explorer-from', '2023-01-01');
    await listed([cy, ann]);
    await setDate('explorer-to', '2023-12-31');
    await listed([ann]);
    await setDate('explorer-from', '');
    await setDate('explorer-to', '');
    await page.type('#explorer-opponent', 'fay');
    await listed([ed]);
    await page.$eval('#explorer-opponent', (input) => {
      input.value = '';
      input.dispatchEvent(new Event('input'));
    });
    await listed([cy, ann, ed]);

    // Ann's game (1. e4 e6 2. d4 d5) pressed: it opens at the position, four plies in.
    await page.click('#explorer-games-list li:nth-child(2)');
    await waitForData(page, 'plies', '6');
    assert.equal(await bodyData(page, 'view'), '4');
    assert.equal(await bodyData(page, 'fen'), FRENCH);
    assert.match(await page.$eval('#move-list', (list) => list.textContent), /Nc3/);
    // Cy's game (1. d4 e6 2. e4 d5) by the keys: the first row, Enter.
    await listed([cy, ann, ed]);
    await page.focus('#explorer-games-list li[tabindex="0"]');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /1\.\s*d4/.test(document.getElementById('move-list').textContent), { timeout: 20000 });
    await waitForData(page, 'view', '4');
    assert.equal(await bodyData(page, 'fen'), FRENCH);
    assert.equal(await bodyData(page, 'plies'), '6');
  });

  test('a saved game opened from the list: notes on it written back to it; a game with notes kept nowhere else replaced only when asked', async () => {
    const page = await suite.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: suite.server.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
    await cdp.detach();
    await page.goto(suite.server.url, { waitUntil: 'load' });
    const saved = [{
      id: 'kept-a', date: '2025-06-01T10:00:00.000Z', white: 'You', black: 'Orvel', level: '', result: '1-0', plies: 4,
      pgn: '[White "You"]\n[Black "Orvel"]\n[Result "1-0"]\n\n1. e4 e6 2. d4 d5 1-0\n',
    }];
    await page.evaluate((games) => localStorage.setItem('orvel-library', JSON.stringify(games)), saved);
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await page.waitForFunction(() => window.orvel.explorer.readyMs !== null && window.orvel.explorer.games === 1 && !window.orvel.explorer.busy,
      { timeout: 20000 });
    const moves = () => page.$eval('#move-list', (list) => list.textContent);
    const annotate = async (ply, text) => {
      await page.click(`#move-list .move[data-ply="${ply}"]`);
      await waitForData(page, 'view', String(ply));
      await page.type('#note-text', text);
      await page.click('#note-save');
    };
    // An analysis board's game with a note of the player's.
    await importText(page, '1. e4 c5 *');
    await annotate(1, 'Mine alone');
    await page.click('#nav-first');
    await waitForData(page, 'view', '0');
    await page.click('#explorer-panel summary');
    await page.waitForFunction(() => document.getElementById('explorer-games').dataset.games === '1', { timeout: 20000 });
    // Pressed in the list: asked first; "Keep it" keeps the board's game.
    await page.click('#explorer-games-list li');
    await page.waitForFunction(() => !document.getElementById('replace-confirm').hidden, { timeout: 10000 });
    await page.click('#replace-no');
    assert.match(await moves(), /c5/);
    // Pressed again and replaced: the saved game, at the position (the start).
    await page.click('#explorer-games-list li');
    await page.waitForFunction(() => !document.getElementById('replace-confirm').hidden, { timeout: 10000 });
    await page.click('#replace-yes');
    await waitForData(page, 'plies', '4');
    assert.equal(await bodyData(page, 'view'), '0');
    // A note on it reaches the saved game in the database.
    await annotate(2, 'Written back');
    const inDatabase = () => page.evaluate(() => new Promise((resolve, reject) => {
      const request = indexedDB.open('orvel');
      request.onsuccess = () => {
        const db = request.result;
        const read = db.transaction('saved-games', 'readonly').objectStore('saved-games').get('kept-a');
        read.onsuccess = () => {
          db.close();
          resolve(read.result?.pgn ?? '');
        };
        read.onerror = () => reject(read.error);
      };
      request.onerror = () => reject(request.error);
    }));
    const deadline = Date.now() + 20000;
    while (!/1\. e4 e6 \{Written back\}/.test(await inDatabase()) && Date.now() < deadline) await new Promise((wake) => setTimeout(wake, 200));
    assert.match(await inDatabase(), /1\. e4 e6 \{Written back\}/);
    // The board's game is the saved one: another listed game opens without a question.
    await page.click('#nav-first');
    await waitForData(page, 'view', '0');
    await page.waitForFunction(() => document.getElementById('explorer-games').dataset.games === '1', { timeout: 20000 });
    await page.click('#explorer-games-list li');
    await waitForData(page, 'plies', '4');
    assert.equal(await page.$eval('#replace-confirm', (box) => box.hidden), true);
    await page.close();
  });
});
