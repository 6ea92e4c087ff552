// Reading what a UCI engine prints: option announcements, search
// information and the best move. Each reader returns null for a line it
// does not recognise, so odd output is passed over rather than trusted.

const MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;
const MAX_PV = 64;

export function isMoveText(text) {
  return typeof text === 'string' && MOVE.test(text);
}

// "option name <Name> type <kind> [default X] [min N] [max N] [var V]..."
export function parseOption(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'option' || words[1] !== 'name') return null;
  const typeAt = words.indexOf('type', 2);
  if (typeAt < 3 || typeAt + 1 >= words.length) return null;
  const name = words.slice(2, typeAt).join(' ');
  const type = words[typeAt + 1];
  const option = { name, type };
  const keys = new Set(['default', 'min', 'max', 'var']);
  let key = null;
  let value = [];
  const flush = () => {
    if (key === null) return;
    const text = value.join(' ');
    if (key === 'var') (option.vars ??= []).push(text);
    else option[key] = text;
  };
  for (const word of words.slice(typeAt + 2)) {
    if (keys.has(word)) {
      flush();
      key = word;
      value = [];
    } else {
      value.push(word);
    }
  }
  flush();
  if (type === 'spin') {
    const min = Number.parseInt(option.min, 10);
    const max = Number.parseInt(option.max, 10);
    const fallback = Number.parseInt(option.default, 10);
    if (!Number.isSafeInteger(min) || !Number.isSafeInteger(max) || min > max) return null;
    option.min = min;
    option.max = max;
    option.default = Number.isSafeInteger(fallback) ? Math.min(max, Math.max(min, fallback)) : min;
  } else if (type === 'check') {
    option.default = option.default === 'true';
  } else if (type === 'combo') {
    if (!option.vars?.length) return null;
    if (!option.vars.includes(option.default)) option.default = option.vars[0];
  } else if (type === 'button') {
    delete option.default;
  } else if (type !== 'string') {
    return null;
  }
  return option;
}

function integerAfter(words, at) {
  const number = Number.parseInt(words[at + 1], 10);
  return Number.isSafeInteger(number) ? number : undefined;
}

// "info depth D [seldepth S] [multipv K] score cp S|mate N [lowerbound|upperbound]
// time T nodes N nps N pv m1 m2 ..." and the progress lines "info depth D
// currmove M currmovenumber K nodes N nps N time T", in any order; "info
// string ..." apart.
export function parseInfo(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  if (words[1] === 'string') {
    const text = line.trim().slice('info string'.length).trim().replace(/[^\x20-\x7e]/g, '?').slice(0, 200);
    return { text };
  }
  const info = {};
  for (let i = 1; i < words.length; ++i) {
    const word = words[i];
    if (word === 'pv') {
      const pv = [];
      for (let j = i + 1; j < words.length && pv.length < MAX_PV && isMoveText(words[j]); ++j) pv.push(words[j]);
      info.pv = pv;
      break;
    }
    if (word === 'score') {
      const kind = words[i + 1];
      const value = integerAfter(words, i + 1);
      if ((kind === 'cp' || kind === 'mate') && value !== undefined) {
        info.score = kind === 'cp' ? { cp: value } : { mate: value };
        i += 2;
        if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
      }
      continue;
    }
    if (word === 'currmove') {
      if (isMoveText(words[i + 1])) info.currmove = words[i + 1];
      ++i;
      continue;
    }
    if (['depth', 'seldepth', 'time', 'nodes', 'nps', 'multipv', 'hashfull', 'currmovenumber'].includes(word)) {
      const value = integerAfter(words, i);
      if (value !== undefined && value >= 0) info[word] = value;
      ++i;
    }
  }
  if (info.depth === undefined && info.score === undefined && info.pv === undefined) return null;
  return info;
}

// "bestmove X [ponder Y]"; X may be "0000" (or "(none)") when there is no move.
export function parseBestMove(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'bestmove' || words.length < 2) return null;
  const move = isMoveText(words[1]) ? words[1] : null;
  const ponder = words[2] === 'ponder' && isMoveText(words[3]) ? words[3] : null;
  return { move, ponder };
}
