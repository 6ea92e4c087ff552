// The move list: the game's moves by move number, the shown one marked,
// and the buttons to step through them and to promote or delete a line.
// The main line stands in rows of a move number and the two sides' moves;
// where a main-line move has comments or variations, the row breaks for
// them (each variation on an indented line of its own, deeper ones in
// brackets within it). NAGs stand as symbols after their move, comments in
// line with their clock and evaluation commands as small notes. Every move
// is a `.move` with `data-node` (its id in the tree); main-line moves also
// carry `data-ply`. A click on a move or a button, or a key, announces what
// is wanted: 'node' (id), 'show' (ply), 'step' (-1 or +1 from the shown
// one), 'end' (the last one), 'promote', 'delete' or 'flip'.
import { Events } from './events.js';
import { commentParts, nagSymbol } from './move_tree.js';

function span(className, text) {
  const item = document.createElement('span');
  item.className = className;
  item.textContent = text;
  return item;
}

function numbering(fen) {
  const fields = fen.split(' ');
  return { number: Number.parseInt(fields[5], 10) || 1, white: fields[1] !== 'b' };
}

function clockText(seconds) {
  const whole = Math.floor(seconds);
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = String(whole % 60).padStart(2, '0');
  return hours ? `${hours}:${String(minutes).padStart(2, '0')}:${rest}` : `${minutes}:${rest}`;
}

function evalText(evaluation) {
  return evaluation.mate !== undefined ? `#${evaluation.mate}` : `${evaluation.cp > 0 ? '+' : ''}${(evaluation.cp / 100).toFixed(2)}`;
}

// A comment as shown: its words, and its clock and evaluation as small notes.
function commentItem(text) {
  const parts = commentParts(text);
  const item = span('comment', parts.text);
  if (parts.clk !== undefined) item.append(span('comment-clock', ` clock ${clockText(parts.clk)}`));
  if (parts.eval) item.append(span('comment-eval', ` eval ${evalText(parts.eval)}`));
  return item;
}

// NAGs are drawn from `data-nags` by the style sheet, so that a move's text
// stays its SAN.
function moveItem(node, current, ply) {
  const item = span('move', node.san);
  item.dataset.node = String(node.id);
  if (node.nags.length) item.dataset.nags = node.nags.map(nagSymbol).join(' ');
  if (ply !== undefined) item.dataset.ply = String(ply);
  if (node === current) item.classList.add('current');
  return item;
}

// Variations deeper than this stand in brackets in the flow of the one
// around them rather than in elements of their own, so that the page
// stays quick to lay out however deep they go.
const NESTED_MOST = 8;

// The line from `first` written out in one flow, with deeper variations
// in brackets; walked without recursion (a frame for each line open).
function inlineLine(first, current, into) {
  const frames = [{ at: first, outer: null, into, numbered: false, depth: 0 }];
  while (frames.length) {
    const frame = frames[frames.length - 1];
    if (!frame.into) {
      // A variation opens.
      if (frame.depth <= NESTED_MOST) {
        frame.into = span('subvariation', '(');
        frame.outer.append(frame.into);
      } else {
        frame.outer.append('(');
        frame.into = frame.outer;
      }
    }
    const at = frame.at;
    if (!at) {
      frames.pop();
      if (frame.outer) {
        if (frame.into.lastChild?.textContent === ' ') frame.into.lastChild.remove();
        frame.into.append(')');
        frame.outer.append(' ');
      }
      continue;
    }
    for (const comment of at.before) frame.into.append(commentItem(comment), ' ');
    const { number, white } = numbering(at.parent.fen);
    if (white || !frame.numbered || at.before.length) frame.into.append(span('number', white ? `${number}.` : `${number}...`));
    frame.into.append(moveItem(at, current), ' ');
    for (const comment of at.comments) frame.into.append(commentItem(comment), ' ');
    frame.numbered = at.comments.length === 0;
    frame.at = at.children[0] ?? null;
    const siblings = at.parent.children;
    if (siblings[0] === at && siblings.length > 1) {
      frame.numbered = false;
      for (const other of siblings.slice(1).reverse()) {
        frames.push({ at: other, outer: frame.into, into: null, numbered: false, depth: frame.depth + 1 });
      }
    }
  }
}

// Draws `tree` into the list element; `current` is the node shown.
function drawTree(list, tree, current) {
  list.replaceChildren();
  const breakRow = () => {
    const row = document.createElement('li');
    row.className = 'interrupt';
    list.append(row);
    return row;
  };
  if (tree.root.comments.length) {
    const row = breakRow();
    for (const comment of tree.root.comments) row.append(commentItem(comment), ' ');
  }
  let row = null;
  let ply = 0;
  for (let at = tree.root.children[0]; at; at = at.children[0]) {
    ply += 1;
    const { number, white } = numbering(at.parent.fen);
    if (at.before.length) {
      const notes = breakRow();
      for (const comment of at.before) notes.append(commentItem(comment), ' ');
      row = null;
    }
    if (white || !row) {
      row = document.createElement('li');
      row.append(span('number', white ? `${number}.` : `${number}...`));
      if (!white) row.append(span('move-gap', '…'));
      list.append(row);
    }
    row.append(moveItem(at, current, ply));
    const variations = at.parent.children.slice(1);
    // Comments of commands only ([%clk], [%eval]) do not break the row:
    // the clock and the evaluation are shown by the move.
    const worded = at.comments.filter((comment) => commentParts(comment).text);
    if (worded.length < at.comments.length) {
      const parts = at.comments.map(commentParts);
      const clock = parts.map((part) => part.clk).find((value) => value !== undefined);
      if (clock !== undefined) row.lastChild.dataset.clock = clockText(clock);
      const evaluation = parts.map((part) => part.eval).find(Boolean);
      if (evaluation) row.lastChild.dataset.eval = evalText(evaluation);
    }
    if (worded.length || variations.length) {
      if (white) row.append(span('move-gap', '…'));
      const notes = breakRow();
      for (const comment of worded) notes.append(commentItem(comment), ' ');
      for (const other of variations) {
        const block = document.createElement('div');
        block.className = 'variation';
        inlineLine(other, current, block);
        notes.append(block);
      }
      row = null;
    } else if (!white) {
      row = null;
    }
  }
  scrollToCurrent(list);
}

// The shown move is scrolled into the list's view, inside the list only:
// the page itself stays where it is (the graph under the pointer stays put).
function scrollToCurrent(list) {
  const current = list.querySelector('.current');
  if (!current) return;
  const box = list.getBoundingClientRect();
  const item = current.getBoundingClientRect();
  if (item.top < box.top) list.scrollTop -= box.top - item.top;
  else if (item.bottom > box.bottom) list.scrollTop += item.bottom - box.bottom;
}

// The keys of the list, wherever the focus is but in a form field.
const KEYS = {
  ArrowLeft: ['step', -1], ArrowRight: ['step', 1], ArrowUp: ['show', 0], ArrowDown: ['end'], Home: ['show', 0], End: ['end'],
  f: ['flip'], F: ['flip'],
};

export class MoveList extends Events {
  #list;
  #nav;
  // The move pressed (its node id, and whether the list was drawn since), and a release that showed it.
  #pressed = null;
  #released = false;

  // `list`: the <ol>; `nav`: the buttons { first, back, forward, last, promote, remove }.
  constructor(list, nav) {
    super();
    this.#list = list;
    this.#nav = nav;
    nav.first.addEventListener('click', () => this.emit('show', 0));
    nav.back.addEventListener('click', () => this.emit('step', -1));
    nav.forward.addEventListener('click', () => this.emit('step', 1));
    nav.last.addEventListener('click', () => this.emit('end'));
    nav.promote.addEventListener('click', () => this.emit('promote'));
    nav.remove.addEventListener('click', () => this.emit('delete'));
    list.addEventListener('click', (event) => {
      if (this.#released) {
        this.#released = false;
        return;
      }
      const node = event.target.closest?.('.move')?.dataset.node;
      if (node) this.emit('node', Number(node));
    });
    // A list drawn again between the press on a move and the release (a
    // comment kept as its box was left) gets no click: the release on the
    // same move shows it.
    list.addEventListener('pointerdown', (event) => {
      const node = event.target.closest?.('.move')?.dataset.node;
      this.#pressed = node ? { node, redrawn: false } : null;
      this.#released = false;
    });
    document.addEventListener('pointerup', (event) => {
      const pressed = this.#pressed;
      this.#pressed = null;
      if (!pressed?.redrawn) return;
      const found = document.elementFromPoint(event.clientX, event.clientY)?.closest?.('.move');
      if (!found || !list.contains(found) || found.dataset.node !== pressed.node) return;
      this.#released = true;
      this.emit('node', Number(pressed.node));
    });
    document.addEventListener('keydown', (event) => {
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.target.closest?.('input, textarea, select, [contenteditable]')) return;
      const action = KEYS[event.key];
      if (!action) return;
      event.preventDefault();
      this.emit(...action);
    });
  }

  // Shows `tree` with the node `current` marked; `view` and `plies` are the
  // shown position and the length of the line; `editable` whether lines may
  // be promoted or deleted, `inVariation` whether the shown move is in one.
  show(tree, current, { view, plies, editable, inVariation }) {
    if (this.#pressed) this.#pressed.redrawn = true;
    drawTree(this.#list, tree, view === 0 ? null : current);
    const { first, back, forward, last, promote, remove } = this.#nav;
    first.disabled = view === 0;
    back.disabled = view === 0;
    forward.disabled = view === plies;
    last.disabled = view === plies;
    promote.disabled = !editable || !inVariation;
    remove.disabled = !editable || view === 0;
  }
}
