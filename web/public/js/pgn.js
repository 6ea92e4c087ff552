// PGN text of a game: the tag pairs in their order (the seven standard ones
// first), then the moves in lines of at most 79 characters, then the result.
const ROSTER = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];

function tagValue(text) {
  return String(text).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/[\r\n]+/g, ' ');
}

export function pgnText(headers, sanMoves, startFen, result) {
  const tags = { ...headers, Result: result };
  const order = [...ROSTER, ...Object.keys(tags).filter((key) => !ROSTER.includes(key))];
  const lines = order.map((key) => `[${key} "${tagValue(tags[key] ?? '?')}"]`);
  // The move number and side of the first move come from the starting position.
  const fields = startFen.split(' ');
  let number = Number.parseInt(fields[5], 10) || 1;
  let white = fields[1] !== 'b';
  const words = [];
  sanMoves.forEach((san, i) => {
    if (white) words.push(`${number}.`);
    else if (i === 0) words.push(`${number}...`);
    words.push(san);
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
