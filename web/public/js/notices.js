// Notices over the page (they never move the board): one at a time, with a
// button to close it; each goes by itself after a while unless it must stay.
const SHOWN_MS = 8000;
let timer = null;

function box() {
  return document.getElementById('notice');
}

// `stay`: the notice waits until it is closed or replaced.
export function showNotice(text, { stay = false } = {}) {
  const notice = box();
  let words = notice.querySelector('.notice-text');
  if (!words) {
    words = document.createElement('span');
    words.className = 'notice-text';
    const close = document.createElement('button');
    close.className = 'notice-close';
    close.type = 'button';
    close.setAttribute('aria-label', 'Close the notice');
    close.textContent = '×';
    close.addEventListener('click', hideNotice);
    notice.replaceChildren(words, close);
  }
  words.textContent = text;
  notice.hidden = false;
  clearTimeout(timer);
  timer = stay ? null : setTimeout(hideNotice, SHOWN_MS);
}

export function hideNotice() {
  clearTimeout(timer);
  timer = null;
  box().hidden = true;
}

export function noticeText() {
  return box().querySelector('.notice-text')?.textContent ?? '';
}
