// The opening of a game: its ECO code and name, from the page's table
// (openings_table.js), found by position, so that another order of the same
// moves is named the same. The last named position of the game names it.
import { Chess } from '/vendor/chess.js/chess.js';
import { OPENINGS } from './openings_table.js';

// Placement, side to move and castling rights: what makes two positions one opening.
function positionKey(fen) {
  return fen.split(' ').slice(0, 3).join(' ');
}

// The table by position, once built.
let table = null;
let building = null;

// Builds the table by position a slice at a time, so that the page's load
// does not wait for it; resolves when it is there.
export function loadOpenings() {
  building ??= new Promise((done) => {
    const built = new Map();
    let at = 0;
    const slice = () => {
      const until = performance.now() + 8;
      for (; at < OPENINGS.length && performance.now() < until; ++at) {
        const [eco, name, moves] = OPENINGS[at];
        const chess = new Chess();
        for (const san of moves.split(' ')) chess.move(san);
        const key = positionKey(chess.fen());
        // The first entry for a position is kept (the table lists the usual name first).
        if (!built.has(key)) built.set(key, { eco, name });
      }
      if (at < OPENINGS.length) {
        setTimeout(slice, 0);
        return;
      }
      table = built;
      done();
    };
    setTimeout(slice, 0);
  });
  return building;
}

// The opening of the positions `fens` (the start first): { eco, name, ply }
// of the last one the table names, or null (also while the table is being built).
export function openingOf(fens) {
  const known = table;
  if (!known) return null;
  for (let ply = fens.length - 1; ply >= 1; --ply) {
    const found = known.get(positionKey(fens[ply]));
    if (found) return { eco: found.eco, name: found.name, ply };
  }
  return null;
}

// The line above the move list: the opening's code and name, or nothing.
export function showOpening(element, opening) {
  element.textContent = opening ? `${opening.eco} ${opening.name}` : '';
  element.hidden = !opening;
  element.dataset.eco = opening?.eco ?? '';
}
