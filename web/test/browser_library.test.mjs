// "Your games" in a real browser: every finished game kept (in the page's
// database, the games an earlier page kept in local storage moved there),
// none given up for a new one, a game the browser cannot hold refused
// with a notice, and the list followed in another tab.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { chooseTimeControl, pageSuite, waitForData, waitForReady } from './browser_support.mjs';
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
});
