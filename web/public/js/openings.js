// The opening of a game: its ECO code and name, from the page's table
// (openings_table.js), found by position, so that another order of the same
// moves is named the same. The last named position of the game names it.
import { Chess } from '/vendor/chess.js/chess.js';
import { OPENINGS } from './openings_table.js';

// Placement, side to move and castling rights: what makes two positions one opening.
function positionKey(fen) {
  return fen.split(' ').slice(0, 3).join(' ');
}

let table = null;

function openingTable() {
  if (table) return table;
  table = new Map();
  for (const [eco, name, moves] of OPENINGS) {
    const chess = new Chess();
    for (const san of moves.split(' ')) chess.move(san);
    const key = positionKey(chess.fen());
    // The first entry for a position is kept (the table lists the usual name first).
    if (!table.has(key)) table.set(key, { eco, name, plies: moves.split(' ').length });
  }
  return table;
}

// The opening of the positions `fens` (the start first): { eco, name, ply }
// of the last one the table names, or null.
export function openingOf(fens) {
  const known = openingTable();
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
