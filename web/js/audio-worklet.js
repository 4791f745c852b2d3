// The audio thread's side of the sound: plays the blocks of interleaved stereo samples the page
// posts, in order, and tells the page how many frames it has played. A block that is late is
// silence, never a repeat.
class RangedayOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;  // frames of blocks[0] already played
    this.played = 0;
    this.sinceReport = 0;
    this.port.onmessage = (e) => this.blocks.push(e.data);
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const n = left.length;
    let i = 0;
    while (i < n && this.blocks.length > 0) {
      const block = this.blocks[0];
      const frames = block.length / 2;
      const take = Math.min(n - i, frames - this.offset);
      for (let k = 0; k < take; ++k) {
        left[i + k] = block[(this.offset + k) * 2];
        if (right) right[i + k] = block[(this.offset + k) * 2 + 1];
      }
      i += take;
      this.offset += take;
      if (this.offset === frames) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    left.fill(0, i);
    if (right) right.fill(0, i);
    this.played += i;
    this.sinceReport += n;
    if (this.sinceReport >= 1024) {
      this.port.postMessage(this.played);
      this.sinceReport = 0;
    }
    return true;
  }
}

registerProcessor('rangeday-output', RangedayOutput);
