// The endgame tables for the page: each legal move of a position with few
// enough men, with its result for the side that plays it (win, cursed win,
// draw, blessed loss, loss) and the distance to zeroing (DTZ, in plies) of
// the position it leads to, best first. The tables are probed by Debian's
// `fathom` command, one run per position after a move: the program is run
// without a shell, its arguments an array built from the tables' folder
// (the server's own setting) and a FEN the rules library wrote, each run
// ended after a time limit; few runs go at once and answers are kept.
// Checkmate, stalemate and bare material are the rules' to say (fathom
// does not see a mate on the board).
import { execFile } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { delimiter, resolve } from 'node:path';
import { Chess } from 'chess.js';
import { hasRookFiles } from '../public/js/chess960.js';
import { RequestError, checkedFen } from './requests.mjs';

export const FATHOM = '/usr/games/fathom';
const TABLE_NAME = /^K[QRBNP]*vK[QRBNP]*\.rtbw$/;
// fathom's results for the side to move, worst first, and the page's names
// of them; the side that moved there has the same list the other way round.
const RESULTS = ['Loss', 'BlessedLoss', 'Draw', 'CursedWin', 'Win'];
const NAMES = ['loss', 'blessed-loss', 'draw', 'cursed-win', 'win'];
const SIDE_RESULT = Object.fromEntries(RESULTS.map((wdl, i) => [wdl, NAMES[i]]));
// The result of the side to move, said for the side that moved there.
const MOVER = Object.fromEntries(RESULTS.map((wdl, i) => [wdl, NAMES[NAMES.length - 1 - i]]));
const RANK = Object.fromEntries(NAMES.map((name, i) => [name, i]));

// The tables found in `pathText` (folders between ':'): the folders, and
// the most men of a table there (0 when there is none). A folder whose name
// holds a control character is passed over (the name goes into an engine
// command line).
export function findTables(pathText) {
  const folders = [];
  let largest = 0;
  for (const part of (pathText ?? '').split(delimiter)) {
    if (!part || /[\x00-\x1f\x7f]/.test(part)) continue;
    const folder = resolve(part);
    let names;
    try {
      if (!statSync(folder).isDirectory()) continue;
      names = readdirSync(folder);
    } catch {
      continue;
    }
    folders.push(folder);
    for (const name of names) {
      if (TABLE_NAME.test(name)) largest = Math.max(largest, name.length - '.rtbw'.length - 1);
    }
  }
  return { folders, largest: folders.length ? largest : 0 };
}

// The FEN of a request (text from the page), checked and written afresh.
export function tableRequestFen(text) {
  const fen = checkedFen(text);
  if (hasRookFiles(fen)) throw new RequestError('the tables hold no Chess960 castling');
  return fen;
}

const menOf = (fen) => fen.split(' ')[0].replace(/[^pnbrqkPNBRQK]/g, '').length;

// fathom's result for the side to move and its DTZ, or null when it could
// not probe the position.
export function readFathom(text) {
  const wdl = /^\[WDL "([A-Za-z]+)"\]$/m.exec(text)?.[1];
  const dtz = /^\[DTZ "(\d{1,4})"\]$/m.exec(text)?.[1];
  if (!RESULTS.includes(wdl) || dtz === undefined) return null;
  return { wdl, dtz: Number(dtz) };
}

// Sorts the moves best first for the side that plays them: the better
// result; among wins the nearest zeroing (a mate first, then a capture or
// a pawn move, then the fewest plies to one), among losses the farthest;
// then by the DTZ after the move, then by SAN.
function byBest(one, two) {
  const rank = (move) => (move.result === null ? -1 : RANK[move.result]);
  if (rank(one) !== rank(two)) return rank(two) - rank(one);
  const distance = (move) => (move.checkmate ? -1 : move.zeroing ? 0 : move.dtz ?? 0);
  const sign = rank(one) > RANK.draw ? 1 : rank(one) >= 0 && rank(one) < RANK.draw ? -1 : 0;
  if (sign && distance(one) !== distance(two)) return sign * (distance(one) - distance(two));
  if (sign && one.dtz !== two.dtz) return sign * ((one.dtz ?? 0) - (two.dtz ?? 0));
  return one.san < two.san ? -1 : one.san > two.san ? 1 : 0;
}

// `path`: the tables' folders (SYZYGY_PATH); `running` runs at once, each
// cut after `timeoutMs`; more than `queue` runs waiting make the tables
// busy (new requests are turned away); `keep` answers kept.
export function createTables({ path, fathom = FATHOM, timeoutMs = 5000, running = 4, queue = 512, keep = 4000 } = {}) {
  const { folders, largest } = findTables(path);
  const pathArgument = `--path=${folders.join(delimiter)}`;
  const known = new Map();
  const waiting = [];
  let active = 0;

  const runFathom = (args, limit) => new Promise((done) => {
    execFile(fathom, args, { timeout: limit, killSignal: 'SIGKILL', maxBuffer: 256 * 1024, encoding: 'utf8', shell: false },
      (error, stdout) => done(error ? null : stdout));
  });

  function slot() {
    if (active < running) {
      active += 1;
      return Promise.resolve();
    }
    return new Promise((go) => waiting.push(go));
  }
  function release() {
    const next = waiting.shift();
    if (next) next();
    else active -= 1;
  }

  // fathom's answer for a FEN the rules wrote, kept (the oldest go first).
  async function probeFen(fen) {
    if (known.has(fen)) {
      const answer = known.get(fen);
      known.delete(fen);
      known.set(fen, answer);
      return answer;
    }
    await slot();
    let answer;
    try {
      const text = await runFathom([pathArgument, fen], timeoutMs);
      answer = text === null ? null : readFathom(text);
    } finally {
      release();
    }
    if (answer) {
      known.set(fen, answer);
      if (known.size > keep) known.delete(known.keys().next().value);
    }
    return answer;
  }

  // The answer for a position: { state: 'ok', fen, men, largest, root, moves }, or
  // a state without moves: 'none' (no tables), 'too-many' (men), 'castling'.
  async function probe(text) {
    const fen = tableRequestFen(text);
    const men = menOf(fen);
    if (!folders.length || largest === 0) return { state: 'none', fen, men, largest };
    if (men > largest) return { state: 'too-many', fen, men, largest };
    if (fen.split(' ')[2] !== '-') return { state: 'castling', fen, men, largest };
    const chess = new Chess(fen);
    const root = chess.isCheckmate() ? { result: 'loss', dtz: 0, checkmate: true }
      : chess.isStalemate() ? { result: 'draw', dtz: 0, stalemate: true } : null;
    const legal = chess.moves({ verbose: true });
    const [rootProbe, ...after] = await Promise.all([
      root ? Promise.resolve(null) : probeFen(fen),
      ...legal.map(async (move) => {
        const child = new Chess(fen);
        child.move(move);
        const entry = {
          uci: move.lan, san: move.san, zeroing: move.piece === 'p' || Boolean(move.captured),
          result: null, dtz: null, checkmate: false, stalemate: false,
        };
        if (child.isCheckmate()) return { ...entry, result: 'win', dtz: 0, checkmate: true };
        if (child.isStalemate()) return { ...entry, result: 'draw', dtz: 0, stalemate: true };
        const found = await probeFen(child.fen());
        if (found) return { ...entry, result: MOVER[found.wdl], dtz: found.dtz };
        // Bare kings and the like, when no table of them is kept.
        if (child.isInsufficientMaterial()) return { ...entry, result: 'draw', dtz: 0 };
        return entry;
      }),
    ]);
    const rootAnswer = root ?? (rootProbe ? { result: SIDE_RESULT[rootProbe.wdl], dtz: rootProbe.dtz } : null);
    return { state: 'ok', fen, men, largest, root: rootAnswer, moves: after.sort(byBest) };
  }

  const busy = () => waiting.length > queue;
  return { configured: folders.length > 0 && largest > 0, largest, path: folders.join(delimiter), probe, busy };
}

// An HTTP request for the tables: GET /tables (what is configured) or
// /tables?fen=FEN (a position), no other field; the answer's status and
// record. Requests another site's page makes are refused.
export async function answerTables(tables, request, url) {
  if (request.headers['sec-fetch-site'] === 'cross-site' ||
    (request.headers.origin !== undefined && request.headers.origin !== `http://${request.headers.host}`)) {
    return [403, { state: 'refused', message: 'only the page itself may ask for the tables' }];
  }
  const keys = [...url.searchParams.keys()];
  if (keys.some((key) => key !== 'fen') || keys.length > 1) {
    return [400, { state: 'refused', message: 'a table request has one field, fen' }];
  }
  if (!keys.length) return [200, { state: tables.configured ? 'ready' : 'none', largest: tables.largest }];
  if (tables.busy()) return [503, { state: 'busy', message: 'the tables are busy; ask again in a moment' }];
  try {
    return [200, await tables.probe(url.searchParams.get('fen'))];
  } catch (error) {
    if (error instanceof RequestError) return [400, { state: 'refused', message: error.message }];
    return [500, { state: 'failed', message: 'the tables could not be probed' }];
  }
}
