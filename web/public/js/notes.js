// The player's own notes on a move, as PGN keeps them: the words of its
// comment, the marks (NAGs) of the move and of the position, and the arrows
// and circles drawn on the board, written into the comment as
// "[%cal Ge2e4,Rd8d1]" and "[%csl Gf3]" (G green, R red, B blue, Y yellow).
// Pure functions over a move's comments and NAGs; the caller stores them.
import { commentParts } from './move_tree.js';
import { isReviewComment } from './review_pgn.js';

export const COLOURS = ['G', 'R', 'B', 'Y'];
// The marks of a move and of a position; a move has at most one of each.
export const MOVE_MARKS = [1, 2, 3, 4, 5, 6, 7];
export const POSITION_MARKS = [10, 13, 14, 15, 16, 17, 18, 19];
// The other marks, any number of them on a move: novelty, then zugzwang,
// development, initiative, attack, counterplay and time trouble, each of
// White (the even NAG) and of Black.
export const OTHER_MARKS = [146, 22, 23, 32, 33, 36, 37, 40, 41, 132, 133, 138, 139];

const SQUARE = '[a-h][1-8]';
const ARROW = new RegExp(`^([GRBY])(${SQUARE})(${SQUARE})$`);
const CIRCLE = new RegExp(`^([GRBY])(${SQUARE})$`);
const SHAPE_COMMAND = /\[%(cal|csl)\s+([^\]]*)\]/g;

// The arrows { colour, from, to } and circles { colour, square } of a move's comments.
export function shapesOf(comments) {
  const arrows = [];
  const circles = [];
  for (const comment of comments) {
    for (const [, name, list] of comment.matchAll(SHAPE_COMMAND)) {
      for (const item of list.split(',').map((part) => part.trim())) {
        const arrow = name === 'cal' ? ARROW.exec(item) : null;
        const circle = name === 'csl' ? CIRCLE.exec(item) : null;
        if (arrow && arrow[2] !== arrow[3]) arrows.push({ colour: arrow[1], from: arrow[2], to: arrow[3] });
        if (circle) circles.push({ colour: circle[1], square: circle[2] });
      }
    }
  }
  return { arrows, circles };
}

// The comments with the player's note made of `text` and `shapes`: one
// comment of the words, then the commands ([%clk] and the like kept, then
// [%cal] and [%csl]), first; a review's comments stay as they are. One
// comment, so that readers that take one comment a move read it all.
function compose(comments, text, { arrows, circles }) {
  const review = comments.filter(isReviewComment);
  const commands = comments.filter((comment) => !isReviewComment(comment))
    .flatMap((comment) => comment.match(/\[%\w+[^\]]*\]/g) ?? [])
    .filter((command) => !/^\[%(cal|csl)\s/.test(command));
  const parts = [text.replace(/\s+/g, ' ').trim(), ...commands];
  if (arrows.length) parts.push(`[%cal ${arrows.map((arrow) => arrow.colour + arrow.from + arrow.to).join(',')}]`);
  if (circles.length) parts.push(`[%csl ${circles.map((circle) => circle.colour + circle.square).join(',')}]`);
  const note = parts.filter(Boolean).join(' ');
  return note ? [note, ...review] : review;
}

// The comments with their shapes replaced by `shapes`.
export function withShapes(comments, shapes) {
  return compose(comments, noteText(comments), shapes);
}

// An arrow (from ≠ to) or a circle (from = to) drawn: added, recoloured, or
// taken away when the same one was there in the same colour.
export function toggleShape(shapes, { colour, from, to }) {
  const arrows = [...shapes.arrows];
  const circles = [...shapes.circles];
  if (from === to) {
    const at = circles.findIndex((circle) => circle.square === from);
    const same = at >= 0 && circles[at].colour === colour;
    if (at >= 0) circles.splice(at, 1);
    if (!same) circles.push({ colour, square: from });
  } else {
    const at = arrows.findIndex((arrow) => arrow.from === from && arrow.to === to);
    const same = at >= 0 && arrows[at].colour === colour;
    if (at >= 0) arrows.splice(at, 1);
    if (!same) arrows.push({ colour, from, to });
  }
  return { arrows, circles };
}

// Whether a comment holds the player's words (not a review's, not commands only).
const worded = (comment) => !isReviewComment(comment) && commentParts(comment).text !== '';

// The player's words on a move: the text of its comments that are not a review's.
export function noteText(comments) {
  return comments.filter(worded).map((comment) => commentParts(comment).text).join(' ');
}

// Words typed for a comment, made fit for PGN, and what that changed in
// plain words: arrows and circles typed as [%cal]/[%csl] with nothing but
// coloured squares are drawn (they join `shapes`); any other "[%" is
// written "[ %" (readers would take it for a command and drop it from the
// words), and a "}" is written ")" (it would end the comment).
export function typedWords(text, shapes = { arrows: [], circles: [] }) {
  const changes = [];
  const arrows = [...shapes.arrows];
  const circles = [...shapes.circles];
  let words = String(text).replace(/\[%(cal|csl)\s+([^\]]*)\]/g, (command, name, list) => {
    const items = list.split(',').map((part) => part.trim());
    const found = shapesOf([command]);
    if (!items.length || found.arrows.length + found.circles.length !== items.length) return command;
    for (const arrow of found.arrows) {
      const at = arrows.findIndex((one) => one.from === arrow.from && one.to === arrow.to);
      arrows.splice(at < 0 ? arrows.length : at, at < 0 ? 0 : 1, arrow);
    }
    for (const circle of found.circles) {
      const at = circles.findIndex((one) => one.square === circle.square);
      circles.splice(at < 0 ? circles.length : at, at < 0 ? 0 : 1, circle);
    }
    changes.push(`${command} is drawn on the board.`);
    return ' ';
  });
  if (words.includes('[%')) {
    words = words.replaceAll('[%', '[ %');
    changes.push('"[%" is written "[ %", as PGN readers would take it for a command.');
  }
  if (words.includes('}')) {
    words = words.replaceAll('}', ')');
    changes.push('"}" is written ")", as it would end the comment in PGN.');
  }
  return { text: words.replace(/\s+/g, ' ').trim(), shapes: { arrows, circles }, changes };
}

// The comments with the player's words replaced by `text` (none when
// empty, made fit for PGN by typedWords); their commands and a review's
// comments stay.
export function withText(comments, text) {
  const typed = typedWords(text, shapesOf(comments));
  return compose(comments, typed.text, typed.shapes);
}

// The NAGs with `nag` set, or cleared when it was set; the other marks of its kind go.
export function toggleNag(nags, nag) {
  // One of the other marks comes and goes alone.
  const group = MOVE_MARKS.includes(nag) ? MOVE_MARKS : POSITION_MARKS.includes(nag) ? POSITION_MARKS : [nag];
  const had = nags.includes(nag);
  const left = nags.filter((other) => !group.includes(other));
  return had ? left : [...left, nag];
}

// The keys held while drawing pick the colour, as players know it from
// lichess: none green, Shift (or Ctrl) red, Alt (or Meta) blue, one of each yellow.
export function colourOfKeys({ shiftKey = false, altKey = false, ctrlKey = false, metaKey = false }) {
  const red = shiftKey || ctrlKey;
  const blue = altKey || metaKey;
  if (red && blue) return 'Y';
  return red ? 'R' : blue ? 'B' : 'G';
}
