// One engine process spoken to in UCI: start-up, lines in and out, the end.
import { spawn } from 'node:child_process';
import { parseOption } from './uci_lines.mjs';

const MAX_LINE = 64 * 1024;

export function startEngine({ path, cwd, trace, onLine, onExit, handshakeMs }) {
  const engine = {
    pid: null,
    name: 'engine',
    options: [],
    alive: true,
    exitText: null,
  };
  let child;
  try {
    child = spawn(path, [], { cwd, stdio: ['pipe', 'pipe', 'ignore'] });
  } catch (error) {
    return Promise.reject(new Error(`could not start ${path}: ${error.message}`));
  }
  engine.pid = child.pid;
  let partial = '';
  let handshake = null;
  const finish = (text) => {
    if (!engine.alive) return;
    engine.alive = false;
    engine.exitText = text;
    if (handshake) handshake.reject(new Error(`the engine ended during start-up (${text})`));
    handshake = null;
    onExit(engine, text);
  };
  child.on('error', (error) => finish(`could not be started: ${error.message}`));
  child.on('exit', (code, signal) => finish(signal ? `killed by signal ${signal}` : `exit status ${code}`));
  child.stdin.on('error', () => {});
  child.stdout.setEncoding('latin1');
  child.stdout.on('data', (chunk) => {
    const pieces = (partial + chunk).split('\n');
    partial = pieces.pop();
    if (partial.length > MAX_LINE) partial = '';
    for (let line of pieces) {
      if (line.endsWith('\r')) line = line.slice(0, -1);
      // The console prompt that may come before the first reply.
      while (line.startsWith('> ')) line = line.slice(2);
      trace?.(`< ${line}`);
      if (handshake) {
        if (line.startsWith('id name ')) engine.name = line.slice(8).trim().slice(0, 80);
        const option = line.startsWith('option ') ? parseOption(line) : null;
        if (option) engine.options.push(option);
        if (line.trim() === 'uciok') {
          const done = handshake;
          handshake = null;
          done.resolve(engine);
        }
        continue;
      }
      onLine(engine, line);
    }
  });
  engine.send = (line) => {
    if (!engine.alive) return;
    trace?.(`> ${line}`);
    child.stdin.write(line + '\n');
  };
  engine.kill = () => {
    if (engine.alive) child.kill('SIGKILL');
  };
  // "quit", then the kill when it does not go in time.
  engine.close = () => {
    if (!engine.alive) return;
    engine.send('quit');
    child.stdin.end();
    const timer = setTimeout(() => engine.kill(), 2000);
    timer.unref();
  };
  return new Promise((resolve, reject) => {
    handshake = { resolve, reject };
    const timer = setTimeout(() => {
      if (!handshake) return;
      handshake.reject(new Error(`no uciok within ${handshakeMs} ms`));
      handshake = null;
      engine.kill();
    }, handshakeMs);
    timer.unref();
    engine.send('uci');
  });
}
