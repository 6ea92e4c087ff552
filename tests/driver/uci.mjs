// An engine spoken to through UCI: the whole game is sent with every "go".
import { EngineProcess } from './process.mjs';

export class UciEngine {
  // options: name, args, cwd, env; setoptions: { Name: value }; go: { depth, movetime, nodes }
  // replaces the clocks when given.
  constructor(path, options = {}) {
    this.path = path;
    this.name = options.name ?? path;
    this.options = options;
    this.protocol = 'uci';
    this.id = {};
    this.engineOptions = [];
    this.moves = [];
    this.fen = null;
  }

  async ready() {
    this.process.send('isready');
    const line = await this.process.waitFor((text) => text === 'readyok', 10000, 'readyok');
    if (line === null) throw this.process.failure('no readyok within 10 s');
  }

  async start() {
    this.process = new EngineProcess(this.path, {
      name: this.name, args: this.options.args, cwd: this.options.cwd, env: this.options.env,
    });
    this.process.send('uci');
    const line = await this.process.waitFor(
      (text) => text === 'uciok',
      10000,
      'uciok',
      (text) => {
        const id = /^id\s+(name|author)\s+(.*)$/.exec(text);
        if (id) this.id[id[1]] = id[2];
        if (text.startsWith('option ')) this.engineOptions.push(text);
      },
    );
    if (line === null) throw this.process.failure('no uciok within 10 s');
    if (this.id.name) this.name = `${this.name} (${this.id.name})`;
    this.process.name = this.name;
    for (const [option, value] of Object.entries(this.options.setoptions ?? {})) {
      this.process.send(`setoption name ${option} value ${value}`);
    }
    await this.ready();
    return this;
  }

  async newGame({ timeControl, depth, fen, variant } = {}) {
    this.process.drain();
    const chess960 = variant === 'chess960';
    if (chess960 !== (this.chess960 ?? false)) {
      this.process.send(`setoption name UCI_Chess960 value ${chess960}`);
      this.chess960 = chess960;
    }
    this.moves = [];
    this.fen = fen ?? null;
    this.timeControl = timeControl;
    this.depth = depth;
    this.process.send('ucinewgame');
    await this.ready();
  }

  force(moves) {
    this.moves.push(...moves);
  }

  observe(move) {
    this.moves.push(move);
  }

  own(move) {
    this.moves.push(move);
  }

  goCommand({ whiteMs, blackMs, movesToGo }) {
    const fixed = this.options.go;
    if (fixed) {
      return 'go' + Object.entries(fixed).map(([key, value]) => ` ${key} ${value}`).join('');
    }
    let command = `go wtime ${Math.max(0, Math.floor(whiteMs))} btime ${Math.max(0, Math.floor(blackMs))}`;
    const incMs = (this.timeControl?.incSeconds ?? 0) * 1000;
    command += ` winc ${incMs} binc ${incMs}`;
    if (movesToGo) command += ` movestogo ${movesToGo}`;
    if (this.depth) command += ` depth ${this.depth}`;
    return command;
  }

  async think(clocks) {
    const start = this.fen ? `position fen ${this.fen}` : 'position startpos';
    this.process.send(this.moves.length ? `${start} moves ${this.moves.join(' ')}` : start);
    this.process.send(this.goCommand(clocks));
    const started = performance.now();
    // The last score of the search, from the side to move: { cp } or { mate }.
    let score = null;
    const watch = (text) => {
      const found = /^info\s.*\bscore\s+(cp|mate)\s+(-?\d+)/.exec(text);
      if (found && !/\b(lowerbound|upperbound)\b/.test(text)) score = { [found[1]]: Number(found[2]) };
    };
    const line = await this.process.waitFor((text) => /^bestmove\s/.test(text), clocks.timeoutMs, 'bestmove', watch);
    const elapsedMs = performance.now() - started;
    if (line === null) return null;
    return { move: line.split(/\s+/)[1], elapsedMs, score };
  }

  endGame() {}

  failure(message) {
    return this.process.failure(message);
  }

  async quit() {
    return this.process.close('quit');
  }
}
