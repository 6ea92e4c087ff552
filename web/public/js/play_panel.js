// The Play panel: the side, the time control and the start position of the
// next game, read from the form (the custom time fields appear when chosen),
// and which of the game's buttons can be used now.

// A time control from the form: { kind: 'move', ms } or { kind: 'clock',
// baseMs, incMs }; null when the custom one is out of range.
function timeControl(value, minutesInput, incrementInput) {
  if (value === 'move1') return { kind: 'move', ms: 1000 };
  if (value === 'move5') return { kind: 'move', ms: 5000 };
  let minutes;
  let increment;
  if (value === 'custom') {
    minutes = Number(minutesInput.value);
    increment = Number(incrementInput.value);
  } else {
    [minutes, increment] = value.split('+').map(Number);
  }
  if (!(minutes > 0) || !(increment >= 0) || minutes > 600 || increment > 600) return null;
  return { kind: 'clock', baseMs: Math.round(minutes * 60000), incMs: Math.round(increment * 1000) };
}

export class PlayPanel {
  #form;
  #buttons;

  // `form`: { side, timeControl, customTime, minutes, increment, fromShown };
  // `buttons`: { newGame, takeBack, offerDraw, resign }.
  constructor(form, buttons) {
    this.#form = form;
    this.#buttons = buttons;
    form.timeControl.addEventListener('change', () => {
      form.customTime.hidden = form.timeControl.value !== 'custom';
    });
  }

  // The time control chosen, or null when it is out of range.
  timeControl() {
    const form = this.#form;
    return timeControl(form.timeControl.value, form.minutes, form.increment);
  }

  // The player's side: 'w' or 'b' (a random one drawn now).
  side() {
    const side = this.#form.side.value;
    return side === 'random' ? (Math.random() < 0.5 ? 'w' : 'b') : side;
  }

  // Whether the game starts from the shown position.
  fromShown() {
    return this.#form.fromShown.checked;
  }

  // `takeBack`: half-moves a take-back would remove; `playing`: a game goes on.
  showButtons(takeBack, playing, ready) {
    const buttons = this.#buttons;
    buttons.takeBack.disabled = takeBack === 0;
    buttons.offerDraw.disabled = !playing;
    buttons.resign.disabled = !playing;
    buttons.newGame.disabled = !ready;
  }
}
