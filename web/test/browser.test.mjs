// The page in a real browser (Debian's Chromium, headless), driven with the
// mouse as a person would: games against the engine, the promotion dialog,
// take-back, ends of games, PGN and FEN import and export, analysis, the
// settings, an engine lost in mid-game, and a phone-sized window.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import {
  bodyData, boardPlacement, boardSettled, squareCentre, chooseTimeControl, clickSquare, drag, importText, pageSuite, waitForData, waitForFile,
  waitForReady,
} from './browser_support.mjs';
import { findChromium, processAlive, startServer, waitUntil } from './support.mjs';

const chromium = findChromium();
const STOCKFISH = '/usr/games/stockfish';
const skip = chromium ? false : 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM';

// A short game as a PGN tool writes it: tags, then moves in lines of at
// most 79 characters.
const OPERA_GAME = `[Event "Paris"]
[Site "Paris FRA"]
[Date "1858.??.??"]
[Round "?"]
[White "Paul Morphy"]
[Black "Duke Karl / Count Isouard"]
[Result "1-0"]
[ECO "C41"]

1. e4 e5 2. Nf3 d6 3. d4 Bg4 4. dxe5 Bxf3 5. Qxf3 dxe5 6. Bc4 Nf6 7. Qb3 Qe7 8.
Nc3 c6 9. Bg5 b5 10. Nxb5 cxb5 11. Bxb5+ Nbd7 12. O-O-O Rd8 13. Rxd7 Rxd7 14.
Rd1 Qe6 15. Bxd7+ Nxd7 16. Qb8+ Nxb8 17. Rd8# 1-0
`;

describe('the page in a browser', { skip }, () => {
  const suite = pageSuite();
  const { output } = suite;

  async function openPage(viewport = { width: 1280, height: 860 }) {
    const page = await suite.newPage();
    await page.setViewport(viewport);
    // No game kept by an earlier test's page.
    await page.evaluateOnNewDocument(() => {
      for (const key of Object.keys(localStorage)) if (key.startsWith('orvel-game')) localStorage.removeItem(key);
    });
    await page.goto(suite.server.url, { waitUntil: 'load' });
    await waitForReady(page);
    return page;
  }

  async function newGame(page, { side = 'w', time = 'custom', minutes = 0.5, increment = 0, fromShown = false } = {}) {
    await page.select('#side', side);
    await chooseTimeControl(page, time, minutes, increment);
    await page.$eval('#from-shown', (box, on) => { box.checked = on; }, fromShown);
    // A notice over the page's top may cover the button once the page has scrolled.
    await page.$eval('#notice', (notice) => { if (!notice.hidden) notice.querySelector('.notice-close')?.click(); });
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
  }

  test('plays against the engine with the mouse: drag, click with legal targets, clocks, take back', async () => {
    const page = await openPage();
    await newGame(page);
    const clockBefore = await page.$eval('#clock-top .clock-time', (clock) => clock.textContent);
    await drag(page, 'e2', 'e4');
    await waitForData(page, 'plies', '2');
    assert.equal((await boardPlacement(page)).split('/')[4], '4P3');
    // Click a knight: its three targets are shown, a click on one plays it.
    await clickSquare(page, 'g1');
    const targets = await page.$$eval('.markers use', (uses) => uses
      .filter((use) => /marker-(dot|bevel)/.test(use.getAttribute('class')))
      .map((use) => use.closest('[data-square]').dataset.square).sort());
    assert.deepEqual(targets, ['e2', 'f3', 'h3']);
    await clickSquare(page, 'f3');
    await waitForData(page, 'plies', '4');
    const clockAfter = await page.$eval('#clock-top .clock-time', (clock) => clock.textContent);
    assert.notEqual(clockAfter, clockBefore, 'the engine\'s clock ran');
    assert.equal(clockBefore, '0:30');
    const moves = await page.$$eval('#move-list .move', (items) => items.map((item) => item.textContent));
    assert.equal(moves.length, 4);
    assert.deepEqual([moves[0], moves[2]], ['e4', 'Nf3']);
    // The engine's reply is highlighted as the last move.
    const lastMoveSquares = await page.$$eval('.markers use.marker-last-move', (uses) => uses.length);
    assert.equal(lastMoveSquares, 2);
    await page.screenshot({ path: join(output, 'game-desktop.png') });
    await page.click('#take-back');
    await waitForData(page, 'plies', '2');
    assert.deepEqual(await page.$$eval('#move-list .move', (items) => items.map((item) => item.textContent)), moves.slice(0, 2));
    assert.match(await page.$eval('#game-status', (status) => status.textContent), /Your move/);
    // Moves are still taken after a take back.
    await drag(page, 'd2', 'd4');
    await waitForData(page, 'plies', '4');
    await page.close();
  });

  test('promotes through the dialog, castles and takes en passant by the rules', async () => {
    const page = await openPage();
    assert.equal((await importText(page, '4k3/1P6/8/3pP3/8/8/8/R3K2R w KQ d6 0 1')).error, false);
    await drag(page, 'e5', 'd6');
    await waitForData(page, 'plies', '1');
    assert.equal((await boardPlacement(page)).split('/')[2], '3P4', 'the pawn passed by is gone');
    await drag(page, 'e8', 'f7');
    await waitForData(page, 'plies', '2');
    await drag(page, 'b7', 'b8');
    await page.waitForSelector('.promotion-dialog-button-group[data-piece="wn"]', { visible: true });
    const pieces = await page.$$eval('.promotion-dialog-button-group', (groups) => groups.map((group) => group.dataset.piece));
    assert.deepEqual(pieces.sort(), ['wb', 'wn', 'wq', 'wr']);
    // The dialog stands on the promotion square and the three below it.
    const placed = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const dialog = box(document.querySelector('rect.promotion-dialog'));
      const square = box(document.querySelector('rect[data-square="b8"]'));
      return { dx: Math.abs(dialog.left - square.left), dy: Math.abs(dialog.top - square.top), height: dialog.height / square.height };
    });
    assert.ok(placed.dx < 1 && placed.dy < 1 && Math.abs(placed.height - 4) < 0.01, JSON.stringify(placed));
    await page.screenshot({ path: join(output, 'promotion-dialog.png') });
    const knight = await page.$('.promotion-dialog-button-group[data-piece="wn"] rect');
    await knight.click();
    await waitForData(page, 'plies', '3');
    assert.equal((await boardPlacement(page)).split('/')[0], '1N6');
    await drag(page, 'f7', 'f6');
    await waitForData(page, 'plies', '4');
    await drag(page, 'e1', 'g1');
    await waitForData(page, 'plies', '5');
    assert.equal((await boardPlacement(page)).split('/')[7], 'R4RK1', 'the rook came along');
    const moves = await page.$$eval('#move-list .move', (items) => items.map((item) => item.textContent));
    assert.deepEqual(moves, ['exd6', 'Kf7', 'b8=N', 'Kf6', 'O-O+']);
    await page.close();
  });

  test('plays fast games to their end: checkmate, a flag, resignation, a draw declined and one agreed', async () => {
    const page = await openPage();
    // Two black queens against a lone king: the engine mates soon.
    await importText(page, '7k/8/8/8/8/8/qq6/7K w - - 0 1');
    await newGame(page, { time: 'move1', fromShown: true });
    for (let moves = 0; moves < 20 && !(await bodyData(page, 'result')); ++moves) {
      await page.waitForFunction(() => document.body.dataset.thinking === 'no' || document.body.dataset.result, { timeout: 20000 });
      if (await bodyData(page, 'result')) break;
      const fen = await bodyData(page, 'fen');
      const move = new Chess(fen).moves({ verbose: true })[0];
      await clickSquare(page, move.from);
      await clickSquare(page, move.to);
      await page.waitForFunction((before) => document.body.dataset.fen !== before, { timeout: 20000 }, fen);
    }
    assert.equal(await bodyData(page, 'result'), '0-1');
    assert.match(await page.$eval('#game-status', (status) => status.textContent), /Black wins \(0-1\): checkmate/);
    await page.screenshot({ path: join(output, 'checkmate.png') });

    // White's three seconds run out while the player waits.
    await newGame(page, { minutes: 0.05 });
    await waitForData(page, 'result', '0-1', 15000);
    assert.match(await page.$eval('#game-status', (status) => status.textContent), /White lost on time/);
    assert.equal(await page.$eval('#clock-bottom .clock-time', (clock) => clock.textContent), '0:00.0');

    await newGame(page, { minutes: 5 });
    await page.click('#offer-draw');
    assert.match(await page.$eval('#notice', (notice) => notice.textContent), /declines/);
    await page.click('#resign');
    await page.click('#resign-yes');
    await waitForData(page, 'result', '0-1');
    assert.match(await page.$eval('#game-status', (status) => status.textContent), /White resigned/);

    // Rook against rook: level, and an endgame.
    await importText(page, '4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1');
    await newGame(page, { time: 'move1', fromShown: true });
    await drag(page, 'e1', 'd1');
    await waitForData(page, 'plies', '2');
    await page.click('#offer-draw');
    await waitForData(page, 'result', '1/2-1/2');
    assert.match(await page.$eval('#game-status', (status) => status.textContent), /draw agreed/);
    await page.close();
  });

  test('imports a PGN and exports it unchanged; a bad PGN or FEN changes nothing', async () => {
    const page = await openPage();
    const downloads = join(output, 'downloads');
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const loaded = await importText(page, OPERA_GAME);
    assert.equal(loaded.error, false, loaded.text);
    assert.equal(await bodyData(page, 'plies'), '33');
    assert.equal(await bodyData(page, 'result'), '1-0');
    await page.click('#download-pgn');
    assert.equal(await waitForFile(downloads, '.pgn'), OPERA_GAME);
    // Ends of games by the rules, as imported positions and games show them.
    for (const [text, status] of [
      ['1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8', 'Draw (1/2-1/2): threefold repetition'],
      ['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', 'Draw (1/2-1/2): stalemate'],
      ['8/8/8/4k3/8/8/2B5/4K3 w - - 0 1', 'Draw (1/2-1/2): insufficient material'],
      ['4k3/8/8/8/8/8/8/R3K3 w - - 100 80', 'Draw (1/2-1/2): fifty-move rule'],
      ['6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1', null],
      ['[FEN "6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1"]\n[SetUp "1"]\n\n1. Rd8# 1-0', 'White wins (1-0): checkmate'],
    ]) {
      assert.equal((await importText(page, text)).error, false, text);
      const shown = await page.$eval('#game-status', (line) => line.textContent);
      if (status) assert.equal(shown, status);
      else assert.match(shown, /Analysis board: White to move/);
    }
    await importText(page, OPERA_GAME);
    const before = await bodyData(page, 'fen');
    for (const [text, message] of [
      ['1. e4 e5 2. Ke3 Kd6', /^This looks like a PGN, but the move 2\. Ke3 is not legal in its position\. Nothing was changed\.$/],
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', /^This looks like a FEN, but the side to move is "x".*Nothing was changed\.$/],
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1', /^This looks like a FEN, but rank 1 \("RNBQKBN"\) has 7 squares; a rank has 8\. Nothing was changed\.$/],
      ['4k3/8/8/8/8/8/4R3/4K3 w - - 0 1', /^This looks like a FEN, but Black is in check while White is to move\. Nothing was changed\.$/],
    ]) {
      const answer = await importText(page, text);
      assert.equal(answer.error, true, text);
      assert.match(answer.text, message);
      assert.equal(await bodyData(page, 'fen'), before);
      assert.equal(await bodyData(page, 'plies'), '33');
    }
    await page.close();
  });

  test('analyses: the evaluation graph and clicks on it; a live score, depth, speed and PV; clicks on moves', async () => {
    const page = await openPage();
    await importText(page, OPERA_GAME);
    // Every position of the game searched briefly; then clicks on the graph's edges.
    await page.click('#analyse-game');
    await page.waitForFunction(() => document.getElementById('graph').dataset.points === '34' &&
      document.getElementById('analyse-game').textContent === 'Evaluation graph', { timeout: 60000 });
    const graph = await page.$('#graph');
    await graph.scrollIntoView();
    const box = await graph.boundingBox();
    await page.mouse.click(box.x + 1, box.y + box.height / 2);
    await waitForData(page, 'view', '0');
    await page.mouse.click(box.x + box.width - 1, box.y + box.height / 2);
    await waitForData(page, 'view', '33');
    await page.screenshot({ path: join(output, 'evaluation-graph.png') });
    // A click on a move shows that position; the analysis follows it.
    await page.click('#move-list .move[data-ply="8"]');
    await waitForData(page, 'view', '8');
    assert.equal(await bodyData(page, 'fen'), 'rn1qkbnr/ppp2ppp/3p4/4P3/4P3/5b2/PPP2PPP/RNBQKB1R w KQkq - 0 5');
    await page.click('#analyse');
    const analysed = () => page.waitForFunction(() => /^([+-]?\d+\.\d\d|-?M\d+|#)$/.test(document.getElementById('an-score').textContent) &&
      /^5\. \S+/.test(document.getElementById('an-pv').textContent) && Number(document.getElementById('an-depth').textContent) >= 6,
    { timeout: 20000 });
    await analysed();
    const pv = await page.$eval('#an-pv', (line) => line.textContent);
    const first = pv.split(' ')[1];
    assert.ok(new Chess(await bodyData(page, 'fen')).moves().includes(first), `PV in SAN: ${pv}`);
    assert.notEqual(await page.$eval('#eval-bar', (bar) => bar.dataset.score), '');
    assert.ok(Number(await page.$eval('#an-nps', (speed) => speed.textContent)) > 0);
    await page.mouse.move(0, 0);
    await boardSettled(page);
    await page.screenshot({ path: join(output, 'analysis.png') });
    await page.click('#move-list .move[data-ply="31"]');
    await page.waitForFunction(() => /^16\.\.\. \S+/.test(document.getElementById('an-pv').textContent), { timeout: 20000 });
    await page.click('#analyse');
    await page.close();
  });

  test('builds the settings from the engine\'s options and sends what is changed', async () => {
    const page = await openPage();
    await page.$eval('#settings-panel', (panel) => { panel.open = true; });
    const names = await page.$$eval('#settings .setting', (rows) => rows.map((row) => row.dataset.option));
    for (const name of ['Hash', 'Clear Hash', 'OwnBook']) assert.ok(names.includes(name), name);
    await page.$eval('#option-Hash', (input) => { input.value = '32'; input.dispatchEvent(new Event('change')); });
    await page.click('#option-OwnBook');
    await page.waitForFunction(() => true);
    const deadline = Date.now() + 5000;
    while (!suite.server.sentLines().includes('setoption name OwnBook value false') && Date.now() < deadline) {
      await new Promise((wake) => setTimeout(wake, 50));
    }
    assert.ok(suite.server.sentLines().includes('setoption name Hash value 32'));
    assert.ok(suite.server.sentLines().includes('setoption name OwnBook value false'));
    await page.close();
    // The next page gets the kept settings.
    const again = await openPage();
    assert.equal(await again.$eval('#option-Hash', (input) => input.value), '32');
    await again.evaluate(() => localStorage.clear());
    await again.close();
  });

  test('an engine lost in mid-game is reported and replaced; the game goes on', async () => {
    const page = await openPage();
    await newGame(page, { time: 'move5', side: 'b' });
    await waitForData(page, 'thinking', 'yes');
    const pid = await page.evaluate(() => window.orvel.engine.pid);
    await new Promise((wake) => setTimeout(wake, 300));
    process.kill(pid, 'SIGKILL');
    await page.waitForSelector('#notice:not([hidden])');
    // The first word on it lasts until the new engine is ready (some 50 ms): it may be read in either wording.
    assert.match(await page.$eval('#notice', (notice) => notice.textContent), /engine was lost.*the game goes on/i);
    await waitForData(page, 'plies', '1', 30000);
    assert.equal(await bodyData(page, 'engine'), 'ready');
    assert.match(await page.$eval('#notice', (notice) => notice.textContent), /SIGKILL.*A new engine is running; the game goes on/);
    assert.notEqual(await page.evaluate(() => window.orvel.engine.pid), pid);
    assert.ok(!processAlive(pid));
    await page.close();
  });

  test('ponders on the player\'s time and turns a right guess into a ponder hit (with Stockfish)',
    { skip: !existsSync(STOCKFISH) && 'no stockfish' }, async () => {
      const other = await startServer({ ORVEL_ENGINE: STOCKFISH });
      try {
        const page = await suite.newPage({ watch: 'errors' });
        await page.setViewport({ width: 1280, height: 860 });
        await page.goto(other.url, { waitUntil: 'load' });
        await waitForReady(page);
        await page.$eval('#settings-panel', (panel) => { panel.open = true; });
        await page.click('#option-Ponder');
        await newGame(page, { minutes: 0.5 });
        await drag(page, 'e2', 'e4');
        await waitForData(page, 'plies', '2');
        await page.waitForFunction(() => window.orvel.pondering !== null, { timeout: 10000 });
        assert.equal(await page.$eval('#pondering', (note) => note.hidden ? '' : note.textContent), 'thinking on your time');
        const guess = await page.evaluate(() => window.orvel.pondering.move);
        await drag(page, guess.slice(0, 2), guess.slice(2, 4));
        await waitForData(page, 'plies', '4');
        const sent = other.sentLines();
        assert.ok(sent.some((line) => line.startsWith('go ponder ')), 'a ponder search');
        assert.ok(sent.includes('ponderhit'), 'a ponder hit');
        await page.close();
      } finally {
        await other.stop();
      }
    });

  test('a page beyond the engine limit says so, and gets an engine once one is free', async () => {
    const quits = () => suite.server.sentLines().filter((line) => line === 'quit').length;
    const quitsBefore = quits();
    const four = [];
    for (let i = 0; i < 4; ++i) four.push(await openPage());
    const extra = await suite.newPage({ watch: 'none' });
    await extra.goto(suite.server.url, { waitUntil: 'load' });
    await waitForData(extra, 'engine', 'failed', 10000);
    assert.match(await extra.$eval('#notice', (notice) => notice.textContent), /All 4 engines are in use by other open pages/);
    assert.equal(await extra.$eval('#new-game', (button) => button.disabled), true);
    // The page asks again by itself and gets an engine once one is free.
    await four.shift().close();
    await waitForData(extra, 'engine', 'ready', 30000);
    for (const page of [...four, extra]) await page.close();
    // The next test needs the engines given back.
    await waitUntil(() => quits() >= quitsBefore + 5, 10000, 'the five engines to be ended');
  });

  test('fits a phone-sized window and takes moves by touch', async () => {
    const page = await openPage({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    const layout = await page.evaluate(() => ({
      scrollWidth: document.documentElement.scrollWidth,
      width: window.innerWidth,
      board: document.getElementById('board').getBoundingClientRect().width,
      buttons: [...document.querySelectorAll('#play-panel button')].filter((button) => !button.closest('[hidden]')).every((button) => {
        const box = button.getBoundingClientRect();
        return box.width > 0 && box.right <= window.innerWidth;
      }),
    }));
    assert.ok(layout.scrollWidth <= layout.width, `no sideways scrolling (${layout.scrollWidth} > ${layout.width})`);
    assert.ok(layout.board >= 300 && layout.board <= 390, `board width ${layout.board}`);
    assert.ok(layout.buttons, 'every game button is inside the window');
    await newGame(page, { minutes: 0.5 });
    // New game lies below the board on a phone: the board is brought back into view to be touched.
    await page.$eval('#board', (board) => board.scrollIntoView({ block: 'center' }));
    for (const square of ['e2', 'e4']) {
      await boardSettled(page);
      const point = await squareCentre(page, square);
      await page.touchscreen.tap(point.x, point.y);
    }
    await waitForData(page, 'plies', '2');
    await page.screenshot({ path: join(output, 'phone.png') });
    await page.close();
  });
});
