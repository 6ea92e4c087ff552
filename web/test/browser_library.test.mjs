// "Your games" in a real browser: every finished game kept (in the page's
// database, the games an earlier page kept in local storage moved there),
// none given up for a new one, a game the browser cannot hold refused
// with a notice, the list followed in another tab; notes on a saved game
// written back to it, and a game with notes kept nowhere else replaced
// only when the player says so; a PGN file the browser cannot keep
// explored while the page is open, and said so.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { chooseTimeControl, importText, pageSuite, waitForData, waitForFile, waitForReady } from './browser_support.mjs';
import { findChromium } from './support.mjs';

const chromium = findChromium();
const skip = chromium ? false : 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM';

describe('the saved games in a browser', { skip }, () => {
  const suite = pageSuite();

  async function openPage({ clear = true } = {}) {
    const page = await suite.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    if (clear) {
      const cdp = await page.createCDPSession();
      await cdp.send('Storage.clearDataForOrigin', { origin: suite.server.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
      await cdp.detach();
    }
    await page.goto(suite.server.url, { waitUntil: 'load' });
    await waitForReady(page);
    await page.$eval('#library-panel', (panel) => { panel.open = true; });
    return page;
  }

  const rows = (page) => page.$$eval('#library-list li[data-id]', (items) => items.length);
  const waitForRows = (page, count, timeout = 20000) =>
    page.waitForFunction((expected) => document.querySelectorAll('#library-list li[data-id]').length === expected, { timeout }, count);
  // The games in the page's database.
  const inDatabase = (page) => page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('orvel');
    request.onsuccess = () => {
      const db = request.result;
      const all = db.transaction('saved-games', 'readonly').objectStore('saved-games').getAll();
      all.onsuccess = () => {
        db.close();
        resolve(all.result.map((entry) => entry.pgn));
      };
      all.onerror = () => reject(all.error);
    };
    request.onerror = () => reject(request.error);
  }));

  async function playAndResign(page) {
    await page.select('#side', 'w');
    await chooseTimeControl(page, 'move1');
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '0-1');
  }

  test('600 games an earlier page kept move into the database; a new one is kept beside them all, in another tab too', async () => {
    const page = await openPage();
    const earlier = Array.from({ length: 600 }, (_, number) => ({
      id: `old-${number}`, date: '2025-06-01T10:00:00.000Z', white: 'You', black: 'Orvel', level: 'Elo 1100', result: '1-0', plies: 1,
      pgn: `[White "You"]\n[Black "Orvel"]\n[Result "1-0"]\n\n1. ${number % 2 ? 'e4' : 'd4'} 1-0\n`,
    }));
    await page.evaluate((games) => localStorage.setItem('orvel-library', JSON.stringify(games)), earlier);
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await waitForRows(page, 600);
    assert.equal(await page.evaluate(() => localStorage.getItem('orvel-library')), null, 'moved out of local storage');
    assert.equal((await inDatabase(page)).length, 600);
    // The list in order: the first of the old list stays first among them.
    assert.equal(await page.$eval('#library-list li[data-id]', (item) => item.dataset.id), 'old-0');
    const other = await openPage({ clear: false });
    await waitForRows(other, 600);
    // (Clicks reach the tab in front.)
    await page.bringToFront();
    await playAndResign(page);
    await waitForRows(page, 601);
    assert.equal(await page.$eval('#library-list li[data-id]', (item) => item.textContent.startsWith('You – Orvel')), true);
    // The other tab follows.
    await waitForRows(other, 601);
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await waitForRows(page, 601);
    assert.equal((await inDatabase(page)).length, 601);
    await other.close();
    await page.close();
  });

  test('a game the browser cannot hold is refused with a notice that says so; no game kept before goes', async () => {
    const page = await openPage();
    await playAndResign(page);
    await waitForRows(page, 1);
    // The database and local storage both full from now on.
    await page.evaluate(() => {
      const full = () => { throw new DOMException('The storage is full', 'QuotaExceededError'); };
      IDBObjectStore.prototype.put = full;
      IDBObjectStore.prototype.add = full;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === 'orvel-library') full();
        return setItem.call(this, key, value);
      };
    });
    await playAndResign(page);
    await page.waitForFunction(() => /could not be kept in "Your games".*every game kept before is still there/
      .test(document.getElementById('notice').textContent), { timeout: 10000 });
    assert.equal(await rows(page), 1);
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await page.$eval('#library-panel', (panel) => { panel.open = true; });
    await waitForRows(page, 1);
    assert.equal((await inDatabase(page)).length, 1);
    // Deleted by its button, it is gone after a reload too.
    await page.click('#library-list li[data-id] button[data-action="delete"]');
    assert.equal(await rows(page), 0);
    await page.waitForFunction(async () => (await new Promise((resolve) => {
      const request = indexedDB.open('orvel');
      request.onsuccess = () => {
        const count = request.result.transaction('saved-games').objectStore('saved-games').count();
        count.onsuccess = () => {
          request.result.close();
          resolve(count.result);
        };
      };
    })) === 0, { timeout: 10000 });
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    assert.equal(await rows(page), 0);
    await page.close();
  });

  test('notes on a saved game are written back to it; a game with notes kept nowhere else is replaced only when the player says so', async () => {
    const page = await openPage();
    const saved = [['a', '1. e4 e5 2. Nf3 Nc6 1-0', '1-0', 4], ['b', '1. d4 d5 0-1', '0-1', 2]].map(([id, moves, result, plies], at) => ({
      id, date: `2025-06-0${at + 1}T10:00:00.000Z`, white: 'You', black: 'Orvel', level: '', result, plies,
      pgn: `[White "You"]\n[Black "Orvel"]\n[Result "${result}"]\n\n${moves}\n`,
    }));
    await page.evaluate((games) => localStorage.setItem('orvel-library', JSON.stringify(games)), saved);
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await page.$eval('#library-panel', (panel) => { panel.open = true; });
    await waitForRows(page, 2);
    const open = async (id, plies) => {
      await page.click(`#library-list li[data-id="${id}"] button[data-action="open"]`);
      await waitForData(page, 'plies', String(plies));
    };
    const asked = () => page.$eval('#replace-confirm', (box) => !box.hidden);
    const comments = () => page.$$eval('#move-list .comment', (items) => items.map((item) => item.textContent));
    const firstMove = () => page.$eval('#move-list .move[data-ply="1"]', (item) => item.textContent);
    const annotate = async (ply, text) => {
      await page.click(`#move-list .move[data-ply="${ply}"]`);
      await waitForData(page, 'view', String(ply));
      await page.type('#note-text', text);
      await page.click('#note-save');
      await page.click('#move-marks [data-nag="1"]');
    };
    // A comment and a mark on game a, then game b opened (nothing to ask), then a again: both are there.
    await open('a', 4);
    await annotate(2, 'My note');
    await open('b', 2);
    assert.equal(await asked(), false);
    await open('a', 4);
    assert.deepEqual(await comments(), ['My note']);
    assert.equal(await page.$eval('#move-list .move[data-ply="2"]', (item) => item.dataset.nags), '!');
    assert.ok((await inDatabase(page)).some((pgn) => /1\. e4 e5 ?\$1 \{My note\}/.test(pgn)), JSON.stringify(await inDatabase(page)));
    // A game of the analysis board with notes: Open asks, and "Keep it" keeps it.
    await importText(page, '1. c4 c5 *');
    await annotate(1, 'Fresh idea');
    await page.click('#library-list li[data-id="b"] button[data-action="open"]');
    await page.waitForFunction(() => !document.getElementById('replace-confirm').hidden, { timeout: 20000 });
    await page.click('#replace-no');
    assert.equal(await asked(), false);
    assert.equal(await firstMove(), 'c4');
    // Import asks too (after a reload, which keeps the question's reason); "Download it, then replace" gives the file first.
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    const folder = join(suite.output, 'library-replace-downloads');
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await importText(page, '1. g3 *');
    assert.equal(await asked(), true);
    assert.equal(await firstMove(), 'c4');
    await page.click('#replace-download');
    await waitForData(page, 'plies', '1');
    assert.equal(await firstMove(), 'g3');
    assert.match(await waitForFile(folder, '.pgn'), /1\. c4 \$1 \{Fresh idea\} 1\.\.\. c5/);
    // A game just imported has no notes of yours: replaced without a question.
    await page.$eval('#library-panel', (panel) => { panel.open = true; });
    await open('b', 2);
    assert.equal(await asked(), false);
    assert.equal(await firstMove(), 'd4');
    await page.close();
  });

  test('a file the browser cannot keep (storage full, the database of a newer page or held by an older one) is said so, and explored while the page is open', async () => {
    const file = join(suite.output, 'library-unkept.pgn');
    writeFileSync(file, ['1. e4 e5 1-0', '1. e4 c5 0-1', '1. d4 d5 1/2-1/2'].map((moves, number) =>
      `[White "P${number}"]\n[Black "Q"]\n[Result "${moves.split(' ').at(-1)}"]\n\n${moves}\n`).join('\n'));
    for (const [name, prepare, reason] of [
      ['full', (page) => page.evaluate(() => {
        IDBObjectStore.prototype.add = () => { throw new DOMException('The storage is full', 'QuotaExceededError'); };
      }), /storage for this page is full/],
      ['newer', async (page) => {
        // A newer page made the database: this one cannot open it.
        await page.evaluate(() => new Promise((resolve) => {
          const request = indexedDB.open('orvel', 99);
          request.onsuccess = () => {
            request.result.close();
            resolve();
          };
        }));
        await page.reload({ waitUntil: 'load' });
        await waitForReady(page);
      }, /made by a newer version of this page/],
      ['blocked', async (page) => {
        // A tab of an older page holds the database open at its version and does not let it go.
        const cdp = await page.createCDPSession();
        await cdp.send('Storage.clearDataForOrigin', { origin: suite.server.url.replace(/\/$/, ''), storageTypes: 'indexeddb' });
        await cdp.detach();
        const holder = await suite.newPage({ watch: 'none' });
        await holder.goto(`${suite.server.url}js/events.js`, { waitUntil: 'load' });
        await holder.evaluate(() => new Promise((resolve) => {
          const request = indexedDB.open('orvel', 2);
          request.onsuccess = () => {
            window.held = request.result;
            resolve();
          };
        }));
        await page.bringToFront();
        await page.reload({ waitUntil: 'load' });
        await waitForReady(page);
      }, /a tab of an older version of this page holds/],
    ]) {
      const page = await openPage();
      await page.$eval('#library-panel', (panel) => { panel.open = false; });
      await prepare(page);
      await page.$eval('#import-panel', (panel) => { panel.open = true; });
      await (await page.$('#import-file')).uploadFile(file);
      await page.waitForFunction((pattern) => new RegExp(pattern).test(document.getElementById('notice').textContent),
        { timeout: 20000 }, `library-unkept\\.pgn \\(3 games\\) could not be kept in the browser: .*${reason.source}`).catch(async (error) => {
        throw new Error(`${error.message}: ${name}: the notice says ${await page.$eval('#notice', (notice) => notice.textContent)}; ` +
          JSON.stringify(await page.evaluate(() => window.orvel.explorer)));
      });
      await page.waitForFunction(() => window.orvel.explorer.games === 3 && !window.orvel.explorer.busy, { timeout: 20000 });
      await page.$eval('#explorer-panel', (panel) => { panel.open = true; });
      await page.click('#nav-first');
      await waitForData(page, 'view', '0');
      await waitForData(page, 'explorer', 'e4:2 d4:1', 10000);
      assert.match(await page.$eval('#explorer-status', (line) => line.textContent),
        /^3 of your games; library-unkept\.pgn not kept by the browser \(explored until the page closes\)$/, name);
      // Its games are listed, and one pressed opens (from the text the page holds while it is open).
      await page.waitForFunction(() => document.getElementById('explorer-games').dataset.games === '3', { timeout: 20000 });
      await page.$$eval('#explorer-games-list li', (items) => items.find((item) => item.textContent.startsWith('P1 – Q')).click());
      await page.waitForFunction(() => /1\.\s*e4\s*c5/.test(document.getElementById('move-list').textContent), { timeout: 20000 })
        .catch(async (error) => {
          throw new Error(`${error.message}: ${name}: the notice says ${await page.$eval('#notice', (notice) => notice.textContent)}`);
        });
      await waitForData(page, 'plies', '2');
      await page.close();
    }
  });
});
