// An engine spoken to through the xboard protocol (CECP version 2), sending only
// what a GUI sends and only what the engine asked for.
import { EngineProcess } from './process.mjs';

const FEATURE_PAIR = /([a-zA-Z_]+)=("([^"]*)"|\S+)/g;

export function parseFeatures(line, into) {
  for (const match of line.slice('feature '.length).matchAll(FEATURE_PAIR)) {
    into[match[1]] = match[3] !== undefined ? match[3] : match[2];
  }
  return into;
}

function levelText({ mps, baseSeconds, incSeconds = 0 }) {
  const minutes = Math.floor(baseSeconds / 60);
  const seconds = baseSeconds % 60;
  const base = seconds === 0 ? `${minutes}` : `${minutes}:${String(seconds).padStart(2, '0')}`;
  return `level ${mps} ${base} ${incSeconds}`;
}

export class CecpEngine {
  // options: name, args, cwd, env; sendResult (false for engines that break on "result");
  // ponder: "hard" at the start of each game (think on the opponent's time);
  // askHints: "hint" after each of the engine's moves, to count how often the
  // reply it expects is played (this.hints).
  constructor(path, options = {}) {
    this.path = path;
    this.name = options.name ?? path;
    this.options = options;
    this.protocol = 'cecp';
    this.features = {};
    this.inForce = false;
    this.pending = [];
    this.hints = { asked: 0, answered: 0, hits: 0 };
  }

  async start() {
    this.process = new EngineProcess(this.path, {
      name: this.name, args: this.options.args, cwd: this.options.cwd, env: this.options.env,
    });
    this.process.send('xboard');
    this.process.send('protover 2');
    // A protocol 2 engine announces its features; done=0 asks for patience
    // until done=1, and an engine that says nothing gets two seconds.
    let waitingForDone = false;
    for (;;) {
      const line = await this.process.waitFor(
        (text) => text.startsWith('feature '),
        waitingForDone ? 10000 : 2000,
        'its features',
      );
      if (line === null) {
        if (waitingForDone) throw this.process.failure('announced done=0 but never done=1');
        break;
      }
      parseFeatures(line, this.features);
      if (/\bdone=1\b/.test(line)) break;
      if (/\bdone=0\b/.test(line)) waitingForDone = true;
    }
    if (this.features.myname) this.name = `${this.name} (${this.features.myname})`;
    this.process.name = this.name;
    return this;
  }

  get usesUsermove() {
    return this.features.usermove === '1';
  }

  moveCommand(move) {
    return this.usesUsermove ? `usermove ${move}` : move;
  }

  async newGame({ timeControl, depth, fen, variant } = {}) {
    this.inForce = false;
    this.pending = [];
    this.process.drain();
    this.process.send('new');
    // Chess960 follows "new", as xboard sends it; the position then comes with setboard.
    if (variant === 'chess960') this.process.send('variant fischerandom');
    if (this.options.ponder) this.process.send('hard');
    if (fen) {
      if (this.features.setboard !== '1') throw new Error(`${this.name} cannot be given a position (no setboard=1)`);
      this.process.send('force');
      this.process.send(`setboard ${fen}`);
      this.inForce = true;
    }
    if (timeControl) this.process.send(levelText(timeControl));
    if (depth) this.process.send(`sd ${depth}`);
  }

  // Moves played by the GUI for both sides (an opening, a game replayed).
  force(moves) {
    if (!this.inForce) this.process.send('force');
    this.inForce = true;
    for (const move of moves) this.process.send(this.moveCommand(move));
  }

  // A move of the game that this engine did not choose.
  observe(move) {
    if (this.hintAsked) {
      this.hintAsked = false;
      const index = this.process.lines.findIndex((line) => line.startsWith('Hint: '));
      if (index >= 0) {
        const hint = this.process.lines.splice(index, 1)[0].split(/\s+/)[1];
        this.hints.answered += 1;
        if (hint === move) this.hints.hits += 1;
      }
    }
    if (this.inForce) this.process.send(this.moveCommand(move));
    else this.pending.push(move);
  }

  // This engine's own move, already known to it.
  own() {
    if (this.options.askHints && !this.inForce) {
      this.process.send('hint');
      this.hints.asked += 1;
      this.hintAsked = true;
    }
  }

  // Asks for a move; clocks are in milliseconds. Returns { move } or { claim },
  // or null when nothing came within timeoutMs.
  async think({ ownMs, opponentMs, timeoutMs }) {
    const time = `time ${Math.max(0, Math.floor(ownMs / 10))}`;
    const otim = `otim ${Math.max(0, Math.floor(opponentMs / 10))}`;
    if (this.inForce || this.pending.length === 0) {
      for (const move of this.pending) this.process.send(this.moveCommand(move));
      this.pending = [];
      this.process.send(time);
      this.process.send(otim);
      this.process.send('go');
      this.inForce = false;
    } else {
      if (this.pending.length !== 1) throw new Error('more than one move to pass on outside force mode');
      this.process.send(time);
      this.process.send(otim);
      this.process.send(this.moveCommand(this.pending.pop()));
    }
    const started = performance.now();
    const line = await this.process.waitFor(
      (text) => /^move\s+\S/.test(text) || /^(resign|1-0|0-1|1\/2-1\/2)\b/.test(text),
      timeoutMs,
      'its move',
      (text) => {
        if (/^(Illegal move|Error)/.test(text)) throw this.process.failure(`rejected a command: "${text}"`);
      },
    );
    const elapsedMs = performance.now() - started;
    if (line === null) return null;
    const move = /^move\s+(\S+)/.exec(line);
    return move ? { move: move[1], elapsedMs } : { claim: line, elapsedMs };
  }

  endGame(result, reason) {
    if (this.options.sendResult !== false) this.process.send(`result ${result} {${reason}}`);
  }

  failure(message) {
    return this.process.failure(message);
  }

  async quit() {
    return this.process.close('quit');
  }
}
