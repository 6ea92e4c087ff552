// What the server allows one page, case by case: the names it answers to,
// the time a page's requests may take and the replies it may leave untaken.
import assert from 'node:assert/strict';
import { hostname } from 'node:os';
import { describe, test } from 'node:test';
import { hostChecker, nameOfHost } from '../server/hosts.mjs';
import { createBudget, pacedConnection } from '../server/pacing.mjs';
import { waitUntil } from './support.mjs';

describe('the names the server answers to', () => {
  test('the name in a Host header', () => {
    const cases = [
      ['localhost:8080', 'localhost'], ['LocalHost', 'localhost'], ['127.0.0.1:80', '127.0.0.1'], ['[::1]:8080', '[::1]'],
      ['[FE80::1]', '[fe80::1]'], ['chess.lan.:8080', 'chess.lan'], ['', null], [undefined, null], ['a:b:c', null],
      ['evil.example:8080/x', null], ['user@evil.example', null], ['127.0.0.1:8080:80', null], ['two words', null],
    ];
    for (const [header, name] of cases) assert.equal(nameOfHost(header), name, String(header));
  });

  test('loopback names, the bound address, the host name and the listed names; nothing else', () => {
    const request = (host, origin) => ({ headers: origin === undefined ? { host } : { host, origin } });
    const own = hostname().toLowerCase();
    const cases = [
      // bound, listed, Host, Origin, accepted
      ['127.0.0.1', '', 'localhost:8080', 'http://localhost:8080', true],
      ['127.0.0.1', '', '[::1]:8080', undefined, true],
      ['127.0.0.1', '', `${own}:8080`, `http://${own}:8080`, true],
      ['127.0.0.1', '', 'evil.example:8080', 'http://evil.example:8080', false],
      ['127.0.0.1', '', '127.0.0.1:8080', 'http://evil.example:8080', false],
      ['0.0.0.0', '', 'evil.example:8080', 'http://evil.example:8080', false],
      ['0.0.0.0', '', 'evil.example:8080', undefined, false],
      ['0.0.0.0', '', '0.0.0.0:8080', undefined, true],
      ['0.0.0.0', 'chess.lan, Board.Example', 'chess.lan:8080', 'http://chess.lan:8080', true],
      ['0.0.0.0', 'chess.lan, Board.Example', 'board.example', 'http://board.example', true],
      ['0.0.0.0', 'chess.lan', 'chess.lan.evil.example:8080', undefined, false],
      ['192.168.7.7', '', '192.168.7.7:8080', 'http://192.168.7.7:8080', true],
      ['192.168.7.7', '', '192.168.7.8:8080', undefined, false],
      ['::', '', '[::1]:8080', undefined, true],
    ];
    for (const [bound, listed, host, origin, accepted] of cases) {
      const check = hostChecker(bound, listed);
      const answer = check.hostAccepted(request(host, origin)) && check.originAccepted(request(host, origin));
      assert.equal(answer, accepted, `${bound} [${listed}] ${host} ${origin}`);
    }
  });
});

// A stand-in for a page's WebSocket whose replies are taken when flush() says.
function fakeSocket() {
  const socket = {
    OPEN: 1, readyState: 1, isPaused: false, terminated: false, taken: [],
    send(text, done) { socket.taken.push(done); },
    pause() { socket.isPaused = true; },
    resume() { socket.isPaused = false; },
    terminate() { socket.terminated = true; socket.readyState = 3; },
    flush() { for (const done of socket.taken.splice(0)) done(); },
  };
  return socket;
}

describe('what one page may take', () => {
  test('time: a bucket that fills at its rate up to its burst', () => {
    let clock = 0;
    const budget = createBudget({ rate: 100, burst: 50, now: () => clock });
    assert.equal(budget.left(), 50);
    budget.spend(80);
    assert.equal(budget.left(), -30);
    assert.equal(budget.waitMs(), 300);
    assert.equal(budget.waitMs(10), 400);
    clock += 500;
    assert.equal(budget.left(), 20);
    clock += 10000;
    assert.equal(budget.left(), 50);
  });

  test('a page is not read while its replies, its unhandled requests or its time are over their bounds', async () => {
    const record = { type: 'pong', id: 1 };
    const size = JSON.stringify(record).length + 64;
    const cases = [
      ['replies not taken', (connection, socket) => {
        for (let sent = 0; sent <= 1000; sent += size) connection.send(record);
        return () => socket.flush();
      }],
      ['requests not handled', (connection) => {
        connection.backlog(2000);
        return () => connection.backlog(400);
      }],
      ['time', (connection) => {
        connection.spend(30);
        return () => {};
      }],
    ];
    for (const [what, overdo] of cases) {
      const socket = fakeSocket();
      const budget = createBudget({ rate: 1000, burst: 10 });
      const connection = pacedConnection(socket, { budget, maxBacklog: 1000, maxUnsent: 1000, maxUnread: 100000 });
      assert.equal(socket.isPaused, false, what);
      const relieve = overdo(connection, socket);
      assert.equal(socket.isPaused, true, what);
      relieve();
      await waitUntil(() => !socket.isPaused, 5000, `${what}: reading again`);
      connection.close();
    }
  });

  test('a page that leaves too many replies untaken is cut off', () => {
    const socket = fakeSocket();
    const connection = pacedConnection(socket, { maxUnsent: 1000, maxUnread: 10000 });
    for (let i = 0; i < 1000 && !socket.terminated; ++i) connection.send({ type: 'pong', id: i });
    assert.ok(socket.terminated);
    assert.ok(connection.unsent() > 10000);
    const sent = socket.taken.length;
    connection.send({ type: 'pong', id: 1000 });
    assert.equal(socket.taken.length, sent, 'nothing more is sent');
    connection.close();
  });
});
