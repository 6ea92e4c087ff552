// The names this server answers to. A page elsewhere on the web must not
// reach the server through its visitor's browser, not even by having its
// own name point at this machine (DNS rebinding): a request's Host must be
// one of the server's own names and addresses, and a WebSocket's Origin
// the server's own page. Those names are the loopback ones, the address it
// listens on (every address of the machine when that is 0.0.0.0 or ::),
// the machine's host name, and the names a setting adds.
import { hostname, networkInterfaces } from 'node:os';
import { isIPv6 } from 'node:net';

const LOOPBACK = ['localhost', '127.0.0.1', '[::1]'];
const EVERY_ADDRESS = new Set(['0.0.0.0', '[::]']);

// "Name", "name.", "::1" and "[::1]" written one way.
function normalName(text) {
  const name = text.trim().toLowerCase().replace(/\.$/, '');
  return isIPv6(name) ? `[${name}]` : name;
}

// The name in a Host header ("name", "name:port", "[v6]:port"), or null.
export function nameOfHost(header) {
  const found = /^(\[[0-9a-f:.]+\]|[^:[\]\s/@]+)(:\d{1,5})?$/i.exec(header ?? '');
  return found ? normalName(found[1]) : null;
}

// `bound` is the address the server listens on; `extra` the setting's
// names, with commas (or spaces) between them.
export function hostChecker(bound, extra) {
  const fixed = new Set([...LOOPBACK, normalName(bound), normalName(hostname())]);
  for (const name of extra.split(/[\s,]+/)) if (name) fixed.add(normalName(name));
  const everyAddress = EVERY_ADDRESS.has(normalName(bound));
  const known = (name) => {
    if (fixed.has(name)) return true;
    if (!everyAddress) return false;
    // Addresses may come and go while the server runs.
    return Object.values(networkInterfaces()).flat().some((entry) => normalName(entry.address) === name);
  };
  const hostAccepted = (request) => {
    const name = nameOfHost(request.headers.host);
    return name !== null && known(name);
  };
  const originAccepted = (request) => {
    const origin = request.headers.origin;
    return origin === undefined || origin === `http://${request.headers.host}`;
  };
  return { hostAccepted, originAccepted, known };
}
