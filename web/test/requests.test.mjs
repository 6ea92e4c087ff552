// The server's readers and command builders, case by case.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import {
  checkedFen, checkedGame, gameCheck, goCommand, positionCommand, readMessage, setOptionCommand,
} from '../server/requests.mjs';
import { parseBestMove, parseInfo, parseOption } from '../server/uci_lines.mjs';
import { longGames } from './support.mjs';

describe('engine lines', () => {
  test('info lines: centipawns, mates, bounds, free text, and lines that are none', () => {
    const cases = [
      ['info depth 5 score cp -20 time 9 nodes 43674 nps 4852666 pv b8c6 b1c3',
        { depth: 5, score: { cp: -20 }, time: 9, nodes: 43674, nps: 4852666, pv: ['b8c6', 'b1c3'] }],
      ['info depth 12 seldepth 18 score mate -3 nodes 10 pv e7e8q',
        { depth: 12, seldepth: 18, score: { mate: -3 }, nodes: 10, pv: ['e7e8q'] }],
      ['info depth 12 score cp -12 lowerbound time 6844 nodes 2 nps 3 pv e7e5',
        { depth: 12, score: { cp: -12 }, bound: 'lowerbound', time: 6844, nodes: 2, nps: 3, pv: ['e7e5'] }],
      ['info depth 3 score cp 5 pv e2e4 quit e7e5', { depth: 3, score: { cp: 5 }, pv: ['e2e4'] }],
      ['info string illegal move: e2e5\u0001', { text: 'illegal move: e2e5?' }],
      ['info currmove e2e4 currmovenumber 1', null],
      ['info depth 14 currmove g1f3 currmovenumber 3 nodes 2000000 nps 1000000 time 2000 hashfull 12',
        { depth: 14, currmove: 'g1f3', currmovenumber: 3, nodes: 2000000, nps: 1000000, time: 2000, hashfull: 12 }],
      ['info depth 9 multipv 2 score cp 31 nodes 5 pv d2d4', { depth: 9, multipv: 2, score: { cp: 31 }, nodes: 5, pv: ['d2d4'] }],
      ['information depth 3', null],
    ];
    for (const [line, expected] of cases) assert.deepEqual(parseInfo(line), expected, line);
  });

  test('best moves, with and without a ponder move, and none', () => {
    assert.deepEqual(parseBestMove('bestmove e2e4 ponder e7e5'), { move: 'e2e4', ponder: 'e7e5' });
    assert.deepEqual(parseBestMove('bestmove e7e8n'), { move: 'e7e8n', ponder: null });
    assert.deepEqual(parseBestMove('bestmove 0000'), { move: null, ponder: null });
    assert.deepEqual(parseBestMove('bestmove (none)'), { move: null, ponder: null });
    assert.equal(parseBestMove('bestmove'), null);
  });

  test('option announcements of every type, and malformed ones', () => {
    const cases = [
      ['option name Hash type spin default 64 min 1 max 2047', { name: 'Hash', type: 'spin', default: 64, min: 1, max: 2047 }],
      ['option name Threads type spin default 1 min 1 max 64', { name: 'Threads', type: 'spin', default: 1, min: 1, max: 64 }],
      ['option name Clear Hash type button', { name: 'Clear Hash', type: 'button' }],
      ['option name OwnBook type check default true', { name: 'OwnBook', type: 'check', default: true }],
      ['option name Style type combo default Risky Play var Solid var Risky Play',
        { name: 'Style', type: 'combo', default: 'Risky Play', vars: ['Solid', 'Risky Play'] }],
      ['option name Debug Log File type string default ', { name: 'Debug Log File', type: 'string', default: '' }],
      ['option name Odd type spin default 5 min 9 max 1', null],
      ['option name Odd type wheel', null],
      ['option name type spin', null],
    ];
    for (const [line, expected] of cases) assert.deepEqual(parseOption(line), expected, line);
  });
});

describe('commands built from checked requests', () => {
  test('a position is rewritten: impossible castling rights dropped, the move fields filled in', () => {
    assert.equal(checkedFen('4k3/8/8/8/8/8/8/4K2R w KQkq -'), '4k3/8/8/8/8/8/8/4K2R w K - 0 1');
    assert.equal(checkedFen('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'),
      'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
    for (const bad of ['', 'x'.repeat(101), '8/8/8/8/8/8/8/8 w - - 0 1', '4k3/8/8/8/8/8/8/4K3 w - - 0 1; quit',
      '4k3/8/8/8/8/8/8/4K3 w - - 0 1\nquit', 'kk6/8/8/8/8/8/8/4K3 w - - 0 1']) {
      assert.throws(() => checkedFen(bad), /position|FEN|characters/, JSON.stringify(bad));
    }
  });

  test('a game is sent whole, and a long one from its last irreversible move', () => {
    assert.equal(positionCommand(checkedGame(undefined, [])), 'position startpos');
    assert.equal(positionCommand(checkedGame(undefined, ['e2e4', 'e7e5'])), 'position startpos moves e2e4 e7e5');
    assert.equal(positionCommand(checkedGame('4k3/8/8/8/8/8/8/4K3 w - - 0 1', ['e1d1'])),
      'position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1d1');
    // Knights out and back: no capture and no pawn move after 1. e4 e5.
    const shuffle = ['g1f3', 'g8f6', 'f3g1', 'f6g8'];
    const long = ['e2e4', 'e7e5', ...Array(300).fill(shuffle).flat()];
    const command = positionCommand(checkedGame(undefined, long));
    assert.match(command, /^position fen rnbqkbnr\/pppp1ppp\/8\/4p3\/4P3\/8\/PPPP1PPP\/RNBQKBNR w KQkq - \d+ \d+ moves /);
    assert.equal(command.split(' moves ')[1].split(' ').length, 100);
    // Checked once, a game that grows is replayed from where it was.
    const first = checkedGame(undefined, ['e2e4']);
    const grown = checkedGame(undefined, ['e2e4', 'e7e5'], first);
    assert.deepEqual(grown.moves, ['e2e4', 'e7e5']);
    assert.throws(() => checkedGame(undefined, ['e2e4', 'e2e4'], first), /illegal move e2e4 at ply 2/);
    assert.throws(() => checkedGame('8/4P3/8/8/8/k7/8/K7 w - - 0 1', ['e7e8']), /illegal move/);
  });

  test('a game is checked from where it leaves the one checked before, a slice at a time', () => {
    const [first, second] = longGames(2, 6000);
    const known = checkedGame(undefined, first.slice(0, 5998));
    // Knights home after 5,952 plies; from there the other game's knights go out.
    const parted = [...first.slice(0, 5952), ...second.slice(0, 48)];
    // Each step is given no time: it checks a few moves at most.
    const steps = (moves, from) => {
      const check = gameCheck(undefined, moves, from);
      let count = 1;
      while (!check.step(0)) ++count;
      return { count, game: check.game };
    };
    const cases = [
      ['one move more', first.slice(0, 5999), 1],
      ['a move taken back', first.slice(0, 5997), 1],
      ['parted 48 plies from the end', parted, 12],
      ['another game', second, 1500],
    ];
    for (const [what, moves, count] of cases) {
      const checked = steps(moves, known);
      assert.equal(checked.count, count, what);
      // What the engine is sent is what a replay from the start gives.
      const replay = new Chess();
      for (const move of moves.slice(0, moves.length - 100)) replay.move({ from: move.slice(0, 2), to: move.slice(2, 4) });
      assert.equal(positionCommand(checked.game), `position fen ${replay.fen()} moves ${moves.slice(-100).join(' ')}`, what);
    }
    assert.throws(() => steps([...first.slice(0, 5998), 'g1f3', 'g8f6'], known), /illegal move g1f3 at ply 5999/);
    assert.throws(() => gameCheck(undefined, [...first.slice(0, 5998), 'e2e4\nquit'], known), /four or five characters/);
  });

  test('search limits', () => {
    const cases = [
      [{ wtime: 1000, btime: 2000, winc: 10, binc: 10, movestogo: 5 }, false, 'go wtime 1000 btime 2000 winc 10 binc 10 movestogo 5'],
      [{ movetime: 150 }, false, 'go movetime 150'],
      [{ depth: 7 }, false, 'go depth 7'],
      [{ nodes: 200000 }, false, 'go nodes 200000'],
      [{}, false, 'go infinite'],
      [undefined, false, 'go infinite'],
      [{ wtime: 1000, btime: 2000 }, true, 'go ponder wtime 1000 btime 2000'],
    ];
    for (const [limits, ponder, expected] of cases) assert.equal(goCommand(limits, ponder).command, expected);
    for (const bad of [{ wtime: 1000 }, { movetime: 0 }, { movetime: 1.5 }, { depth: 100 }, { movetime: '5' }, [], { nodes: 0 }, { nodes: 2.5 }, { nodes: 1e12 }, { plies: 5 }]) {
      assert.throws(() => goCommand(bad, false), Error, JSON.stringify(bad));
    }
    assert.throws(() => goCommand({}, true), /pondering needs a clock/);
  });

  test('options: the announced name, a value of its type', () => {
    const options = ['option name Hash type spin default 64 min 1 max 2047', 'option name Clear Hash type button',
      'option name OwnBook type check default true', 'option name Style type combo default A var A var B',
      'option name Log type string default x'].map(parseOption);
    assert.equal(setOptionCommand(options, 'Hash', 16).command, 'setoption name Hash value 16');
    assert.equal(setOptionCommand(options, 'Clear Hash').command, 'setoption name Clear Hash');
    assert.equal(setOptionCommand(options, 'OwnBook', false).command, 'setoption name OwnBook value false');
    assert.equal(setOptionCommand(options, 'Style', 'B').command, 'setoption name Style value B');
    for (const [name, value] of [['Hash', 0], ['Hash', '16'], ['hash', 16], ['Clear Hash', true], ['OwnBook', 'false'],
      ['Style', 'C'], ['Log', 'y'], ['Threads', 1]]) {
      assert.throws(() => setOptionCommand(options, name, value), Error, `${name} ${value}`);
    }
  });

  test('messages: known kinds and fields only', () => {
    assert.equal(readMessage('{"type":"go","id":1,"moves":[]}').type, 'go');
    for (const bad of ['{"type":"go"}', '{"type":"go","id":-1}', '{"type":"go","id":1,"mode":"quit"}', '{"type":"toString"}',
      '{"type":"__proto__"}', '{"type":"stop","id":1,"extra":1}', 'null', '5', '"go"']) {
      assert.throws(() => readMessage(bad), Error, bad);
    }
  });
});
