// The game's font, DejaVu Sans Bold, from the page's own copy of the file the window reads, and
// measured as the window's text library measures it: each character's advance rounded to whole
// pixels (as a hinted font lays them out) and summed, and a line as tall as the font's ascent
// plus descent from its own tables, rounded up. The canvas's own line metrics come rounded to
// the nearest pixel, which puts labels a pixel off: hence the tables.
import { offscreen } from './canvas.js';

export const kFamily = 'RangeDay Sans';

/** unitsPerEm, ascender and descender of a TrueType font's 'head' and 'hhea' tables. */
export function lineMetrics(bytes) {
  const v = new DataView(bytes.buffer ?? bytes, bytes.byteOffset ?? 0);
  const tables = new Map();
  for (let i = 0, n = v.getUint16(4); i < n; ++i) {
    const at = 12 + i * 16;
    const tag = String.fromCharCode(v.getUint8(at), v.getUint8(at + 1), v.getUint8(at + 2), v.getUint8(at + 3));
    tables.set(tag, v.getUint32(at + 8));
  }
  if (!tables.has('head') || !tables.has('hhea')) throw new Error('not a TrueType font');
  return {
    unitsPerEm: v.getUint16(tables.get('head') + 18),
    ascender: v.getInt16(tables.get('hhea') + 4),
    descender: v.getInt16(tables.get('hhea') + 6),
  };
}

export class Fonts {
  constructor() {
    this.ctx = offscreen(1, 1).getContext('2d');
    this.cache = new Map();
    this.advances = new Map();
    this.line = { unitsPerEm: 2048, ascender: 1901, descender: -483 };
    this.loaded = false;
  }

  /** Loads the face from `url`; rejects when it cannot load. */
  async load(url = 'fonts/DejaVuSans-Bold.ttf') {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status}`);
    const bytes = await response.arrayBuffer();
    this.line = lineMetrics(new Uint8Array(bytes));
    const face = new FontFace(kFamily, bytes, { weight: '700' });
    await face.load();
    (globalThis.document?.fonts ?? globalThis.fonts)?.add(face);
    this.loaded = true;
    this.cache.clear();
    this.advances.clear();
  }

  /**
   * {font, width, height, ascent, glyphs} of `text` at `px` pixels in whole pixels; `glyphs` is
   * each character with where it starts from the left. (The card's plain texts, `regular`, are
   * the page's own HTML: on the canvas they are drawn in the one face.)
   */
  metrics(text, px, regular = false) {
    const key = `${regular ? 'r' : 'b'}${px}|${text}`;
    let m = this.cache.get(key);
    if (m) return m;
    if (this.cache.size > 2048) this.cache.clear();  // a read-out that changes every frame
    const font = `${regular ? '' : 'bold '}${px}px "${kFamily}", "DejaVu Sans", sans-serif`;
    this.ctx.font = font;
    let advances = this.advances.get(font);
    if (!advances) this.advances.set(font, (advances = new Map()));
    const glyphs = [];
    let x = 0;
    for (const ch of text) {
      let a = advances.get(ch);
      if (a === undefined) advances.set(ch, (a = Math.round(this.ctx.measureText(ch).width)));
      glyphs.push([ch, x]);
      x += a;
    }
    const { unitsPerEm, ascender, descender } = this.line;
    m = {
      font, width: x, glyphs,
      height: Math.ceil((px * (ascender - descender)) / unitsPerEm),
      ascent: Math.ceil((px * ascender) / unitsPerEm),
    };
    this.cache.set(key, m);
    return m;
  }
}
