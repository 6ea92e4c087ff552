// What a page may ask for, checked field by field. Every engine command is
// built here from values that passed the checks (numbers, moves replayed
// as legal, a position re-written by the rules library); no text that came
// from a page is ever copied into a command. A position whose castling
// rights name rook files (Shredder-FEN) is one of Chess960: its game is
// checked by the Chess960 rules and searched with UCI_Chess960 on.
import { performance } from 'node:perf_hooks';
import { Chess, DEFAULT_POSITION, validateFen } from 'chess.js';
import { chess960Rules, hasRookFiles } from '../public/js/chess960.js';
import { isMoveText } from './uci_lines.mjs';

const Chess960 = chess960Rules(Chess);

export const MAX_MESSAGE_BYTES = 64 * 1024;
export const MAX_PLIES = 6000;
const MAX_FEN_LENGTH = 100;
const MAX_MS = 1_000_000_000;
const MAX_DEPTH = 99;
const MAX_NODES = 1_000_000_000;
const FEN_CHARACTERS = /^[pnbrqkPNBRQK1-8/ wa-h0-9KQkqA-H-]+$/;

export class RequestError extends Error {}

function fail(message) {
  throw new RequestError(message);
}

function onlyKeys(object, allowed, what) {
  for (const key of Object.keys(object)) {
    if (!allowed.includes(key)) fail(`${what}: unknown field "${String(key).slice(0, 40)}"`);
  }
}

function integer(value, min, max, what) {
  if (!Number.isSafeInteger(value) || value < min || value > max) fail(`${what} must be a whole number from ${min} to ${max}`);
  return value;
}

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Castling rights whose king or rook is not at home are dropped, so that
// neither the page's rules nor the engine can castle with a missing man.
function castlingThatFits(chess, rights) {
  const home = { K: ['e1', 'h1', 'w'], Q: ['e1', 'a1', 'w'], k: ['e8', 'h8', 'b'], q: ['e8', 'a8', 'b'] };
  let kept = '';
  for (const right of 'KQkq') {
    if (!rights.includes(right)) continue;
    const [kingSquare, rookSquare, colour] = home[right];
    const king = chess.get(kingSquare);
    const rook = chess.get(rookSquare);
    if (king?.type === 'k' && king.color === colour && rook?.type === 'r' && rook.color === colour) kept += right;
  }
  return kept || '-';
}

function kingSquare(chess, colour) {
  for (const row of chess.board()) {
    for (const piece of row) if (piece?.type === 'k' && piece.color === colour) return piece.square;
  }
  return null;
}

// A position in Forsyth-Edwards notation, checked and re-written; the
// result is what the engine and the page's rules will see.
export function checkedFen(text) {
  if (typeof text !== 'string' || text.length > MAX_FEN_LENGTH) fail('a position must be a FEN of at most 100 characters');
  const fields = text.trim().split(/ +/);
  if (fields.length === 4) fields.push('0', '1');
  const joined = fields.join(' ');
  if (!FEN_CHARACTERS.test(joined)) fail('the position holds characters no FEN has');
  // Chess960's rights are checked by its rules; the rest as in chess.
  const chess960 = hasRookFiles(joined);
  if (chess960) fields[2] = '-';
  const verdict = validateFen(fields.join(' '));
  if (!verdict.ok) fail(`not a valid position: ${verdict.error}`);
  let chess;
  try {
    chess = new Chess(fields.join(' '));
  } catch (error) {
    fail(`not a valid position: ${error.message}`);
  }
  const parts = chess.fen().split(' ');
  if (!chess960) parts[2] = castlingThatFits(chess, parts[2]);
  const fen = parts.join(' ');
  chess = new Chess(fen);
  const waiting = chess.turn() === 'w' ? 'b' : 'w';
  const king = kingSquare(chess, waiting);
  if (king && chess.isAttacked(king, chess.turn())) fail('not a valid position: the side not to move is in check');
  for (const square of ['a1', 'b1', 'c1', 'd1', 'e1', 'f1', 'g1', 'h1', 'a8', 'b8', 'c8', 'd8', 'e8', 'f8', 'g8', 'h8']) {
    if (chess.get(square)?.type === 'p') fail('not a valid position: a pawn stands on the first or last rank');
  }
  return chess960 ? new Chess960(joined).fen() : chess.fen();
}

// The moves of a game, each four or five characters of the move alphabet
// and legal where it is played. `known` is the page's game as checked
// before: the moves both games share are not replayed, only those after
// them, and those a slice at a time: step(until) replays moves until the
// clock (performance.now) passes `until`, and returns true once the game
// is checked (then `game` holds it) or throws at the first illegal move.
// In Chess960 castling is written as the king taking its own rook.
export function gameCheck(fenText, moves, known) {
  const fen = fenText === undefined || fenText === 'startpos' ? DEFAULT_POSITION : checkedFen(fenText);
  if (!Array.isArray(moves) || moves.length > MAX_PLIES) fail(`moves must be a list of at most ${MAX_PLIES} moves`);
  for (const move of moves) {
    if (!isMoveText(move)) fail('a move must be four or five characters like e2e4 or e7e8q');
  }
  let shared = 0;
  if (known && known.fen === fen) {
    const most = Math.min(known.moves.length, moves.length);
    while (shared < most && known.moves[shared] === moves[shared]) ++shared;
  }
  // The position after each move, the start first.
  const fens = shared > 0 ? known.fens.slice(0, shared + 1) : [fen];
  const chess960 = hasRookFiles(fen);
  const replay = chess960 ? new Chess960(fens[shared]) : new Chess(fens[shared]);
  let ply = shared;
  const check = {
    game: null,
    step(until) {
      for (let done = 0; ply < moves.length; ++done, ++ply) {
        if (done > 0 && done % 4 === 0 && performance.now() >= until) return false;
        const text = moves[ply];
        let played;
        try {
          played = replay.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
        } catch {
          played = null;
        }
        if (!played || played.lan !== text) fail(`illegal move ${text} at ply ${ply + 1}`);
        fens.push(played.after);
      }
      check.game = { fen, moves: moves.slice(), fens, chess: replay, chess960 };
      return true;
    },
  };
  return check;
}

// A game checked at once.
export function checkedGame(fenText, moves, known) {
  const check = gameCheck(fenText, moves, known);
  check.step(Infinity);
  return check.game;
}

// A game longer than this is sent from its last capture or pawn move (no
// earlier position can repeat, so nothing the engine needs is lost), or
// from a hundred plies back, where the fifty-move rule has ended the game.
const LONG_GAME = 1000;
const FIFTY_MOVES = 100;

export function positionCommand(game) {
  const plies = game.moves.length;
  if (plies > LONG_GAME) {
    // The half-move clock counts the plies since the last capture or pawn move.
    const sinceIrreversible = Number(game.fens[plies].split(' ')[4]);
    const at = Math.max(plies - sinceIrreversible, plies - FIFTY_MOVES, 0);
    const rest = game.moves.slice(at);
    return `position fen ${game.fens[at]}` + (rest.length ? ` moves ${rest.join(' ')}` : '');
  }
  const start = game.fen === DEFAULT_POSITION ? 'position startpos' : `position fen ${game.fen}`;
  return plies ? `${start} moves ${game.moves.join(' ')}` : start;
}

// {wtime, btime, winc, binc, movestogo} | {movetime} | {depth} | {nodes} | {} (endless).
export function goCommand(limits, ponder) {
  if (limits === undefined) limits = {};
  if (!isObject(limits)) fail('limits must be an object');
  onlyKeys(limits, ['wtime', 'btime', 'winc', 'binc', 'movestogo', 'movetime', 'depth', 'nodes'], 'limits');
  const parts = ['go'];
  if (ponder) parts.push('ponder');
  const clock = ['wtime', 'btime', 'winc', 'binc', 'movestogo'].filter((key) => key in limits);
  if (clock.length) {
    if (!('wtime' in limits) || !('btime' in limits)) fail('a clock needs wtime and btime');
    for (const key of clock) {
      const value = integer(limits[key], key === 'movestogo' ? 1 : 0, key === 'movestogo' ? 1000 : MAX_MS, key);
      parts.push(key, String(value));
    }
  }
  if ('movetime' in limits) parts.push('movetime', String(integer(limits.movetime, 1, MAX_MS, 'movetime')));
  if ('depth' in limits) parts.push('depth', String(integer(limits.depth, 1, MAX_DEPTH, 'depth')));
  if ('nodes' in limits) parts.push('nodes', String(integer(limits.nodes, 1, MAX_NODES, 'nodes')));
  if (parts.length === (ponder ? 2 : 1)) {
    if (ponder) fail('pondering needs a clock');
    parts.push('infinite');
  }
  return { command: parts.join(' '), endless: parts[parts.length - 1] === 'infinite' || Boolean(ponder) };
}

// The longest a search with these limits may take before its answer is due.
export function searchAllowanceMs(limits, whiteToMove) {
  if (!limits) return null;
  if (limits.movetime !== undefined) return limits.movetime;
  if (limits.wtime !== undefined) return (whiteToMove ? limits.wtime : limits.btime) + (whiteToMove ? limits.winc ?? 0 : limits.binc ?? 0);
  return null;
}

// "setoption name <announced name> [value <checked value>]".
export function setOptionCommand(options, name, value) {
  if (typeof name !== 'string') fail('an option needs a name');
  const option = options.find((known) => known.name === name);
  if (!option) fail(`the engine has no option "${name.replace(/[^\x20-\x7e]/g, '?').slice(0, 40)}"`);
  if (option.name === 'UCI_Chess960') fail('UCI_Chess960 is set by the server for each search, from its position');
  switch (option.type) {
    case 'button':
      if (value !== undefined) fail(`${option.name} takes no value`);
      return { command: `setoption name ${option.name}` };
    case 'check':
      if (typeof value !== 'boolean') fail(`${option.name} must be true or false`);
      return { command: `setoption name ${option.name} value ${value}`, value };
    case 'spin':
      integer(value, option.min, option.max, option.name);
      return { command: `setoption name ${option.name} value ${value}`, value };
    case 'combo': {
      const choice = option.vars.find((known) => known === value);
      if (choice === undefined) fail(`${option.name} must be one of ${option.vars.join(', ')}`);
      return { command: `setoption name ${option.name} value ${choice}`, value: choice };
    }
    default:
      fail(`${option.name} cannot be set from the page`);
  }
  return null;
}

// The kinds of message a page may send, with the fields each may carry.
const MESSAGE_FIELDS = {
  newgame: ['type'],
  setoption: ['type', 'name', 'value'],
  go: ['type', 'id', 'fen', 'moves', 'limits', 'mode'],
  stop: ['type', 'id'],
  ponderhit: ['type', 'id'],
  ping: ['type', 'id'],
};

// A message from the page: an object of a known kind with known fields.
export function readMessage(text) {
  const bytes = Buffer.byteLength(text, 'utf8');
  if (bytes > MAX_MESSAGE_BYTES) fail(`message too long (${bytes} bytes, at most ${MAX_MESSAGE_BYTES})`);
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    fail('a message must be JSON');
  }
  if (!isObject(message) || typeof message.type !== 'string') fail('a message must be an object with a type');
  if (!Object.hasOwn(MESSAGE_FIELDS, message.type)) {
    fail(`unknown message type "${message.type.replace(/[^\x20-\x7e]/g, '?').slice(0, 40)}"`);
  }
  onlyKeys(message, MESSAGE_FIELDS[message.type], message.type);
  if ('id' in message) integer(message.id, 0, Number.MAX_SAFE_INTEGER, 'id');
  if (message.type === 'go') {
    if (!['play', 'ponder', 'analyse'].includes(message.mode ?? 'play')) fail('mode must be play, ponder or analyse');
    if (!('id' in message)) fail('a search needs an id');
  }
  return message;
}
