// The page as a study tool, in a real browser (Debian's Chromium,
// headless): the review of a game and its PGN, the opening's name, the move
// sound's switch, the saved games, strength levels and several analysis
// lines with their arrows.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  bodyData, drag, importText, pageSuite, waitForData, waitForFile, waitForReady,
} from './browser_support.mjs';
import { findChromium, startServer } from './support.mjs';

const chromium = findChromium();
const GNUCHESS_BOOK = '/usr/share/games/gnuchess/book.bin';
const skip = chromium ? false : 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM';

// White leaves the queen where the f6 knight takes it (7. Qh5??); the moves
// around it are quiet.
const BLUNDER_GAME = `[Event "Review fixture"]
[Site "?"]
[Date "2026.12.24"]
[Round "-"]
[White "A"]
[Black "B"]
[Result "0-1"]

1. e4 e5 2. Bc4 Nf6 3. d3 Nc6 4. Nc3 Bc5 5. Be3 Bxe3 6. fxe3 d6 7. Qh5 Nxh5 8.
Nf3 O-O 9. O-O Be6 0-1
`;
const BLUNDER_PLY = 13;

describe('the page as a study tool', { skip }, () => {
  const suite = pageSuite();
  const { output } = suite;

  async function openPage(url = suite.server.url, viewport = { width: 1280, height: 900 }) {
    const page = await suite.newPage();
    await page.setViewport(viewport);
    await page.goto(url, { waitUntil: 'load' });
    await waitForReady(page);
    return page;
  }

  async function downloadFolder(page, name) {
    const folder = join(output, name);
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    return folder;
  }

  test('reviews a game: ?? on the queen left en prise and not on the quiet moves around it; the reviewed PGN round-trips', async () => {
    const page = await openPage();
    const loaded = await importText(page, BLUNDER_GAME);
    assert.equal(loaded.error, false, loaded.text);
    await page.click('#review');
    assert.match(await page.$eval('#review', (button) => button.textContent), /^(Cancel review \(\d+\/19\)|Review game)$/);
    await page.waitForFunction(() => window.orvel.review !== null, { timeout: 120000 });
    const marks = await page.$$eval('#move-list .move[data-ply]', (items) => items.map((item) => ({
      ply: Number(item.dataset.ply), nags: item.dataset.nags ?? null, text: item.textContent,
    })));
    const blunder = marks.find((move) => move.ply === BLUNDER_PLY);
    assert.deepEqual(blunder, { ply: BLUNDER_PLY, nags: '??', text: 'Qh5' }, JSON.stringify(marks));
    for (const ply of [BLUNDER_PLY - 2, BLUNDER_PLY - 1, BLUNDER_PLY + 1, BLUNDER_PLY + 2]) {
      assert.notEqual(marks.find((move) => move.ply === ply).nags, '??', `ply ${ply}: ${JSON.stringify(marks)}`);
    }
    // The engine's better move is written by the blunder.
    const comments = await page.$$eval('#move-list .comment', (items) => items.map((item) => item.textContent));
    assert.ok(comments.some((text) => /^Blunder: \S+ was best\. eval -\d+\.\d\d$/.test(text)), JSON.stringify(comments));
    const summary = await page.$$eval('#review-summary tbody tr', (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
    assert.equal(summary.length, 2);
    assert.ok(Number(summary[0][3]) >= 1, `White's blunders: ${summary}`);
    for (const row of summary) assert.match(row[4], /^\d+(\.\d)?%$/);
    assert.ok(await page.$$eval('#graph .review-dot.blunder', (dots) => dots.length) >= 1);
    await page.click(`#move-list .move[data-ply="${BLUNDER_PLY}"]`);
    await page.screenshot({ path: join(output, 'review-desktop.png') });
    // The export carries the scores and NAGs; read back, it is the same game with the same marks.
    const folder = await downloadFolder(page, 'review-downloads');
    await page.click('#download-pgn');
    const exported = await waitForFile(folder, '.pgn');
    // Lines are wrapped at 80 characters, so a break may stand for any space.
    assert.match(exported, /7\.\s+Qh5\s+\$4\s+\{\[%eval -?\d+\.\d\d\]\s+Blunder:\s+\S+\s+was\s+best\.\}\s+7\.\.\.\s+Nxh5/);
    assert.match(exported, /\{\[%eval -?\d+\.\d\d\]\}\s+1\.\s+e4\s+\{\[%eval/);
    const reviewed = await page.evaluate(() => window.orvel.review.moves.map((move) => move?.kind ?? null));
    assert.equal((await importText(page, '1. d4 d5')).error, false);
    assert.equal(await page.evaluate(() => window.orvel.review), null);
    assert.equal((await importText(page, exported)).error, false);
    assert.deepEqual(await page.evaluate(() => window.orvel.review.moves.map((move) => move?.kind ?? null)), reviewed);
    assert.equal(await page.$eval(`#move-list .move[data-ply="${BLUNDER_PLY}"]`, (item) => item.dataset.nags), '??');
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder, { recursive: true });
    await page.click('#download-pgn');
    assert.equal(await waitForFile(folder, '.pgn'), exported);
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    await waitForReady(page);
    await page.$eval('#review-summary', (summary) => summary.scrollIntoView({ block: 'center' }));
    await page.screenshot({ path: join(output, 'review-phone.png') });
  });

  test('names the opening of a known line above the moves and in the PGN', async () => {
    const page = await openPage();
    for (const [moves, name] of [
      ['1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6', 'B90 Sicilian Defense: Najdorf Variation'],
      // Another order of the same moves is the same opening.
      ['1. Nf3 d5 2. d4 Nf6 3. c4 e6 4. Nc3', 'D37 Queen\'s Gambit Declined: Three Knights Variation'],
      ['1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. h4', 'C70 Ruy Lopez: Morphy Defense'],
    ]) {
      assert.equal((await importText(page, moves)).error, false, moves);
      await page.waitForFunction((wanted) => document.getElementById('opening').textContent === wanted, { timeout: 5000 }, name)
        .catch(() => {});
      assert.equal(await page.$eval('#opening', (line) => line.textContent), name);
    }
  });

  test('the sound switch is kept over a reload; moves are sounded by kind', async () => {
    const page = await openPage();
    assert.equal(await page.$eval('#sound', (button) => button.textContent), 'Sound on');
    await page.click('#sound');
    assert.equal(await page.$eval('#sound', (button) => button.textContent), 'Sound off');
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    assert.equal(await page.$eval('#sound', (button) => button.textContent), 'Sound off');
    await page.click('#sound');
    assert.equal((await importText(page, '4k3/8/8/3p4/4P3/8/8/R3K3 w - - 0 1')).error, false);
    await drag(page, 'e4', 'd5');
    await waitForData(page, 'plies', '1');
    await drag(page, 'e8', 'f8');
    await waitForData(page, 'plies', '2');
    await drag(page, 'a1', 'a8');
    await waitForData(page, 'plies', '3');
    assert.deepEqual(await page.evaluate(() => window.orvel.sounds), ['capture', 'move', 'check']);
  });

  test('a finished game is saved, survives a reload, reopens, is exported with the others and can be deleted', async () => {
    const page = await openPage();
    await page.$eval('#library-panel', (panel) => { panel.open = true; });
    const before = await page.$$eval('#library-list li[data-id]', (items) => items.length);
    await page.select('#side', 'w');
    await page.select('#time-control', 'move1');
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
    await drag(page, 'e2', 'e4');
    await waitForData(page, 'plies', '2');
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '0-1');
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await page.$eval('#library-panel', (panel) => { panel.open = true; });
    const rows = await page.$$eval('#library-list li[data-id]', (items) => items.map((item) => item.textContent));
    assert.equal(rows.length, before + 1);
    assert.match(rows[0], /^You – Orvel[^–]* \(full strength\)0-1 · Full strength · 1 move · \d{4}-\d\d-\d\d \d\d:\d\d/);
    await importText(page, '1. d4');
    await page.click('#library-list li[data-id] button[data-action="open"]');
    await waitForData(page, 'plies', '2');
    assert.equal(await bodyData(page, 'mode'), 'free');
    assert.equal(await page.evaluate(() => window.orvel.live.history()[0]), 'e4');
    await page.screenshot({ path: join(output, 'library-desktop.png') });
    const folder = await downloadFolder(page, 'library-downloads');
    await page.click('#library-export');
    const all = await waitForFile(folder, '.pgn');
    assert.equal(all.match(/\[Event /g).length, before + 1);
    assert.match(all, /1\. e4 \S+ 0-1\n$/);
    // Full strength is written with the engine's Elo at full strength.
    assert.match(all, /\[BlackElo "2400"\]/);
    await page.click('#library-list li[data-id] button[data-action="delete"]');
    assert.equal(await page.$$eval('#library-list li[data-id]', (items) => items.length), before);
  });

  test('a move entered during the engine\'s turn is played when the turn comes, if legal', async () => {
    const page = await openPage();
    // A position no book knows, so that the engine thinks for its second.
    assert.equal((await importText(page, '4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1')).error, false);
    await page.select('#side', 'w');
    await page.select('#time-control', 'move1');
    await page.$eval('#from-shown', (box) => { box.checked = true; });
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
    await drag(page, 'e2', 'e4');
    await waitForData(page, 'plies', '1');
    assert.equal(await bodyData(page, 'thinking'), 'yes');
    // While the engine thinks: a move ahead with the queen's pawn.
    await drag(page, 'd2', 'd4');
    assert.equal(await bodyData(page, 'premove'), 'd2d4');
    assert.equal(await page.$$eval('.markers use.marker-premove', (uses) => uses.length), 2);
    await waitForData(page, 'plies', '3');
    assert.deepEqual(await page.evaluate(() => window.orvel.live.history({ verbose: true }).filter((move) => move.color === 'w').map((move) => move.lan)),
      ['e2e4', 'd2d4']);
    assert.equal(await bodyData(page, 'premove'), '');
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '0-1');
  });

  test('a castling entered during the engine\'s turn takes both drops a move takes: the rook\'s square and the king\'s', async () => {
    const page = await openPage();
    for (const [fen, drop, premove] of [
      ['4k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w K - 0 1', 'h1', 'e1g1'],
      ['4k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w K - 0 1', 'g1', 'e1g1'],
      // Chess960: the king on b1 castles with the h1 rook to g1 (the move is the king taking its rook).
      ['4k3/pppppppp/8/8/8/8/PPPPPPPP/1K5R w H - 0 1', 'h1', 'b1h1'],
      ['4k3/pppppppp/8/8/8/8/PPPPPPPP/1K5R w H - 0 1', 'g1', 'b1h1'],
    ]) {
      const label = `${fen}: the king dropped on ${drop}`;
      assert.equal((await importText(page, fen)).error, false, label);
      await page.select('#side', 'w');
      // Five seconds a move: the engine is still thinking when the move ahead is entered.
      await page.select('#time-control', 'move5');
      await page.$eval('#from-shown', (box) => { box.checked = true; });
      await page.click('#new-game');
      await waitForData(page, 'mode', 'play');
      await drag(page, 'a2', 'a3');
      await waitForData(page, 'plies', '1');
      assert.equal(await bodyData(page, 'thinking'), 'yes', label);
      // The engine's name at full strength takes its rating inside its brackets.
      assert.match(await page.$eval('#game-tags', (tags) => tags.textContent), /\(full strength, \d+\)/, label);
      assert.doesNotMatch(await page.$eval('#game-tags', (tags) => tags.textContent), /\) \(/, label);
      const king = fen.includes('1K5R') ? 'b1' : 'e1';
      await drag(page, king, drop);
      assert.equal(await bodyData(page, 'premove'), premove, label);
      await waitForData(page, 'plies', '3');
      assert.equal(await page.$$eval('#move-list .move', (items) => items[2]?.textContent), 'O-O', label);
      await page.click('#resign');
      await page.click('#resign-yes');
      await waitForData(page, 'result', '0-1');
    }
  });

  test('three analysis lines with three arrows; a hovered move shows its position, a pressed one plays the line', async () => {
    const page = await openPage();
    assert.equal((await importText(page, '1. e4 e5 2. Nf3 Nc6')).error, false);
    if (await page.evaluate(() => window.orvel.orientation) === 'b') await page.click('#flip');
    await page.select('#lines', '3');
    // (The notice of a game taken up from a closed tab lies over the top of
    // the window for a while: the button is brought to the middle first.)
    await page.$eval('#analyse', (button) => button.scrollIntoView({ block: 'center' }));
    await page.click('#analyse');
    // The lines are read in the same moment as the arrows: they are drawn anew as the search goes on.
    const rows = await (await page.waitForFunction(() => {
      const items = [...document.querySelectorAll('#an-lines li')];
      return document.body.dataset.lines === '3' && items.length === 3 &&
        document.querySelectorAll('.cm-chessboard .arrows .arrow').length === 3 && items.map((item) => item.textContent);
    }, { timeout: 20000 })).jsonValue();
    for (const row of rows) assert.match(row, /^([+-]?\d+\.\d\d|[+-]?M\d+) 3\. \S+/, row);
    const firsts = rows.map((row) => row.split(' ')[2]);
    assert.equal(new Set(firsts).size, 3, `three different first moves: ${firsts}`);
    assert.equal(await page.$$eval('.cm-chessboard .arrows .arrow-rank-1', (arrows) => arrows.length), 1);
    assert.match(await page.$eval('#an-nodes', (nodes) => nodes.textContent), /^\d/);
    await page.screenshot({ path: join(output, 'lines-desktop.png') });
    const before = await page.evaluate(() => window.orvel.board.getPosition());
    // The pointer is aimed at the move and left there: the page may take its
    // time on a busy machine, and a redraw of the lines under a pointer that
    // stays shows the move then under it. It is aimed again only when a
    // redraw moved the move away before the pointer got there.
    const secondMove = () => page.$eval('#an-lines li[data-line="1"] .line-move[data-index="1"]', (item) => {
      const box = item.getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    });
    const changed = () => page.evaluate((old) => window.orvel.board.getPosition() !== old, before);
    for (let tries = 0; tries < 10 && !(await changed()); ++tries) {
      const point = await secondMove();
      await page.mouse.move(point.x, point.y);
      await page.waitForFunction((old) => window.orvel.board.getPosition() !== old, { timeout: 5000 }, before).catch(() => {});
    }
    assert.ok(await changed(), 'the hovered move\'s position is shown');
    // Pressed again only when a press found no move: a second press on a line
    // would play it on top of the first.
    for (let tries = 0; tries < 10 && await bodyData(page, 'plies') === '4'; ++tries) {
      const point = await secondMove();
      await page.mouse.click(point.x, point.y);
      await page.waitForFunction(() => document.body.dataset.plies !== '4', { timeout: 5000 }).catch(() => {});
    }
    // Two moves of a line played in (which line was first at that moment, the search decides).
    assert.equal(await bodyData(page, 'plies'), '6');
    assert.equal(await bodyData(page, 'mode'), 'free');
    await page.click('#analyse');
    // The same on a phone (the new viewport reloads the page; the number of lines is kept).
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    await waitForReady(page);
    assert.equal(await page.$eval('#lines', (select) => select.value), '3');
    await page.click('#analyse');
    await page.waitForFunction(() => document.querySelectorAll('.cm-chessboard .arrows .arrow').length === 3, { timeout: 20000 });
    await page.$eval('#board', (board) => board.scrollIntoView({ block: 'start' }));
    await page.screenshot({ path: join(output, 'lines-phone.png') });
    await page.click('#analyse');
  });

  describe('with a book whose moves are drawn by weight', { skip: existsSync(GNUCHESS_BOOK) ? false : 'gnuchess-book not installed' }, () => {
    let bookServer;
    before(async () => {
      bookServer = await startServer({ ORVEL_BOOK: GNUCHESS_BOOK });
    });
    after(async () => {
      await bookServer?.stop();
    });

    test('the same moves of the player get different replies in a few games; the book in use is named', async () => {
      const page = await openPage(bookServer.url);
      assert.match(await page.$eval('#book-note', (note) => note.textContent), /gnuchess\/book\.bin, moves drawn by weight/);
      assert.equal(await page.$eval('#variety', (box) => box.checked), true);
      const replies = new Set();
      for (let game = 0; game < 6 && replies.size < 2; ++game) {
        await page.select('#side', 'w');
        await page.select('#time-control', 'move1');
        await page.$eval('#from-shown', (box) => { box.checked = false; });
        await page.click('#new-game');
        await waitForData(page, 'plies', '0');
        await drag(page, 'e2', 'e4');
        await waitForData(page, 'plies', '2');
        replies.add(await page.evaluate(() => window.orvel.live.history()[1]));
      }
      assert.ok(replies.size >= 2, `replies to 1. e4: ${[...replies]}`);
      await page.click('#resign');
      await page.click('#resign-yes');
      await waitForData(page, 'result', '0-1');
    });
  });

  test('a level chosen reaches the engine as UCI_Elo, is kept, and is written into the PGN', async () => {
    const page = await openPage();
    const labels = await page.$$eval('#level option', (items) => items.map((item) => item.textContent));
    assert.deepEqual(labels, ['Elo 800', 'Elo 1000', 'Elo 1200', 'Elo 1400', 'Elo 1600', 'Elo 1800', 'Elo 2000', 'Elo 2200',
      'Full strength (Elo 2400)']);
    await page.select('#level', '1600');
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    assert.equal(await page.$eval('#level', (select) => select.value), '1600');
    await page.select('#side', 'b');
    await page.select('#time-control', 'move1');
    await page.click('#new-game');
    await waitForData(page, 'plies', '1');
    const sent = suite.server.sentLines();
    const elo = sent.lastIndexOf('setoption name UCI_Elo value 1600');
    assert.ok(elo >= 0 && sent.lastIndexOf('setoption name UCI_LimitStrength value true') >= 0, sent.slice(-12).join('\n'));
    assert.ok(sent.slice(elo).some((line) => line.startsWith('go ')), 'the search comes after the level');
    const folder = await downloadFolder(page, 'level-downloads');
    await page.click('#download-pgn');
    const pgn = await waitForFile(folder, '.pgn');
    assert.match(pgn, /\[White "Orvel[^"]* \(Elo 1600\)"\]/);
    assert.match(pgn, /\[WhiteElo "1600"\]/);
    assert.match(pgn, /\[BlackElo "-"\]/);
    // Analysis runs at full strength again.
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '1-0');
    await page.click('#analyse');
    await page.waitForFunction(() => document.getElementById('an-depth').textContent !== '–', { timeout: 20000 });
    assert.ok(suite.server.sentLines().lastIndexOf('setoption name UCI_LimitStrength value false') > elo);
    await page.click('#analyse');
    await page.select('#level', 'full');
  });

});
