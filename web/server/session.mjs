// The bridge between one page and one engine: requests from the page are
// checked and turned into engine commands; the engine's answers go back
// as small records. A search is run one at a time; a newer request stops
// the one that runs. An engine that ends or stops answering is replaced
// and the search it owed is asked of the new one.
//
// Requests are handled in the order they came. The page's game is kept,
// so that a search in a game that grew costs the check of the new moves
// only; a longer check is done a slice at a time, out of the time the
// page may take (pacing.mjs), and requests that come meanwhile wait for it
// (a newer search, a new game or a stop of that search ends it).
import { performance } from 'node:perf_hooks';
import { startEngine } from './engine.mjs';
import { parseBestMove, parseInfo } from './uci_lines.mjs';
import {
  RequestError, gameCheck, goCommand, positionCommand, readMessage, searchAllowanceMs, setOptionCommand,
} from './requests.mjs';

const RESTART_WINDOW_MS = 60_000;
const MAX_RESTARTS = 3;
// Requests that may wait for a running search; a page that sends more is
// refused rather than let the queue grow without end.
const MAX_WAITING = 64;
// The longest the server checks a game without serving other pages.
const SLICE_MS = 4;
// Without a connection's pacing, the session takes what time it needs.
const UNPACED = { charged: (work) => work(), waitMs: () => 0, backlog: () => {} };

export function createSession({ send, pacing = UNPACED, engine: engineConfig, timeoutMs, trace }) {
  const state = {
    engine: null,
    options: null,
    ready: false,
    pendingReady: 0,
    readySentAt: 0,
    syncing: false,
    current: null,
    queue: [],
    settings: new Map(),
    engineBook: null,
    // Whether the engine plays Chess960 now (UCI_Chess960).
    engineChess960: false,
    known: null,
    unread: [],
    unreadBytes: 0,
    waiting: [],
    checking: null,
    turn: null,
    restarts: [],
    hangReason: null,
    closed: false,
    failed: false,
  };

  const now = () => performance.now();
  const hasOption = (name, type) => state.options?.some((option) => option.name === name && option.type === type);

  function sendReady() {
    state.pendingReady += 1;
    state.readySentAt = now();
    state.engine.send('isready');
  }

  async function launch() {
    let engine;
    try {
      engine = await startEngine({
        ...engineConfig,
        trace,
        handshakeMs: timeoutMs,
        onLine: receive,
        onExit: (ended, text) => {
          if (ended === state.engine) lost(state.hangReason ?? `it ended (${text})`);
        },
      });
    } catch (error) {
      if (!state.closed) lost(error.message);
      return;
    }
    if (state.closed) {
      engine.close();
      return;
    }
    state.engine = engine;
    state.hangReason = null;
    state.pendingReady = 0;
    if (!state.options) state.options = engine.options;
    const book = state.options.find((option) => option.name === 'OwnBook' && option.type === 'check');
    state.engineBook = book ? book.default : null;
    state.engineChess960 = state.options.find((option) => option.name === 'UCI_Chess960' && option.type === 'check')?.default ?? false;
    send({ type: 'engine', name: engine.name, pid: engine.pid, options: state.options, book: engineConfig.book ?? null });
    for (const line of engineConfig.setup ?? []) engine.send(line);
    for (const setting of state.settings.values()) {
      engine.send(setting.command);
      if (setting.name === 'OwnBook') state.engineBook = setting.value;
    }
    state.syncing = true;
    sendReady();
  }

  function lost(reason) {
    const current = state.current;
    state.engine = null;
    state.ready = false;
    state.syncing = false;
    state.current = null;
    if (current && !current.stopping) state.queue.unshift(current.action);
    if (state.closed || state.failed) return;
    const time = now();
    state.restarts = state.restarts.filter((at) => time - at < RESTART_WINDOW_MS);
    if (state.restarts.length >= MAX_RESTARTS) {
      state.failed = true;
      send({ type: 'error', code: 'engine-failed',
        message: `The engine failed ${MAX_RESTARTS} times in a minute (last: ${reason}); reload the page to try again.` });
      return;
    }
    state.restarts.push(time);
    send({ type: 'engine-lost', reason, message: `The engine was lost (${reason}); a new one is starting.` });
    launch();
  }

  function receive(engine, line) {
    if (engine !== state.engine) return;
    const word = line.trim().split(/\s+/, 1)[0];
    if (word === 'readyok') {
      if (state.pendingReady > 0) state.pendingReady -= 1;
      if (state.pendingReady === 0 && state.syncing) {
        state.syncing = false;
        state.ready = true;
        pump();
      }
    } else if (word === 'bestmove') {
      const best = parseBestMove(line);
      const done = state.current;
      if (!best || !done) return;
      state.current = null;
      send({ type: 'bestmove', id: done.id, move: best.move, ponder: best.ponder, stopped: done.stopping,
        at: performance.timeOrigin + now() });
      pump();
    } else if (word === 'info') {
      const info = parseInfo(line);
      if (!info) return;
      if (info.text !== undefined) send({ type: 'info-string', text: info.text });
      else if (state.current && !state.current.stopping) send({ type: 'info', id: state.current.id, ...info });
    }
  }

  function pump() {
    if (state.closed || !state.engine || !state.ready) return;
    if (state.current) {
      const superseded = state.queue.some((action) => action.kind === 'search' || action.kind === 'newgame');
      if (superseded && !state.current.stopping) {
        state.current.stopping = true;
        state.engine.send('stop');
      }
      return;
    }
    while (state.queue.length) {
      const action = state.queue.shift();
      if (action.kind === 'setoption') {
        state.engine.send(action.command);
        if (action.name === 'OwnBook') state.engineBook = action.value;
      } else if (action.kind === 'newgame') {
        state.engine.send('ucinewgame');
        state.syncing = true;
        state.ready = false;
        sendReady();
        return;
      } else if (action.kind === 'search') {
        startSearch(action);
        return;
      }
    }
  }

  function startSearch(action) {
    if (state.engineBook !== null) {
      // Analysis searches; the book's instant answer has no score to show.
      const wanted = action.mode === 'analyse' ? false : state.settings.get('OwnBook')?.value ?? bookDefault();
      if (wanted !== state.engineBook) {
        state.engine.send(`setoption name OwnBook value ${wanted}`);
        state.engineBook = wanted;
      }
    }
    if (action.chess960 !== state.engineChess960) {
      state.engine.send(`setoption name UCI_Chess960 value ${action.chess960}`);
      state.engineChess960 = action.chess960;
    }
    state.engine.send(action.position);
    state.engine.send(action.go.command);
    const allowance = action.go.endless ? null : action.allowance;
    state.current = {
      id: action.id,
      action,
      stopping: false,
      pondering: action.mode === 'ponder',
      deadline: allowance === null ? null : now() + allowance + timeoutMs,
    };
  }

  function bookDefault() {
    return state.options.find((option) => option.name === 'OwnBook').default;
  }

  function refused(error) {
    if (!(error instanceof RequestError)) throw error;
    send({ type: 'error', code: 'refused', message: error.message });
  }

  // Requests are taken in turns of at most SLICE_MS, each when the page
  // has time left: those not yet read first (answering pings at once and
  // ending a check that a newer request makes useless), then the check
  // under way, then the requests that wait, one by one.
  function takeTurn() {
    state.turn = null;
    if (state.closed) return;
    const wait = pacing.waitMs();
    if (wait > 0) {
      state.turn = setTimeout(takeTurn, Math.ceil(wait));
      return;
    }
    const until = now() + SLICE_MS;
    pacing.charged(() => {
      while (!state.closed && now() < until && workStep(until));
    });
    pacing.backlog(state.unreadBytes);
    if (!state.closed && (state.unread.length || state.checking || state.waiting.length)) {
      state.turn = setImmediate(takeTurn);
    }
  }

  // One piece of the page's work; false when there is none.
  function workStep(until) {
    if (state.unread.length) {
      const text = state.unread.shift();
      state.unreadBytes -= text.length;
      read(text);
    } else if (state.checking) {
      const job = state.checking;
      try {
        if (job.check.step(until)) {
          state.checking = null;
          placeSearch(job);
        }
      } catch (error) {
        state.checking = null;
        refused(error);
      }
    } else if (state.waiting.length) {
      const entry = state.waiting.shift();
      if (entry.search && state.waiting.some((later) => supersedes(later, entry.message.id))) {
        dropSearch();
      } else {
        try {
          handle(entry.message, until);
        } catch (error) {
          refused(error);
        }
      }
    } else {
      return false;
    }
    return true;
  }

  function read(text) {
    if (state.failed) {
      send({ type: 'error', code: 'engine-failed', message: 'The engine cannot be started; reload the page to try again.' });
      return;
    }
    let message;
    try {
      message = readMessage(text);
    } catch (error) {
      refused(error);
      return;
    }
    if (message.type === 'ping') {
      send({ type: 'pong', id: message.id });
      return;
    }
    if (state.waiting.length >= MAX_WAITING) {
      refused(new RequestError(`too many requests are waiting (${MAX_WAITING}); wait for the engine's answers`));
      return;
    }
    const entry = { message, search: message.type === 'go' && !refusedSearch(message) };
    if (state.checking && supersedes(entry, state.checking.id)) {
      state.checking = null;
      dropSearch();
    }
    state.waiting.push(entry);
  }

  // Whether a later request leaves nothing for the search `id` to do: a
  // newer search (one that will not be refused), a new game, or its stop.
  function supersedes(later, id) {
    const { type } = later.message;
    return later.search || type === 'newgame' || (type === 'stop' && (later.message.id === undefined || later.message.id === id));
  }

  function refusedSearch(message) {
    try {
      searchJob(message);
      return false;
    } catch (error) {
      if (!(error instanceof RequestError)) throw error;
      return true;
    }
  }

  // A search given up before its check ends still ends those before it.
  function dropSearch() {
    state.queue = state.queue.filter((action) => action.kind !== 'search');
    if (state.current && !state.current.stopping) {
      state.current.stopping = true;
      state.engine?.send('stop');
    }
  }

  // A search whose game passed its check waits for the engine.
  function placeSearch({ message, mode, go, check }) {
    const game = check.game;
    state.known = game;
    if (game.chess.moves().length === 0) throw new RequestError('the game is over: there is no move to search');
    if (game.chess960 && !hasOption('UCI_Chess960', 'check')) throw new RequestError('this engine does not play Chess960');
    const allowance = searchAllowanceMs(message.limits, game.chess.turn() === 'w');
    state.queue = state.queue.filter((action) => action.kind !== 'search');
    state.queue.push({ kind: 'search', id: message.id, mode, position: positionCommand(game), go, allowance,
      limits: message.limits, chess960: game.chess960 });
    pump();
  }

  const asPlay = (action) => ({ ...action, mode: 'play', go: goCommand(action.limits, false) });

  // A search's request checked but for the legality of its moves.
  function searchJob(message) {
    const mode = message.mode ?? 'play';
    if (mode === 'ponder' && !hasOption('Ponder', 'check')) throw new RequestError('this engine does not ponder');
    const check = gameCheck(message.fen, message.moves ?? [], state.known);
    return { id: message.id, message, mode, go: goCommand(message.limits, mode === 'ponder'), check };
  }

  function handle(message, until) {
    if (state.queue.length >= MAX_WAITING && ['newgame', 'setoption'].includes(message.type)) {
      throw new RequestError(`too many requests are waiting (${MAX_WAITING}); wait for the engine's answers`);
    }
    switch (message.type) {
      case 'newgame':
        state.queue = state.queue.filter((action) => action.kind !== 'search');
        state.queue.push({ kind: 'newgame' });
        break;
      case 'setoption': {
        if (!state.options) throw new RequestError('the engine is still starting');
        const checked = setOptionCommand(state.options, message.name, message.value);
        const action = { kind: 'setoption', name: message.name, command: checked.command, value: checked.value };
        if (checked.value !== undefined) state.settings.set(message.name, action);
        state.queue.push(action);
        break;
      }
      case 'go': {
        const job = searchJob(message);
        // The rest of a long check is left for the next turns.
        if (job.check.step(until)) placeSearch(job);
        else state.checking = job;
        return;
      }
      case 'stop':
        state.queue = state.queue.filter((action) => action.kind !== 'search' ||
          (message.id !== undefined && action.id !== message.id));
        if (state.current && !state.current.stopping && (message.id === undefined || message.id === state.current.id)) {
          state.current.stopping = true;
          state.engine?.send('stop');
        }
        return;
      case 'ponderhit': {
        const current = state.current;
        if (!current || current.id !== message.id || !current.pondering || current.stopping) {
          // One that waits (for the engine that replaces a lost one, say) is asked as the search for the move.
          const waiting = state.queue.findIndex((action) => action.kind === 'search' && action.id === message.id &&
            action.mode === 'ponder');
          if (waiting < 0) throw new RequestError('no ponder search with that id is running');
          state.queue[waiting] = asPlay(state.queue[waiting]);
          return;
        }
        current.pondering = false;
        current.action = asPlay(current.action);
        const allowance = current.action.allowance;
        current.deadline = allowance === null ? null : now() + allowance + timeoutMs;
        state.engine?.send('ponderhit');
        return;
      }
      default:
        throw new RequestError('unknown message');
    }
    pump();
  }

  // An engine that owes an answer is asked "isready" now and then; when it
  // stays silent, or a timed search runs far past its time, it is replaced.
  const watchdog = setInterval(() => {
    const engine = state.engine;
    if (!engine || state.closed) return;
    const time = now();
    const owed = state.current !== null || state.pendingReady > 0;
    if (!owed) return;
    let hung = null;
    if (state.pendingReady > 0 && time - state.readySentAt > timeoutMs) hung = `no answer to isready within ${timeoutMs} ms`;
    if (state.current?.deadline && time > state.current.deadline) hung = 'no best move long after the search time';
    if (hung) {
      state.hangReason = `it stopped answering: ${hung}`;
      engine.kill();
      return;
    }
    if (state.current && state.pendingReady === 0 && time - state.readySentAt > timeoutMs / 2) sendReady();
  }, Math.max(50, Math.min(1000, timeoutMs / 10)));
  watchdog.unref();

  launch();

  return {
    receive(text) {
      state.unread.push(text);
      state.unreadBytes += text.length;
      if (state.turn === null) takeTurn();
      else pacing.backlog(state.unreadBytes);
    },
    close() {
      state.closed = true;
      state.checking = null;
      clearInterval(watchdog);
      state.engine?.close();
      state.engine = null;
    },
    enginePid: () => state.engine?.pid ?? null,
  };
}
