// Games between two engines, refereed move by move with chess.js, with the
// clocks kept here as a GUI keeps them.
import { Chess, START_FEN, gameOutcome, playCoordinate, coordinateOf } from './rules.mjs';
import { Chess960Game } from './chess960.mjs';
import { EngineProcessError } from './process.mjs';

export class GameFailure extends Error {}

function gameText(fen, moves) {
  const start = fen === START_FEN ? 'the start position' : `"${fen}"`;
  return `game so far from ${start} (${moves.length} plies): ${moves.join(' ') || '(none)'}`;
}

// Plays one game. white and black are started engines (CecpEngine, UciEngine),
// two separate processes. Options:
//   timeControl { mps, baseSeconds, incSeconds }: the clocks (mps 0: the whole game);
//   depth: a depth limit sent to both ("sd" / "go depth");
//   opening: moves forced in before the engines play;
//   maxPlies: the game is stopped there (counted from the start position);
//   graceMs: how long past its clock an engine may stay silent before it counts as hung;
//   variant: 'chess960' for a Chess960 game from fen (its castling refereed by
//     Chess960Game; each engine gets castling in its protocol's form);
//   peers: engines playing as opponents only, not under test: when one of them
//     oversteps its clock (or stays silent past it), it loses the game on time,
//     as a GUI would score it, instead of failing the test;
//   timeMarginMs: how far past its clock an engine may go before it loses on
//     time (0: not at all), so that a busy machine's jitter is not scored;
//   scoreFaults: an illegal move, a loss on time or an engine that dies ends the
//     game as a loss for that engine, with fault { side, kind, message } in the
//     result (kind "illegal move", "time loss" or "crash"), instead of a throw;
//   adjudicate({ chess, moves, side, reply }): asked after every move (side: the
//     side that moved; chess is null in a Chess960 game); an { result, reason }
//     it returns ends the game.
// Returns { result, reason, plies, moves, fen }; throws GameFailure on an illegal
// move, a loss on time or no reply by an engine under test, or an engine that dies.
export async function playGame(white, black, options = {}) {
  const {
    timeControl = { mps: 40, baseSeconds: 60, incSeconds: 0 },
    depth,
    fen = START_FEN,
    opening = [],
    maxPlies = 400,
    graceMs = 5000,
    peers = [],
    variant,
    timeMarginMs = 0,
    scoreFaults = false,
    adjudicate,
  } = options;
  const chess960 = variant === 'chess960' ? new Chess960Game(fen) : null;
  const chess = chess960 ? null : new Chess(fen);
  // A move's text for each protocol; null for an illegal move.
  const play = (text) => {
    if (chess960) return chess960.play(text);
    const played = playCoordinate(chess, text);
    return played && { uci: coordinateOf(played), cecp: coordinateOf(played) };
  };
  const outcomeNow = () => (chess960 ? chess960.outcome() : gameOutcome(chess));
  const fenNow = () => (chess960 ? chess960.fen() : chess.fen());
  const textFor = (engine, texts) => (engine.protocol === 'cecp' ? texts.cecp : texts.uci);
  const moves = [];
  const played = [];
  for (const move of opening) {
    const texts = play(move);
    if (!texts) throw new Error(`opening move ${move} is illegal after ${moves.join(' ')}`);
    moves.push(texts.uci);
    played.push(texts);
  }
  const engines = { w: white, b: black };
  const faultOutcome = (side, kind, message) => ({
    result: side === 'w' ? '0-1' : '1-0',
    reason: `${engines[side].name}: ${kind}`,
    fault: { side, kind, message },
  });
  const crashed = (error) => scoreFaults && engines.w.process?.exited !== engines.b.process?.exited
    && error instanceof EngineProcessError;
  const finish = (outcome) => {
    for (const engine of [white, black]) engine.endGame(outcome.result, outcome.reason);
    return { ...outcome, plies: moves.length, moves, fen: fenNow() };
  };
  for (const side of ['w', 'b']) {
    const engine = engines[side];
    try {
      await engine.newGame({ timeControl, depth, fen: fen === START_FEN && !chess960 ? undefined : fen, variant });
    } catch (error) {
      if (!crashed(error)) throw error;
      return finish(faultOutcome(engines.w.process.exited ? 'w' : 'b', 'crash', error.message));
    }
    if (opening.length) engine.force(played.map((texts) => textFor(engine, texts)));
  }
  const baseMs = timeControl.baseSeconds * 1000;
  const clocks = { w: baseMs, b: baseMs };
  const movesMade = { w: 0, b: 0 };
  const fail = (engine, message) => {
    const error = engine.failure(`${message}\n${gameText(fen, moves)}`);
    return new GameFailure(error.message);
  };

  let outcome = outcomeNow();
  while (!outcome) {
    if (moves.length >= maxPlies) {
      outcome = { result: '1/2-1/2', reason: 'move limit' };
      break;
    }
    const side = chess960 ? chess960.turn() : chess.turn();
    const other = side === 'w' ? 'b' : 'w';
    const engine = engines[side];
    const movesToGo = timeControl.mps > 0 ? timeControl.mps - (movesMade[side] % timeControl.mps) : undefined;
    let reply;
    try {
      reply = await engine.think({
        ownMs: clocks[side],
        opponentMs: clocks[other],
        whiteMs: clocks.w,
        blackMs: clocks.b,
        movesToGo,
        timeoutMs: Math.max(0, clocks[side]) + Math.max(graceMs, timeMarginMs),
      });
    } catch (error) {
      if (!crashed(error)) throw error;
      outcome = faultOutcome(engines.w.process.exited ? 'w' : 'b', 'crash', error.message);
      break;
    }
    let timeFault = null;
    if (reply === null) {
      timeFault = `no move within its ${Math.round(clocks[side])} ms and ${Math.max(graceMs, timeMarginMs)} ms more`;
    } else {
      clocks[side] -= reply.elapsedMs;
      if (clocks[side] < -timeMarginMs) {
        timeFault = `lost on time: ${Math.round(reply.elapsedMs)} ms used, ${Math.round(clocks[side] + reply.elapsedMs)} ms left`;
      }
    }
    if (timeFault) {
      if (scoreFaults) {
        outcome = faultOutcome(side, 'time loss', fail(engine, timeFault).message);
        break;
      }
      if (!peers.includes(engine)) throw fail(engine, timeFault);
      outcome = { result: side === 'w' ? '0-1' : '1-0', reason: `${engine.name} lost on time` };
      break;
    }
    if (reply.claim) {
      const resigned = reply.claim.startsWith('resign');
      outcome = resigned
        ? { result: side === 'w' ? '0-1' : '1-0', reason: `${engine.name} resigns` }
        : { result: reply.claim.split(/\s/)[0], reason: `claimed by ${engine.name}: ${reply.claim}` };
      break;
    }
    const before = fenNow();
    const texts = play(reply.move);
    let illegal = null;
    if (!texts) illegal = `illegal move "${reply.move}" in ${before}`;
    else if (chess960 && reply.move !== textFor(engine, texts)) {
      illegal = `castling written "${reply.move}", not "${textFor(engine, texts)}", in ${before}`;
    }
    if (illegal) {
      const error = fail(engine, illegal);
      if (!scoreFaults) throw error;
      outcome = faultOutcome(side, 'illegal move', error.message);
      break;
    }
    moves.push(chess960 ? texts.uci : reply.move);
    clocks[side] += (timeControl.incSeconds ?? 0) * 1000;
    movesMade[side] += 1;
    if (timeControl.mps > 0 && movesMade[side] % timeControl.mps === 0) clocks[side] += baseMs;
    engine.own(chess960 ? textFor(engine, texts) : reply.move);
    engines[other].observe(chess960 ? textFor(engines[other], texts) : reply.move);
    outcome = outcomeNow() ?? adjudicate?.({ chess, moves, side, reply }) ?? null;
  }
  return finish(outcome);
}

// Runs task(0) .. task(count - 1), at most `concurrency` at a time, in order of
// start. After a failure no new task starts; the first failure is thrown once
// the running tasks have ended.
export async function runConcurrently(count, concurrency, task) {
  const results = new Array(count);
  let next = 0;
  let failure = null;
  const worker = async (slot) => {
    while (next < count && !failure) {
      const index = next++;
      try {
        results[index] = await task(index, slot);
      } catch (error) {
        failure ??= error;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(concurrency, count) }, (_, slot) => worker(slot)));
  if (failure) throw failure;
  return results;
}

// Counts of results and reasons over a list of finished games.
export function tally(games) {
  const summary = { games: games.length, plies: 0, results: {}, reasons: {} };
  for (const game of games) {
    summary.plies += game.plies;
    summary.results[game.result] = (summary.results[game.result] ?? 0) + 1;
    summary.reasons[game.reason] = (summary.reasons[game.reason] ?? 0) + 1;
  }
  return summary;
}
