// The opening of a game: its ECO code and name, from the public-domain
// opening-names data set (data/openings/*.tsv, 3,807 lines), found by
// position, so that another order of the same moves is named the same. The
// last named position of the game names it. The table is built a slice at
// a time, so that neither the page's load nor any task waits for it.
import { Chess } from '/vendor/chess.js/chess.js';
import { buildTable, positionKey, readVolume } from './openings_table.js';

export const VOLUMES = ['a', 'b', 'c', 'd', 'e'];

// The table by position, once built.
let table = null;
let building = null;

// Loads the data set and builds the table; resolves when it is there (an
// empty table when the files cannot be had).
export function loadOpenings() {
  building ??= (async () => {
    try {
      const texts = await Promise.all(VOLUMES.map(async (volume) => {
        const answer = await fetch(`/data/openings/${volume}.tsv`);
        if (!answer.ok) throw new Error(`${volume}.tsv: ${answer.status}`);
        return answer.text();
      }));
      table = await buildTable(texts.flatMap(readVolume), { ChessClass: Chess });
    } catch {
      table = new Map();
    }
  })();
  return building;
}

// The opening of the positions `fens` (the start first): { eco, name, ply }
// of the last one the table names, or null (also while the table is being built).
export function openingOf(fens, known = table) {
  if (!known) return null;
  for (let ply = fens.length - 1; ply >= 1; --ply) {
    const found = known.get(positionKey(fens[ply]));
    if (found) return { eco: found.eco, name: found.name, ply };
  }
  return null;
}

// The opening of one position, or null.
export function openingAt(fen, known = table) {
  return known?.get(positionKey(fen)) ?? null;
}

// The line above the move list: the opening's code and name, or nothing.
export function showOpening(element, opening) {
  element.textContent = opening ? `${opening.eco} ${opening.name}` : '';
  element.hidden = !opening;
  element.dataset.eco = opening?.eco ?? '';
}
