// The study tool's modules that need no browser, under node: the verdict
// on moves, the review's notes on the moves and back, the strength levels
// offered, and the saved games' list.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { judgeGame, moveAccuracy, winChance } from '../public/js/review_judge.js';
import { evalTag, isReviewComment, readReviewNotes, reviewNotes } from '../public/js/review_pgn.js';
import { levelChoices } from '../public/js/levels.js';
import { allGamesPgn, deleteSavedGame, MOST_GAMES, saveFinishedGame, savedGames } from '../public/js/library.js';

// A localStorage stand-in; `limit` refuses texts longer than that.
function memoryStore(limit = Infinity) {
  const values = new Map();
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => {
      if (value.length > limit) throw new Error('quota');
      values.set(key, value);
    },
    removeItem: (key) => values.delete(key),
  };
}

describe('the verdict on moves', () => {
  test('winning chances: even at 0, symmetric, certain at a mate', () => {
    assert.equal(winChance({ cp: 0 }), 50);
    assert.ok(Math.abs(winChance({ cp: 300 }) + winChance({ cp: -300 }) - 100) < 1e-9);
    assert.ok(winChance({ cp: 100 }) > 58 && winChance({ cp: 100 }) < 60);
    assert.equal(winChance({ mate: 3 }), 100);
    assert.equal(winChance({ mate: -1 }), 0);
    assert.equal(winChance({ mate: 0, mateSign: 1 }), 100);
    assert.equal(moveAccuracy(0) > 99.9, true);
    assert.equal(moveAccuracy(100), 0);
  });

  test('marks by the loss of winning chance, for the side that moved; the engine\'s own move is never marked', () => {
    // Scores after each ply, White's view: a quiet move, White's blunder, Black's inaccuracy, a mistake by White.
    const scores = [{ cp: 20 }, { cp: 25 }, { cp: 20 }, { cp: -700 }, { cp: -580 }, { cp: -900 }];
    const played = ['e2e4', 'e7e5', 'd1h5', 'g8f6', 'h5f7'];
    const best = ['e2e4', 'e7e5', 'g1f3', 'f6h5', 'b1c3'];
    const { moves, sides } = judgeGame({ scores, played, best, whiteFirst: true });
    assert.deepEqual(moves.map((move) => move.mark), [null, null, '??', null, '?!']);
    assert.deepEqual(moves.map((move) => move.colour), ['w', 'b', 'w', 'b', 'w']);
    assert.equal(moves[2].best, 'g1f3');
    assert.equal(moves[0].best, null);
    assert.equal(sides.w.blunder, 1);
    assert.equal(sides.w.inaccuracy, 1);
    assert.equal(sides.b.blunder + sides.b.mistake + sides.b.inaccuracy, 0);
    assert.ok(sides.w.accuracy < sides.b.accuracy);
    // The same losses, but the moves were the engine's choice: no marks.
    const own = judgeGame({ scores, played, best: played, whiteFirst: true });
    assert.deepEqual(own.moves.map((move) => move.mark), [null, null, null, null, null]);
    // A missing score leaves its moves unjudged; Black first turns the sides round.
    const gap = judgeGame({ scores: [{ cp: 0 }, undefined, { cp: 0 }], played: ['e7e5', 'g1f3'], best: [], whiteFirst: false });
    assert.deepEqual(gap.moves, [null, null]);
  });

  test('the review as notes on the moves, read back to the same scores and better moves', () => {
    const verdict = {
      scores: [{ cp: 20 }, { cp: 25 }, { cp: -700 }, { mate: -2 }, { mate: 0, mateSign: -1 }],
      moves: [
        { kind: null }, { kind: 'blunder', bestSan: 'Nf3' }, { kind: 'mistake', bestSan: null }, { kind: null },
      ],
    };
    const notes = reviewNotes(verdict);
    assert.deepEqual(notes.map((note) => note.comment), [
      '[%eval 0.20]', '[%eval 0.25]', '[%eval -7.00] Blunder: Nf3 was best.', '[%eval #-2] Mistake.', null,
    ]);
    assert.deepEqual(notes.map((note) => note.nag), [null, null, 4, 2, null]);
    for (const comment of notes.map((note) => note.comment).filter(Boolean)) assert.ok(isReviewComment(comment), comment);
    for (const other of ['a fine move', '[%clk 0:01:00]', '[%eval 0.3] and more words']) assert.ok(!isReviewComment(other), other);
    const line = notes.map((note) => ({ comments: note.comment ? ['a comment of the game', note.comment] : [] }));
    const back = readReviewNotes(line);
    assert.deepEqual(back.scores, [{ cp: 20 }, { cp: 25 }, { cp: -700 }, { mate: -2 }]);
    assert.equal(back.best.length, 2);
    assert.equal(back.best[1], 'Nf3');
    assert.equal(readReviewNotes([{ comments: ['no scores here'] }]), null);
    assert.equal(evalTag({ cp: -5 }), '[%eval -0.05]');
  });
});

describe('strength levels', () => {
  test('rungs within the engine\'s UCI_Elo range, at most eight, then full strength', () => {
    const options = (min, max) => [
      { name: 'UCI_LimitStrength', type: 'check', default: false },
      { name: 'UCI_Elo', type: 'spin', min, max, default: max },
    ];
    const cases = [
      [options(800, 2400), ['800', '1000', '1200', '1400', '1600', '1800', '2000', '2200', 'full'], 2400],
      [options(750, 1800), ['800', '1000', '1200', '1400', '1600', 'full'], 1800],
      [options(1350, 2850), ['1400', '1600', '1800', '2000', '2200', '2400', '2600', '2800', 'full'], 2850],
      [options(100, 3000), ['800', '1000', '1400', '1600', '2000', '2200', '2600', '2800', 'full'], 3000],
      [options(1900, 1950), ['1900', 'full'], 1950],
      [[{ name: 'Hash', type: 'spin', min: 1, max: 64, default: 16 }], ['full'], null],
    ];
    for (const [given, values, fullElo] of cases) {
      const choices = levelChoices(given);
      assert.deepEqual(choices.map((choice) => choice.value), values, JSON.stringify(given));
      assert.equal(choices[choices.length - 1].elo, fullElo);
      // Every rung says its Elo, full strength too when the engine has a scale.
      for (const choice of choices) assert.ok(choice.elo === null || choice.label.includes(`Elo ${choice.elo}`), choice.label);
      assert.ok(choices.length <= 9);
    }
  });
});

describe('the saved games', () => {
  test('kept newest first, deleted by id, exported oldest first as one PGN', () => {
    const store = memoryStore();
    assert.deepEqual(savedGames(store), []);
    for (const result of ['1-0', '0-1', '1/2-1/2']) {
      assert.ok(saveFinishedGame({ white: 'You', black: 'Orvel', level: 'Elo 1100', result, plies: 3,
        pgn: `[Result "${result}"]\n\n1. e4 e5 2. Nf3 ${result}\n` }, store));
    }
    const games = savedGames(store);
    assert.deepEqual(games.map((entry) => entry.result), ['1/2-1/2', '0-1', '1-0']);
    assert.ok(games.every((entry) => entry.id && !Number.isNaN(Date.parse(entry.date))));
    assert.equal(allGamesPgn(store), '[Result "1-0"]\n\n1. e4 e5 2. Nf3 1-0\n\n[Result "0-1"]\n\n1. e4 e5 2. Nf3 0-1\n\n' +
      '[Result "1/2-1/2"]\n\n1. e4 e5 2. Nf3 1/2-1/2\n');
    deleteSavedGame(games[1].id, store);
    assert.deepEqual(savedGames(store).map((entry) => entry.result), ['1/2-1/2', '1-0']);
  });

  test('entries the page did not write: ids made text (and given), odd fields read as text, no PGN dropped', () => {
    const store = memoryStore();
    store.setItem('orvel-library', JSON.stringify([
      { id: 17, pgn: '1. e4 *', white: 'Ann', black: 'Ben', plies: 2 }, { pgn: '1. d4 *', white: null, plies: 'x' }, { id: 'z' }, 5,
    ]));
    const games = savedGames(store);
    assert.deepEqual(games.map((entry) => [entry.id, entry.white, entry.plies]), [['17', 'Ann', 2], ['kept-1', '?', 0]]);
    deleteSavedGame(17, store);
    assert.deepEqual(savedGames(store).map((entry) => entry.pgn), ['1. d4 *']);
  });

  test('a full store gives up the oldest games; a broken one reads as empty', () => {
    const store = memoryStore(3000);
    for (let i = 0; i < 40; ++i) saveFinishedGame({ white: 'You', black: 'Orvel', result: '1-0', plies: 1, pgn: `game ${i} ${'x'.repeat(100)}` }, store);
    const games = savedGames(store);
    assert.ok(games.length > 5 && games.length < 40, `${games.length} kept`);
    assert.match(games[0].pgn, /^game 39 /);
    assert.ok(MOST_GAMES >= 100);
    const broken = memoryStore();
    broken.setItem('orvel-library', '{not json');
    assert.deepEqual(savedGames(broken), []);
  });
});
