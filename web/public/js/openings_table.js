// The table of opening names from the rows of the opening-names data set
// (data/openings/*.tsv): every row's line played out, its last position's
// key naming it. Pure: the rules come from the caller's Chess class, so it
// runs the same in the page and under node.

// Placement, side to move and castling rights: what makes two positions one opening.
export function positionKey(fen) {
  return fen.split(' ').slice(0, 3).join(' ');
}

// The rows of a volume's text: { eco, name, moves (SAN) }; the heading and odd rows left out.
export function readVolume(text) {
  const rows = [];
  for (const line of text.split(/\r?\n/)) {
    const [eco, name, pgn] = line.split('\t');
    if (!/^[A-E]\d\d$/.test(eco ?? '') || !name || !pgn) continue;
    rows.push({ eco, name, moves: pgn.split(/\s+/).filter((word) => word && !/^\d+\.+$/.test(word)) });
  }
  return rows;
}

// Builds the table by position from `rows`, `sliceMs` at a time (the page
// gets its turn between slices through `pause`); resolves to the Map of
// position keys to { eco, name }. Lines are played from the previous one's
// common beginning, so the set is played out in about 8,600 moves rather than 37,000.
export async function buildTable(rows, { ChessClass, sliceMs = 8, pause = () => new Promise((wake) => setTimeout(wake, 0)) } = {}) {
  const ordered = rows.map((row, order) => ({ ...row, order })).sort((one, two) => {
    const a = one.moves.join(' ');
    const b = two.moves.join(' ');
    return a < b ? -1 : a > b ? 1 : 0;
  });
  const table = new Map();
  const chess = new ChessClass();
  let played = [];
  let until = performance.now() + sliceMs;
  for (const row of ordered) {
    if (performance.now() > until) {
      await pause();
      until = performance.now() + sliceMs;
    }
    let same = 0;
    while (same < played.length && same < row.moves.length && played[same] === row.moves[same]) same += 1;
    for (let undo = played.length; undo > same; --undo) chess.undo();
    played = played.slice(0, same);
    let legal = true;
    for (const san of row.moves.slice(same)) {
      try {
        chess.move(san);
        played.push(san);
      } catch {
        legal = false;
        break;
      }
    }
    if (!legal) continue;
    const key = positionKey(chess.fen());
    // The first row of a position in the data set's order names it.
    const known = table.get(key);
    if (!known || row.order < known.order) table.set(key, { eco: row.eco, name: row.name, order: row.order });
  }
  return table;
}

