// The bridge between one page and one engine: requests from the page are
// checked and turned into engine commands; the engine's answers go back
// as small records. A search is run one at a time; a newer request stops
// the one that runs. An engine that ends or stops answering is replaced
// and the search it owed is asked of the new one.
import { performance } from 'node:perf_hooks';
import { startEngine } from './engine.mjs';
import { parseBestMove, parseInfo } from './uci_lines.mjs';
import {
  RequestError, checkedGame, goCommand, positionCommand, readMessage, searchAllowanceMs, setOptionCommand,
} from './requests.mjs';

const RESTART_WINDOW_MS = 60_000;
const MAX_RESTARTS = 3;
// Requests that may wait for a running search; a page that sends more is
// refused rather than let the queue grow without end.
const MAX_WAITING = 64;

export function createSession({ send, engine: engineConfig, timeoutMs, trace }) {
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
    known: null,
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
    send({ type: 'engine', name: engine.name, pid: engine.pid, options: state.options });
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

  function handle(message) {
    if (state.queue.length >= MAX_WAITING && ['newgame', 'setoption'].includes(message.type)) {
      throw new RequestError(`too many requests are waiting (${MAX_WAITING}); wait for the engine's answers`);
    }
    switch (message.type) {
      case 'ping':
        send({ type: 'pong', id: message.id });
        return;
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
        const mode = message.mode ?? 'play';
        if (mode === 'ponder' && !hasOption('Ponder', 'check')) throw new RequestError('this engine does not ponder');
        const game = checkedGame(message.fen, message.moves ?? [], state.known);
        state.known = game;
        if (game.chess.moves().length === 0) throw new RequestError('the game is over: there is no move to search');
        const go = goCommand(message.limits, mode === 'ponder');
        const allowance = searchAllowanceMs(message.limits, game.chess.turn() === 'w');
        state.queue = state.queue.filter((action) => action.kind !== 'search');
        state.queue.push({ kind: 'search', id: message.id, mode, position: positionCommand(game), go, allowance,
          limits: message.limits });
        break;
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
          throw new RequestError('no ponder search with that id is running');
        }
        current.pondering = false;
        current.action = { ...current.action, mode: 'play', go: goCommand(current.action.limits, false) };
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
      if (state.failed) {
        send({ type: 'error', code: 'engine-failed', message: 'The engine cannot be started; reload the page to try again.' });
        return;
      }
      try {
        handle(readMessage(text));
      } catch (error) {
        if (!(error instanceof RequestError)) throw error;
        send({ type: 'error', code: 'refused', message: error.message });
      }
    },
    close() {
      state.closed = true;
      clearInterval(watchdog);
      state.engine?.close();
      state.engine = null;
    },
    enginePid: () => state.engine?.pid ?? null,
  };
}
