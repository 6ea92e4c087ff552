// PGN text of a move tree: the tag pairs (the seven standard ones first,
// then the others in their order), then the moves with their NAGs ($n),
// comments and variations in brackets, in lines of at most 79 characters,
// then the result.
const ROSTER = ['Event', 'Site', 'Date', 'Round', 'White', 'Black', 'Result'];

function tagValue(text) {
  return String(text).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/[\r\n]+/g, ' ');
}

// A comment may not hold its own closing brace.
function commentWord(text) {
  return `{${String(text).replace(/}/g, ')').replace(/[\r\n]+/g, ' ')}}`;
}

function numberOf(fen) {
  const fields = fen.split(' ');
  return { number: Number.parseInt(fields[5], 10) || 1, white: fields[1] !== 'b' };
}

// The words of the line that starts with `first` (played in `from`), with
// the variations of each of its moves, each in brackets after its move.
// Lines in progress are kept on a stack of their own, so that variations
// nested thousands deep do not run out of call stack.
function lineWords(first, words) {
  const stack = [{ at: first, numbered: false, variations: [], next: 0, closes: false }];
  while (stack.length) {
    const line = stack[stack.length - 1];
    if (line.next < line.variations.length) {
      words.push('(');
      line.numbered = false;
      stack.push({ at: line.variations[line.next++], numbered: false, variations: [], next: 0, closes: true });
      continue;
    }
    const at = line.at;
    if (!at) {
      stack.pop();
      if (line.closes) words.push(')');
      continue;
    }
    const { number, white } = numberOf(at.parent.fen);
    for (const comment of at.before) words.push(commentWord(comment));
    if (at.before.length) line.numbered = false;
    if (white) words.push(`${number}.`);
    else if (!line.numbered) words.push(`${number}...`);
    words.push(at.san);
    for (const nag of at.nags) words.push(`$${nag}`);
    for (const comment of at.comments) words.push(commentWord(comment));
    line.numbered = at.comments.length === 0;
    const siblings = at.parent.children;
    line.variations = siblings[0] === at ? siblings.slice(1) : [];
    line.next = 0;
    line.at = at.children[0];
  }
}

function wrap(words) {
  // No space inside brackets: "(1. d4" and "d5)" are one word each.
  const joined = [];
  for (const word of words) {
    const previous = joined[joined.length - 1];
    if (word === ')' || previous === '(' || previous?.endsWith('(')) joined[joined.length - 1] = `${previous}${word}`;
    else joined.push(word);
  }
  const lines = [];
  let line = '';
  for (const word of joined) {
    if (line && line.length + 1 + word.length > 79) {
      lines.push(line);
      line = word;
    } else {
      line = line ? `${line} ${word}` : word;
    }
  }
  if (line) lines.push(line);
  return lines;
}

function tagLines(tags, result) {
  const all = { ...tags, Result: result };
  const order = [...ROSTER, ...Object.keys(all).filter((key) => !ROSTER.includes(key))];
  return order.map((key) => `[${key} "${tagValue(all[key] ?? '?')}"]`);
}

// `tree` as a PGN game; `result` is written as the Result tag and at the end.
export function writePgn(tree, result = tree.tags.Result ?? '*') {
  const tags = { ...tree.tags };
  if (tree.startFen.split(' ').slice(0, 4).join(' ') !== 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -') {
    tags.SetUp = '1';
    tags.FEN = tree.startFen;
  }
  const words = tree.root.comments.map(commentWord);
  if (tree.root.children.length) {
    const main = tree.root.children[0];
    lineWords(main, words);
  }
  words.push(result);
  return `${tagLines(tags, result).join('\n')}\n\n${wrap(words).join('\n')}\n`;
}
