// The study tool's modules that need no browser, under node: the verdict
// on moves, the review's notes on the moves and back, the strength levels
// offered, and the saved games' list.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { judgeGame, moveAccuracy, winChance } from '../public/js/review_judge.js';
import { evalTag, isReviewComment, readReviewNotes, reviewNotes } from '../public/js/review_pgn.js';
import { levelChoices } from '../public/js/levels.js';
import { Library } from '../public/js/library.js';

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
  // The page's database stand-in: `refuse` makes every write fail (a full store).
  function memoryShelf(games = []) {
    const shelf = {
      kept: new Map(games.map((entry) => [entry.id, entry])),
      refuse: false,
      all: async () => [...shelf.kept.values()].map((entry) => structuredClone(entry)),
      put: async (entries) => {
        if (shelf.refuse) return false;
        for (const entry of entries) shelf.kept.set(entry.id, structuredClone(entry));
        return true;
      },
      remove: async (id) => shelf.kept.delete(id) || true,
    };
    return shelf;
  }
  // No database: local storage alone.
  const noDatabase = { all: async () => null, put: async () => false, remove: async () => false };

  test('kept newest first, deleted by id, exported oldest first as one PGN; in the database, or local storage without one', async () => {
    for (const shelf of [memoryShelf(), noDatabase]) {
      const local = memoryStore();
      const library = new Library({ local, shelf });
      await library.open();
      assert.deepEqual(library.games, []);
      const day = new Date('2026-01-01T10:00:00Z');
      for (const result of ['1-0', '0-1', '1/2-1/2']) {
        // (All at the same moment: the order saved is kept.)
        assert.ok(await library.save({ white: 'You', black: 'Orvel', level: 'Elo 1100', result, plies: 3,
          pgn: `[Result "${result}"]\n\n1. e4 e5 2. Nf3 ${result}\n` }, day));
      }
      const again = new Library({ local, shelf });
      await again.open();
      for (const games of [library.games, again.games]) {
        assert.deepEqual(games.map((entry) => entry.result), ['1/2-1/2', '0-1', '1-0']);
        assert.ok(games.every((entry) => entry.id && entry.date === day.toISOString()));
      }
      assert.equal(library.where, shelf === noDatabase ? 'local storage' : 'database');
      // With a database, nothing is left in local storage.
      assert.equal(local.getItem('orvel-library') === null, shelf !== noDatabase);
      assert.equal(again.pgn(), '[Result "1-0"]\n\n1. e4 e5 2. Nf3 1-0\n\n[Result "0-1"]\n\n1. e4 e5 2. Nf3 0-1\n\n' +
        '[Result "1/2-1/2"]\n\n1. e4 e5 2. Nf3 1/2-1/2\n');
      const id = library.games[1].id;
      const removed = library.remove(id);
      // Gone from the list at once.
      assert.deepEqual(library.games.map((entry) => entry.result), ['1/2-1/2', '1-0']);
      assert.equal(await removed, true);
      assert.equal(await library.update(library.games[1].id, { pgn: '1. d4 1-0\n' }), true);
      const third = new Library({ local, shelf });
      await third.open();
      assert.deepEqual(third.games.map((entry) => entry.pgn), ['[Result "1/2-1/2"]\n\n1. e4 e5 2. Nf3 1/2-1/2\n', '1. d4 1-0\n']);
    }
  });

  test('entries an earlier page kept in local storage: moved into the database, ids made text (and given), odd fields read as text', async () => {
    const local = memoryStore();
    local.setItem('orvel-library', JSON.stringify([
      { id: 17, pgn: '1. e4 *', white: 'Ann', black: 'Ben', plies: 2 }, { pgn: '1. d4 *', white: null, plies: 'x' }, { id: 'z' }, 5,
    ]));
    const shelf = memoryShelf();
    const library = new Library({ local, shelf });
    await library.open();
    assert.deepEqual(library.games.map((entry) => [entry.id, entry.white, entry.plies]), [['17', 'Ann', 2], ['kept-1', '?', 0]]);
    assert.equal(local.getItem('orvel-library'), null);
    assert.deepEqual([...shelf.kept.keys()].sort(), ['17', 'kept-1']);
    await library.remove(17);
    assert.deepEqual(library.games.map((entry) => entry.pgn), ['1. d4 *']);
    assert.deepEqual([...shelf.kept.keys()], ['kept-1']);
    // A broken list reads as empty.
    const broken = memoryStore();
    broken.setItem('orvel-library', '{not json');
    const none = new Library({ local: broken, shelf: noDatabase });
    await none.open();
    assert.deepEqual(none.games, []);
  });

  test('every game is kept: none is given up for a new one; a new one the browser cannot hold is refused, the others stay', async () => {
    // Far more than local storage held (it once kept 500 at most).
    const many = Array.from({ length: 1200 }, (_, number) => ({
      id: `g${number}`, order: number, pgn: `game ${number} ${'x'.repeat(100)}`, white: 'You', black: 'Orvel', result: '1-0', plies: 1,
    }));
    const shelf = memoryShelf(many);
    const library = new Library({ local: memoryStore(), shelf });
    await library.open();
    assert.ok(await library.save({ white: 'You', black: 'Orvel', result: '0-1', plies: 1, pgn: 'new' }));
    assert.equal(library.games.length, 1201);
    assert.equal(library.games[0].pgn, 'new');
    assert.equal(library.games[1200].id, 'g0');
    // A full database and a full local storage: the new game is refused; no other goes.
    shelf.refuse = true;
    const full = new Library({ local: memoryStore(10), shelf });
    await full.open();
    assert.equal(await full.save({ white: 'You', black: 'Orvel', result: '0-1', plies: 1, pgn: 'refused' }), null);
    assert.equal(full.games.length, 1201);
    assert.equal(shelf.kept.size, 1201);
    // A full database with room in local storage: kept there, moved into the database when it takes it again.
    const local = memoryStore();
    const waiting = new Library({ local, shelf });
    await waiting.open();
    const id = await waiting.save({ white: 'You', black: 'Orvel', result: '1-0', plies: 1, pgn: 'waits' });
    assert.ok(id);
    assert.match(local.getItem('orvel-library'), /waits/);
    shelf.refuse = false;
    const later = new Library({ local, shelf });
    await later.open();
    assert.equal(later.games.length, 1202);
    assert.equal(shelf.kept.get(id).pgn, 'waits');
    assert.equal(local.getItem('orvel-library'), null);
    // Without a database, a full local storage refuses the new game and keeps every old one.
    const small = memoryStore(3000);
    const alone = new Library({ local: small, shelf: noDatabase });
    await alone.open();
    let kept = 0;
    for (let i = 0; i < 40; ++i) kept += (await alone.save({ white: 'You', black: 'Orvel', result: '1-0', plies: 1, pgn: `game ${i} ${'x'.repeat(100)}` })) ? 1 : 0;
    assert.ok(kept > 5 && kept < 40, `${kept} kept`);
    const reread = new Library({ local: small, shelf: noDatabase });
    await reread.open();
    assert.equal(reread.games.length, kept);
    assert.match(reread.games.at(-1).pgn, /^game 0 /);
  });
});
