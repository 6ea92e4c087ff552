// A chess program run as a child process, talked to in lines as a GUI does.
import { spawn } from 'node:child_process';

const TRANSCRIPT_LINES = 400;

export class EngineProcessError extends Error {}

export class EngineProcess {
  constructor(path, { name = path, args = [], cwd, env } = {}) {
    this.name = name;
    this.path = path;
    this.lines = [];
    this.waiter = null;
    this.transcript = [];
    this.stderr = '';
    this.exited = false;
    this.exitCode = null;
    this.exitSignal = null;
    this.partial = '';
    this.child = spawn(path, args, { cwd, env: env ?? process.env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.exitPromise = new Promise((resolve) => {
      this.child.on('exit', (code, signal) => {
        this.exited = true;
        this.exitCode = code;
        this.exitSignal = signal;
        resolve({ code, signal });
        this.wake();
      });
    });
    this.child.on('error', (error) => {
      this.spawnError = error;
      this.exited = true;
      this.wake();
    });
    this.child.stdout.setEncoding('latin1');
    this.child.stdout.on('data', (chunk) => this.receive(chunk));
    this.child.stderr.setEncoding('latin1');
    this.child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-8000);
    });
    // A write to an engine that has died must not end the test run by itself.
    this.child.stdin.on('error', () => {});
  }

  receive(chunk) {
    const text = this.partial + chunk;
    const pieces = text.split('\n');
    this.partial = pieces.pop();
    for (let piece of pieces) {
      if (piece.endsWith('\r')) piece = piece.slice(0, -1);
      // Console mode prompts have no newline of their own.
      while (piece.startsWith('> ')) piece = piece.slice(2);
      this.note('<', piece);
      this.lines.push(piece);
    }
    this.wake();
  }

  wake() {
    if (this.waiter) {
      const waiter = this.waiter;
      this.waiter = null;
      waiter();
    }
  }

  note(direction, text) {
    this.transcript.push(`${direction} ${text}`);
    if (this.transcript.length > TRANSCRIPT_LINES) this.transcript.shift();
  }

  send(line) {
    this.note('>', line);
    if (!this.exited) this.child.stdin.write(line + '\n');
  }

  // The next line for which accept(line) is true, discarding the others.
  // Each line seen is offered to watch(line) first, which may throw.
  async waitFor(accept, timeoutMs, what, watch) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      while (this.lines.length > 0) {
        const line = this.lines.shift();
        if (watch) watch(line);
        if (accept(line)) return line;
      }
      if (this.exited) throw this.failure(`exited while waiting for ${what}`);
      const left = deadline - Date.now();
      if (left <= 0) return null;
      await new Promise((resolve) => {
        const timer = setTimeout(() => { this.waiter = null; resolve(); }, left);
        this.waiter = () => { clearTimeout(timer); resolve(); };
      });
    }
  }

  // Every line received and not yet read.
  drain() {
    const lines = this.lines;
    this.lines = [];
    return lines;
  }

  describeExit() {
    if (this.spawnError) return `could not be started: ${this.spawnError.message}`;
    if (this.exitSignal) return `killed by signal ${this.exitSignal}`;
    return `exit status ${this.exitCode}`;
  }

  failure(message) {
    let text = `${this.name}: ${message}`;
    if (this.exited) text += ` (${this.describeExit()})`;
    text += `\n--- last lines of the conversation with ${this.name}:\n${this.transcript.slice(-60).join('\n')}`;
    if (this.stderr) text += `\n--- stderr of ${this.name}:\n${this.stderr.slice(-3000)}`;
    return new EngineProcessError(text);
  }

  // Ends the process with `line` (e.g. "quit") and returns how it exited.
  async close(line, timeoutMs = 10000) {
    if (!this.exited && line) {
      this.send(line);
      this.child.stdin.end();
    }
    let timer;
    const timeout = new Promise((resolve) => {
      timer = setTimeout(() => resolve(null), timeoutMs);
    });
    const result = await Promise.race([this.exitPromise, timeout]);
    // A pending timer would keep the test process alive after the test.
    clearTimeout(timer);
    if (result === null) {
      this.child.kill('SIGKILL');
      await this.exitPromise;
      return { code: null, signal: 'SIGKILL', timedOut: true };
    }
    return result;
  }

  kill() {
    if (!this.exited) this.child.kill('SIGKILL');
  }
}
