// Times the page's game review of a 40-move game (80 positions searched at
// the review's node budget), in headless Chromium, from the button pressed
// to the marks shown; medians of a few runs.
//   node web/scripts/review_time.mjs [runs]
// Needs the engine built (make build) and Chromium (scripts/setup.sh).
import { importText, waitForReady } from '../test/browser_support.mjs';
import { launchBrowser, startServer } from '../test/support.mjs';

const runs = Number.parseInt(process.argv[2] ?? '3', 10);

// Orvel against itself at 60 ms a move from a Najdorf, 40 moves.
const GAME = `1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 6. Bg5 e5 7. Nf3 Be6
8. Nd5 Bxd5 9. Bxf6 Qa5+ 10. Qd2 Qxd2+ 11. Nxd2 Bc6 12. Bg5 Nd7 13. Bd3 Be7
14. Bxe7 Kxe7 15. O-O-O Nf6 16. f3 Rad8 17. g4 g5 18. h4 gxh4 19. g5 Nh5
20. Rxh4 Nf4 21. Nc4 Ne6 22. Rg4 Rhg8 23. Rdg1 Nd4 24. R1g3 Rg6 25. Na5 Bb5
26. Kd1 Bxd3 27. cxd3 h5 28. Rh4 Rh8 29. Nxb7 Rb8 30. Na5 Rxb2 31. Nc4 Rxa2
32. Rxh5 Ne2 33. Rg4 Nf4 34. Rh6 Nxd3 35. Rxg6 fxg6 36. Rh4 Ke6 37. Rh7 d5
38. exd5+ Kxd5 39. Ne3+ Ke6 40. Ra7 Nf2+ *`;

const server = await startServer({ ORVEL_TRACE: '0' });
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(server.url, { waitUntil: 'load' });
  await waitForReady(page);
  const times = [];
  for (let run = 0; run < runs; ++run) {
    await importText(page, GAME);
    const started = Date.now();
    await page.click('#review');
    await page.waitForFunction(() => window.orvel.review !== null, { timeout: 300000, polling: 50 });
    const wall = Date.now() - started;
    const { ms, sides } = await page.evaluate(() => window.orvel.review);
    times.push(wall);
    const counts = (side) => `?! ${side.inaccuracy}, ? ${side.mistake}, ?? ${side.blunder}, accuracy ${side.accuracy}`;
    console.log(`run ${run + 1}: ${(wall / 1000).toFixed(1)} s (searches ${(ms / 1000).toFixed(1)} s); White ${counts(sides.w)}; Black ${counts(sides.b)}`);
  }
  times.sort((a, b) => a - b);
  console.log(`review of a 40-move game (81 positions): median ${(times[Math.floor(times.length / 2)] / 1000).toFixed(1)} s over ${runs} runs`);
} finally {
  await browser.close();
  await server.stop();
}
