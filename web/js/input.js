// The page's input forwarded to the game: pointers as fingers (the mouse is finger 0), the keys
// the window reads, the motion sensor as the accelerometer, the browser's back as the back key.
const kGravity = 9.80665;
const kKeys = { Space: 1, Escape: 2, Backspace: 3, KeyS: 4, ArrowUp: 5, ArrowDown: 6, ArrowLeft: 7, ArrowRight: 8 };
const kPhase = { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3 };

export class GameInput {
  constructor(game, canvas, { onBackLeaves, onAdBack }) {
    this.game = game;
    this.canvas = canvas;
    this.onBackLeaves = onBackLeaves;
    this.onAdBack = onAdBack;
    this.motion = null;       // the strongest reading since the last frame
    this.sensorSeen = false;  // a motion event with readings came: the shake button can go
  }

  attach() {
    for (const type of Object.keys(kPhase)) this.canvas.addEventListener(type, (e) => this.pointer(e));
    this.canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    addEventListener('keydown', (e) => this.key(e, true));
    addEventListener('keyup', (e) => this.key(e, false));
    // The page's own history entry: the back gesture lands on the entry below it, and the game
    // takes it as the back key and puts its entry back, unless it is the game's way out.
    history.replaceState({ rangeday: 'below' }, '');
    history.pushState({ rangeday: 'game' }, '');
    addEventListener('popstate', () => this.back());
  }

  pointer(e) {
    if (e.pointerType === 'mouse' && e.button > 0) return;  // the left button alone
    const finger = e.pointerType === 'mouse' ? 0 : (e.pointerId % 1000) + 1;
    const phase = kPhase[e.type];
    if (phase === 0) this.canvas.setPointerCapture?.(e.pointerId);
    const r = this.canvas.getBoundingClientRect();
    this.game.pointer(finger, phase, e.clientX - r.left, e.clientY - r.top);
    e.preventDefault();
  }

  key(e, down) {
    const code = kKeys[e.code];
    if (!code) return;
    e.preventDefault();
    if (down && e.repeat && code <= 4) return;  // arrows repeat, the others are held
    this.game.key(code, down);
  }

  back() {
    if (this.onAdBack()) {
      history.pushState({ rangeday: 'game' }, '');
      return;
    }
    if (this.game.back()) history.pushState({ rangeday: 'game' }, '');
    else this.onBackLeaves();
  }

  /** Starts listening to the motion sensor; on phones that ask, call it from a tap. */
  async startMotion() {
    const D = globalThis.DeviceMotionEvent;
    if (!D) return false;
    if (typeof D.requestPermission === 'function') {
      try {
        if ((await D.requestPermission()) !== 'granted') return false;
      } catch {
        return false;
      }
    }
    addEventListener('devicemotion', (e) => this.motionEvent(e));
    return true;
  }

  motionEvent(e) {
    const a = e.accelerationIncludingGravity;
    if (!a || a.x === null) return;
    this.sensorSeen = true;
    // The sensor reads +1 g upwards on a phone at rest face up; the game reads (0, 0, -1) there.
    const m = { x: -a.x / kGravity, y: -a.y / kGravity, z: -a.z / kGravity };
    const size = (v) => v.x * v.x + v.y * v.y + v.z * v.z;
    if (!this.motion || size(m) > size(this.motion)) this.motion = m;
  }

  /** Before each frame: the strongest reading since the last, so that a shake is not missed. */
  beforeFrame() {
    if (!this.motion) return;
    this.game.motion(this.motion.x, this.motion.y, this.motion.z);
    this.motion = null;
  }
}
