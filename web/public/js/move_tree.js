// The game record as a tree of moves. Each node is a move with the position
// it leads to; its first child is the main continuation and the others are
// variations. Comments and NAGs ride on the moves as a PGN file gives them.
// The rules are not here: whoever plays a move fills in its SAN, UCI and FEN.

let lastId = 0;

function node(fields) {
  lastId += 1;
  return {
    id: lastId,
    san: null,
    uci: null,
    from: null,
    to: null,
    fen: null,
    nags: [],
    // Comments after the move; those before it (the first move of a
    // variation may have some) are in `before`.
    comments: [],
    before: [],
    children: [],
    parent: null,
    ...fields,
  };
}

// A tree with only its starting position; `tags` keeps the PGN tag pairs
// in their order. The root's comments are those before the first move.
export function createTree(startFen, tags = {}) {
  return { startFen, tags: { ...tags }, root: node({ fen: startFen }) };
}

// The child of `parent` for `move` ({ san, uci, fen, from, to, ... }): the
// one already there with the same UCI, or a new one after the others (a
// first child is the main continuation, a later one a variation).
export function addMove(parent, move) {
  const known = parent.children.find((child) => child.uci === move.uci);
  if (known) return known;
  const child = node({ ...move, nags: [...(move.nags ?? [])], comments: [...(move.comments ?? [])],
    before: [...(move.before ?? [])], children: [], parent });
  parent.children.push(child);
  return child;
}

// The moves from the root to `target`, the root left out.
export function pathTo(target) {
  const path = [];
  for (let at = target; at?.parent; at = at.parent) path.push(at);
  return path.reverse();
}

// The main continuation from `start` (left out) to the end of its line.
function mainContinuation(start) {
  const line = [];
  for (let at = start.children[0]; at; at = at.children[0]) line.push(at);
  return line;
}

// The whole line `target` lies on: the way to it, then its main continuation.
export function lineThrough(target) {
  return [...pathTo(target), ...mainContinuation(target)];
}

export function isMainLine(target) {
  for (let at = target; at?.parent; at = at.parent) if (at.parent.children[0] !== at) return false;
  return true;
}

// Makes the line through `target` the main one at its nearest branch where
// it is a variation; several calls raise it to the main line. Returns false
// when it already is the main line.
export function promote(target) {
  let at = target;
  while (at?.parent && at.parent.children[0] === at) at = at.parent;
  if (!at?.parent) return false;
  const siblings = at.parent.children;
  siblings.splice(siblings.indexOf(at), 1);
  siblings.unshift(at);
  return true;
}

// Removes `target` and everything after it; returns the node before it.
export function remove(target) {
  const parent = target.parent;
  if (!parent) return null;
  parent.children.splice(parent.children.indexOf(target), 1);
  target.parent = null;
  return parent;
}

export function findNode(tree, id) {
  const waiting = [tree.root];
  while (waiting.length) {
    const at = waiting.pop();
    if (at.id === id) return at;
    waiting.push(...at.children);
  }
  return null;
}

export function countMoves(tree) {
  let count = -1;
  const waiting = [tree.root];
  while (waiting.length) {
    const at = waiting.pop();
    count += 1;
    waiting.push(...at.children);
  }
  return count;
}

// NAGs as the symbols readers know (lichess's glyphs for the marks beyond
// the move and the position); others stay "$n". A mark said of White and
// of Black has one symbol for both.
const NAG_SYMBOLS = {
  1: '!', 2: '?', 3: '!!', 4: '??', 5: '!?', 6: '?!', 7: '□', 10: '=', 13: '∞',
  14: '+=', 15: '=+', 16: '±', 17: '∓', 18: '+−', 19: '−+', 22: '⨀', 23: '⨀',
  32: '↑↑', 33: '↑↑', 36: '↑', 37: '↑', 40: '→', 41: '→', 132: '⇆', 133: '⇆', 138: '⊕', 139: '⊕', 146: 'N',
};
export function nagSymbol(nag) {
  return NAG_SYMBOLS[nag] ?? `$${nag}`;
}

// The move-quality suffixes a SAN may carry, as NAGs.
export const SUFFIX_NAGS = { '!': 1, '?': 2, '!!': 3, '??': 4, '!?': 5, '?!': 6 };

// Commands inside a comment, such as [%clk 0:03:12] and [%eval -0.35]:
// the text without them, the clock in seconds and the evaluation.
const COMMAND = /\[%(\w+)\s+([^\]]*)\]/g;

export function commentParts(text) {
  const parts = { text: text.replace(COMMAND, '').replace(/\s+/g, ' ').trim() };
  for (const [, name, value] of text.matchAll(COMMAND)) {
    const field = value.trim();
    if (name === 'clk' || name === 'emt') {
      const pieces = field.split(':').map(Number);
      if (pieces.length && pieces.every((piece) => Number.isFinite(piece))) {
        parts[name] = pieces.reduce((total, piece) => total * 60 + piece, 0);
      }
    } else if (name === 'eval') {
      const mate = /^#(-?\d+)/.exec(field);
      const pawns = Number(field.split(',')[0]);
      if (mate) parts.eval = { mate: Number(mate[1]) };
      else if (Number.isFinite(pawns)) parts.eval = { cp: Math.round(pawns * 100) };
    }
  }
  return parts;
}

// The nodes of a tree from `root`, each before its children and the
// children in their order; walked without recursion, so that lines of any
// length and depth can be copied.
function preorder(root, visit) {
  const waiting = [root];
  while (waiting.length) {
    const at = waiting.pop();
    visit(at);
    for (let i = at.children.length - 1; i >= 0; --i) waiting.push(at.children[i]);
  }
}

const TEXT_FIELDS = ['san', 'uci', 'from', 'to', 'fen'];

// A plain copy of the tree (no parent links), for storing and comparing:
// the nodes in a flat list, each naming its parent's place in the list.
export function toPlain(tree) {
  const nodes = [];
  const places = new Map();
  preorder(tree.root, (at) => {
    places.set(at, nodes.length);
    nodes.push({
      parent: at.parent ? places.get(at.parent) : -1, san: at.san, uci: at.uci, from: at.from, to: at.to, fen: at.fen,
      nags: [...at.nags], comments: [...at.comments], before: [...at.before], ...(at.by ? { by: at.by } : {}),
    });
  });
  return { startFen: tree.startFen, tags: { ...tree.tags }, nodes };
}

const textOrNull = (value) => (typeof value === 'string' ? value : null);
const texts = (list) => (Array.isArray(list) ? list.filter((item) => typeof item === 'string') : []);
const nags = (list) => (Array.isArray(list) ? list.filter((nag) => Number.isInteger(nag) && nag >= 0 && nag <= 255) : []);

function fromFields(fields, parent) {
  const made = node({ nags: nags(fields.nags), comments: texts(fields.comments), before: texts(fields.before), parent });
  for (const name of TEXT_FIELDS) made[name] = textOrNull(fields[name]);
  if (fields.by === 'human' || fields.by === 'engine') made.by = fields.by;
  return made;
}

// The tree of a plain copy (toPlain's, or the nested one of older pages);
// throws when it is not one. Whether its moves are legal is for the caller.
export function fromPlain(record) {
  if (!record || typeof record !== 'object' || typeof record.startFen !== 'string') throw new Error('not a move tree');
  const tags = {};
  for (const [name, value] of Object.entries(record.tags ?? {})) if (typeof value === 'string') tags[name] = value;
  let root;
  if (Array.isArray(record.nodes)) {
    const made = [];
    record.nodes.forEach((fields, i) => {
      const parent = i === 0 ? null : made[fields?.parent];
      if (!fields || typeof fields !== 'object' || (i > 0 && (!Number.isInteger(fields.parent) || !parent))) {
        throw new Error('not a move tree');
      }
      made.push(fromFields(fields, parent));
      parent?.children.push(made[i]);
    });
    root = made[0];
  } else if (record.root && typeof record.root === 'object') {
    root = fromFields(record.root, null);
    const waiting = [[record.root, root]];
    while (waiting.length) {
      const [fields, made] = waiting.pop();
      for (const child of Array.isArray(fields.children) ? fields.children : []) {
        if (!child || typeof child !== 'object') throw new Error('not a move tree');
        const copy = fromFields(child, made);
        made.children.push(copy);
        waiting.push([child, copy]);
      }
    }
  }
  if (!root) throw new Error('not a move tree');
  return { startFen: record.startFen, tags, root };
}

// The tree's moves and notes only (no positions or ids), to compare games.
export function outline(tree) {
  const shapes = new Map();
  preorder(tree.root, (at) => {
    const fields = { san: at.san };
    if (at.nags.length) fields.nags = [...at.nags];
    if (at.comments.length) fields.comments = [...at.comments];
    if (at.before.length) fields.before = [...at.before];
    shapes.set(at, fields);
    if (at.parent) (shapes.get(at.parent).children ??= []).push(fields);
  });
  return shapes.get(tree.root);
}

// The way from the root to `target` as child indexes, and back.
export function indexPath(target) {
  return pathTo(target).map((at) => at.parent.children.indexOf(at));
}

export function followIndexes(tree, indexes) {
  let at = tree.root;
  for (const index of indexes ?? []) {
    const next = at.children[index];
    if (!next) break;
    at = next;
  }
  return at;
}
