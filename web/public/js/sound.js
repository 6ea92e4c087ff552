// The move sound, made in the page with the Web Audio API (no sound files):
// a short knock for a move, a lower double knock for a capture, a higher
// two-note chime for a check. The mute switch is kept with the page's choices.
import { preference, setPreference } from './storage.js';

// Each sound: notes of [start s, frequency Hz, length s, loudness].
const SOUNDS = {
  move: [[0, 520, 0.07, 0.35]],
  capture: [[0, 300, 0.06, 0.45], [0.05, 220, 0.09, 0.45]],
  check: [[0, 660, 0.08, 0.3], [0.09, 880, 0.12, 0.3]],
};

// The kind of sound for a move as chess.js gives it.
export function soundKind(played) {
  if (/[+#]$/.test(played.san)) return 'check';
  if (played.captured) return 'capture';
  return 'move';
}

export class MoveSound {
  #muted = preference('sound-muted', false) === true;
  #context = null;
  #button;
  // The kinds played, newest last (for the page's tests).
  #played = [];

  // `button`: the mute switch.
  constructor(button) {
    this.#button = button;
    button.addEventListener('click', () => this.setMuted(!this.#muted));
    this.#showButton();
  }

  get muted() { return this.#muted; }
  get played() { return this.#played.slice(); }

  setMuted(muted) {
    this.#muted = muted;
    setPreference('sound-muted', muted);
    this.#showButton();
  }

  // Sounds a move (chess.js's record of it).
  play(played) {
    const kind = soundKind(played);
    this.#played.push(kind);
    if (this.#played.length > 50) this.#played.shift();
    if (this.#muted) return;
    const context = this.#audio();
    if (!context) return;
    const start = context.currentTime + 0.01;
    for (const [at, frequency, length, loudness] of SOUNDS[kind]) {
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = 'triangle';
      oscillator.frequency.value = frequency;
      gain.gain.setValueAtTime(loudness, start + at);
      gain.gain.exponentialRampToValueAtTime(0.001, start + at + length);
      oscillator.connect(gain).connect(context.destination);
      oscillator.start(start + at);
      oscillator.stop(start + at + length + 0.02);
    }
  }

  // The audio context is made at the first sound (browsers allow it after a user's gesture).
  #audio() {
    if (this.#context) return this.#context;
    const Context = window.AudioContext ?? window.webkitAudioContext;
    if (!Context) return null;
    try {
      this.#context = new Context();
    } catch {
      return null;
    }
    return this.#context;
  }

  #showButton() {
    const button = this.#button;
    button.setAttribute('aria-pressed', String(!this.#muted));
    button.textContent = this.#muted ? 'Sound off' : 'Sound on';
    button.title = this.#muted ? 'Move sounds are off; click to turn them on' : 'Click to mute the move sounds';
  }
}
