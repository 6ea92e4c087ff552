// A move typed by the player, read in a position: SAN (Nf3, exd5, O-O,
// e8=Q; 0-0 and e8Q too, checks and marks ignored) or coordinates (g1f3,
// e7e8q), and the moves a beginning of one may still become. Takes a
// chess.js position, so it runs the same in the page and under node.

const bare = (san) => san.replace(/[+#!?]+$/, '');

// The text made plain: castling with O, a promotion with "=" and a capital.
function normalised(text) {
  let plain = text.trim().replace(/[+#!?]+$/, '').replace(/0/g, 'O').replace(/^o-o(-o)?$/i, (castle) => castle.toUpperCase());
  plain = plain.replace(/^([a-h](?:x[a-h])?[18])=?([qrbnQRBN])$/, (_, square, piece) => `${square}=${piece.toUpperCase()}`);
  return plain;
}

const COORDINATES = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/i;

// What `text` stands for in `chess`: { move } (the move as e7e8q and its
// SAN), or { candidates } (the SAN of the moves it may begin, when several
// or none), or { problem } (a sentence saying what is wrong).
export function readTypedMove(chess, text) {
  const typed = text.trim();
  if (!typed) return { problem: 'Type a move, such as Nf3, exd5, O-O, e8=Q or g1f3.' };
  const moves = chess.moves({ verbose: true });
  const uci = (move) => move.from + move.to + (move.promotion ?? '');
  const found = (move) => ({ move: uci(move), san: move.san });
  const coordinates = COORDINATES.exec(typed);
  if (coordinates) {
    const [, from, to, piece] = coordinates.map((part) => part?.toLowerCase());
    const matching = moves.filter((move) => move.from === from && move.to === to && (!piece || move.promotion === piece));
    if (matching.length === 1) return found(matching[0]);
    if (matching.length > 1) return { problem: `${typed} promotes: add the piece, as in ${from}${to}q.`, candidates: matching.map((move) => move.san) };
    if (!piece && typed.length === 4) return { problem: `${typed} is not a legal move here.`, candidates: [] };
  }
  const plain = normalised(typed);
  const exact = moves.find((move) => bare(move.san) === plain);
  if (exact) return found(exact);
  const begun = moves.filter((move) => bare(move.san).startsWith(plain));
  if (begun.length === 1) return found(begun[0]);
  if (begun.length > 1) return { candidates: begun.map((move) => move.san), problem: `${typed} may be ${begun.map((move) => move.san).join(', ')}.` };
  return { candidates: [], problem: `${typed} is not a legal move here.` };
}

// What the box says as the player types: the move Enter plays, the moves
// the text may become, or that none fits.
export function typingHint(chess, text) {
  if (!text.trim()) return '';
  const read = readTypedMove(chess, text);
  if (read.move) return `Enter plays ${read.san}`;
  return read.problem;
}
