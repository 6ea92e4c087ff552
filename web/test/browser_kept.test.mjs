// The page in a real browser, for what it keeps and the rough edges of a
// first game: a game kept over a reload and over a lost server, PGN files
// of several games with their variations, comments and NAGs, moves at
// earlier positions, quick input, the keys, the resign confirmation, the
// buttons' contrast, the evaluation hidden in a game, and a phone's layout.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import { outline } from '../public/js/move_tree.js';
import { readAll } from '../public/js/pgn_reader.js';
import {
  bodyData, boardPlacement, boardSettled, chooseTimeControl, clickSquare, drag, importText, squareCentre, waitForData, waitForFile,
  contrast, pageSuite, waitForReady,
} from './browser_support.mjs';
import { findChromium, startServer, webDir } from './support.mjs';

const chromium = findChromium();
const skip = chromium ? false : 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM';
const FIXTURE = readFileSync(join(webDir, 'test', 'fixtures', 'two_games.pgn'), 'utf8');
const OPERA = '1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 Bxf3 5. Qxf3 dxe5 6. Bc4 Nf6 7. Qb3 Qe7 8. Nc3 c6 9. Bg5 b5 ' +
  '10. Nxb5 cxb5 11. Bxb5+ Nbd7 12. O-O-O Rd8 13. Rxd7 Rxd7 14. Rd1 Qe6 15. Bxd7+ Nxd7 16. Qb8+ Nxb8 17. Rd8# 1-0';

const sleep = (ms) => new Promise((wake) => setTimeout(wake, ms));


describe('what the page keeps, and its input', { skip }, () => {
  const suite = pageSuite({
    // A server that is away (or going) makes the browser log the failed connections.
    ignoredConsole: /WebSocket|ERR_CONNECTION_REFUSED|ERR_CONNECTION_RESET/,
  });
  const { output } = suite;

  // A page of `at` (the test server by default); `keep` leaves the game
  // an earlier page kept, otherwise the page starts without one.
  async function openPage({ viewport = { width: 1280, height: 860 }, keep = false, at = suite.server } = {}) {
    const page = await suite.newPage();
    await page.setViewport(viewport);
    if (!keep) {
      const cdp = await page.createCDPSession();
      await cdp.send('Storage.clearDataForOrigin', { origin: at.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
      await cdp.detach();
    }
    await page.goto(at.url, { waitUntil: 'load' });
    await waitForReady(page);
    return page;
  }

  async function newGame(page, { side = 'w', time = 'custom', minutes = 1, increment = 0, fromShown = false } = {}) {
    await page.select('#side', side);
    await chooseTimeControl(page, time, minutes, increment);
    await page.$eval('#from-shown', (box, on) => { box.checked = on; }, fromShown);
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
  }

  const clockText = (page, which) => page.$eval(`#clock-${which} .clock-time`, (clock) => clock.textContent);
  const seconds = (text) => text.split(':').reduce((total, part) => total * 60 + Number(part), 0);
  const moveTexts = (page, selector = '#move-list .move') => page.$$eval(selector, (items) => items.map((item) => item.textContent));

  test('a reload in mid-game restores its moves and clocks, and the game goes on', async () => {
    const page = await openPage();
    await newGame(page, { minutes: 1 });
    await drag(page, 'e2', 'e4');
    await waitForData(page, 'plies', '2');
    await sleep(1500);
    const engineClock = await clockText(page, 'top');
    const ownClock = seconds(await clockText(page, 'bottom'));
    const moves = await moveTexts(page);
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    assert.equal(await bodyData(page, 'mode'), 'play');
    assert.equal(await bodyData(page, 'plies'), '2');
    assert.deepEqual(await moveTexts(page), moves);
    assert.equal(await clockText(page, 'top'), engineClock, 'the engine\'s clock stood still');
    const restored = seconds(await clockText(page, 'bottom'));
    assert.ok(restored <= ownClock && restored >= ownClock - 10, `the player's clock ran on: ${ownClock} then ${restored}`);
    await drag(page, 'd2', 'd4');
    await waitForData(page, 'plies', '4');
    assert.equal(await bodyData(page, 'result'), '');
  });

  test('a game whose flag fell while the page was closed ends on time when it opens again', async () => {
    const page = await openPage();
    await newGame(page, { minutes: 0.1 });
    await page.close();
    await sleep(7000);
    const again = await openPage({ keep: true });
    await waitForData(again, 'result', '0-1', 10000);
    assert.match(await again.$eval('#game-status', (status) => status.textContent), /White lost on time/);
  });

  test('the server stopped and started again in mid-game: the page says so, holds the game, reconnects and the game ends normally', async () => {
    const own = await startServer();
    const port = own.host.split(':').pop();
    let again = null;
    try {
      const page = await openPage({ at: own });
      // The engine owes the first move when the server goes (from a
      // position no opening book knows, so that it thinks its five seconds).
      await importText(page, '4k3/8/8/3p4/8/2K5/4P3/8 w - - 0 1');
      await newGame(page, { side: 'b', time: 'move5', fromShown: true });
      await waitForData(page, 'thinking', 'yes');
      await own.stop();
      await waitForData(page, 'engine', 'offline', 10000);
      assert.match(await page.$eval('#engine-status', (status) => status.textContent), /server/i);
      assert.equal(await bodyData(page, 'plies'), '0');
      again = await startServer({ PORT: port });
      await waitForReady(page);
      await waitForData(page, 'plies', '1', 30000);
      // Lost again while the player is to move: the clocks stop and moves are refused.
      await again.stop();
      await waitForData(page, 'engine', 'offline', 10000);
      const fen = await bodyData(page, 'fen');
      const move = new Chess(fen).moves({ verbose: true })[0];
      await drag(page, move.from, move.to);
      await sleep(500);
      assert.equal(await bodyData(page, 'plies'), '1', 'no move while the server is away');
      assert.match(await page.$eval('#notice', (notice) => notice.textContent), /server/i);
      again = await startServer({ PORT: port });
      await waitForReady(page);
      await drag(page, move.from, move.to);
      await waitForData(page, 'plies', '3', 30000);
      await page.click('#resign');
      await page.click('#resign-yes');
      await waitForData(page, 'result', '1-0');
      assert.match(await page.$eval('#game-status', (status) => status.textContent), /Black resigned/);
    } finally {
      await own.stop();
      await again?.stop();
    }
  });

  test('a game with clocks stops them while the server is away', async () => {
    const own = await startServer();
    const port = own.host.split(':').pop();
    let again = null;
    try {
      const page = await openPage({ at: own });
      await newGame(page, { minutes: 1 });
      await drag(page, 'e2', 'e4');
      await waitForData(page, 'plies', '2');
      await own.stop();
      await waitForData(page, 'engine', 'offline', 10000);
      const stopped = await clockText(page, 'bottom');
      await sleep(1500);
      assert.equal(await clockText(page, 'bottom'), stopped);
      assert.equal(await page.$$eval('.clock.running', (clocks) => clocks.length), 0);
      again = await startServer({ PORT: port });
      await waitForReady(page);
      await drag(page, 'd2', 'd4');
      await waitForData(page, 'plies', '4', 30000);
    } finally {
      await own.stop();
      await again?.stop();
    }
  });

  test('a PGN file of two games: a list to pick from; variations, comments, NAGs and tags shown; the export reads back the same', async () => {
    const page = await openPage();
    const downloads = join(output, 'downloads-kept');
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const answer = await importText(page, FIXTURE);
    assert.equal(answer.error, false, answer.text);
    await page.waitForSelector('#game-picker:not([hidden])');
    const rows = await page.$$eval('#game-list li', (items) => items.map((item) => item.textContent));
    assert.equal(rows.length, 2);
    assert.match(rows[0], /Anna de Vries – Ben Okafor.*1-0.*2024\.03\.09.*Club Championship.*C50 Italian Game/);
    assert.match(rows[1], /Ben Okafor – Anna de Vries.*0-1.*Blitz/);
    // The first game is shown until another is picked.
    assert.equal(await bodyData(page, 'plies'), '29');
    assert.match(await page.$eval('#game-tags', (tags) => tags.textContent), /Club Championship.*Leiden NED.*2024\.03\.09/);
    const names = await page.$$eval('.clock-name', (items) => items.map((item) => item.textContent).join(' | '));
    assert.match(names, /Anna de Vries \(1987\)/);
    assert.match(names, /Ben Okafor \(1902\)/);
    assert.equal(await page.$$eval('#move-list .variation', (items) => items.length), 3);
    assert.equal(await page.$$eval('#move-list .subvariation', (items) => items.length), 2);
    const comments = await page.$$eval('#move-list .comment', (items) => items.map((item) => item.textContent));
    assert.ok(comments.includes('A sharp game from round four.'));
    assert.deepEqual(await page.$eval('#move-list .move[data-ply="1"]', (move) => [move.dataset.clock, move.dataset.eval]), ['15:00', '+0.30'],
      'a clock and an evaluation of their own are shown by the move');
    assert.ok(!comments.some((text) => /clock 15:00/.test(text)), 'no row of its own for a clock');
    assert.deepEqual(await page.$$eval('#move-list .move[data-nags]', (items) => items.slice(0, 3).map((item) => `${item.textContent}${item.dataset.nags}`)),
      ['Bc4!', 'Nf6!?', 'd5=']);
    // Shown in a variation for the pictures.
    await page.click('#move-list .variation .move[data-node]');
    await page.mouse.move(0, 0);
    await boardSettled(page);
    await page.screenshot({ path: join(output, 'variations-desktop.png') });
    await page.click('#download-pgn');
    const exported = await waitForFile(downloads, '.pgn');
    assert.deepEqual(outline(readAll(exported, Chess)[0]), outline(readAll(FIXTURE, Chess)[0]));
    // The second game; its variation is picked in the list.
    await page.click('#game-list [data-game="1"]');
    await waitForData(page, 'plies', '4');
    const after = (sans) => {
      const chess = new Chess('4k3/8/8/8/8/8/4P3/4K2R w K - 0 40');
      for (const san of sans) chess.move(san);
      return chess.fen();
    };
    assert.equal(await bodyData(page, 'fen'), after(['O-O', 'Kd7', 'e4', 'Kc6']));
    await boardSettled(page);
    await page.click('#move-list .variation .move');
    await waitForData(page, 'view', '1');
    assert.equal(await bodyData(page, 'fen'), after(['e4']));
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads, { recursive: true });
    await page.click('#download-pgn');
    const second = await waitForFile(downloads, '.pgn');
    assert.deepEqual(outline(readAll(second, Chess)[0]), outline(readAll(FIXTURE, Chess)[1]));
    // On a phone, the same game.
    await page.click('#game-list [data-game="0"]');
    await waitForData(page, 'plies', '29');
    // (A phone's viewport reloads the page: the game is kept.)
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    await waitForReady(page);
    await boardSettled(page);
    assert.equal(await bodyData(page, 'plies'), '29');
    const lowest = await page.$$eval('#move-list .move', (moves) => Math.min(...moves.map((move) => move.getBoundingClientRect().height)));
    assert.ok(lowest >= 44, `moves are touch targets of 44 px on a phone (${lowest})`);
    await page.click('#move-list .variation .move[data-node]');
    await boardSettled(page);
    await page.screenshot({ path: join(output, 'variations-phone.png'), fullPage: true });
  });

  test('a move at an earlier position starts a variation; it can be made the main line or deleted', async () => {
    const page = await openPage();
    await importText(page, OPERA);
    await page.click('#move-list .move[data-ply="8"]');
    await waitForData(page, 'view', '8');
    await drag(page, 'b1', 'c3');
    await waitForData(page, 'view', '9');
    assert.equal(await page.$$eval('#move-list .move[data-ply]', (items) => items.length), 33, 'the game is still there');
    assert.deepEqual(await moveTexts(page, '#move-list .variation .move'), ['Nc3']);
    assert.equal(await bodyData(page, 'plies'), '9', 'the line shown is the new one');
    // Going on in the variation adds to it.
    await drag(page, 'g8', 'f6');
    await waitForData(page, 'view', '10');
    assert.deepEqual(await moveTexts(page, '#move-list .variation .move'), ['Nc3', 'Nf6']);
    await page.click('#promote-line');
    await page.waitForFunction(() => document.querySelectorAll('#move-list .move[data-ply]').length === 10);
    assert.deepEqual((await moveTexts(page, '#move-list .move[data-ply]')).slice(8), ['Nc3', 'Nf6']);
    assert.equal((await moveTexts(page, '#move-list .variation .move'))[0], 'Qxf3');
    // The old game is now the variation: delete it from its first move.
    await page.click('#move-list .variation .move');
    await waitForData(page, 'view', '9');
    await page.click('#delete-line');
    await page.waitForFunction(() => !document.querySelector('#move-list .variation'));
    assert.equal(await bodyData(page, 'view'), '8');
    assert.equal(await bodyData(page, 'plies'), '10');
  });

  test('a drag right after a click move is kept; the king dropped on its rook castles', async () => {
    for (const wait of [0, 100]) {
      const page = await openPage();
      await clickSquare(page, 'e2');
      await clickSquare(page, 'e4');
      await sleep(wait);
      // No waiting for the board: the first move may still be moving.
      const from = await squareCentre(page, 'e7');
      const to = await squareCentre(page, 'e5');
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 6 });
      await page.mouse.up();
      await waitForData(page, 'plies', '2', 5000);
      await boardSettled(page);
      assert.equal((await boardPlacement(page)).split('/').slice(3, 5).join('/'), '4p3/4P3', `after ${wait} ms`);
      await page.close();
    }
    // A drag while the board still animates a step back is kept too.
    const stepping = await openPage();
    await importText(stepping, OPERA);
    await boardSettled(stepping);
    await stepping.$eval('#import-text', (area) => area.blur());
    await stepping.keyboard.press('ArrowLeft');
    const a2 = await squareCentre(stepping, 'a2');
    const a3 = await squareCentre(stepping, 'a3');
    await stepping.mouse.move(a2.x, a2.y);
    await stepping.mouse.down();
    await stepping.mouse.move(a3.x, a3.y, { steps: 6 });
    await stepping.mouse.up();
    await waitForData(stepping, 'view', '33', 5000);
    assert.deepEqual(await moveTexts(stepping, '#move-list .variation .move'), ['a3']);
    await stepping.close();
    const page = await openPage();
    for (const [rook, placement, san] of [['h1', 'R4RK1', 'O-O'], ['a1', '2KR3R', 'O-O-O']]) {
      await importText(page, 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1');
      await drag(page, 'e1', rook);
      await waitForData(page, 'plies', '1');
      assert.equal((await boardPlacement(page)).split('/')[7], placement);
      assert.deepEqual(await moveTexts(page), [san]);
    }
  });

  test('the keys: arrows, Home, End and f', async () => {
    const page = await openPage();
    await importText(page, OPERA);
    await page.$eval('#import-text', (area) => area.blur());
    for (const [key, view] of [['Home', '0'], ['ArrowRight', '1'], ['End', '33'], ['ArrowLeft', '32'], ['ArrowUp', '0'], ['ArrowDown', '33']]) {
      await page.keyboard.press(key);
      await waitForData(page, 'view', view, 5000);
    }
    await page.keyboard.press('f');
    await page.waitForFunction(() => window.orvel.board.getOrientation() === 'b');
    await page.keyboard.press('f');
    await page.waitForFunction(() => window.orvel.board.getOrientation() === 'w');
    // Keys typed into a field stay there.
    await page.focus('#import-text');
    await page.keyboard.press('Home');
    assert.equal(await bodyData(page, 'view'), '33');
  });

  test('resigning asks first; "No" goes on with the game', async () => {
    const page = await openPage();
    await newGame(page, { minutes: 5 });
    await page.click('#resign');
    await page.waitForSelector('#resign-confirm:not([hidden])');
    await page.click('#resign-no');
    assert.equal(await bodyData(page, 'result'), '');
    assert.equal(await page.$eval('#resign-confirm', (box) => box.hidden), true);
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '0-1');
  });

  test('button states are readable: plain, hovered, pressed, pressed and hovered, disabled', async () => {
    const page = await openPage();
    const colours = (selector) => page.$eval(selector, (button) => {
      const style = getComputedStyle(button);
      return { color: style.color, background: style.backgroundColor, opacity: style.opacity };
    });
    const states = [];
    await page.mouse.move(0, 0);
    states.push(['plain', await colours('#flip')]);
    await page.hover('#flip');
    states.push(['hovered', await colours('#flip')]);
    states.push(['disabled', await colours('#resign')]);
    await page.click('#analyse');
    await page.waitForFunction(() => document.getElementById('analyse').getAttribute('aria-pressed') === 'true');
    await page.mouse.move(0, 0);
    states.push(['pressed', await colours('#analyse')]);
    await page.hover('#analyse');
    states.push(['pressed and hovered', await colours('#analyse')]);
    // The evaluation bar's number: level, at least 11 px, and readable on its part of the bar.
    await page.waitForFunction(() => document.getElementById('eval-text').textContent !== '', { timeout: 20000 });
    const number = await page.$eval('#eval-text', (text) => {
      const style = getComputedStyle(text);
      const bar = text.closest('.eval-bar');
      const part = bar.dataset.ahead === 'b' ? bar : bar.querySelector('.eval-white');
      return { size: Number.parseFloat(style.fontSize), writing: style.writingMode, color: style.color,
        background: getComputedStyle(part).backgroundColor };
    });
    assert.ok(number.size >= 11, `bar number of ${number.size} px`);
    assert.equal(number.writing, 'horizontal-tb');
    states.push(['the bar\'s number', { color: number.color, background: number.background, opacity: '1' }]);
    await page.click('#analyse');
    for (const [state, { color, background, opacity }] of states) {
      assert.equal(opacity, '1', state);
      const ratio = contrast(color, background);
      assert.ok(ratio >= 4.5, `${state}: ${color} on ${background} is ${ratio.toFixed(2)}:1`);
    }
  });

  test('in a game: the evaluation hidden unless asked for, the real limit on the player\'s clock, notices that neither move the board nor stay', async () => {
    const page = await openPage();
    assert.match(await page.$eval('#graph', (graph) => graph.textContent), /No scores yet/, 'the empty graph says what it is');
    await newGame(page, { side: 'b', time: 'move1' });
    await waitForData(page, 'plies', '1', 20000);
    assert.equal(await page.$eval('#clock-top .clock-time', (clock) => clock.textContent), '1 s / move');
    assert.equal(await page.$eval('#clock-bottom .clock-time', (clock) => clock.textContent), 'no limit');
    const hidden = await page.evaluate(() => ({
      bar: document.getElementById('eval-bar').classList.contains('concealed'),
      score: document.getElementById('an-score').textContent,
      pv: document.getElementById('an-pv').textContent,
    }));
    assert.deepEqual(hidden, { bar: true, score: '–', pv: '' });
    await page.click('#show-eval');
    assert.equal(await page.$eval('#eval-bar', (bar) => bar.classList.contains('concealed')), false);
    await page.click('#show-eval');
    const boardTop = () => page.$eval('#board', (board) => board.getBoundingClientRect().top);
    const before = await boardTop();
    await page.click('#offer-draw');
    await page.waitForSelector('#notice:not([hidden])');
    assert.equal(await boardTop(), before, 'the notice is over the page');
    await page.waitForSelector('#notice', { hidden: true, timeout: 20000 });
  });

  test('import messages say what is wrong once, and whether it looked like a FEN or a PGN; bad settings are answered', async () => {
    const page = await openPage();
    for (const [text, message] of [
      ['8/8/8/8/8/8/8/8/8 w - - 0 1', /^This looks like a FEN, but it has 9 ranks between the slashes; a board has 8\. Nothing was changed\.$/],
      ['rnbqkbnr/pppppppp/8/8/8/7/PPPPPPPP/RNBQKBNR w KQkq - 0 1', /^This looks like a FEN, but rank 3 \("7"\) has 7 squares; a rank has 8\./],
      ['1. e4 e5 2. Ke3 *', /^This looks like a PGN, but .*2\. Ke3 is not legal/],
    ]) {
      const answer = await importText(page, text);
      assert.equal(answer.error, true);
      assert.match(answer.text, message);
    }
    await page.$eval('#settings-panel', (panel) => { panel.open = true; });
    await page.$eval('#option-Hash', (input) => { input.value = '999999999'; input.dispatchEvent(new Event('change')); });
    assert.match(await page.$eval('[data-option="Hash"] .setting-message', (line) => line.textContent), /Hash takes a whole number from \d+ to \d+/);
  });

  test('on a desktop the board stays in view while the column beside it scrolls', async () => {
    const page = await openPage({ viewport: { width: 1280, height: 700 } });
    await page.$eval('#import-panel', (panel) => { panel.open = true; });
    await page.$eval('#settings-panel', (panel) => { panel.open = true; });
    await page.$eval('#settings-panel', (panel) => panel.scrollIntoView({ block: 'end' }));
    const board = await page.$eval('#board', (element) => {
      const box = element.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom, scrolled: window.scrollY };
    });
    assert.ok(board.scrolled > 0, 'the page did scroll');
    assert.ok(board.top >= 0 && board.bottom <= 700, `the board is in view: ${JSON.stringify(board)}`);
  });

  test('on a phone: 44 px targets, and during a game the move list on the first screen', async () => {
    const page = await openPage({ viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 } });
    await newGame(page, { minutes: 5 });
    const layout = await page.evaluate(() => ({
      small: [...document.querySelectorAll('button, select, summary')].filter((item) => {
        const box = item.getBoundingClientRect();
        return box.width > 0 && box.height < 44;
      }).map((item) => item.id || item.textContent),
      moves: document.getElementById('move-list').getBoundingClientRect().top,
      // The game's buttons are behind their tab, one tap away.
      gameTab: document.querySelector('#panel-tabs [data-tab="play"]').getBoundingClientRect().bottom,
      height: window.innerHeight,
    }));
    assert.deepEqual(layout.small, []);
    assert.ok(layout.gameTab > 0 && layout.gameTab < layout.moves, 'the game\'s tab stands above the moves');
    assert.ok(layout.moves < layout.height - 40, `the move list starts on the first screen (${layout.moves} of ${layout.height})`);
  });
});
