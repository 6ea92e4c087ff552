// Reading PGN files of any number of games. `indexGames` finds the games and
// their tag pairs in one quick pass over the text (in slices, giving the page
// back its turn between them), without reading the moves; `readGame` reads
// one game's moves into a move tree with its variations, comments and NAGs.
// The rules come from the caller's Chess class (chess.js), so this module
// runs the same in the page and under node.
import { addMove, createTree, SUFFIX_NAGS } from './move_tree.js';

export const STANDARD_START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

export class PgnError extends Error {}

const TAG = /\[\s*([A-Za-z0-9_]+)\s*"((?:[^"\\]|\\.)*)"\s*\]/y;
// In the moves, the marks that need a look: a comment, a line comment, a
// tag (the next game's) and an escape line.
const MARK = /[{;[]|[\r\n]%/g;
const SPACE = /\s/;
// A line ends at LF, CRLF or a lone CR (files of old Macs).
const LINE_END = /[\r\n]/g;

// Where the line holding `at` ends (its CR or LF), or -1 in the last line.
function lineEnd(text, at) {
  LINE_END.lastIndex = at;
  return LINE_END.exec(text)?.index ?? -1;
}

function unescapeTag(value) {
  return value.replace(/\\(.)/g, '$1');
}

function skipSpace(text, at) {
  while (at < text.length) {
    const char = text[at];
    if (SPACE.test(char)) {
      at += 1;
    } else if (char === '%' && (at === 0 || text[at - 1] === '\n' || text[at - 1] === '\r')) {
      const end = lineEnd(text, at);
      at = end < 0 ? text.length : end + 1;
    } else if (char === ';') {
      const end = lineEnd(text, at);
      at = end < 0 ? text.length : end + 1;
    } else {
      break;
    }
  }
  return at;
}

// The next game from `at`: { start, end, movesAt, tags, problem }, or null
// at the end of the text.
function nextGame(text, at) {
  at = skipSpace(text, at);
  if (at >= text.length) return null;
  const game = { start: at, end: at, movesAt: at, tags: {} };
  while (text[at] === '[') {
    TAG.lastIndex = at;
    const found = TAG.exec(text);
    if (found) {
      game.tags[found[1]] = unescapeTag(found[2]);
      at = TAG.lastIndex;
    } else {
      const end = lineEnd(text, at);
      game.problem ??= `a tag pair is not written as [Name "value"]: ${text.slice(at, end < 0 ? undefined : end).slice(0, 40)}`;
      at = end < 0 ? text.length : end + 1;
    }
    at = skipSpace(text, at);
  }
  game.movesAt = at;
  MARK.lastIndex = at;
  for (;;) {
    const found = MARK.exec(text);
    if (!found) {
      at = text.length;
      break;
    }
    const mark = found[0];
    if (mark === '[') {
      at = found.index;
      break;
    }
    const close = mark === '{' ? text.indexOf('}', found.index + 1) : lineEnd(text, found.index + 1);
    if (close < 0) {
      at = text.length;
      break;
    }
    MARK.lastIndex = close + 1;
  }
  game.end = at;
  return game;
}

// Every game of the text, read to its tags only.
export function indexGames(text) {
  const games = [];
  for (let game = nextGame(text, 0); game; game = nextGame(text, game.end)) {
    if (game.end === game.start) break;
    games.push(game);
  }
  return games;
}

// The same, giving the page back its turn about every `sliceMs`.
export async function indexGamesInSlices(text, { sliceMs = 12, progress } = {}) {
  const games = [];
  let since = Date.now();
  for (let game = nextGame(text, 0); game; game = nextGame(text, game.end)) {
    if (game.end === game.start) break;
    games.push(game);
    if (Date.now() - since >= sliceMs) {
      progress?.(game.end / text.length, games.length);
      await new Promise((wake) => setTimeout(wake, 0));
      since = Date.now();
    }
  }
  return games;
}

// The words of a game's moves.
const SYMBOL = /[A-Za-z0-9][A-Za-z0-9_+#=:/-]*/y;
const RESULTS = new Set(['1-0', '0-1', '1/2-1/2', '*']);

function* tokens(text, from, to) {
  let at = from;
  for (;;) {
    at = skipSpace(text, at);
    if (at >= to) return;
    const char = text[at];
    if (char === '{') {
      const close = text.indexOf('}', at + 1);
      const end = close < 0 || close > to ? to : close;
      yield { kind: 'comment', text: text.slice(at + 1, end).replace(/\s+/g, ' ').trim(), at };
      at = end + 1;
    } else if (char === '(' || char === ')') {
      yield { kind: char, at };
      at += 1;
    } else if (char === '$') {
      const found = /^\$(\d+)/.exec(text.slice(at, at + 5));
      if (!found) throw new PgnError(`a "$" is not followed by a number (NAG) near "${text.slice(at, at + 12)}"`);
      yield { kind: 'nag', nag: Number(found[1]), at };
      at += found[0].length;
    } else if (char === '!' || char === '?') {
      let end = at;
      while (end < to && (text[end] === '!' || text[end] === '?')) end += 1;
      yield { kind: 'suffix', text: text.slice(at, end), at };
      at = end;
    } else if (char === '*') {
      yield { kind: 'result', text: '*', at };
      at += 1;
    } else if (char === '.') {
      at += 1;
    } else if (text.startsWith('--', at)) {
      yield { kind: 'move', text: '--', suffix: '', at };
      at += 2;
    } else {
      SYMBOL.lastIndex = at;
      const found = SYMBOL.exec(text);
      if (!found) {
        throw new PgnError(`the text "${text.slice(at, at + 12).trim()}" is neither a move nor a comment`);
      }
      at = SYMBOL.lastIndex;
      const word = found[0];
      if (RESULTS.has(word)) {
        yield { kind: 'result', text: word, at };
      } else if (/^\d+$/.test(word)) {
        // A move number; its dots are skipped as they come.
      } else {
        let suffix = '';
        while (at < to && (text[at] === '!' || text[at] === '?')) suffix += text[at++];
        yield { kind: 'move', text: word, suffix, at };
      }
    }
  }
}

function moveLabel(fen, san) {
  const fields = fen.split(' ');
  return `${fields[5] ?? '1'}${fields[1] === 'b' ? '...' : '.'} ${san}`;
}

// The starting position of a game with these tags.
function startOf(tags, Chess) {
  const fen = tags.FEN;
  try {
    return new Chess(fen ?? STANDARD_START).fen();
  } catch (error) {
    throw new PgnError(`its FEN tag is not a position that can be played (${String(error.message).replace(/^Invalid FEN: /, '')})`);
  }
}

// One game of `text` (an entry of indexGames) as a move tree. The tree's
// `result` is the game's result token (or its Result tag).
export function readGame(text, game, Chess) {
  const reading = readSteps(text, game, Chess);
  for (let step = reading.next(); ; step = reading.next()) if (step.done) return step.value.tree;
}

// The same, giving the page back its turn about every `sliceMs` with
// progress(share of the game read, moves so far); resolves to { tree,
// live }: live is the position after the main line (a chess.js game with
// its history).
export async function readGameInSlices(text, game, Chess, { sliceMs = 12, progress } = {}) {
  const reading = readSteps(text, game, Chess);
  let since = Date.now();
  for (let step = reading.next(); ; step = reading.next()) {
    if (step.done) return step.value;
    if (Date.now() - since >= sliceMs) {
      progress?.(...step.value);
      await new Promise((wake) => setTimeout(wake, 0));
      since = Date.now();
    }
  }
}

// Reads a game, yielding [share read, moves so far] every few hundred words.
function* readSteps(text, game, Chess) {
  if (game.problem) throw new PgnError(game.problem);
  const startFen = startOf(game.tags, Chess);
  const tree = createTree(startFen, game.tags);
  // One frame for the main line and one for each open variation: the
  // position the next move is played in, the move before it, comments
  // waiting for the next move.
  let frame = { at: tree.root, last: null, chess: new Chess(startFen), waiting: [] };
  const frames = [];
  let result = null;
  let count = 0;
  let moves = 0;
  const length = Math.max(1, game.end - game.movesAt);
  for (const token of tokens(text, game.movesAt, game.end)) {
    if (++count % 256 === 0) yield [(token.at - game.movesAt) / length, moves];
    // A comment after the result is kept (on the last move); anything else there is refused.
    if (result && token.kind !== 'comment') throw new PgnError(`there are moves after the result ${result}`);
    switch (token.kind) {
      case 'comment':
        if (frame.last) frame.last.comments.push(token.text);
        else if (!frames.length) tree.root.comments.push(token.text);
        else frame.waiting.push(token.text);
        break;
      case 'nag':
        if (!frame.last) throw new PgnError(`the NAG $${token.nag} comes before any move`);
        frame.last.nags.push(token.nag);
        break;
      case 'suffix':
        if (!frame.last || !SUFFIX_NAGS[token.text]) throw new PgnError(`"${token.text}" stands where a move should be`);
        frame.last.nags.push(SUFFIX_NAGS[token.text]);
        break;
      case '(': {
        if (!frame.last) throw new PgnError('a variation opens before any move it could replace');
        const from = frame.last.parent;
        frames.push(frame);
        frame = { at: from, last: null, chess: new Chess(from.fen), waiting: [] };
        break;
      }
      case ')':
        if (!frames.length) throw new PgnError('a variation is closed that was never opened');
        frame = frames.pop();
        break;
      case 'result':
        if (frames.length) throw new PgnError(`the result ${token.text} stands inside a variation`);
        result = token.text;
        break;
      case 'move': {
        if (token.text === '--' || token.text === 'Z0') throw new PgnError('null moves ("--") cannot be played on the board');
        const san = token.text.replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O');
        let played;
        try {
          played = frame.chess.move(san);
        } catch {
          throw new PgnError(`the move ${moveLabel(frame.at.fen, token.text)} is not legal in its position`);
        }
        const uci = played.from + played.to + (played.promotion ?? '');
        const made = addMove(frame.at, { san: played.san, uci, from: played.from, to: played.to, fen: frame.chess.fen() });
        if (frame.waiting.length) made.before.push(...frame.waiting.splice(0));
        if (token.suffix) {
          const nag = SUFFIX_NAGS[token.suffix];
          if (nag) made.nags.push(nag);
        }
        frame.at = made;
        frame.last = made;
        moves += 1;
        break;
      }
      default:
        break;
    }
  }
  if (frames.length) throw new PgnError('a variation is opened and never closed');
  tree.result = result ?? game.tags.Result ?? '*';
  return { tree, live: frame.chess };
}

// Every game of a (small) text as trees, for tests and scripts.
export function readAll(text, Chess) {
  return indexGames(text).map((game) => readGame(text, game, Chess));
}

// The line of the game list for an entry.
export function gameSummary(game, number) {
  const tags = game.tags;
  const known = (value) => value && !/^\?+$/.test(value) && value !== '????.??.??';
  const players = `${known(tags.White) ? tags.White : '?'} – ${known(tags.Black) ? tags.Black : '?'}`;
  const opening = [tags.ECO, tags.Opening, tags.Variation].filter(known).join(' ');
  return {
    number,
    players,
    result: tags.Result ?? '*',
    date: known(tags.Date) ? tags.Date.replace(/\.\?\?/g, '') : '',
    event: known(tags.Event) ? tags.Event : '',
    opening,
  };
}
