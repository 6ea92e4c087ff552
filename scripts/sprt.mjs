#!/usr/bin/env node
// An SPRT between two UCI engines, or one engine under two option sets, as
// engine authors test a change: games in pairs (each opening once with each
// colour), refereed move by move by the protocol test driver, and a
// generalized SPRT on the pentanomial pair results (see sprt_stats.mjs).
//
//   node scripts/sprt.mjs [--engine-a build/orvel64] [--engine-b build/orvel64]
//        [--option-a NAME=VALUE]... [--option-b NAME=VALUE]... [--option NAME=VALUE]...
//        [--threads 1] [--hash 16] [--tc 8+0.08 | --tc 40/10 | --nodes N]
//        [--elo0 0] [--elo1 5] [--alpha 0.05] [--beta 0.05] [--elo-model logistic|normalized]
//        [--max-games 20000] [--concurrency CORES-1] [--openings tests/data/openings.txt]
//        [--seed 1] [--time-margin 100] [--pgn FILE] [--no-adjudication] [--report-every 10]
//
// Run `node scripts/sprt.mjs --help` for what each option does.
import { createWriteStream, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  UciEngine, Chess, START_FEN, playGame, runConcurrently, seededRandom, playCoordinate,
} from '../tests/driver/index.mjs';
import {
  PAIR_NAMES, eloEstimate, llr, llrBounds, pairIndex, verdict,
} from './sprt_stats.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

const HELP = `usage: node scripts/sprt.mjs [options]
Engines (UCI):
  --engine-a PATH, --engine-b PATH   the two executables (default build/orvel64 for both)
  --name-a TEXT, --name-b TEXT       labels in the output and the PGN (default A and B)
  --option-a NAME=VALUE              a UCI option for A only (repeatable); --option-b for B;
                                     --option NAME=VALUE for both. Sent as "setoption name NAME value VALUE".
  --threads N, --hash MB             Threads and Hash for both (default 1 and 16)
Games:
  --tc 8+0.08                        time control: SECONDS+INCREMENT or MOVES/SECONDS[+INCREMENT]
  --nodes N                          fixed nodes per move ("go nodes N") instead of a clock
  --openings FILE                    one opening a line: moves from the start position in coordinate
                                     form, or a FEN / EPD line (default tests/data/openings.txt)
  --seed N                           order of the openings (default 1)
  --concurrency N                    games at once (default: cores less one, divided by --threads)
  --time-margin MS                   how far past its clock a move may end before it is a time loss (100)
  --no-adjudication                  play every game out (default: win when both engines' scores are
                                     beyond +-1000 cp for 5 moves each; draw after move 40 when both
                                     say |score| < 10 cp for 8 moves each)
  --max-games N                      game cap (default 20000)
  --match                            play all --max-games games, not stopping at a bound (a strength
                                     measurement; the LLR is still shown)
  --pgn FILE                         write the games
Test:
  --elo0 0 --elo1 5                  H0 and H1, in Elo
  --elo-model logistic|normalized    what the bounds mean (default logistic)
  --alpha 0.05 --beta 0.05           error rates
  --report-every N                   a progress line every N pairs (default 10)
Exit status: 0 when H1 is accepted, 1 when H0 is accepted, the cap is reached or the test is stopped
(interrupted, or an engine at fault in most games), 2 on a usage or start error.`;

function usage(message) {
  if (message) console.error(`sprt: ${message}`);
  console.error(HELP);
  process.exit(2);
}

function parseOption(text, list) {
  const at = text.indexOf('=');
  if (at <= 0) usage(`an option is NAME=VALUE, not "${text}"`);
  list.push([text.slice(0, at), text.slice(at + 1)]);
}

// "8+0.08", "10+0.1", "40/10", "40/10+0.1", "60": { mps, baseSeconds, incSeconds }.
export function parseTimeControl(text) {
  const found = /^(?:(\d+)\/)?(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/.exec(text);
  if (!found) throw new Error(`a time control is SECONDS+INCREMENT or MOVES/SECONDS, not "${text}"`);
  const timeControl = { mps: Number(found[1] ?? 0), baseSeconds: Number(found[2]), incSeconds: Number(found[3] ?? 0) };
  if (timeControl.baseSeconds <= 0 && timeControl.incSeconds <= 0) throw new Error(`no time in "${text}"`);
  return timeControl;
}

function settingsOf(argv) {
  const s = {
    engineA: join(ROOT, 'build/orvel64'), engineB: join(ROOT, 'build/orvel64'), nameA: 'A', nameB: 'B',
    optionsA: [], optionsB: [], optionsBoth: [], threads: 1, hash: 16,
    tc: '8+0.08', nodes: 0, openings: join(ROOT, 'tests/data/openings.txt'), seed: 1,
    concurrency: 0, timeMargin: 100, adjudicate: true, maxGames: 20000, pgn: null,
    elo0: 0, elo1: 5, model: 'logistic', alpha: 0.05, beta: 0.05, reportEvery: 10,
  };
  const numbers = {
    '--threads': 'threads', '--hash': 'hash', '--nodes': 'nodes', '--seed': 'seed', '--concurrency': 'concurrency',
    '--time-margin': 'timeMargin', '--max-games': 'maxGames', '--elo0': 'elo0', '--elo1': 'elo1',
    '--alpha': 'alpha', '--beta': 'beta', '--report-every': 'reportEvery',
  };
  const texts = {
    '--engine-a': 'engineA', '--engine-b': 'engineB', '--name-a': 'nameA', '--name-b': 'nameB', '--tc': 'tc',
    '--openings': 'openings', '--pgn': 'pgn', '--elo-model': 'model',
  };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    if (flag === '--help' || flag === '-h') {
      console.log(HELP);
      process.exit(0);
    }
    if (flag === '--no-adjudication') {
      s.adjudicate = false;
      continue;
    }
    if (flag === '--match') {
      s.match = true;
      continue;
    }
    const value = argv[++i];
    if (value === undefined) usage(`${flag} needs a value`);
    if (flag in numbers) {
      s[numbers[flag]] = Number(value);
      if (!Number.isFinite(s[numbers[flag]])) usage(`${flag} takes a number, not "${value}"`);
    } else if (flag in texts) s[texts[flag]] = value;
    else if (flag === '--option-a') parseOption(value, s.optionsA);
    else if (flag === '--option-b') parseOption(value, s.optionsB);
    else if (flag === '--option') parseOption(value, s.optionsBoth);
    else usage(`unknown option ${flag}`);
  }
  if (!['logistic', 'normalized'].includes(s.model)) usage('--elo-model is logistic or normalized');
  if (!(s.elo1 > s.elo0)) usage('--elo1 must be above --elo0');
  if (!(s.alpha > 0 && s.alpha < 0.5 && s.beta > 0 && s.beta < 0.5)) usage('--alpha and --beta lie between 0 and 0.5');
  try {
    s.timeControl = parseTimeControl(s.tc);
  } catch (error) {
    usage(error.message);
  }
  if (s.nodes > 0) {
    // The clock is only a watchdog then: a move may take a minute (more for huge node counts).
    s.timeControl = { mps: 1, baseSeconds: Math.max(60, Math.ceil(s.nodes / 50000)), incSeconds: 0 };
  }
  s.engineA = resolve(s.engineA);
  s.engineB = resolve(s.engineB);
  for (const path of [s.engineA, s.engineB]) if (!existsSync(path)) usage(`no engine at ${path}`);
  const cores = availableParallelism();
  if (!(s.concurrency > 0)) s.concurrency = Math.max(1, Math.floor((cores - 1) / Math.max(1, s.threads)));
  s.maxGames = Math.max(2, 2 * Math.floor(s.maxGames / 2));
  return s;
}

// Options of one side: both sides' shortcuts and shared options first, its own last.
function setoptionsOf(s, own) {
  const result = { Threads: s.threads, Hash: s.hash };
  for (const [name, value] of [...s.optionsBoth, ...own]) result[name] = value;
  return result;
}

// Openings: lines of moves from the start position, or FEN/EPD lines; "#" starts a comment.
function loadOpenings(path) {
  const openings = [];
  for (const [number, raw] of readFileSync(path, 'utf8').split('\n').entries()) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    if (line.includes('/')) {
      // EPD: the first four fields, then the clocks if given.
      const fields = line.split(/\s+/);
      const clocks = /^\d+$/.test(fields[4] ?? '') && /^\d+$/.test(fields[5] ?? '') ? fields.slice(4, 6) : ['0', '1'];
      const fen = [...fields.slice(0, 4), ...clocks].join(' ');
      try {
        new Chess(fen);
      } catch (error) {
        throw new Error(`${path}:${number + 1}: not a position: ${error.message}`);
      }
      openings.push({ fen, moves: [], text: fen });
    } else {
      const moves = line.split(/\s+/);
      const chess = new Chess();
      for (const move of moves) {
        if (!playCoordinate(chess, move)) throw new Error(`${path}:${number + 1}: illegal move ${move}`);
      }
      openings.push({ fen: START_FEN, moves, text: line });
    }
  }
  if (openings.length === 0) throw new Error(`${path} has no openings`);
  return openings;
}

function shuffledIndices(count, seed) {
  const random = seededRandom(seed);
  const order = Array.from({ length: count }, (_, i) => i);
  for (let i = count - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [order[i], order[j]] = [order[j], order[i]];
  }
  return order;
}

const ADJUDICATION = { resignScore: 1000, resignMoves: 5, drawScore: 10, drawMoves: 8, drawAfterMove: 40 };

// A score from White's side, mates as very large numbers; null when the engine gave none.
function whiteScore(reply, side) {
  if (!reply?.score) return null;
  const { cp, mate } = reply.score;
  const value = mate !== undefined ? (mate > 0 ? 100000 - mate : -100000 - mate) : cp;
  return side === 'w' ? value : -value;
}

// Ends a game when both engines agree for long enough (see HELP); a move
// without a score breaks every run.
function adjudicator() {
  const scores = [];
  const { resignScore, resignMoves, drawScore, drawMoves, drawAfterMove } = ADJUDICATION;
  return ({ moves, side, reply }) => {
    scores.push(whiteScore(reply, side));
    const last = (plies) => (scores.length >= plies ? scores.slice(-plies) : null);
    const resign = last(2 * resignMoves);
    if (resign && resign.every((v) => v !== null && v >= resignScore)) {
      return { result: '1-0', reason: 'adjudicated: win for White' };
    }
    if (resign && resign.every((v) => v !== null && v <= -resignScore)) {
      return { result: '0-1', reason: 'adjudicated: win for Black' };
    }
    const draw = last(2 * drawMoves);
    if (moves.length >= 2 * drawAfterMove && draw && draw.every((v) => v !== null && Math.abs(v) < drawScore)) {
      return { result: '1/2-1/2', reason: 'adjudicated: draw' };
    }
    return null;
  };
}

function pgnOf(game, { number, white, black, timeControl, opening }) {
  const chess = new Chess(opening.fen);
  const sans = [];
  for (const move of game.moves) sans.push(playCoordinate(chess, move).san);
  const date = new Date().toISOString().slice(0, 10).replace(/-/g, '.');
  const tags = [
    ['Event', 'SPRT'], ['Site', 'local'], ['Date', date], ['Round', String(number)],
    ['White', white], ['Black', black], ['Result', game.result], ['TimeControl', timeControl],
  ];
  if (opening.fen !== START_FEN) tags.push(['SetUp', '1'], ['FEN', opening.fen]);
  tags.push(['PlyCount', String(game.moves.length)], ['Termination', game.reason]);
  const fenParts = opening.fen.split(' ');
  let moveNumber = Number(fenParts[5] ?? 1);
  let whiteToMove = fenParts[1] !== 'b';
  const words = [];
  for (const [i, san] of sans.entries()) {
    if (whiteToMove) words.push(`${moveNumber}.`);
    else if (i === 0) words.push(`${moveNumber}...`);
    words.push(san);
    if (i === opening.moves.length - 1) words.push('{end of opening}');
    if (!whiteToMove) moveNumber++;
    whiteToMove = !whiteToMove;
  }
  words.push(`{${game.reason.replace(/[{}]/g, '')}}`, game.result);
  const lines = [];
  let line = '';
  for (const word of words) {
    if (line && line.length + 1 + word.length > 79) {
      lines.push(line);
      line = word;
    } else line = line ? `${line} ${word}` : word;
  }
  if (line) lines.push(line);
  return `${tags.map(([key, value]) => `[${key} "${value.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"]`).join('\n')}\n\n${lines.join('\n')}\n\n`;
}

const fixed = (value, digits = 2) => (Number.isFinite(value) ? value.toFixed(digits) : value > 0 ? 'inf' : '-inf');

async function main() {
  const s = settingsOf(process.argv.slice(2));
  let openings;
  try {
    openings = loadOpenings(resolve(s.openings));
  } catch (error) {
    usage(error.message);
  }
  const order = shuffledIndices(openings.length, s.seed);
  const bounds = llrBounds(s.alpha, s.beta);
  const folder = mkdtempSync(join(tmpdir(), 'orvel-sprt-'));
  const sides = {
    A: { path: s.engineA, label: s.nameA, setoptions: setoptionsOf(s, s.optionsA) },
    B: { path: s.engineB, label: s.nameB, setoptions: setoptionsOf(s, s.optionsB) },
  };
  const tcText = s.nodes > 0 ? `${s.nodes} nodes a move` : s.tc;
  const pgn = s.pgn ? createWriteStream(resolve(s.pgn)) : null;
  const active = new Set();
  let stopped = null;

  const makeEngine = (who) => new UciEngine(sides[who].path, {
    name: sides[who].label, cwd: folder, setoptions: sides[who].setoptions,
    go: s.nodes > 0 ? { nodes: s.nodes } : undefined,
  });
  // Starts an engine and turns its own book off when it has one.
  const startEngine = async (engine) => {
    active.add(engine);
    await engine.start();
    const ownBook = engine.engineOptions.some((line) => /^option name OwnBook type /.test(line));
    if (ownBook && !Object.keys(engine.options.setoptions).includes('OwnBook')) {
      engine.process.send('setoption name OwnBook value false');
      await engine.ready();
    }
    return engine;
  };
  const stopEngine = async (engine, kill) => {
    if (engine.process) {
      if (kill) engine.process.kill();
      else await engine.quit();
    }
    active.delete(engine);
  };

  // One start of each engine before the games: a wrong path or a broken build stops here.
  for (const who of ['A', 'B']) {
    const engine = makeEngine(who);
    try {
      await startEngine(engine);
      sides[who].id = engine.id.name ?? '?';
      sides[who].ownBook = engine.engineOptions.some((line) => /^option name OwnBook /.test(line))
        && !('OwnBook' in sides[who].setoptions);
      await stopEngine(engine, false);
    } catch (error) {
      await stopEngine(engine, true);
      console.error(`sprt: engine ${who} (${sides[who].path}) does not start:\n${error.message}`);
      rmSync(folder, { recursive: true, force: true });
      process.exit(2);
    }
  }

  for (const who of ['A', 'B']) {
    const side = sides[who];
    const options = Object.entries(side.setoptions).map(([k, v]) => `${k}=${v}`).join(' ');
    console.log(`${who}: ${side.path} (${side.id}) ${options}${side.ownBook ? ' OwnBook=false' : ''}`);
  }
  console.log(`tc ${tcText}, ${s.concurrency} games at a time, time margin ${s.timeMargin} ms, engines in an empty folder ` +
    `(no book file); ${openings.length} openings from ${s.openings}, seed ${s.seed}, each played with both colours`);
  console.log(`SPRT elo0 ${s.elo0} elo1 ${s.elo1} (${s.model}), alpha ${s.alpha} beta ${s.beta}, ` +
    `LLR bounds (${fixed(bounds.lower)}, ${fixed(bounds.upper)}), at most ${s.maxGames} games`);
  console.log(s.adjudicate
    ? `adjudication: a win when both engines' scores are beyond +-${ADJUDICATION.resignScore} cp for ` +
      `${ADJUDICATION.resignMoves} moves each; a draw after move ${ADJUDICATION.drawAfterMove} when both say ` +
      `|score| < ${ADJUDICATION.drawScore} cp for ${ADJUDICATION.drawMoves} moves each`
    : 'adjudication: none, every game played out');

  const test = { elo0: s.elo0, elo1: s.elo1, model: s.model };
  const pentanomial = [0, 0, 0, 0, 0];
  const wdl = { W: 0, D: 0, L: 0 };
  const pairPoints = new Map();
  const faults = { A: {}, B: {} };
  const faultList = [];
  const endings = {};
  const voided = [];
  let games = 0;
  let pairsDone = 0;
  const started = Date.now();

  const statusLine = () => {
    const estimate = eloEstimate(pentanomial);
    return `games ${games}: W ${wdl.W} D ${wdl.D} L ${wdl.L} | pairs ${PAIR_NAMES.map((n, i) => `${n} ${pentanomial[i]}`).join(' ')} | ` +
      `Elo ${fixed(estimate.elo)} +- ${fixed(estimate.plusMinus)} | LLR ${fixed(llr(pentanomial, test))} ` +
      `(${fixed(bounds.lower)}, ${fixed(bounds.upper)})`;
  };

  const stopAll = (why) => {
    if (stopped) return;
    stopped = why;
    for (const engine of active) engine.process?.kill();
  };
  process.on('SIGINT', () => {
    console.log('interrupted: the running games are dropped');
    stopAll('interrupted');
  });

  const playOne = async (index) => {
    if (stopped) return;
    const pair = Math.floor(index / 2);
    const opening = openings[order[pair % order.length]];
    const aWhite = index % 2 === 0;
    const a = makeEngine('A');
    const b = makeEngine('B');
    const [white, black] = aWhite ? [a, b] : [b, a];
    let game;
    let clean = false;
    try {
      // An engine that does not start counts as crashed in this game.
      for (const [who, engine] of [['A', a], ['B', b]]) {
        try {
          await startEngine(engine);
        } catch (error) {
          if (stopped) return;
          const aLoses = who === 'A';
          game = {
            result: aLoses === aWhite ? '0-1' : '1-0', reason: `${sides[who].label}: crash`, plies: 0, moves: [],
            fault: { side: (who === 'A') === aWhite ? 'w' : 'b', kind: 'crash', message: error.message },
          };
          break;
        }
      }
      game ??= await playGame(white, black, {
        timeControl: s.timeControl, fen: opening.fen, opening: opening.moves, maxPlies: 800,
        timeMarginMs: s.timeMargin, scoreFaults: true, adjudicate: s.adjudicate ? adjudicator() : undefined,
      });
      clean = !game.fault;
    } catch (error) {
      if (stopped) return;
      voided.push({ index, message: error.message.split('\n')[0] });
      console.log(`game ${index + 1}: voided with its pair, referee error: ${error.message.split('\n')[0]}`);
      if (voided.length > 20 && voided.length > games / 20) stopAll('too many voided games');
      pairPoints.set(pair, 'void');
      return;
    } finally {
      await Promise.all([stopEngine(a, !clean), stopEngine(b, !clean)]);
    }
    if (stopped) return;

    const whitePoints = game.result === '1-0' ? 1 : game.result === '0-1' ? 0 : 0.5;
    const points = aWhite ? whitePoints : 1 - whitePoints;
    games++;
    wdl[points === 1 ? 'W' : points === 0 ? 'L' : 'D']++;
    const ending = game.fault ? `${game.fault.kind}` : game.reason.replace(/^.*: (win|draw).*$/, 'adjudicated $1')
      .replace(/^.* resigns$/, 'resignation').replace(/^claimed by .*$/, 'claim');
    endings[ending] = (endings[ending] ?? 0) + 1;
    if (game.fault) {
      const who = (game.fault.side === 'w') === aWhite ? 'A' : 'B';
      faults[who][game.fault.kind] = (faults[who][game.fault.kind] ?? 0) + 1;
      const line = `game ${index + 1} (${aWhite ? 'A' : 'B'} white, opening ${opening.text}): ${who} ${game.fault.kind}: ` +
        `${game.fault.message.split('\n')[0]}`;
      faultList.push(line);
      console.log(`fault: ${line}`);
      // A broken build would otherwise lose every game up to the cap: the LLR
      // says nothing while every pair ends alike.
      const count = Object.values(faults[who]).reduce((sum, n) => sum + n, 0);
      if (games >= 10 && count > games / 2) stopAll(`${who} at fault in ${count} of ${games} games`);
    }
    if (pgn) {
      pgn.write(pgnOf(game, {
        number: index + 1, white: aWhite ? sides.A.label : sides.B.label, black: aWhite ? sides.B.label : sides.A.label,
        timeControl: s.nodes > 0 ? '-' : s.tc, opening,
      }));
    }

    const other = pairPoints.get(pair);
    if (other === 'void') return;
    if (other === undefined) {
      pairPoints.set(pair, points);
      return;
    }
    pairPoints.delete(pair);
    pentanomial[pairIndex(other, points)]++;
    pairsDone++;
    const value = llr(pentanomial, test);
    const decided = verdict(value, bounds);
    if (pairsDone % s.reportEvery === 0 || decided) console.log(statusLine());
    if (decided && !s.match) stopAll(decided);
  };

  try {
    await runConcurrently(s.maxGames, s.concurrency, playOne);
  } finally {
    rmSync(folder, { recursive: true, force: true });
    if (pgn) await new Promise((done) => pgn.end(done));
  }

  const minutes = (Date.now() - started) / 60000;
  const estimate = eloEstimate(pentanomial);
  const value = llr(pentanomial, test);
  const outcome = stopped === 'H1' ? 'H1 accepted: PASSED'
    : stopped === 'H0' ? 'H0 accepted: FAILED'
      : stopped ? `stopped (${stopped}): inconclusive`
        : s.match ? `match of ${s.maxGames} games played` : `game cap of ${s.maxGames} reached: inconclusive`;
  const percent = games ? (100 * (wdl.W + wdl.D / 2)) / games : 50;
  const faultText = (who) => `${who}: illegal moves ${faults[who]['illegal move'] ?? 0}, time losses ${faults[who]['time loss'] ?? 0}, ` +
    `crashes ${faults[who].crash ?? 0}`;
  console.log('');
  console.log(`SPRT [${s.elo0}, ${s.elo1}] ${s.model}, tc ${tcText}: ${outcome}`);
  console.log(`Games: ${games}, W: ${wdl.W} D: ${wdl.D} L: ${wdl.L} (A scores ${percent.toFixed(1)}%)`);
  console.log(`Pentanomial [${PAIR_NAMES.join(', ')}]: [${pentanomial.join(', ')}] (${pairsDone} pairs)`);
  console.log(`Elo: ${fixed(estimate.elo)} +- ${fixed(estimate.plusMinus)} (95%), nElo: ${fixed(estimate.nelo)} +- ${fixed(estimate.neloPlusMinus)}`);
  console.log(`LLR: ${fixed(value)} (${fixed(bounds.lower)}, ${fixed(bounds.upper)})`);
  console.log(`Faults (each a loss for the engine at fault): ${faultText('A')}; ${faultText('B')}`);
  for (const line of faultList) console.log(`  ${line}`);
  if (voided.length) console.log(`Voided games (not counted, with their pairs): ${voided.length}`);
  console.log(`Endings: ${Object.entries(endings).sort((x, y) => y[1] - x[1]).map(([k, n]) => `${k} ${n}`).join(', ') || 'none'}`);
  console.log(`Time margin ${s.timeMargin} ms; ${minutes.toFixed(1)} min, ${minutes > 0 ? Math.round(games / (minutes / 60)) : 0} games/hour ` +
    `at ${s.concurrency} at a time`);
  process.exit(stopped === 'H1' ? 0 : 1);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
