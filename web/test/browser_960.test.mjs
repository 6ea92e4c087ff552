// Chess960 in the page, in a real browser: a game from a start chosen by
// number, castling with the king dropped on its rook or on its square, the
// engine's replies, the PGN written and read with its Variant and FEN tags,
// a reload, and the commands the server sent the engine.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import { chess960Rules } from '../public/js/chess960.js';
import { bodyData, chooseTimeControl, drag, importText, pageSuite, waitForData, waitForFile, waitForReady } from './browser_support.mjs';
import { findChromium, waitUntil } from './support.mjs';

const Chess960 = chess960Rules(Chess);
const chromium = findChromium();
const skip = chromium ? false : 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM';

// Start 3: the king on f1 beside its rook on g1, so that White may castle at once.
const START_3 = 'bqnnrkrb/pppppppp/8/8/8/8/PPPPPPPP/BQNNRKRB w KQkq - 0 1';

describe('Chess960 in a browser', { skip }, () => {
  // (The test of a panel that fails to draw makes the page log it.)
  const suite = pageSuite({ ignoredConsole: /could not be drawn/ });

  async function openPage() {
    const page = await suite.newPage();
    await page.setViewport({ width: 1280, height: 860 });
    // No game kept by an earlier page (a reload keeps this one's), none saved either.
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: suite.server.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
    await cdp.detach();
    await page.goto(suite.server.url, { waitUntil: 'load' });
    await waitForReady(page);
    return page;
  }

  async function downloadedPgn(page, folder) {
    const downloads = join(suite.output, folder);
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#download-pgn');
    return waitForFile(downloads, '.pgn');
  }

  const moveTexts = (page) => page.$$eval('#move-list .move', (items) => items.map((item) => item.textContent));

  test('a game from start 3: O-O by the king dropped on its rook, legal replies, the PGN\'s tags, a reload', async () => {
    const page = await openPage();
    await page.select('#side', 'w');
    await chooseTimeControl(page, 'move1');
    await page.select('#variant', 'chess960');
    await page.$eval('#chess960-number', (input) => { input.value = '3'; });
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
    assert.equal(await bodyData(page, 'variant'), 'chess960');
    assert.equal(await bodyData(page, 'fen'), 'bqnnrkrb/pppppppp/8/8/8/8/PPPPPPPP/BQNNRKRB w GEge - 0 1');
    // The king and the rook change squares.
    await drag(page, 'f1', 'g1');
    await waitForData(page, 'plies', '2');
    assert.equal((await bodyData(page, 'fen')).split(' ')[0].split('/')[7], 'BQNNRRKB');
    await drag(page, 'e2', 'e4');
    await waitForData(page, 'plies', '4');
    const sans = await moveTexts(page);
    assert.equal(sans[0], 'O-O');
    // Every move shown is legal under the rules of Chess960, the engine's too.
    const referee = new Chess960(START_3);
    for (const san of sans) referee.move(san);
    assert.equal(referee.fen(), await bodyData(page, 'fen'));
    // The server searched with UCI_Chess960 on and sent castling as the king taking its rook.
    const sent = suite.server.sentLines();
    assert.ok(sent.includes('setoption name UCI_Chess960 value true'), sent.join('\n'));
    assert.ok(sent.some((line) => line.startsWith('position fen bqnnrkrb/pppppppp/8/8/8/8/PPPPPPPP/BQNNRKRB w GEge - 0 1 moves f1g1 ')),
      sent.join('\n'));
    // A reload brings the Chess960 game back.
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await waitForData(page, 'plies', '4');
    assert.equal(await bodyData(page, 'variant'), 'chess960');
    assert.deepEqual(await moveTexts(page), sans);
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '0-1');
    const pgn = await downloadedPgn(page, 'downloads-960');
    assert.match(pgn, /^\[Variant "Chess960"\]$/m);
    assert.match(pgn, /^\[SetUp "1"\]$/m);
    assert.ok(pgn.includes(`[FEN "${START_3}"]`), pgn);
    assert.match(pgn, /\n1\. O-O [a-zA-Z]/);
    await page.close();
  });

  test('with the explorer open a game plays on, ends and is kept, and is explored from its start; a panel that fails stops nothing', async () => {
    const page = await openPage();
    const openExplorer = () => page.$eval('#explorer-panel', (panel) => { panel.open = true; });
    await openExplorer();
    await page.select('#side', 'w');
    await chooseTimeControl(page, 'move1');
    await page.select('#variant', 'chess960');
    await page.$eval('#chess960-number', (input) => { input.value = '3'; });
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
    // A panel that throws whenever it is drawn.
    await page.evaluate(() => {
      Object.defineProperty(document.getElementById('opening'), 'textContent', {
        set() { throw new Error('a part broken for the test'); },
      });
    });
    await drag(page, 'f1', 'g1');
    // The engine answers, the game goes on: another move, and Resign can be pressed.
    await waitForData(page, 'plies', '2');
    await drag(page, 'e2', 'e4');
    await waitForData(page, 'plies', '4');
    assert.equal(await page.$eval('#resign', (button) => button.disabled), false);
    await waitUntil(async () => /opening could not be shown/.test(await page.$eval('#notice', (notice) => notice.textContent)),
      10000, 'the failing panel named');
    const sans = await moveTexts(page);
    // Kept: a reload brings it back, and it can be resigned.
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await waitForData(page, 'plies', '4');
    assert.deepEqual(await moveTexts(page), sans);
    await openExplorer();
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '0-1');
    // The saved game is explored from its own start: O-O there, the reply after it.
    await page.waitForFunction(() => window.orvel.explorer.games === 1 && !window.orvel.explorer.busy, { timeout: 20000 });
    await page.click('#nav-first');
    await waitForData(page, 'view', '0');
    await waitForData(page, 'explorer', 'O-O:1', 10000);
    await page.click('#nav-forward');
    await waitForData(page, 'view', '1');
    await waitForData(page, 'explorer', `${sans[1]}:1`, 10000);
    assert.doesNotMatch(await page.$eval('#explorer-status', (line) => line.textContent), /^0 /);
    await page.close();
  });

  test('analysis: a Chess960 PGN read and written back, castling by a drop on the king\'s square, a start set up at random', async () => {
    const page = await openPage();
    // The kings on b1 and b8: Black castles long beside its rook, White short across the board.
    const game = [
      '[Event "?"]', '[Site "?"]', '[Date "????.??.??"]', '[Round "?"]', '[White "?"]', '[Black "?"]', '[Result "*"]',
      '[Variant "Chess960"]', '[SetUp "1"]', '[FEN "rkbqnbnr/pppppppp/8/8/8/8/PPPPPPPP/RKBQNBNR w KQkq - 0 1"]', '',
      '1. Ngf3 d6 2. Nd3 Bf5 3. e3 Qd7 4. Be2 O-O-O 5. b3 h6 6. Bb2 g6 7. c4 a6 8. Qc2', 'a5 9. O-O *', '',
    ].join('\n');
    const loaded = await importText(page, game);
    assert.equal(loaded.error, false, loaded.text);
    assert.equal(await bodyData(page, 'variant'), 'chess960');
    assert.equal(await bodyData(page, 'fen'), '2krnbnr/1ppqpp2/3p2pp/p4b2/2P5/1P1NPN2/PBQPBPPP/R4RK1 b - - 1 9');
    assert.equal(await downloadedPgn(page, 'downloads-960-read'), game);
    // Its analysis: the engine searches the game's moves with castling as the king taking its rook.
    await page.click('#analyse');
    await waitForData(page, 'lines', '1');
    await waitUntil(async () => (await page.$eval('#an-lines', (lines) => lines.textContent)).includes('9...'), 10000, 'a line in SAN');
    await page.click('#analyse');
    const sent = suite.server.sentLines();
    assert.ok(sent.some((line) => line === 'position fen rkbqnbnr/pppppppp/8/8/8/8/PPPPPPPP/RKBQNBNR w HAha - 0 1 moves ' +
      'g1f3 d7d6 e1d3 c8f5 e2e3 d8d7 f1e2 b8a8 b2b3 h7h6 c1b2 g7g6 c2c4 a7a6 d1c2 a6a5 b1h1'), sent.join('\n'));
    // A Chess960 FEN pasted: the king on b1 goes to g1 with a drop there (no plain move reaches it).
    assert.equal((await importText(page, '4k3/8/8/8/8/8/8/RK5R w HA - 0 1')).error, false);
    await drag(page, 'b1', 'g1');
    await waitForData(page, 'plies', '1');
    assert.equal(await bodyData(page, 'fen'), '4k3/8/8/8/8/8/8/R4RK1 b - - 1 1');
    assert.deepEqual(await moveTexts(page), ['O-O']);
    // A start drawn at random for the analysis board.
    await page.select('#variant', 'chess960');
    await page.$eval('#chess960-number', (input) => { input.value = ''; });
    await page.click('#chess960-set-up');
    await waitForData(page, 'plies', '0');
    await waitUntil(async () => /^[A-H]{2}[a-h]{2}$/.test((await bodyData(page, 'fen')).split(' ')[2]), 5000, 'a Chess960 start');
    assert.equal(await bodyData(page, 'variant'), 'chess960');
    assert.equal(await bodyData(page, 'mode'), 'free');
    await page.close();
  });
});
