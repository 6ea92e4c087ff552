// PGN text of a game: the tag pairs in their order (the seven standard ones
// first), then the moves in lines of at most 79 characters (with the NAGs and
// comments of `notes`, when given), then the result.
const ROSTER = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];

function tagValue(text) {
  return String(text).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/[\r\n]+/g, ' ');
}

// `notes`: { start: comment before the first move, moves: [{ nag, comment }] } or null.
export function pgnText(headers, sanMoves, startFen, result, notes = null) {
  const tags = { ...headers, Result: result };
  const order = [...ROSTER, ...Object.keys(tags).filter((key) => !ROSTER.includes(key))];
  const lines = order.map((key) => `[${key} "${tagValue(tags[key] ?? '?')}"]`);
  // The move number and side of the first move come from the starting position.
  const fields = startFen.split(' ');
  let number = Number.parseInt(fields[5], 10) || 1;
  let white = fields[1] !== 'b';
  const words = [];
  if (notes?.start) words.push(`{${notes.start}}`);
  let commented = false;
  sanMoves.forEach((san, i) => {
    if (white) words.push(`${number}.`);
    else if (i === 0 || commented) words.push(`${number}...`);
    words.push(san);
    const note = notes?.moves[i];
    if (note?.nag) words.push(note.nag);
    commented = Boolean(note?.comment);
    // A comment is one word here: it is never broken over lines.
    if (commented) words.push(`{${note.comment.replace(/[{}]/g, '')}}`);
    if (!white) number += 1;
    white = !white;
  });
  words.push(result);
  const body = [];
  let line = '';
  for (const word of words) {
    if (line && line.length + 1 + word.length > 79) {
      body.push(line);
      line = word;
    } else {
      line = line ? `${line} ${word}` : word;
    }
  }
  if (line) body.push(line);
  return `${lines.join('\n')}\n\n${body.join('\n')}\n`;
}
