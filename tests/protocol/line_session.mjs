// A running engine process driven line by line, as a GUI drives it.
import { spawn } from 'node:child_process';

// The executables under test: orvel64 always, the 32-bit orvel when built.
export function executables() {
  const list = [];
  if (process.env.ORVEL64) list.push({ name: 'orvel64', path: process.env.ORVEL64 });
  if (process.env.ORVEL32) list.push({ name: 'orvel', path: process.env.ORVEL32 });
  return list;
}

export const SANITIZED = process.env.ORVEL_SANITIZED === '1';

// Starts the engine (with options.args, if any, as its arguments); every
// line it prints is kept in `lines`. `expect` waits for the next line
// (after the last one expected) that matches.
export function startSession(path, options = {}) {
  const child = spawn(path, options.args ?? [], { cwd: options.cwd, stdio: ['pipe', 'pipe', 'pipe'] });
  const session = { child, lines: [], cursor: 0, exitCode: null, stderr: '' };
  let partial = '';
  let waiter = null;
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      session.exitCode = code;
      session.signal = signal;
      if (waiter) waiter.check();
      resolve(code);
    });
  });
  child.stdout.on('data', (data) => {
    partial += data.toString();
    const parts = partial.split('\n');
    partial = parts.pop();
    session.lines.push(...parts);
    if (waiter) waiter.check();
  });
  child.stderr.on('data', (data) => {
    session.stderr += data.toString();
  });
  child.stdin.on('error', () => {});

  session.send = (line) => {
    child.stdin.write(line + '\n');
  };

  // Resolves with the first matching line after the cursor and moves the
  // cursor past it; rejects after timeoutMs or when the engine exits first.
  session.expect = (match, timeoutMs = 10000) => {
    const test = typeof match === 'function' ? match : (line) => match.test(line);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        waiter = null;
        reject(new Error(`no line matching ${match} within ${timeoutMs} ms; output:\n${session.lines.join('\n')}`));
      }, timeoutMs);
      waiter = {
        check() {
          while (session.cursor < session.lines.length) {
            const line = session.lines[session.cursor++];
            if (test(line)) {
              clearTimeout(timer);
              waiter = null;
              resolve(line);
              return;
            }
          }
          if (session.exitCode !== null || session.signal) {
            clearTimeout(timer);
            waiter = null;
            reject(new Error(`engine ended before a line matching ${match}; output:\n${session.lines.join('\n')}`));
          }
        },
      };
      waiter.check();
    });
  };

  // Lines printed after the cursor (they are not consumed).
  session.pending = () => session.lines.slice(session.cursor);

  session.waitExit = (timeoutMs = 10000) =>
    Promise.race([
      exited,
      new Promise((_, reject) => setTimeout(() => reject(new Error('engine did not exit')), timeoutMs)),
    ]);

  session.kill = () => {
    if (session.exitCode === null) child.kill('SIGKILL');
  };
  return session;
}

// Runs the engine on a whole script and returns its output lines and status.
export function runScript(path, lines, options = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(path, options.args ?? [], { cwd: options.cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (data) => {
      out += data.toString();
    });
    child.stderr.on('data', () => {});
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`script did not finish; output:\n${out}`));
    }, options.timeoutMs ?? 60000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, lines: out.split('\n') });
    });
    child.stdin.on('error', () => {});
    child.stdin.end(lines.map((line) => line + '\n').join(''));
  });
}

// The board printouts of the output lines, each as eight rows from rank 8 down.
export function boards(lines) {
  const found = [];
  lines.forEach((line, i) => {
    if (line === '###ABCDEFGH###') found.push(lines.slice(i + 1, i + 9).map((row) => row.slice(3)));
  });
  return found;
}

// The rows the engine prints for a FEN.
export function rowsOf(fen) {
  return fen.split(' ')[0].split('/').map((rank) => rank.replace(/[1-8]/g, (n) => '-'.repeat(Number(n))));
}

// A session of each protocol after its handshake, in `folder` when given
// (an empty one means no book).
export async function cecpSession(engine, folder) {
  const session = startSession(engine.path, { cwd: folder });
  session.send('xboard');
  session.send('protover 2');
  await session.expect(/^feature done=1$/);
  return session;
}

export async function uciSession(engine, folder) {
  const session = startSession(engine.path, { cwd: folder });
  session.send('uci');
  await session.expect(/^uciok$/);
  return session;
}
