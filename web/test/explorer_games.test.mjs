// The explorer's list of games under node: the index finds the games that
// reached a position by either move order (a saved game and a file's game
// that transpose), with their names, dates and number in their source,
// after the index is written and read back and after a source is taken
// out; the list's orders and choices, case by case.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import { ExplorerIndex } from '../public/js/explorer_index.js';
import { dateKey, gameList } from '../public/js/explorer_games.js';

const QUICK = { sliceMs: 1000, pause: () => Promise.resolve() };
// The French by two move orders, and a game that never reaches it.
const GAMES = [
  { sans: ['e4', 'e6', 'd4', 'd5', 'Nc3'], result: '1-0', names: ['You', 'Rival'], players: ['you', 'rival'], me: 'w',
    date: '2026-11-02T10:00:00.000Z', source: 'game:a', at: 0 },
  { sans: ['e4', 'e5', 'Nf3'], result: '0-1', names: ['Ann', 'Bo'], players: ['ann', 'bo'], date: '2024.05.01', source: 'file:1', at: 0 },
  { sans: ['d4', 'e6', 'e4', 'd5', 'e5'], result: '0-1', names: ['Cy', 'Di'], players: ['cy', 'di'], date: '2025.??.??', source: 'file:1', at: 1 },
];
const french = () => {
  const chess = new Chess();
  for (const san of ['e4', 'e6', 'd4', 'd5']) chess.move(san);
  return chess;
};

describe('the explorer\'s games', () => {
  test('a transposition: both games listed with the move each played, kept over a write and a read, and after a source goes', async () => {
    const index = new ExplorerIndex(Chess);
    await index.addGames(GAMES, QUICK);
    const expected = [
      { uci: 'b1c3', san: 'Nc3', result: '1-0', white: 'You', black: 'Rival', date: '2026-11-02T10:00:00.000Z', source: 'game:a', at: 0, mine: 'w' },
      { uci: 'e4e5', san: 'e5', result: '0-1', white: 'Cy', black: 'Di', date: '2025.??.??', source: 'file:1', at: 1, mine: null },
    ];
    const strip = (games) => games.map(({ id, ...rest }) => rest);
    assert.deepEqual(strip(index.gamesAt(french())), expected);
    assert.deepEqual(strip(index.gamesAt(french(), 'w')), [expected[0]]);
    assert.equal(index.gamesAt(new Chess()).length, 3);

    const read = new ExplorerIndex(Chess);
    assert.equal(await read.read(structuredClone(await index.write(QUICK)), QUICK), true);
    assert.deepEqual(strip(read.gamesAt(french())), strip(index.gamesAt(french())));
    // An index written before games had their details is not read (and is made again).
    const old = await index.write(QUICK);
    delete old.details;
    assert.equal(await new ExplorerIndex(Chess).read(old, QUICK), false);

    await read.removeSources(['game:a'], QUICK);
    assert.deepEqual(strip(read.gamesAt(french())), [expected[1]]);
    assert.deepEqual(read.gamesAt(new Chess()).map((game) => game.white), ['Ann', 'Cy']);
  });

  test('dates read from PGN tags and saved games', () => {
    const cases = [
      ['2024.03.05', '2024-03-05'], ['2024.??.??', '2024-??-??'], ['2024.03.??', '2024-03-??'], ['????.??.??', ''],
      ['2026-11-02T10:00:00.000Z', '2026-11-02T10:00:00'], ['', ''], ['yesterday', ''], ['2024', '2024-??-??'],
    ];
    for (const [text, key] of cases) assert.equal(dateKey(text), key, text);
  });

  test('orders and choices', () => {
    const games = [
      { id: 0, result: '1-0', white: 'You', black: 'Rival', date: '2024.05.01', mine: 'w' },
      { id: 1, result: '0-1', white: 'Ann', black: 'You', date: '2026-01-02T08:00:00.000Z', mine: 'b' },
      { id: 2, result: '1/2-1/2', white: 'Cy', black: 'Di', date: '2025.??.??', mine: null },
      { id: 3, result: '*', white: 'Ed', black: 'Fay', date: '', mine: null },
      { id: 4, result: '1-0', white: 'Gil', black: 'Hal', date: '2026.01.02', mine: null },
    ];
    const ids = (choices) => gameList(games, choices).map((game) => game.id);
    const cases = [
      [{}, [1, 4, 2, 0, 3]],
      [{ order: 'best', turn: 'w' }, [4, 0, 2, 1, 3]],
      [{ order: 'best', turn: 'b' }, [1, 2, 4, 0, 3]],
      [{ result: '1-0' }, [4, 0]],
      [{ from: '2025-06-01' }, [1, 4, 2]],
      [{ to: '2025-01-31' }, [2, 0]],
      [{ from: '2025-01-01', to: '2025-12-31' }, [2]],
      // The opponent: the side the player did not play, either side in others' games.
      [{ opponent: 'riv' }, [0]],
      [{ opponent: 'you' }, []],
      [{ opponent: 'HAL' }, [4]],
      [{ opponent: 'ann', result: '1-0' }, []],
    ];
    for (const [choices, expected] of cases) assert.deepEqual(ids(choices), expected, JSON.stringify(choices));
    assert.equal(gameList(games)[0].shownDate, '2026-01-02');
  });
});
