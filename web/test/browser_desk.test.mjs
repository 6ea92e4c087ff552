// The page as a study desk, in a real browser (Debian's Chromium,
// headless), on a desktop and a phone: the phone's layout during a game,
// the player's own notes (comments, NAGs, arrows and circles) kept over a
// reload and written to PGN, typed moves, every opening named, and the list
// of a big PGN file paged and driven by the keys. Each view is written as a
// screenshot.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import { readAll } from '../public/js/pgn_reader.js';
import {
  bodyData, boardSettled, chooseTimeControl, contrast, importText, pageSuite, squareCentre, waitForData, waitForFile, waitForReady,
} from './browser_support.mjs';
import { findChromium } from './support.mjs';

const chromium = findChromium();
const skip = chromium ? false : 'Chromium not found: install Debian\'s chromium package (scripts/setup.sh) or set ORVEL_CHROMIUM';

const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const DESKTOP = { width: 1280, height: 860 };

describe('the page as a study desk', { skip }, () => {
  const suite = pageSuite();
  const { output } = suite;

  async function openPage(viewport = DESKTOP) {
    const page = await suite.newPage();
    await page.setViewport(viewport);
    const cdp = await page.createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: suite.server.url.replace(/\/$/, ''), storageTypes: 'local_storage,indexeddb' });
    await cdp.detach();
    await page.goto(suite.server.url, { waitUntil: 'load' });
    await waitForReady(page);
    return page;
  }

  async function newGame(page, minutes = 5) {
    await page.select('#side', 'w');
    await chooseTimeControl(page, 'custom', minutes, 0);
    await page.click('#new-game');
    await waitForData(page, 'mode', 'play');
  }

  test('on a phone during a game: the board spans the screen, the clocks touch it, the tabs are under it', async () => {
    const page = await openPage(PHONE);
    await newGame(page);
    await boardSettled(page);
    const layout = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      const tabs = [...document.querySelectorAll('#panel-tabs button')].map((button) => button.getBoundingClientRect().toJSON());
      const visible = [...document.querySelectorAll('button, select, summary, input, .move-list .move')].filter((item) => {
        const rect = item.getBoundingClientRect();
        return rect.width > 0 && rect.height > 0;
      });
      return {
        width: window.innerWidth,
        height: window.innerHeight,
        board: box('board'),
        top: box('clock-top'),
        bottom: box('clock-bottom'),
        tabs,
        small: visible.filter((item) => {
          const rect = item.getBoundingClientRect();
          return item.type !== 'checkbox' && (rect.height < 44 || rect.width < 44);
        }).map((item) => item.id || item.textContent),
        moves: box('move-list').top,
        keys: [...document.querySelectorAll('.keys')].some((hint) => hint.getBoundingClientRect().height > 0),
      };
    });
    assert.ok(layout.board.width >= layout.width - 12, `the board is ${layout.board.width} px of ${layout.width}`);
    assert.ok(Math.abs(layout.top.bottom - layout.board.top) <= 2 && Math.abs(layout.bottom.top - layout.board.bottom) <= 2,
      'the clocks sit at the board\'s edges');
    assert.equal(layout.tabs.length, 4);
    for (const tab of layout.tabs) {
      assert.ok(tab.bottom <= layout.height && tab.top >= layout.board.bottom, 'the tabs are under the board, on the first screen');
    }
    assert.ok(layout.moves < layout.height - 60, 'the moves start on the first screen');
    assert.deepEqual(layout.small, [], 'every target is at least 44 px');
    assert.equal(layout.keys, false, 'no keyboard hints on a touch screen');
    await page.screenshot({ path: join(output, 'desk-phone-moves.png') });
    // One tap on "Game": its buttons, and the moves out of the way.
    await page.tap('#panel-tabs [data-tab="play"]');
    const shown = await page.evaluate(() => ({
      resign: document.getElementById('resign').getBoundingClientRect().toJSON(),
      moves: document.getElementById('move-list').getBoundingClientRect().height,
    }));
    assert.ok(shown.resign.height >= 44 && shown.resign.bottom <= PHONE.height, 'Resign is on the first screen');
    assert.equal(shown.moves, 0);
    await page.screenshot({ path: join(output, 'desk-phone-game.png') });
    // The desktop during a game, for comparison: no tabs, every panel beside the board.
    await page.close();
    const desktop = await openPage(DESKTOP);
    await newGame(desktop);
    await boardSettled(desktop);
    assert.equal(await desktop.$eval('#panel-tabs', (tabs) => tabs.getBoundingClientRect().height), 0);
    await desktop.screenshot({ path: join(output, 'desk-play-desktop.png') });
  });

  test('on phones every target is 44 px (a box to tick by its label, text boxes too), and a notice leaves the header free', async () => {
    for (const viewport of [PHONE, { ...PHONE, width: 360, height: 640 }]) {
      const page = await openPage(viewport);
      await page.evaluate(() => { for (const panel of document.querySelectorAll('details')) panel.open = true; });
      await page.waitForFunction(() => document.querySelectorAll('#editor-rights input').length === 4
        && document.querySelectorAll('#settings input[type="checkbox"], .setting input[type="checkbox"]').length > 0, { timeout: 10000 });
      const targets = await page.evaluate(() => [...document.querySelectorAll('button, select, summary, input, textarea')].map((item) => {
        const target = item.type === 'checkbox' ? item.closest('label') ?? item.labels?.[0] ?? item : item;
        const rect = target.getBoundingClientRect();
        return { name: `${item.tagName.toLowerCase()}${item.type ? `[${item.type}]` : ''}#${item.id || item.textContent.trim().slice(0, 20)}`,
          width: rect.width, height: rect.height, checkbox: item.type === 'checkbox' };
      }).filter((item) => item.width > 0 && item.height > 0));
      assert.ok(targets.filter((item) => item.checkbox).length >= 6, 'boxes to tick were measured');
      assert.ok(targets.some((item) => item.name === 'input[text]#editor-fen'), 'the FEN box was measured');
      assert.deepEqual(targets.filter((item) => item.height < 44 || item.width < 44).map((item) => `${item.name} ${item.width}x${item.height}`), [],
        `targets under 44 px at ${viewport.width}x${viewport.height}`);
      // A notice (a time control of 0 minutes refused) stands clear of the header and its theme switch.
      await page.evaluate(() => { for (const panel of document.querySelectorAll('details')) panel.open = panel.id === 'play-panel'; });
      await waitForData(page, 'editing', 'no');
      await chooseTimeControl(page, 'custom', 0, 0);
      await page.click('#new-game');
      await page.waitForSelector('#notice:not([hidden])');
      const cover = await page.evaluate(() => {
        window.scrollTo(0, 0);
        const header = document.querySelector('header').getBoundingClientRect();
        const notice = document.getElementById('notice').getBoundingClientRect();
        const button = document.getElementById('theme-switch').getBoundingClientRect();
        const hit = document.elementFromPoint(button.x + button.width / 2, button.y + button.height / 2);
        return { overlaps: notice.top < header.bottom && notice.bottom > header.top, switchFree: hit?.closest('#theme-switch') !== null,
          inside: notice.left >= 0 && notice.right <= window.innerWidth && notice.bottom <= window.innerHeight };
      });
      assert.deepEqual(cover, { overlaps: false, switchFree: true, inside: true }, `the notice at ${viewport.width}x${viewport.height}`);
      await page.close();
    }
  });

  test('the study views on a phone: the board editor, a big file\'s list and the explorer', async () => {
    const page = await openPage(PHONE);
    const shoot = async (selector, name) => {
      await page.$eval(selector, (item) => item.scrollIntoView({ block: 'start' }));
      await page.screenshot({ path: join(output, name) });
    };
    await page.tap('#editor-panel summary');
    await waitForData(page, 'editing', 'yes');
    await page.$eval('#editor-fen', (input) => {
      input.value = 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4';
      input.dispatchEvent(new Event('change'));
    });
    assert.equal(await page.$eval('#editor-message', (message) => message.textContent), 'A position to play.');
    const board = await page.$eval('#board', (item) => item.getBoundingClientRect().width);
    assert.ok(board >= PHONE.width - 12, `the editor's board is ${board} px wide`);
    await shoot('#board', 'desk-editor-phone.png');
    await shoot('#editor-panel', 'desk-editor-panel-phone.png');
    await page.tap('#editor-panel summary');
    await waitForData(page, 'editing', 'no');
    const file = join(output, 'desk-phone-library.pgn');
    writeFileSync(file, Array.from({ length: 150 }, (_, i) => `[White "${i % 3 ? 'Rival' : 'Me'}"]\n[Black "${i % 3 ? 'Me' : 'Rival'}"]\n`
      + `[Result "${['1-0', '0-1', '1/2-1/2'][i % 3]}"]\n\n1. ${i % 2 ? 'e4 e5 2. Nf3 Nc6' : 'd4 d5 2. c4 e6'} ${['1-0', '0-1', '1/2-1/2'][i % 3]}\n`).join('\n'));
    await page.$eval('#import-panel', (panel) => { panel.open = true; });
    await (await page.$('#import-file')).uploadFile(file);
    await page.waitForFunction(() => document.getElementById('game-picker').dataset.games === '150', { timeout: 20000 });
    const rows = await page.$$eval('#game-list li', (items) => items.slice(0, 5).map((item) => item.getBoundingClientRect().height));
    assert.ok(rows.every((height) => height >= 44), `rows of ${rows} px`);
    await shoot('#game-picker', 'desk-game-list-phone.png');
    await page.$eval('#explorer-panel', (panel) => { panel.open = true; panel.dispatchEvent(new Event('toggle')); });
    await page.$eval('#explorer-name', (name) => {
      name.value = 'Me';
      name.dispatchEvent(new Event('change'));
    });
    await page.$eval('#move-list', (list) => list.scrollIntoView());
    await page.keyboard.press('Home');
    await waitForData(page, 'view', '0');
    await waitForData(page, 'explorer', 'd4:75 e4:75', 20000);
    await shoot('#explorer-panel', 'desk-explorer-phone.png');
  });

  test('notes of your own: a comment, marks, an arrow and a circle, kept over a reload and written to PGN', async () => {
    const page = await openPage();
    await importText(page, '1. e4 e5 2. Nf3 Nc6 *');
    await page.click('#move-list .move[data-ply="2"]');
    await waitForData(page, 'view', '2');
    await page.type('#note-text', 'Solid, and the usual reply');
    await page.click('#note-save');
    await page.click('#move-marks [data-nag="1"]');
    await page.click('#move-marks [data-nag="3"]');
    await page.click('#position-marks [data-nag="14"]');
    await page.click('#other-marks [data-nag="146"]');
    await page.click('#other-marks [data-nag="33"]');
    // The other marks: each its symbol, its name, and the side it is said of.
    assert.deepEqual(await page.$$eval('#other-marks [data-nag]', (buttons) => buttons.map((button) =>
      [Number(button.dataset.nag), button.textContent, button.title, button.dataset.side ?? ''])), [
      [146, 'N', 'novelty', ''], [22, '⨀', 'White is in zugzwang', 'W'], [23, '⨀', 'Black is in zugzwang', 'B'],
      [32, '↑↑', 'White has the better development', 'W'], [33, '↑↑', 'Black has the better development', 'B'],
      [36, '↑', 'White has the initiative', 'W'], [37, '↑', 'Black has the initiative', 'B'],
      [40, '→', 'White has the attack', 'W'], [41, '→', 'Black has the attack', 'B'],
      [132, '⇆', 'White has counterplay', 'W'], [133, '⇆', 'Black has counterplay', 'B'],
      [138, '⊕', 'White is in time trouble', 'W'], [139, '⊕', 'Black is in time trouble', 'B'],
    ]);
    assert.deepEqual(await page.$eval('#move-marks [data-nag="7"]', (button) => [button.textContent, button.title]), ['□', 'only move']);
    // Shift and a right-button drag: a red arrow; a right-click alone: a green circle.
    await boardSettled(page);
    const g1 = await squareCentre(page, 'g1');
    const f3 = await squareCentre(page, 'f3');
    const d4 = await squareCentre(page, 'd4');
    await page.keyboard.down('Shift');
    await page.mouse.move(g1.x, g1.y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(f3.x, f3.y, { steps: 4 });
    await page.mouse.up({ button: 'right' });
    await page.keyboard.up('Shift');
    await page.mouse.click(d4.x, d4.y, { button: 'right' });
    await page.mouse.click(d4.x, d4.y, { button: 'right' });
    await page.mouse.click(d4.x, d4.y, { button: 'right' });
    await waitForData(page, 'shapes', 'Rg1f3,Gd4');
    assert.equal(await page.$$eval('.arrow-note-R', (arrows) => arrows.length), 1);
    const seen = () => page.evaluate(() => ({
      text: document.getElementById('note-text').value,
      pressed: [...document.querySelectorAll('#note-editor [data-nag][aria-pressed="true"]')].map((button) => button.dataset.nag),
      nags: document.querySelector('#move-list .move[data-ply="2"]').dataset.nags,
      comments: [...document.querySelectorAll('#move-list .comment')].map((item) => item.textContent),
    }));
    const before = await seen();
    assert.deepEqual(before, { text: 'Solid, and the usual reply', pressed: ['3', '14', '146', '33'], nags: '!! += N ↑↑', comments: ['Solid, and the usual reply'] });
    await page.screenshot({ path: join(output, 'desk-notes.png') });
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await waitForData(page, 'view', '2');
    await waitForData(page, 'shapes', 'Rg1f3,Gd4');
    assert.deepEqual(await seen(), before);
    // On the next move, none of them; the comment deleted on a move.
    await page.click('#move-list .move[data-ply="3"]');
    await waitForData(page, 'shapes', '');
    const downloads = join(output, 'desk-downloads');
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#download-pgn');
    const pgn = await waitForFile(downloads, '.pgn');
    const [read] = readAll(pgn, Chess);
    const e5 = read.root.children[0].children[0];
    assert.deepEqual({ san: e5.san, nags: e5.nags, comments: e5.comments },
      { san: 'e5', nags: [3, 14, 146, 33], comments: ['Solid, and the usual reply [%cal Rg1f3] [%csl Gd4]'] });
    // chess.js reads the file too, with the comment on its move.
    const chess = new Chess();
    chess.loadPgn(pgn);
    assert.deepEqual(chess.history(), ['e4', 'e5', 'Nf3', 'Nc6']);
    assert.match(chess.getComments().find((item) => item.fen.startsWith('rnbqkbnr/pppp1ppp/8/4p3/4P3/'))?.comment ?? '',
      /Solid, and the usual reply.*\[%cal Rg1f3\] \[%csl Gd4\]/);
    // Deleted: the words go, the drawing stays.
    await page.click('#move-list .move[data-ply="2"]');
    await page.click('#note-delete');
    assert.deepEqual((await seen()).comments, []);
    await waitForData(page, 'shapes', 'Rg1f3,Gd4');
  });

  test('a comment after the result is read; typed words PGN cannot hold as they are are written so it can, and said', async () => {
    const page = await openPage();
    assert.equal((await importText(page, '1. e4 e5 * {after}')).error, false);
    assert.deepEqual(await page.$$eval('#move-list .comment', (items) => items.map((item) => item.textContent)), ['after']);
    await page.click('#move-list .move[data-ply="1"]');
    await waitForData(page, 'view', '1');
    await page.type('#note-text', 'a } here, [%csl Rz9] and [%csl Gd4]');
    await page.click('#note-save');
    await page.waitForSelector('#notice:not([hidden])');
    const notice = await page.$eval('#notice', (item) => item.textContent);
    for (const said of ['[%csl Gd4] is drawn on the board.', '"[%" is written "[ %"', '"}" is written ")"']) assert.ok(notice.includes(said), notice);
    await waitForData(page, 'shapes', 'Gd4');
    assert.deepEqual(await page.$$eval('#move-list .comment', (items) => items.map((item) => item.textContent)), ['a ) here, [ %csl Rz9] and', 'after']);
    // Typed on (the comment is kept at each pause): the same changes are not said again; a new one is, and so is a save.
    const noticeShown = () => page.$eval('#notice', (item) => !item.hidden);
    const hideNotice = () => page.$eval('#notice', (item) => { item.hidden = true; });
    const kept = (pattern) => page.waitForFunction((source) => new RegExp(source).test(document.querySelector('#move-list .comment')?.textContent ?? ''),
      { timeout: 20000 }, pattern);
    await hideNotice();
    await page.click('#note-text');
    await page.keyboard.press('End');
    await page.type('#note-text', ' }');
    await kept('and \\)$');
    await page.waitForSelector('#notice:not([hidden])', { timeout: 20000 });
    await hideNotice();
    await page.type('#note-text', ' more');
    await kept('and \\) more$');
    assert.equal(await noticeShown(), false, 'the same changes said again while typing');
    await page.type('#note-text', ' [%csl Ye5]');
    await waitForData(page, 'shapes', 'Gd4,Ye5', 20000);
    await page.waitForSelector('#notice:not([hidden])', { timeout: 20000 });
    assert.match(await page.$eval('#notice', (item) => item.textContent), /\[%csl Ye5\] is drawn on the board/);
    await hideNotice();
    await page.keyboard.press('Enter');
    await page.waitForSelector('#notice:not([hidden])', { timeout: 20000 });
  });

  test('a comment kept as it is typed: over a reload without Save, and a click on another move shows that move at once', async () => {
    const page = await openPage();
    await importText(page, '1. e4 e5 2. Nf3 Nc6 *');
    await page.click('#move-list .move[data-ply="2"]');
    await waitForData(page, 'view', '2');
    const comments = () => page.$$eval('#move-list .comment', (items) => items.map((item) => item.textContent));
    await page.type('#note-text', 'Half');
    // Kept a moment after the last key, the box still in use.
    await page.waitForFunction(() => document.querySelector('#move-list .comment')?.textContent === 'Half', { timeout: 10000 });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'note-text');
    // Typed on and the page reloaded at once: the whole text is there.
    await page.type('#note-text', ' typed');
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await waitForData(page, 'view', '2');
    assert.deepEqual(await comments(), ['Half typed']);
    assert.equal(await page.$eval('#note-text', (box) => box.value), 'Half typed');
    // Typed on, then one click on another move: it is shown (the click not lost: the wait is generous only for a busy
    // machine), and the text is kept on its own move.
    await page.click('#note-text');
    await page.keyboard.press('End');
    await page.type('#note-text', ', then more');
    await page.click('#move-list .move[data-ply="3"]');
    await waitForData(page, 'view', '3', 20000);
    assert.deepEqual(await comments(), ['Half typed, then more']);
    assert.equal(await page.$eval('#note-text', (box) => box.value), '');
    await page.click('#move-list .move[data-ply="2"]');
    await waitForData(page, 'view', '2', 20000);
    assert.equal(await page.$eval('#note-text', (box) => box.value), 'Half typed, then more');
  });

  test('typed moves: "/" to the box, SAN, a completed beginning, coordinates, an illegal one refused, a game move', async () => {
    const page = await openPage();
    const hint = () => page.$eval('#move-hint', (item) => ({ text: item.textContent, error: item.classList.contains('error') }));
    await page.click('h1');
    await page.keyboard.press('/');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'move-input');
    await page.keyboard.type('e4');
    await page.keyboard.press('Enter');
    await waitForData(page, 'plies', '1');
    await page.keyboard.type('N');
    assert.deepEqual(await hint(), { text: 'N may be Nc6, Na6, Nh6, Nf6.', error: false });
    await page.keyboard.type('f');
    assert.deepEqual(await hint(), { text: 'Enter plays Nf6', error: false });
    await page.keyboard.press('Enter');
    await waitForData(page, 'plies', '2');
    await page.keyboard.type('Ke3');
    await page.keyboard.press('Enter');
    assert.deepEqual(await hint(), { text: 'Ke3 is not a legal move here.', error: true });
    assert.equal(await bodyData(page, 'plies'), '2');
    await page.$eval('#move-input', (input) => { input.value = ''; });
    await page.keyboard.type('g1f3');
    await page.keyboard.press('Enter');
    await waitForData(page, 'plies', '3');
    assert.deepEqual(await page.$$eval('#move-list .move', (items) => items.map((item) => item.textContent)), ['e4', 'Nf6', 'Nf3']);
    await page.screenshot({ path: join(output, 'desk-typed.png') });
    // In a game, the engine answers a typed move.
    await newGame(page);
    await page.focus('#move-input');
    await page.keyboard.type('d4');
    await page.keyboard.press('Enter');
    await waitForData(page, 'plies', '2');
  });

  test('every opening of the data set is named, by position, above the moves and in the PGN\'s tags', async () => {
    const page = await openPage();
    for (const [moves, name] of [
      ['1. Nh3 d5 2. g3 e5 3. f4 *', 'A00 Amar Opening: Paris Gambit'],
      ['1. c4 e6 2. Nc3 Bb4 3. d4 Nf6 4. a3 Bxc3+ 5. bxc3 *', 'E24 Nimzo-Indian Defense: Sämisch Variation'],
    ]) {
      assert.equal((await importText(page, moves)).error, false, moves);
      await page.waitForFunction((wanted) => document.getElementById('opening').textContent === wanted, { timeout: 15000 }, name)
        .catch(() => {});
      assert.equal(await page.$eval('#opening', (line) => line.textContent), name);
    }
    const downloads = join(output, 'desk-openings');
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#download-pgn');
    const [read] = readAll(await waitForFile(downloads, '.pgn'), Chess);
    assert.deepEqual([read.tags.ECO, read.tags.Opening], ['E24', 'Nimzo-Indian Defense: Sämisch Variation']);
    // With a variation shown, the file is still named by its main line's opening.
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads, { recursive: true });
    assert.equal((await importText(page, '1. c4 e6 2. Nc3 Bb4 (2... d5 3. d4 Nf6 4. Bg5) 3. d4 Nf6 4. a3 Bxc3+ 5. bxc3 *')).error, false);
    const last = await page.$$eval('#move-list .variation .move[data-node]', (items) => items.at(-1).dataset.node);
    await page.click(`#move-list .move[data-node="${last}"]`);
    await page.waitForFunction(() => document.getElementById('opening').textContent.startsWith('D'), { timeout: 15000 });
    await page.click('#download-pgn');
    const [main] = readAll(await waitForFile(downloads, '.pgn'), Chess);
    assert.deepEqual([main.tags.ECO, main.tags.Opening], ['E24', 'Nimzo-Indian Defense: Sämisch Variation']);
  });

  test('the board editor: pieces put, dragged off, a position refused and one accepted, rights offered by the pieces', async () => {
    const page = await openPage();
    await page.click('#editor-panel summary');
    await waitForData(page, 'editing', 'yes');
    const state = () => page.evaluate(() => ({
      fen: document.body.dataset.editorFen,
      board: window.orvel.board.getPosition(),
      message: document.getElementById('editor-message').textContent,
      analyse: !document.getElementById('editor-analyse').disabled,
      rights: [...document.querySelectorAll('#editor-rights input')].map((box) => box.dataset.right + (box.checked ? '+' : '-')),
      passant: [...document.querySelectorAll('#editor-ep option')].map((option) => option.value),
    }));
    assert.deepEqual((await state()).rights, ['K+', 'Q+', 'k+', 'q+']);
    await page.click('#editor-empty');
    await page.click('#editor-palette [data-tool="Q"]');
    await boardSettled(page);
    const e7 = await squareCentre(page, 'e7');
    await page.mouse.click(e7.x, e7.y);
    let now = await state();
    assert.equal(now.fen, '4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1');
    assert.equal(now.board, '4k3/4Q3/8/8/8/8/8/4K3');
    assert.deepEqual([now.message, now.analyse, now.rights], ['Not a position to play: Black is in check while White is to move.', false, []]);
    await page.screenshot({ path: join(output, 'desk-editor-refused.png') });
    // A rook on h1 gives White's short castling as a choice, not yet taken.
    await page.click('#editor-palette [data-tool="R"]');
    const h1 = await squareCentre(page, 'h1');
    await page.mouse.click(h1.x, h1.y);
    assert.deepEqual((await state()).rights, ['K-']);
    await page.select('#editor-side', 'b');
    now = await state();
    assert.deepEqual([now.fen, now.message, now.analyse], ['4k3/4Q3/8/8/8/8/8/4K2R b - - 0 1', 'A position to play.', true]);
    // The hand drags the queen off the board.
    await page.click('#editor-palette [data-tool="hand"]');
    await page.mouse.move(e7.x, e7.y);
    await page.mouse.down();
    await page.mouse.move(e7.x + 200, e7.y - 400, { steps: 6 });
    await page.mouse.move(5, 5, { steps: 6 });
    await page.mouse.up();
    await page.waitForFunction(() => document.body.dataset.editorFen === '4k3/8/8/8/8/8/8/4K2R b - - 0 1', { timeout: 5000 });
    // A FEN typed in: en passant offered where a pawn can take.
    await page.$eval('#editor-fen', (input) => {
      input.value = 'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3';
      input.dispatchEvent(new Event('change'));
    });
    now = await state();
    assert.deepEqual([now.fen, now.passant], ['rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', ['-', 'd6', 'f6']]);
    await page.screenshot({ path: join(output, 'desk-editor.png') });
    await page.click('#editor-analyse');
    await waitForData(page, 'editing', 'no');
    assert.equal(await bodyData(page, 'fen'), 'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3');
    await page.waitForFunction(() => window.orvel.analysing === true, { timeout: 5000 });
    // e5xf6 en passant is a move there.
    await page.focus('#move-input');
    await page.keyboard.type('exf6');
    await page.keyboard.press('Enter');
    await waitForData(page, 'plies', '1');
  });

  test('the board editor keeps a typed FEN\'s counters and Chess960 rights, takes nothing from a refused FEN, names an impossible check', async () => {
    const page = await openPage();
    await page.click('#editor-panel summary');
    await waitForData(page, 'editing', 'yes');
    const type = (fen) => page.$eval('#editor-fen', (input, value) => {
      input.value = value;
      input.dispatchEvent(new Event('change'));
    }, fen);
    const state = () => page.evaluate(() => ({
      fen: document.body.dataset.editorFen,
      box: document.getElementById('editor-fen').value,
      message: document.getElementById('editor-message').textContent,
      analyse: !document.getElementById('editor-analyse').disabled,
      play: !document.getElementById('editor-play').disabled,
      rights: [...document.querySelectorAll('#editor-rights input')].map((box) => box.dataset.rook + (box.checked ? '+' : '-')),
    }));
    // Chess960 position 0 in X-FEN, with a half-move clock of 200: rights and counters kept, in Shredder-FEN.
    await type('bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 200 150');
    let now = await state();
    assert.deepEqual([now.fen, now.rights, now.message, now.analyse],
      ['bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 200 150', ['h1+', 'f1+', 'h8+', 'f8+'], 'A position to play (Chess960 castling).', true]);
    // No FEN: said, the box left to mend, and neither Analyse nor Play from here acts on the position before.
    await type('bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 200');
    await type('bbqnnrkr/pppppppp/8/8/PPPPPPPP/BBQNNRKR w KQkq -');
    now = await state();
    assert.match(now.message, /^This is no FEN: it has 6 ranks/);
    assert.deepEqual([now.fen, now.box, now.analyse, now.play],
      ['bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 200 1', 'bbqnnrkr/pppppppp/8/8/PPPPPPPP/BBQNNRKR w KQkq -', false, false]);
    await page.$eval('#editor-analyse', (button) => button.click());
    assert.equal(await bodyData(page, 'editing'), 'yes');
    // A check from three pieces is no position to play; a right the pieces do not allow is said to be left out.
    await type('k3r3/8/8/8/1b6/5n2/8/4K2R w KQ - 0 1');
    now = await state();
    assert.deepEqual([now.message, now.analyse, now.rights],
      ['Not a position to play: White is in check from 3 pieces (r on e8, b on b4, n on f3); a move gives check from at most two. Left out of the FEN typed: castling Q (no king and rook for it).', false, ['h1+']]);
    // The Chess960 position taken to the analysis board keeps its rights and counters.
    await type('bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 200 150');
    await page.click('#editor-analyse');
    await waitForData(page, 'editing', 'no');
    assert.deepEqual([await bodyData(page, 'fen'), await bodyData(page, 'variant')],
      ['bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 200 150', 'chess960']);
  });

  test('a big PGN file: every game reached by pages and by the keys, Enter opens one', async () => {
    const page = await openPage();
    const games = Array.from({ length: 250 }, (_, i) => `[Event "Club"]\n[White "Player ${i + 1}"]\n[Black "Rival"]\n[Result "*"]\n\n1. e4 e5 ${i % 2 ? '2. Nf3' : '2. d4'} *\n`);
    await importText(page, games.join('\n'));
    const list = () => page.evaluate(() => ({
      count: document.querySelector('#game-picker .game-count').textContent,
      first: document.querySelector('#game-list li .game-number')?.textContent,
      focused: document.activeElement?.closest?.('#game-list li')?.querySelector('.game-number').textContent ?? null,
      previous: document.querySelector('.game-prev').disabled,
      next: document.querySelector('.game-next').disabled,
    }));
    assert.deepEqual(await list(), { count: '250 games; 1–100 of 250 shown', first: '1.', focused: null, previous: true, next: false });
    await page.click('.game-next');
    assert.deepEqual(await list(), { count: '250 games; 101–200 of 250 shown', first: '101.', focused: null, previous: false, next: false });
    // From the filter, ↓ goes into the list; ↑ and ↓ go on across a page's end.
    await page.focus('.game-filter');
    await page.keyboard.press('ArrowDown');
    assert.equal((await list()).focused, '101.');
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await list(), { count: '250 games; 1–100 of 250 shown', first: '1.', focused: '100.', previous: true, next: false });
    await page.keyboard.press('End');
    assert.deepEqual(await list(), { count: '250 games; 201–250 of 250 shown', first: '201.', focused: '250.', previous: false, next: true });
    await page.keyboard.press('PageUp');
    assert.equal((await list()).focused, '150.');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('game-tags').textContent.includes('Player 151'), { timeout: 10000 });
    // The keys stayed the list's: the board shows the game's end, not its start.
    assert.equal(await bodyData(page, 'view'), '3');
    await page.type('.game-filter', 'player 24');
    assert.deepEqual((await list()).count, '250 games; 13 match');
    await page.screenshot({ path: join(output, 'desk-game-list.png') });
  });

  test('learn from your mistakes: a review\'s marked moves of yours retried, judged, counted, taken up after a reload', async () => {
    const page = await openPage();
    // "You" leave the queen where the f6 knight takes it (7. Qh5??).
    await importText(page, `[White "You"]\n[Black "Rival"]\n[Result "0-1"]\n\n1. e4 e5 2. Bc4 Nf6 3. d3 Nc6 4. Nc3 Bc5 5. Be3 Bxe3 6. fxe3 d6 7. Qh5 Nxh5 8. Nf3 O-O 9. O-O Be6 0-1\n`);
    await page.click('#review');
    await page.waitForFunction(() => window.orvel.review !== null, { timeout: 60000 });
    const learn = () => page.evaluate(() => window.orvel.learning);
    const text = (id) => page.$eval(`#${id}`, (item) => item.textContent);
    assert.match(await text('learn-start'), /^Learn from your mistakes \(\d+\)$/);
    await page.click('#learn-start');
    await waitForData(page, 'learning', 'asking');
    const { counts } = await learn();
    assert.ok(counts.total >= 1);
    // Every exercise is one of White's moves, the position before it on the board.
    const blunderAt = 13;
    let solved = 0;
    let failed = 0;
    for (let i = 0; i < counts.total; ++i) {
      const { current } = await learn();
      assert.equal(current.colour, 'w');
      assert.equal(await bodyData(page, 'view'), String(current.ply - 1));
      await page.focus('#move-input');
      if (current.ply === blunderAt) {
        // Another way to lose the queen: judged by the engine, and refused with its line.
        await page.keyboard.type('Qg4');
        await page.keyboard.press('Enter');
        await waitForData(page, 'learning', 'failed', 30000);
        assert.match(await text('learn-verdict'), /^Qg4 is not good enough\. The engine's move: /);
        await page.waitForFunction(() => document.getElementById('learn-line').textContent.startsWith('Line: 7. '), { timeout: 30000 });
        failed += 1;
        await page.screenshot({ path: join(output, 'desk-learn.png') });
        // A reload takes the round up where it was (on a phone, and back on the desktop).
        for (const viewport of [PHONE, DESKTOP]) {
          await page.setViewport(viewport);
          await page.reload({ waitUntil: 'load' });
          await waitForReady(page);
          await waitForData(page, 'learning', 'failed');
          assert.deepEqual((await learn()).counts, { solved, failed, total: counts.total, at: i });
          if (viewport === PHONE) {
            await page.$eval('#learn', (panel) => panel.scrollIntoView({ block: 'start' }));
            await page.screenshot({ path: join(output, 'desk-learn-phone.png') });
          }
        }
      } else {
        await page.keyboard.type(current.bestSan);
        await page.keyboard.press('Enter');
        await waitForData(page, 'learning', 'solved');
        solved += 1;
      }
      assert.match(await text('learn-counts'), new RegExp(`^Solved ${solved} · failed ${failed} · ${i + 1} of ${counts.total}$`));
      await page.click('#learn-next');
    }
    assert.equal(failed, 1, 'the blunder was one of the exercises');
    await waitForData(page, 'learning', 'finished');
    assert.equal(await text('learn-task'), `Done: ${solved} of ${counts.total} solved.`);
    // The game itself is as it was: no move of the round went into it.
    assert.equal(await bodyData(page, 'plies'), '18');
  });

  test('learn from your mistakes: the line shown is the named move\'s, whatever a search of the position would choose; "an inaccuracy"', async () => {
    const page = await openPage();
    // A review read back from its comments names 7. Qe2 as the better move (not the engine's own first choice there).
    const moves = ['e4', 'e5', 'Bc4', 'Nf6', 'd3', 'Nc6', 'Nc3', 'Bc5', 'Be3', 'Bxe3', 'fxe3', 'd6', 'Qh5', 'Nxh5', 'Nf3', 'O-O', 'O-O', 'Be6'];
    // 3. d3 is an inaccuracy (0.30 to -0.40), 7. Qh5 a blunder.
    const notes = { 4: [' $6', '-0.40', ' Inaccuracy: Nf3 was best.'], 12: [' $4', '-6.00', ' Blunder: Qe2 was best.'] };
    const text = ['{[%eval 0.30]}', ...moves.map((san, i) => {
      const [nag, score, verdict] = notes[i] ?? ['', i > 12 ? '-6.00' : '0.30', ''];
      return `${i % 2 === 0 ? `${i / 2 + 1}. ` : ''}${san}${nag} {[%eval ${score}]${verdict}}`;
    })].join(' ');
    await importText(page, `[White "You"]\n[Black "Rival"]\n[Result "0-1"]\n\n${text} 0-1\n`);
    await page.waitForFunction(() => window.orvel.review !== null, { timeout: 30000 });
    await page.click('#learn-start');
    await waitForData(page, 'learning', 'asking');
    assert.equal(await page.$eval('#learn-task', (item) => item.textContent), '3. d3?! was an inaccuracy. Find a better move for White.');
    await page.click('#learn-reveal');
    await waitForData(page, 'learning', 'failed');
    await page.click('#learn-next');
    await waitForData(page, 'learning', 'asking');
    assert.equal(await page.$eval('#learn-task', (item) => item.textContent), '7. Qh5?? was a blunder. Find a better move for White.');
    assert.equal((await page.evaluate(() => window.orvel.learning)).current.bestSan, 'Qe2');
    await page.click('#learn-reveal');
    await waitForData(page, 'learning', 'failed');
    assert.equal(await page.$eval('#learn-verdict', (item) => item.textContent), 'The engine\'s move: Qe2.');
    await page.waitForFunction(() => document.getElementById('learn-line').textContent.length > 0, { timeout: 30000 });
    assert.match(await page.$eval('#learn-line', (item) => item.textContent), /^Line: 7\. Qe2 \S+/);
  });

  test('the explorer of your games: an imported file kept, moves counted by position and by your colour, a move played', async () => {
    const page = await openPage();
    const file = join(output, 'desk-explorer.pgn');
    writeFileSync(file, [
      '[White "Me"]\n[Black "A"]\n[Result "1-0"]\n\n1. e4 e5 2. Nf3 {a comment} Nc6 (2... d6) 3. Bb5 a6 1-0\n',
      '[White "B"]\n[Black "Me"]\n[Result "0-1"]\n\n1. e4 c5 0-1\n',
      // The same position as the first game's by another order.
      '[White "me"]\n[Black "C"]\n[Result "1/2-1/2"]\n\n1. Nf3 Nc6 2. e4 e5 3. Bc4 1/2-1/2\n',
      '[White "D"]\n[Black "E"]\n[Result "0-1"]\n\n1. d4 d5 0-1\n',
      '[White "Me"]\n[Black "F"]\n[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"]\n[Result "1-0"]\n\n1. e4 1-0\n',
    ].join('\n'));
    await page.$eval('#import-panel', (panel) => { panel.open = true; });
    const input = await page.$('#import-file');
    await input.uploadFile(file);
    await page.waitForFunction(() => document.getElementById('game-picker').dataset.games === '5', { timeout: 10000 });
    await page.click('#explorer-panel summary');
    await page.$eval('#explorer-name', (name) => {
      name.value = 'Me';
      name.dispatchEvent(new Event('change'));
    });
    await page.keyboard.press('Home');
    await waitForData(page, 'view', '0');
    await waitForData(page, 'explorer', 'e4:2 d4:1 Nf3:1', 10000);
    assert.match(await page.$eval('#explorer-status', (line) => line.textContent), /^4 of your games$/);
    const seen = (expected, timeout) => waitForData(page, 'explorer', expected, timeout).catch(async (error) => {
      throw new Error(`the explorer shows "${await bodyData(page, 'explorer')}" at view ${await bodyData(page, 'view')}, not "${expected}" (${error.message})`);
    });
    const rows = () => page.$$eval('#explorer-list li', (items) => items.map((item) => [...item.children].map((cell) => cell.textContent).join('|')));
    // (The names of the openings come once the data set is read.)
    await page.waitForFunction(() => document.querySelector('#explorer-list .explorer-opening'), { timeout: 20000 });
    assert.deepEqual(await rows(), ['e4|2 (50%)|50%50%|50%|B00 King\'s Pawn Game', 'd4|1 (25%)|100%|0%|A40 Queen\'s Pawn Game', 'Nf3|1 (25%)|100%|50%|A04 Zukertort Opening']);
    for (const [side, expected] of [['w', 'e4:1 Nf3:1'], ['b', 'e4:1'], ['', 'e4:2 d4:1 Nf3:1']]) {
      await page.select('#explorer-side', side);
      await seen(expected);
    }
    await page.screenshot({ path: join(output, 'desk-explorer.png') });
    // A move pressed is played; transpositions meet.
    await page.click('#explorer-list li[data-uci="e2e4"]');
    await seen('c5:1 e5:1');
    await page.click('#explorer-list li[data-uci="e7e5"]');
    await page.click('#explorer-list li[data-uci="g1f3"]');
    await seen('Nc6:1');
    await page.click('#explorer-list li[data-uci="b8c6"]');
    await seen('Bb5:1 Bc4:1');
    assert.equal(await bodyData(page, 'view'), '4');
    // The file is kept in the browser: after a reload the explorer has it still.
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    await page.click('#explorer-panel summary');
    await seen('Bb5:1 Bc4:1', 10000);
    assert.match(await page.$eval('#explorer-files', (list) => list.textContent), /desk-explorer\.pgn \(5 games\)/);
    await page.click('#explorer-files [data-file]');
    await seen('');
  });

  test('the explorer\'s index kept: a reload reads it back with nothing indexed again, a deleted or changed game follows', async () => {
    const page = await openPage();
    // Saved games of the library, and a file of 200 games that all start 1. c4.
    const saved = [['a', '1. e4 e5 2. Nf3 Nc6 1-0'], ['b', '1. e4 c5 0-1'], ['c', '1. d4 d5 1/2-1/2']].map(([id, moves]) => ({
      id, date: '2025-01-01T00:00:00.000Z', white: 'You', black: 'Orvel', level: '', result: '*', plies: 4,
      pgn: `[White "You"]\n[Black "Orvel"]\n[Result "*"]\n\n${moves}\n`,
    }));
    await page.evaluate((games) => localStorage.setItem('orvel-library', JSON.stringify(games)), saved);
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const file = join(output, 'desk-explorer-kept.pgn');
    writeFileSync(file, Array.from({ length: 200 }, (_, number) => {
      const chess = new Chess();
      chess.move('c4');
      for (let ply = 0; ply < 30 && !chess.isGameOver(); ++ply) {
        const moves = chess.moves();
        chess.move(moves[Math.floor(random() * moves.length)]);
      }
      return `[White "P${number}"]\n[Black "Q"]\n[Result "1-0"]\n\n${chess.pgn({ newline: '\n' }).replace(/^\[.*\]\n/gm, '').trim()} 1-0\n`;
    }).join('\n'));
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    const stats = () => page.evaluate(() => window.orvel.explorer);
    const until = (what, timeout = 20000) => page.waitForFunction(what, { timeout }).catch(async (error) => {
      throw new Error(`${error.message}: the explorer has ${JSON.stringify(await stats())} ${JSON.stringify(await page.evaluate(async () => (await import("/js/kept_files.js")).keptFileIds()))}`);
    });
    const ready = async () => {
      await until(() => window.orvel.explorer.readyMs !== null && !window.orvel.explorer.busy);
      return stats();
    };
    assert.equal((await ready()).games, 3);
    const written = (await stats()).written;
    await page.$eval('#import-panel', (panel) => { panel.open = true; });
    await (await page.$('#import-file')).uploadFile(file);
    await until(() => window.orvel.explorer.games === 203 && !window.orvel.explorer.busy, 60000);
    const built = await stats();
    // The file's games went in a slice at a time, each slice ended once its budget was spent.
    assert.ok(built.indexed >= 200);
    assert.ok(built.written > written, 'the index is kept');
    assert.deepEqual(built.files.map((kept) => kept.games), [200]);
    assert.ok(built.slices > 1, `${built.slices} slices`);
    assert.ok(built.longestPastBudgetMs < 5, `a slice went on ${built.longestPastBudgetMs} ms past its budget`);
    const atStart = async (expected) => {
      await page.click('#explorer-panel summary');
      await page.keyboard.press('Home');
      await waitForData(page, 'view', '0');
      await waitForData(page, 'explorer', expected, 10000);
      await page.click('#explorer-panel summary');
    };
    await atStart('c4:200 e4:2 d4:1');
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    let now = await ready();
    assert.deepEqual([now.games, now.indexed, now.takenOut, now.written], [203, 0, 0, 0], 'read back, nothing indexed again');
    await atStart('c4:200 e4:2 d4:1');
    // A saved game deleted leaves the explorer at once, and after a reload too.
    await page.$eval('#library-panel', (panel) => { panel.open = true; });
    await page.click('#library-list li[data-id="b"] button[data-action="delete"]');
    await until(() => window.orvel.explorer.games === 202 && window.orvel.explorer.written === 1 && !window.orvel.explorer.busy);
    await atStart('c4:200 d4:1 e4:1');
    // One changed behind the page's back (as another tab would): taken out and indexed again when the page opens.
    await page.evaluate(() => new Promise((resolve, reject) => {
      const request = indexedDB.open('orvel');
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const db = request.result;
        const transaction = db.transaction('saved-games', 'readwrite');
        const store = transaction.objectStore('saved-games');
        store.get('a').onsuccess = (event) => {
          store.put({ ...event.target.result, pgn: '[White "You"]\n[Black "Orvel"]\n[Result "*"]\n\n1. Nf3 d5 *\n' });
        };
        transaction.oncomplete = () => {
          db.close();
          resolve();
        };
        transaction.onabort = () => reject(transaction.error);
      };
    }));
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    now = await ready();
    assert.deepEqual([now.games, now.indexed, now.takenOut, now.files.length], [202, 1, 1, 1]);
    await atStart('c4:200 d4:1 Nf3:1');
    // The file forgotten: only the saved games are left, and so after a reload.
    await page.click('#explorer-panel summary');
    await page.waitForSelector('#explorer-panel[open] #explorer-files [data-file]', { visible: true });
    // The list of files may be drawn again between finding the button and the
    // pointer's press on a busy machine: the press goes to the button in place.
    await page.$eval('#explorer-files [data-file]', (button) => button.click());
    await until(() => window.orvel.explorer.games === 2 && window.orvel.explorer.written === 2 && !window.orvel.explorer.busy);
    await page.click('#explorer-panel summary');
    await page.reload({ waitUntil: 'load' });
    await waitForReady(page);
    now = await ready();
    assert.deepEqual([now.games, now.indexed, now.takenOut], [2, 0, 0]);
    await atStart('d4:1 Nf3:1');
  });

  test('a designed look: the system\'s theme or the switch\'s, text at 4.5:1 in both, boards and pieces to choose', async () => {
    for (const [scheme, viewport] of [['light', DESKTOP], ['dark', PHONE]]) {
      const page = await suite.newPage();
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await page.setViewport(viewport);
      await page.goto(suite.server.url, { waitUntil: 'load' });
      await waitForReady(page);
      await importText(page, '1. e4 {A comment} e5 2. Nf3 $1 Nc6 *');
      const worst = () => page.evaluate(() => {
        const solid = (element) => {
          for (let at = element; at; at = at.parentElement) {
            const colour = getComputedStyle(at).backgroundColor;
            if (!/rgba\(.*, 0\)$/.test(colour) && colour !== 'transparent') return colour;
          }
          return getComputedStyle(document.documentElement).backgroundColor;
        };
        const texts = [...document.querySelectorAll('header h1, .status, .panel summary, button, label, .move-list .move, .move-list .number, .comment, .opening, .keys, .hint, .explorer-status, .game-status, .clock-time, .message')]
          .filter((item) => item.getBoundingClientRect().width > 0 && item.textContent.trim());
        return texts.map((item) => ({ what: item.id || item.className || item.tagName, ink: getComputedStyle(item).color, ground: solid(item) }));
      });
      const check = async (theme) => {
        const low = (await worst()).map((item) => ({ ...item, ratio: contrast(item.ink, item.ground) })).filter((item) => item.ratio < 4.5);
        assert.deepEqual(low, [], `text under 4.5:1 in the ${theme} theme`);
      };
      // (A notice over the header, such as a game taken up from a closed tab, is closed first.)
      await page.$eval('#notice', (notice) => { if (!notice.hidden) notice.querySelector('.notice-close')?.click(); });
      const themeOf = () => page.evaluate(() => ({ set: document.documentElement.dataset.theme ?? null, ground: getComputedStyle(document.documentElement).backgroundColor }));
      const first = await themeOf();
      assert.equal(first.set, null, 'the system\'s theme by default');
      assert.equal(first.ground, scheme === 'dark' ? 'rgb(24, 23, 21)' : 'rgb(244, 241, 234)');
      await check(`system's ${scheme}`);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true, 'no sideways scrolling');
      await page.screenshot({ path: join(output, `desk-look-${scheme}-${viewport === PHONE ? 'phone' : 'desktop'}.png`) });
      // The switch: light, then dark, then the system's again.
      await page.click('#theme-switch');
      assert.deepEqual(await themeOf(), { set: 'light', ground: 'rgb(244, 241, 234)' });
      await check('light');
      await page.click('#theme-switch');
      assert.deepEqual(await themeOf(), { set: 'dark', ground: 'rgb(24, 23, 21)' });
      await check('dark');
      await page.reload({ waitUntil: 'load' });
      await waitForReady(page);
      await page.$eval('#notice', (notice) => { if (!notice.hidden) notice.querySelector('.notice-close')?.click(); });
      assert.equal((await themeOf()).set, 'dark', 'the choice is kept');
      await page.click('#theme-switch');
      assert.equal((await themeOf()).set, null);
      if (viewport === DESKTOP) {
        await page.$eval('#look-panel', (panel) => { panel.open = true; });
        await page.select('#board-theme', 'green');
        await page.select('#piece-set', 'staunty');
        await waitForData(page, 'look', 'green staunty');
        const board = await page.evaluate(() => ({
          svg: document.querySelector('#board svg.cm-chessboard').getAttribute('class'),
          piece: document.querySelector('#board use.piece')?.getAttribute('href'),
        }));
        assert.match(board.svg, /\bgreen\b/);
        assert.match(board.piece, /^\/vendor\/cm-chessboard\/assets\/pieces\/staunty\.svg#[wb][kqrbnp]$/);
        await page.reload({ waitUntil: 'load' });
        await waitForReady(page);
        await waitForData(page, 'look', 'green staunty');
        await page.screenshot({ path: join(output, 'desk-look-board.png') });
      }
      await page.close();
    }
  });

  test('notes by touch: the drawing switch and a colour, an arrow dragged and a circle pressed with a finger; a long press draws too', async () => {
    const page = await openPage(PHONE);
    await importText(page, '1. e4 e5 *');
    await page.tap('#draw-toggle');
    await page.tap('#draw-colours [data-colour="B"]');
    await waitForData(page, 'drawing', 'yes');
    await page.$eval('#board', (board) => board.scrollIntoView({ block: 'center' }));
    await boardSettled(page);
    const g1 = await squareCentre(page, 'g1');
    const f3 = await squareCentre(page, 'f3');
    await page.touchscreen.touchStart(g1.x, g1.y);
    await page.touchscreen.touchMove((g1.x + f3.x) / 2, (g1.y + f3.y) / 2);
    await page.touchscreen.touchMove(f3.x, f3.y);
    await page.touchscreen.touchEnd();
    const d5 = await squareCentre(page, 'd5');
    await page.touchscreen.tap(d5.x, d5.y);
    await waitForData(page, 'shapes', 'Bg1f3,Bd5');
    assert.equal(await bodyData(page, 'plies'), '2', 'no move was made');
    await page.screenshot({ path: join(output, 'desk-notes-phone.png') });
    // Switched off, a finger moves the pieces again.
    await page.tap('#draw-toggle');
    await waitForData(page, 'drawing', 'no');
    await page.$eval('#board', (board) => board.scrollIntoView({ block: 'center' }));
    for (const square of ['g1', 'f3']) {
      await boardSettled(page);
      const point = await squareCentre(page, square);
      await page.touchscreen.tap(point.x, point.y);
    }
    await waitForData(page, 'plies', '3');
    // A finger held on a square draws (in the colour chosen): on the knight to move, an arrow; on an empty square, a circle.
    await page.tap('#draw-colours [data-colour="R"]');
    assert.equal(await bodyData(page, 'drawing'), 'no', 'a colour chosen leaves the switch off');
    await page.$eval('#board', (board) => board.scrollIntoView({ block: 'center' }));
    await boardSettled(page);
    const at = Object.fromEntries(await Promise.all(['b8', 'c6', 'd4', 'd2'].map(async (square) => [square, await squareCentre(page, square)])));
    const hold = async (from, to) => {
      await page.touchscreen.touchStart(at[from].x, at[from].y);
      await waitForData(page, 'longPress', from, 5000);
      if (to !== from) {
        await page.touchscreen.touchMove((at[from].x + at[to].x) / 2, (at[from].y + at[to].y) / 2);
        await page.touchscreen.touchMove(at[to].x, at[to].y);
      }
      await page.touchscreen.touchEnd();
    };
    await hold('b8', 'c6');
    await hold('d4', 'd4');
    await waitForData(page, 'shapes', 'Rb8c6,Rd4');
    assert.deepEqual([await bodyData(page, 'plies'), await bodyData(page, 'longPress')], ['3', ''], 'no move was made');
    assert.equal(await page.$$eval('.arrow-note-R', (arrows) => arrows.length), 1);
    await page.screenshot({ path: join(output, 'desk-notes-long-press-phone.png') });
    // Held again: taken away. A quick tap and a quick drag still move.
    await hold('d4', 'd4');
    await waitForData(page, 'shapes', 'Rb8c6');
    for (const square of ['b8', 'c6']) {
      await boardSettled(page);
      await page.touchscreen.tap(at[square].x, at[square].y);
    }
    await waitForData(page, 'plies', '4');
    await boardSettled(page);
    await page.touchscreen.touchStart(at.d2.x, at.d2.y);
    await page.touchscreen.touchMove(at.d2.x, (at.d2.y + at.d4.y) / 2);
    await page.touchscreen.touchMove(at.d4.x, at.d4.y);
    await page.touchscreen.touchEnd();
    await waitForData(page, 'plies', '5');
  });
});
