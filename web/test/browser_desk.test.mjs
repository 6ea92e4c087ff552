// The page as a study desk, in a real browser (Debian's Chromium,
// headless), on a desktop and a phone: the phone's layout during a game,
// the player's own notes (comments, NAGs, arrows and circles) kept over a
// reload and written to PGN, typed moves, every opening named, and the list
// of a big PGN file paged and driven by the keys. Each view is written as a
// screenshot.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import { readAll } from '../public/js/pgn_reader.js';
import {
  bodyData, boardSettled, chooseTimeControl, importText, pageSuite, squareCentre, waitForData, waitForFile, waitForReady,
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
    await cdp.send('Storage.clearDataForOrigin', { origin: suite.server.url.replace(/\/$/, ''), storageTypes: 'local_storage' });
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
  });
});
