#!/usr/bin/env node
// Measures the strength levels: matches of the engine at a UCI_Elo level
// against Stockfish at the same UCI_Elo (its UCI_LimitStrength scale, which
// starts at 1350), and below that against itself at the level 200 points
// above, over UCI, one thread each, refereed move by move by the protocol
// test driver; then the average loss in centipawns of each level's moves,
// judged by the engine at full strength at a fixed depth.
//
//   node scripts/calibrate.mjs [--engine build/orvel64] [--stockfish /usr/games/stockfish]
//        [--matches auto] [--games 100] [--moves 40] [--seconds 10] [--increment 0] [--concurrency 2]
//        [--openings tests/data/openings.txt] [--opening-plies 4] [--seed 1] [--chess960 0]
//        [--judge-depth 10]
//
// --matches auto is X:sfX for each X of 1350, 1600, 1850, 2100, 2350, 2600
// below the engine's full strength (the top of its UCI_Elo), then
// 1150:1350, 950:1150 and 800:1000. A match A:B plays the engine at UCI_Elo
// A against B, which is "sfX" for Stockfish at UCI_Elo X, "full" for the
// engine at full strength, or a number for the engine at that level (A may
// be "full" too). Every opening is played twice, colours swapped: the lines
// of --openings in an order drawn from the seed (--openings none: random
// plies, --opening-plies of them; with --chess960 1, a seeded random Chess960
// start position). --moves 0 puts the whole game on one clock, --increment
// adds seconds after each move; the engines run in an empty folder, so no
// book is used.
//
// Each game is judged after it ends (--judge-depth 0: not at all): full
// strength searches every position of the game to the judge depth, and a
// move's loss is how far the mover's score fell from the position before it
// to the one after (scores held to +-1000, mates counting 1000; a score that
// rises counts 0). The opening's moves are not judged.
//
// Prints one line per game, then a table of the score of A in each match
// (W/D/L, per cent, Elo difference, the average loss of each side) with the
// range the level aims at: 40-60% against Stockfish at the same level,
// 15-35% against the engine 200 points above; then a table of the average
// loss per move of every player over all its games. Exits nonzero on a fault
// of the engine (an illegal move, a loss on time, a crash).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  Chess, UciEngine, playGame, playCoordinate, runConcurrently, randomOpening, seededRandom, closeEngines,
  startFen960,
} from '../tests/driver/index.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const STOCKFISH_LEVELS = [1350, 1600, 1850, 2100, 2350, 2600];
const BELOW_STOCKFISH = '1150:1350,950:1150,800:1000';
// Scores the judge holds losses to, centipawns.
const JUDGE_CLAMP = 1000;

const DEFAULTS = {
  engine: 'build/orvel64',
  stockfish: '/usr/games/stockfish',
  matches: 'auto',
  games: 100,
  moves: 40,
  seconds: 10,
  concurrency: 2,
  openings: join(ROOT, 'tests/data/openings.txt'),
  'opening-plies': 4,
  seed: 1,
  increment: 0,
  chess960: 0,
  'judge-depth': 10,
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

// The top of the engine's UCI_Elo: its full strength.
async function fullStrengthElo(settings, folder) {
  const engine = new UciEngine(settings.engine, { name: 'probe', cwd: folder });
  try {
    await engine.start();
    const line = engine.engineOptions.find((text) => /^option name UCI_Elo type spin /.test(text));
    const max = line && /\bmax (\d+)/.exec(line);
    if (!max) throw new Error(`${settings.engine} announces no UCI_Elo`);
    return Number(max[1]);
  } finally {
    await closeEngines([engine], false);
  }
}

function autoMatches(full) {
  const above = STOCKFISH_LEVELS.filter((elo) => elo < full).map((elo) => `${elo}:sf${elo}`);
  return [...above, BELOW_STOCKFISH].join(',');
}

// Openings: lines of moves from the start position ("#" starts a comment).
function loadOpenings(path) {
  const openings = [];
  for (const [number, raw] of readFileSync(path, 'utf8').split('\n').entries()) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const moves = line.split(/\s+/);
    const chess = new Chess();
    for (const move of moves) {
      if (!playCoordinate(chess, move)) throw new Error(`${path}:${number + 1}: illegal move ${move}`);
    }
    openings.push(moves);
  }
  if (openings.length === 0) throw new Error(`${path} has no openings`);
  return openings;
}

// The openings in an order drawn from the seed.
function shuffled(list, seed) {
  const random = seededRandom(seed);
  const result = [...list];
  for (let i = result.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [result[i], result[j]] = [result[j], result[i]];
  }
  return result;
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

// The judge: full strength searching positions to a fixed depth.
async function startJudge(settings, folder) {
  const judge = new UciEngine(settings.engine, {
    name: 'judge', cwd: folder,
    setoptions: { Threads: 1, Hash: 16, UCI_Chess960: settings.chess960 ? 'true' : 'false' },
  });
  await judge.start();
  return judge;
}

// The score of the side to move after `moves` from `fen`, held to the clamp.
async function judgeScore(engine, depth, fen, moves) {
  const judge = engine.process;
  judge.send(`position fen ${fen}${moves.length ? ` moves ${moves.join(' ')}` : ''}`);
  judge.send(`go depth ${depth}`);
  let score = 0;
  const line = await judge.waitFor((text) => text.startsWith('bestmove'), 120000, 'bestmove', (text) => {
    const found = /^info depth \d+ .*?score (cp|mate) (-?\d+)/.exec(text);
    if (!found || / (lowerbound|upperbound) /.test(text)) return;
    const value = Number(found[2]);
    score = found[1] === 'mate' ? (value > 0 ? JUDGE_CLAMP : -JUDGE_CLAMP) : value;
  });
  if (line === null) throw judge.failure('no bestmove');
  return Math.max(-JUDGE_CLAMP, Math.min(JUDGE_CLAMP, score));
}

// The loss of each move after the opening: { w: [..], b: [..] } by the mover's colour.
async function judgeGame(judge, depth, fen, moves, openingLength) {
  judge.process.send('ucinewgame');
  const scores = [];
  for (let i = openingLength; i <= moves.length; i++) scores.push(await judgeScore(judge, depth, fen, moves.slice(0, i)));
  const whiteFirst = fen.split(' ')[1] !== 'b';
  const losses = { w: [], b: [] };
  for (let i = openingLength; i < moves.length; i++) {
    const before = scores[i - openingLength];
    const after = -scores[i + 1 - openingLength];
    const mover = (i % 2 === 0) === whiteFirst ? 'w' : 'b';
    losses[mover].push(Math.max(0, before - after));
  }
  return losses;
}

const eloOf = (share) => (share <= 0 ? -Infinity : share >= 1 ? Infinity : -400 * Math.log10(1 / share - 1));
const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');
const average = (sum, count) => (count > 0 ? (sum / count).toFixed(1) : '-');

// Losses of each player over all its games: label -> { moves, total }.
const playerLosses = new Map();
function addLosses(label, list) {
  const entry = playerLosses.get(label) ?? { moves: 0, total: 0 };
  entry.moves += list.length;
  entry.total += list.reduce((a, b) => a + b, 0);
  playerLosses.set(label, entry);
}

async function playMatch(settings, match, folder, openings) {
  const timeControl = { mps: settings.moves, baseSeconds: settings.seconds, incSeconds: settings.increment };
  const tally = { wins: 0, draws: 0, losses: 0 };
  const loss = { first: { moves: 0, total: 0 }, second: { moves: 0, total: 0 } };
  await runConcurrently(settings.games, settings.concurrency, async (index) => {
    const first = makeEngine(settings, match.first, folder, `A ${match.first.label}`);
    const second = makeEngine(settings, match.second, folder, `B ${match.second.label}`);
    let failed = true;
    let judge = null;
    try {
      await first.start();
      await second.start();
      const pair = Math.floor(index / 2);
      const random = seededRandom(settings.seed * 100003 + pair);
      const start = settings.chess960 ? Math.floor(random() * 960) : null;
      const fen = settings.chess960 ? startFen960(start) : new Chess().fen();
      const variant = settings.chess960 ? { fen, variant: 'chess960' } : {};
      const opening = settings.chess960 ? []
        : openings ? openings[pair % openings.length] : randomOpening(settings['opening-plies'], random);
      const [white, black] = index % 2 === 0 ? [first, second] : [second, first];
      // Stockfish is the yardstick, not under test: its time losses count as lost games.
      const peers = match.second.kind === 'stockfish' ? [second] : [];
      const game = await playGame(white, black, { timeControl, opening, maxPlies: 400, peers, ...variant });
      const whiteScore = game.result === '1-0' ? 1 : game.result === '0-1' ? 0 : 0.5;
      const score = white === first ? whiteScore : 1 - whiteScore;
      if (score === 1) tally.wins++;
      else if (score === 0) tally.losses++;
      else tally.draws++;
      let judged = '';
      if (settings['judge-depth'] > 0) {
        judge = await startJudge(settings, folder);
        const losses = await judgeGame(judge, settings['judge-depth'], fen, game.moves, opening.length);
        const [firstColour, secondColour] = white === first ? ['w', 'b'] : ['b', 'w'];
        for (const [who, colour, label] of [['first', firstColour, match.first.label], ['second', secondColour, match.second.label]]) {
          loss[who].moves += losses[colour].length;
          loss[who].total += losses[colour].reduce((a, b) => a + b, 0);
          addLosses(label, losses[colour]);
        }
        const sum = (list) => list.reduce((a, b) => a + b, 0);
        judged = `; loss A ${average(sum(losses[firstColour]), losses[firstColour].length)}` +
          ` B ${average(sum(losses[secondColour]), losses[secondColour].length)} cp a move`;
      }
      const played = tally.wins + tally.draws + tally.losses;
      const openingText = settings.chess960 ? `Chess960 position ${start}` : opening.join(' ');
      console.log(`${match.name} ${index + 1}: ${white.name} - ${black.name} ${game.result} (${game.reason}, ` +
        `${game.plies} plies; opening ${openingText}) +${tally.wins} =${tally.draws} -${tally.losses}${judged}` +
        (played % 10 === 0 ? `; load ${load()}` : ''));
      failed = false;
    } finally {
      await closeEngines([first, second, judge], failed);
    }
  });
  return { tally, loss };
}

const settings = options();
const folder = mkdtempSync(join(tmpdir(), 'orvel-calibrate-'));
const rows = [];
const started = Date.now();
try {
  const full = await fullStrengthElo(settings, folder);
  const matches = parseMatches(settings.matches === 'auto' ? autoMatches(full) : settings.matches);
  const openings = settings.chess960 || settings.openings === 'none' ? null
    : shuffled(loadOpenings(resolve(settings.openings)), settings.seed);
  console.log(`# ${matches.length} matches of ${settings.games} games, ${settings.moves} moves in ${settings.seconds} s ` +
    `+ ${settings.increment} s, ${settings.concurrency} at a time, ` +
    `${settings.chess960 ? 'Chess960 start positions' : openings ? `openings of ${settings.openings}` : `${settings['opening-plies']} random opening plies`} ` +
    `(seed ${settings.seed}); full strength ${full}; judged at depth ${settings['judge-depth']}; load ${load()}`);
  for (const match of matches) {
    const matchStart = Date.now();
    const { tally, loss } = await playMatch(settings, match, folder, openings);
    const games = tally.wins + tally.draws + tally.losses;
    const share = (tally.wins + tally.draws / 2) / games;
    const percent = 100 * share;
    const inRange = percent >= match.range[0] && percent <= match.range[1];
    rows.push({ match, games, tally, percent, elo: eloOf(share), inRange, loss });
    console.log(`# ${match.name}: ${percent.toFixed(1)}% in ${((Date.now() - matchStart) / 60000).toFixed(1)} min`);
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}

console.log(`\n| Orvel | opponent | games | +W =D -L | score | Elo diff | aim | | loss A | loss B |`);
console.log(`|---|---|---|---|---|---|---|---|---|---|`);
for (const row of rows) {
  const { match, games, tally, percent, elo, inRange, loss } = row;
  const eloText = Number.isFinite(elo) ? `${elo >= 0 ? '+' : ''}${elo.toFixed(0)}` : String(elo);
  console.log(`| ${match.first.label} | ${match.second.label} | ${games} | +${tally.wins} =${tally.draws} -${tally.losses} | ` +
    `${percent.toFixed(1)}% | ${eloText} | ${match.range[0]}-${match.range[1]}% | ${inRange ? 'ok' : 'off'} | ` +
    `${average(loss.first.total, loss.first.moves)} | ${average(loss.second.total, loss.second.moves)} |`);
}
if (playerLosses.size > 0) {
  console.log(`\n| player | moves judged | average loss (cp a move) |`);
  console.log(`|---|---|---|`);
  // Levels from the lowest, then full strength, then the others.
  const order = (label) => {
    const level = /^level (\d+)$/.exec(label);
    return level ? Number(level[1]) : label === 'full strength' ? 1e6 : 2e6;
  };
  for (const [label, entry] of [...playerLosses].sort((a, b) => order(a[0]) - order(b[0]) || a[0].localeCompare(b[0]))) {
    console.log(`| ${label} | ${entry.moves} | ${average(entry.total, entry.moves)} |`);
  }
}
console.log(`\n# ${((Date.now() - started) / 60000).toFixed(1)} min in all; load ${load()}`);
