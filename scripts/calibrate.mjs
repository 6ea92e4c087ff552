#!/usr/bin/env node
// Measures the strength levels: matches of the engine at a UCI_Elo level
// against Stockfish at the same UCI_Elo (its UCI_LimitStrength scale), and
// against itself at the level 200 points above, over UCI, refereed move by
// move by the protocol test driver.
//
//   node scripts/calibrate.mjs [--engine build/orvel64] [--stockfish /usr/games/stockfish]
//        [--matches 1350:sf1350,1600:sf1600,1750:sf1750,1150:1350,950:1150,750:950]
//        [--games 100] [--moves 40] [--seconds 10] [--increment 0] [--concurrency 5] [--opening-plies 4]
//        [--seed 1] [--chess960 0]
//
// A match A:B plays the engine at UCI_Elo A against B, which is "sfX" for
// Stockfish at UCI_Elo X, "full" for the engine at full strength, or a
// number for the engine at that level (A may be "full" too). Every opening
// (random plies, seeded; with --chess960 1, a seeded random Chess960 start
// position instead) is played twice, colours swapped; --moves 0 puts the
// whole game on one clock, --increment adds seconds after each move; the engines run in an empty folder, so
// no book is used. Prints one line per game, then a table of the score of
// A in each match (W/D/L, per cent, Elo difference) with the range the
// level aims at: 40-60% against Stockfish at the same level, 15-35% against
// the engine 200 points above. Exits nonzero on a fault of the engine (an
// illegal move, a loss on time, a crash).
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  UciEngine, playGame, runConcurrently, randomOpening, seededRandom, closeEngines, startFen960,
} from '../tests/driver/index.mjs';

const DEFAULTS = {
  engine: 'build/orvel64',
  stockfish: '/usr/games/stockfish',
  matches: '1350:sf1350,1600:sf1600,1750:sf1750,1150:1350,950:1150,750:950',
  games: 100,
  moves: 40,
  seconds: 10,
  concurrency: 5,
  'opening-plies': 4,
  seed: 1,
  increment: 0,
  chess960: 0,
};

function options() {
  const result = { ...DEFAULTS };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (!(key in result) || args[i + 1] === undefined) {
      console.error(`usage: node scripts/calibrate.mjs ${Object.keys(result).map((k) => `[--${k} ${result[k]}]`).join(' ')}`);
      process.exit(2);
    }
    result[key] = typeof DEFAULTS[key] === 'number' ? Number(args[i + 1]) : args[i + 1];
  }
  result.engine = resolve(result.engine);
  return result;
}

// "sf1350", "full" or "1150" as a player.
function player(text) {
  const stockfish = /^sf(\d+)$/.exec(text);
  if (stockfish) return { kind: 'stockfish', elo: Number(stockfish[1]), label: `Stockfish ${stockfish[1]}` };
  if (text === 'full') return { kind: 'engine', elo: null, label: 'full strength' };
  if (/^\d+$/.test(text)) return { kind: 'engine', elo: Number(text), label: `level ${text}` };
  throw new Error(`no such player: ${text}`);
}

function parseMatches(text) {
  return text.split(',').filter(Boolean).map((pair) => {
    const [a, b] = pair.split(':');
    const first = player(a);
    if (first.kind !== 'engine') throw new Error(`the first of ${pair} must be the engine`);
    const second = player(b);
    // Against Stockfish at the same level: an even match; against a level
    // 200 points higher: about 24%.
    const range = second.kind === 'stockfish' ? [40, 60] : [15, 35];
    return { name: pair, first, second, range };
  });
}

function makeEngine(settings, who, folder, name) {
  if (who.kind === 'stockfish') {
    return new UciEngine(settings.stockfish, {
      name, cwd: folder,
      setoptions: { Threads: 1, Hash: 16, UCI_LimitStrength: 'true', UCI_Elo: who.elo },
    });
  }
  const setoptions = { Threads: 1, Hash: 16 };
  if (who.elo !== null) Object.assign(setoptions, { UCI_LimitStrength: 'true', UCI_Elo: who.elo });
  return new UciEngine(settings.engine, { name, cwd: folder, setoptions });
}

const eloOf = (share) => (share <= 0 ? -Infinity : share >= 1 ? Infinity : -400 * Math.log10(1 / share - 1));
const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');

async function playMatch(settings, match, folder) {
  const timeControl = { mps: settings.moves, baseSeconds: settings.seconds, incSeconds: settings.increment };
  const tally = { wins: 0, draws: 0, losses: 0 };
  await runConcurrently(settings.games, settings.concurrency, async (index) => {
    const first = makeEngine(settings, match.first, folder, `A ${match.first.label}`);
    const second = makeEngine(settings, match.second, folder, `B ${match.second.label}`);
    let failed = true;
    try {
      await first.start();
      await second.start();
      const random = seededRandom(settings.seed * 100003 + Math.floor(index / 2));
      const start = settings.chess960 ? Math.floor(random() * 960) : null;
      const variant = settings.chess960 ? { fen: startFen960(start), variant: 'chess960' } : {};
      const opening = settings.chess960 ? [`Chess960 position ${start}`] : randomOpening(settings['opening-plies'], random);
      const [white, black] = index % 2 === 0 ? [first, second] : [second, first];
      // Stockfish is the yardstick, not under test: its time losses count as lost games.
      const peers = match.second.kind === 'stockfish' ? [second] : [];
      const game = await playGame(white, black, {
        timeControl, opening: settings.chess960 ? [] : opening, maxPlies: 400, peers, ...variant,
      });
      const whiteScore = game.result === '1-0' ? 1 : game.result === '0-1' ? 0 : 0.5;
      const score = white === first ? whiteScore : 1 - whiteScore;
      if (score === 1) tally.wins++;
      else if (score === 0) tally.losses++;
      else tally.draws++;
      const played = tally.wins + tally.draws + tally.losses;
      console.log(`${match.name} ${index + 1}: ${white.name} - ${black.name} ${game.result} (${game.reason}, ` +
        `${game.plies} plies; opening ${opening.join(' ')}) +${tally.wins} =${tally.draws} -${tally.losses}` +
        (played % 10 === 0 ? `; load ${load()}` : ''));
      failed = false;
    } finally {
      await closeEngines([first, second], failed);
    }
  });
  return tally;
}

const settings = options();
const matches = parseMatches(settings.matches);
const folder = mkdtempSync(join(tmpdir(), 'orvel-calibrate-'));
console.log(`# ${matches.length} matches of ${settings.games} games, ${settings.moves} moves in ${settings.seconds} s ` +
  `+ ${settings.increment} s, ${settings.concurrency} at a time, ` +
  `${settings.chess960 ? 'Chess960 start positions' : `${settings['opening-plies']} random opening plies`} ` +
  `(seed ${settings.seed}); load ${load()}`);
const rows = [];
const started = Date.now();
try {
  for (const match of matches) {
    const matchStart = Date.now();
    const tally = await playMatch(settings, match, folder);
    const games = tally.wins + tally.draws + tally.losses;
    const share = (tally.wins + tally.draws / 2) / games;
    const percent = 100 * share;
    const inRange = percent >= match.range[0] && percent <= match.range[1];
    rows.push({ match, games, tally, percent, elo: eloOf(share), inRange });
    console.log(`# ${match.name}: ${percent.toFixed(1)}% in ${((Date.now() - matchStart) / 60000).toFixed(1)} min`);
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}

console.log(`\n| Orvel | opponent | games | +W =D -L | score | Elo diff | aim | |`);
console.log(`|---|---|---|---|---|---|---|---|`);
for (const row of rows) {
  const { match, games, tally, percent, elo, inRange } = row;
  const eloText = Number.isFinite(elo) ? `${elo >= 0 ? '+' : ''}${elo.toFixed(0)}` : String(elo);
  console.log(`| ${match.first.label} | ${match.second.label} | ${games} | +${tally.wins} =${tally.draws} -${tally.losses} | ` +
    `${percent.toFixed(1)}% | ${eloText} | ${match.range[0]}-${match.range[1]}% | ${inRange ? 'ok' : 'off'} |`);
}
console.log(`\n# ${((Date.now() - started) / 60000).toFixed(1)} min in all; load ${load()}`);
