// A game set up from a position over CECP the way python-chess (and so
// lichess-bot) does it: "new", "variant fischerandom" for Chess960, "force",
// "setboard FEN", one usermove for each move played so far, then "go".
// "setboard" keeps the mode the engine is in: in force mode it takes the
// moves without answering, and out of it it answers the next one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Chess, Chess960Game, playCoordinate } from '../driver/index.mjs';
import { executables, startSession } from './line_session.mjs';

const CASES = [
  { name: 'standard, from a FEN', fen: 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1', moves: ['e7e5', 'g1f3', 'b8c6'] },
  { name: 'standard, no moves yet', fen: 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3', moves: [] },
  { name: 'Chess960', chess960: true, fen: 'bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1', moves: ['d2d4', 'd7d5', 'c1d3'] },
  { name: 'Chess960, Black to move', chess960: true, fen: 'nrbkqbrn/pppppppp/8/8/8/8/PPPPPPPP/NRBKQBRN w GBgb - 0 1', moves: ['e2e4', 'e7e5', 'f2f4'] },
];

// The game after the moves, refereed by the test's own rules.
function refereed({ fen, chess960 }, moves) {
  const game = chess960 ? new Chess960Game(fen) : new Chess(fen);
  for (const move of moves) {
    const played = chess960 ? game.play(move) : playCoordinate(game, move);
    if (!played) return null;
  }
  return game;
}

for (const engine of executables()) {
  test(`${engine.name}: a game from a FEN and a Chess960 one set up as python-chess does`, async () => {
    for (const c of CASES) {
      const session = startSession(engine.path);
      try {
        const setup = ['xboard', 'protover 2', 'new', ...(c.chess960 ? ['variant fischerandom'] : []), 'force',
          `setboard ${c.fen}`, ...c.moves.map((move) => `usermove ${move}`), 'ping 1'];
        for (const line of setup) session.send(line);
        await session.expect(/^pong 1$/, 30000);
        const early = session.lines.filter((line) => /^(move |Illegal move|Error)/.test(line));
        assert.deepEqual(early, [], `${c.name}: the engine spoke before "go"`);
        for (const line of ['sd 3', 'go']) session.send(line);
        const reply = (await session.expect(/^move /, 60000)).split(' ')[1];
        assert.ok(refereed(c, [...c.moves, reply]), `${c.name}: ${reply} is not legal after ${c.moves.join(' ')}`);
        session.send('quit');
        await session.waitExit(20000);
      } finally {
        session.kill();
      }
    }
  });

  test(`${engine.name}: setboard out of force mode keeps the engine playing its side`, async () => {
    const session = startSession(engine.path);
    try {
      const fen = CASES[0].fen;
      for (const line of ['xboard', 'protover 2', 'new', 'sd 3', `setboard ${fen}`, 'usermove e7e5']) session.send(line);
      const reply = (await session.expect(/^move /, 60000)).split(' ')[1];
      assert.ok(refereed(CASES[0], ['e7e5', reply]), `${reply} is not legal after e7e5`);
      session.send('quit');
      await session.waitExit(20000);
    } finally {
      session.kill();
    }
  });
}
