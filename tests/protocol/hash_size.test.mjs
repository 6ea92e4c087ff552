// The transposition table's size through both protocols and both builds:
// the Hash option's range (2047 MB in the 32-bit build, 32 TiB in the 64-bit
// one, where the machine's memory is the bound), and a size out of range,
// larger than the machine's memory, or more than the heap can give, refused
// with one line while the old table stays and the engine searches on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { executables, SANITIZED, startSession } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const MAX_MB = { orvel64: 33554432, orvel: 2047 };
// An address space of 768 MB holds the engine with its usual tables, not a
// table of 4096 MB (64-bit) or the 1024 MB the 32-bit build makes of 2047.
const ADDRESS_SPACE_KB = 768 * 1024;
const BEYOND_THE_CAP = { orvel64: [4096, 4096], orvel: [2047, 1024] };

const outOfRange = (mb, max, kept) => `a table of ${mb} MB is out of range (1 to ${max}): the table stays at ${kept} MB`;
const refused = (mb, kept) => `no table of ${mb} MB can be had here: the table stays at ${kept} MB`;

// A session of the protocol, the engine started by `command` (with `args`).
async function session(protocol, command, args = []) {
  const s = startSession(command, { args });
  s.send(protocol === 'uci' ? 'uci' : 'xboard\nprotover 2');
  await s.expect(protocol === 'uci' ? /^uciok$/ : /^feature done=1$/);
  return s;
}

// The replies to a size, up to the readyok (pong) after it.
async function sizeReplies(s, protocol, mb) {
  s.send(protocol === 'uci' ? `setoption name Hash value ${mb}` : `memory ${mb}`);
  s.send(protocol === 'uci' ? 'isready' : 'ping 7');
  const from = s.cursor;
  await s.expect(protocol === 'uci' ? /^readyok$/ : /^pong 7$/);
  const lines = s.lines.slice(from, s.cursor - 1);
  return protocol === 'uci' ? lines.map((line) => line.replace(/^info string /, '')) : lines.map((line) => line.replace(/^# /, ''));
}

// A short search that must end with a move.
async function searches(s, protocol) {
  for (const line of protocol === 'uci' ? ['position startpos', 'go depth 4'] : ['new', 'level 40 5 0', 'sd 4', 'go']) s.send(line);
  await s.expect(protocol === 'uci' ? /^bestmove [a-h][1-8]/ : /^move [a-h][1-8]/, 30000 * SLOW);
}

async function ends(s) {
  s.send('quit');
  assert.equal(await s.waitExit(), 0);
}

for (const engine of executables()) {
  const max = MAX_MB[engine.name];

  test(`${engine.name}: Hash offers 1 to ${max} MB`, async () => {
    const s = await session('uci', engine.path);
    try {
      assert.ok(s.lines.includes(`option name Hash type spin default 64 min 1 max ${max}`), s.lines.join('\n'));
      await ends(s);
    } finally {
      s.kill();
    }
  });

  for (const protocol of ['uci', 'cecp']) {
    test(`${engine.name}: ${protocol}: sizes out of range or beyond the machine are refused; the table stays`, async () => {
      const s = await session(protocol, engine.path);
      try {
        const cases = [
          [max + 1, [outOfRange(max + 1, max, 64)]],
          [0, [outOfRange(0, max, 64)]],
          [16, []],
          [-5, [outOfRange(-5, max, 16)]],
        ];
        // Larger than any machine's memory: refused before anything is asked of the system.
        if (max > 2047) cases.push([max, [refused(max, 16)]]);
        for (const [mb, expected] of cases) {
          assert.deepEqual(await sizeReplies(s, protocol, mb), expected, `${mb} MB`);
          await searches(s, protocol);
        }
        await ends(s);
      } finally {
        s.kill();
      }
    });
  }

  // The sanitizers reserve more address space than the cap allows.
  test(`${engine.name}: a table the heap cannot give is refused; the old one stays and smaller ones are taken`, {
    skip: SANITIZED && 'the sanitizers need more address space',
  }, async () => {
    const [asked, made] = BEYOND_THE_CAP[engine.name];
    const s = await session('uci', '/bin/sh', ['-c', `ulimit -v ${ADDRESS_SPACE_KB} && exec "$0"`, engine.path]);
    try {
      assert.deepEqual(await sizeReplies(s, 'uci', asked), [refused(made, 64)]);
      await searches(s, 'uci');
      assert.deepEqual(await sizeReplies(s, 'uci', 128), []);
      assert.deepEqual(await sizeReplies(s, 'uci', asked), [refused(made, 128)]);
      await searches(s, 'uci');
      await ends(s);
    } finally {
      s.kill();
    }
  });
}
