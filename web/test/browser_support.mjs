// Moving the mouse on the page's board, and reading the page's state.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before } from 'node:test';
import { findChromium, launchBrowser, outputFolder, startServer } from './support.mjs';

// WCAG contrast of two CSS rgb() colours.
export function contrast(one, two) {
  const luminance = (text) => {
    const [r, g, b] = text.match(/[\d.]+/g).slice(0, 3).map((part) => {
      const value = Number(part) / 255;
      return value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(one), luminance(two)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

export async function squareCentre(page, square) {
  const box = await page.$eval(`rect[data-square="${square}"]`, (rect) => {
    const { x, y, width, height } = rect.getBoundingClientRect();
    return { x, y, width, height };
  });
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Waits until the board shows the latest position with its animation done.
export async function boardSettled(page) {
  await page.waitForFunction(() => document.body.dataset.settled === 'yes', { timeout: 10000 });
}

export async function drag(page, from, to) {
  await boardSettled(page);
  const start = await squareCentre(page, from);
  const end = await squareCentre(page, to);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move((start.x + end.x) / 2, (start.y + end.y) / 2, { steps: 4 });
  await page.mouse.move(end.x, end.y, { steps: 4 });
  await page.mouse.up();
}

export async function clickSquare(page, square) {
  await boardSettled(page);
  const point = await squareCentre(page, square);
  await page.mouse.click(point.x, point.y);
}

export function bodyData(page, key) {
  return page.evaluate((name) => document.body.dataset[name], key);
}

export async function waitForData(page, key, expected, timeout = 30000) {
  await page.waitForFunction((name, value) => document.body.dataset[name] === value, { timeout }, key, expected);
}

export async function waitForReady(page) {
  await waitForData(page, 'engine', 'ready', 20000);
}

// The page's board as the piece placement of a FEN.
export function boardPlacement(page) {
  return page.evaluate(() => window.orvel.board.getPosition());
}

export async function importText(page, text) {
  await page.$eval('#import-panel', (panel) => { panel.open = true; });
  await page.$eval('#import-text', (area, value) => { area.value = value; }, text);
  await page.click('#import');
  // Reading goes on in turns of its own until the message says it is done.
  await page.waitForFunction(() => document.getElementById('import-message').dataset.state === 'done', { timeout: 20000 });
  return page.$eval('#import-message', (message) => ({ text: message.textContent, error: message.classList.contains('error') }));
}

export async function chooseTimeControl(page, value, minutes, increment) {
  await page.select('#time-control', value);
  if (value === 'custom') {
    await page.$eval('#custom-minutes', (input, number) => { input.value = number; }, String(minutes));
    await page.$eval('#custom-increment', (input, number) => { input.value = number; }, String(increment));
  }
}

export async function waitForFile(folder, suffix, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = existsSync(folder) ? readdirSync(folder).find((name) => name.endsWith(suffix)) : undefined;
    if (found) return readFileSync(join(folder, found), 'utf8');
    if (Date.now() > deadline) throw new Error(`no ${suffix} file in ${folder}`);
    await new Promise((wake) => setTimeout(wake, 100));
  }
}

// The frame every browser suite shares, set up inside its describe: one
// test server and one browser for the suite, pages that report their
// errors (which fail the suite at its end), and pages a failed test left
// open closed before the next test, so that their engines do not count
// against the next test's. `watch` 'errors' leaves out console errors,
// 'none' every error; `ignoredConsole` is a pattern of console errors that
// are expected; `env` is more of the server's environment.
export function pageSuite({ ignoredConsole = null, env = {} } = {}) {
  const errors = [];
  const pages = [];
  const suite = { server: null, browser: null, output: findChromium() ? outputFolder() : null };
  before(async () => {
    suite.server = await startServer(env);
    suite.browser = await launchBrowser();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.stop();
    assert.deepEqual(errors, [], 'no errors in the page');
  });
  afterEach(async () => {
    const open = pages.splice(0).filter((page) => !page.isClosed());
    for (const page of open) await page.close();
    if (open.length) await new Promise((wake) => setTimeout(wake, 1000));
  });
  suite.newPage = async ({ watch = 'all' } = {}) => {
    const page = await suite.browser.newPage();
    pages.push(page);
    if (watch !== 'none') page.on('pageerror', (error) => errors.push(error.message));
    if (watch === 'all') {
      page.on('console', (message) => {
        if (message.type() === 'error' && !ignoredConsole?.test(message.text())) errors.push(message.text());
      });
    }
    return page;
  };
  return suite;
}
