// Times "Your games" in the page with many saved games (5,000, or the
// number given): the games an earlier page kept in local storage moved
// into the page's database when it opens, then a reload that reads them
// from the database, then a game saved beside them (until it is in the
// database). Each game is a 40-move PGN of about 600 characters (the old local
// storage list could not hold 5,000 of them within its 5 MB).
//   node web/scripts/library_time.mjs [games]
// Needs the engine built (make build) and Chromium.
import { launchBrowser, startServer } from '../test/support.mjs';

const count = Number.parseInt(process.argv[2] ?? '5000', 10);
const moves = Array.from({ length: 40 }, (_, at) => `${at + 1}. Nf3 Nf6 ${at + 1}... Ng1`).join(' ').slice(0, 560);
const games = Array.from({ length: count }, (_, number) => ({
  id: `g${number}`, date: new Date(Date.UTC(2025, 0, 1) + number * 60000).toISOString(), white: 'You', black: 'Orvel', level: '',
  result: '1-0', plies: 80, pgn: `[White "You"]\n[Black "Orvel"]\n[Result "1-0"]\n[Round "${number}"]\n\n${moves} 1-0\n`,
}));

const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.loaded === 'yes', { timeout: 60000 });
  // The inbox is local storage: it holds what an older page kept, as long as it fits.
  const stored = await page.evaluate((list) => {
    try {
      localStorage.setItem('orvel-library', JSON.stringify(list));
      return list.length;
    } catch {
      return 0;
    }
  }, games);
  if (!stored) {
    // More than local storage takes: written straight into the database instead.
    await page.evaluate((list) => new Promise((resolve) => {
      const request = indexedDB.open('orvel');
      request.onsuccess = () => {
        const transaction = request.result.transaction('saved-games', 'readwrite');
        list.forEach((entry, at) => transaction.objectStore('saved-games').put({ ...entry, order: -1 - at }));
        transaction.oncomplete = () => resolve();
      };
    }), games);
  }
  const opened = async () => {
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.loaded === 'yes', { timeout: 120000 });
    return page.evaluate(() => window.orvel.library);
  };
  const moved = await opened();
  console.log(`${count} games ${stored ? 'moved from local storage into the database' : 'read (put in the database by the script)'}: ` +
    `${moved.openMs.toFixed(0)} ms (${moved.games} listed, in the ${moved.where})`);
  const read = await opened();
  console.log(`${count} games read from the database: ${read.openMs.toFixed(0)} ms`);
  await page.select('#time-control', 'move1');
  await page.waitForFunction(() => document.body.dataset.engine === 'ready', { timeout: 60000 });
  await page.click('#new-game');
  await page.waitForFunction(() => document.body.dataset.mode === 'play', { timeout: 10000 });
  await page.click('#resign');
  const started = Date.now();
  await page.click('#resign-yes');
  // Written into the database once it has left the inbox.
  await page.waitForFunction((total) => window.orvel.library.games === total && localStorage.getItem('orvel-library') === null,
    { timeout: 60000 }, count + 1);
  console.log(`a game saved beside them: in the database ${Date.now() - started} ms after Resign was confirmed`);
} finally {
  await browser.close();
  await server.stop();
}
