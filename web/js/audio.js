// The game's sound in the page: the core's mixer renders on the main thread, after each frame,
// just enough to keep the audio thread kLeadSeconds ahead; the blocks are posted to an
// AudioWorklet (transferred, not copied). Posting works on any static host: a ring buffer in
// shared memory would need the page to be cross-origin isolated, which takes response headers
// that a plain static server does not send.
const kLeadSeconds = 0.08;

export class GameAudio {
  constructor() {
    this.game = null;
    this.context = null;
    this.node = null;
    this.written = 0;
    this.played = 0;
    this.maxFrames = 0;
  }

  /** Makes the audio context (it stays suspended until a tap); without Web Audio, no sound. */
  async prepare() {
    if (!globalThis.AudioContext || !globalThis.AudioWorkletNode) return;
    let context;
    try {
      context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch {
      context = new AudioContext({ latencyHint: 'interactive' });
    }
    await context.audioWorklet.addModule(new URL('./audio-worklet.js', import.meta.url));
    this.node = new AudioWorkletNode(context, 'rangeday-output', { numberOfInputs: 0, outputChannelCount: [2] });
    this.node.port.onmessage = (e) => { this.played = e.data; };
    this.node.connect(context.destination);
    this.context = context;
  }

  /** Tells the game the context's rate; before the game starts, whose mixer is made at it. */
  attach(game) {
    this.game = game;
    if (this.context) this.maxFrames = game.audioStart(this.context.sampleRate);
  }

  /** Starts the sound; call from a tap (browsers start audio only on a gesture). */
  start() {
    return this.context?.resume();
  }

  /** After each frame: renders what keeps the audio thread fed. */
  pump() {
    if (!this.node || !this.game || this.context.state !== 'running') return;
    const lead = Math.ceil(kLeadSeconds * this.context.sampleRate);
    // Behind after a stall (a hidden tab): start again from what is playing now.
    if (this.written < this.played) this.written = this.played;
    let want = lead - (this.written - this.played);
    while (want > 0) {
      const block = this.game.audioRender(Math.min(want, this.maxFrames));
      const frames = block.length / 2;
      if (frames === 0) break;
      this.node.port.postMessage(block, [block.buffer]);
      this.written += frames;
      want -= frames;
    }
  }

  suspend() { this.context?.suspend(); }
  resume() { this.context?.resume(); }
}
