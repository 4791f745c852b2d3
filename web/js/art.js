// The artwork for the draw list's parts: the SVG documents of content/art, rasterised by the
// browser. A part (one group of a document, or the whole drawing) is drawn into an off-screen
// canvas of the whole document at the picture's art scale, cropped to its ink and kept, as the
// window does with its own rasteriser; a part drawn bigger or smaller is rasterised in steps of
// about 9 %, so a scaled object costs a few rasters, not one per size. Rasterising is
// asynchronous (the browser decodes an SVG image in its own time): a part is missing from the
// picture until it is ready, and `onReady` says when one is.
const decoder = new TextDecoder();
const kNs = 'http://www.w3.org/2000/svg';
// A transparent margin lets a turned part's edges fade out instead of ending sharp.
const kPad = 1;
// Tinted copies kept per raster: fades tint by a few colours only.
const kMaxTints = 16;

/** The scale step of a part drawn `relative` times its authored size (0: as authored). */
export function scaleStep(relative) {
  if (!(relative > 0) || Math.abs(relative - 1) <= 1e-3) return 0;
  return Math.round(Math.min(4, Math.max(-12, Math.log2(relative))) * 8);
}

function canvas(w, h) {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(w, h);
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}

export class Art {
  /** `files`: the content's [path, bytes]; the artwork is what lies under art/. */
  constructor(files, { onReady = () => {} } = {}) {
    this.documents = new Map(files.filter(([p]) => p.startsWith('art/') && p.endsWith('.svg'))
      .map(([p, bytes]) => [p.slice(4), { bytes, parsed: null }]));
    this.parts = new Map();
    this.scale = 1;
    this.pending = 0;
    this.rasterised = 0;
    this.rasterMs = 0;  // spent on the page's thread drawing and cropping rasters
    this.onReady = onReady;
    this.failures = [];
  }

  /** Pixels per document unit of artwork at its authored size; a change drops every raster. */
  setScale(pixelsPerUnit) {
    if (!(pixelsPerUnit > 0) || Math.abs(pixelsPerUnit - this.scale) <= this.scale * 1e-3) return;
    this.scale = pixelsPerUnit;
    this.parts.clear();
  }

  /**
   * The raster of `group` of `document` ('' the whole drawing) drawn `relX` and `relY` times its
   * authored size, tinted by `rgb`: {image, x, y, width, height, pixelsW, pixelsH}, the box in
   * document units; null while it is being made or when there is none.
   */
  part(document, group, rgb = [255, 255, 255], relX = 1, relY = 1) {
    const stepX = scaleStep(relX), stepY = scaleStep(relY);
    const key = `${document}#${group}@${stepX},${stepY}`;
    let part = this.parts.get(key);
    if (!part) {
      part = { ready: false, image: null, tints: new Map() };
      this.parts.set(key, part);
      this.make(part, document, group, this.scale * 2 ** (stepX / 8), this.scale * 2 ** (stepY / 8));
    }
    if (!part.ready) return null;
    if (rgb[0] === 255 && rgb[1] === 255 && rgb[2] === 255) return part;
    return this.tinted(part, rgb);
  }

  /** Whether every part asked for so far is ready (or failed). */
  get idle() { return this.pending === 0; }

  tinted(part, [r, g, b]) {
    const key = (r << 16) | (g << 8) | b;
    let t = part.tints.get(key);
    if (t) return t;
    if (part.tints.size >= kMaxTints) part.tints.clear();
    // Each colour multiplied by the tint, the alpha kept: what the window's colour modulation does.
    const c = canvas(part.pixelsW, part.pixelsH);
    const ctx = c.getContext('2d');
    ctx.drawImage(part.image, 0, 0);
    ctx.globalCompositeOperation = 'multiply';
    ctx.fillStyle = `rgb(${r},${g},${b})`;
    ctx.fillRect(0, 0, part.pixelsW, part.pixelsH);
    ctx.globalCompositeOperation = 'destination-in';
    ctx.drawImage(part.image, 0, 0);
    t = { ...part, image: c };
    part.tints.set(key, t);
    return t;
  }

  parsed(name) {
    const doc = this.documents.get(name);
    if (!doc) return null;
    if (!doc.parsed) {
      const xml = new DOMParser().parseFromString(decoder.decode(doc.bytes), 'image/svg+xml');
      const svg = xml.documentElement;
      const box = (svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
      doc.parsed = svg.nodeName === 'svg' && box.length === 4 && box.every(Number.isFinite) && box[2] > 0 && box[3] > 0
        ? { xml, box } : { xml: null };
    }
    return doc.parsed.xml ? doc.parsed : null;
  }

  fail(document, what) {
    const line = `artwork "${document}": ${what}`;
    this.failures.push(line);
    console.warn(line);
  }

  /** The SVG text that shows only `group` of the document, at cw x ch pixels. */
  isolated({ xml, box }, group, cw, ch) {
    const doc = xml.cloneNode(true);
    const svg = doc.documentElement;
    if (group) {
      const target = doc.getElementById(group);
      if (!target) return null;
      // Only the group shows: what lies beside it and beside its parents is left out, the
      // definitions kept (its gradients live there).
      for (let node = target; node !== svg; node = node.parentNode) {
        for (const sibling of node.parentNode.children) {
          if (sibling !== node && sibling.localName !== 'defs') sibling.setAttribute('display', 'none');
        }
      }
    }
    svg.setAttribute('width', `${cw}`);
    svg.setAttribute('height', `${ch}`);
    svg.setAttribute('viewBox', box.join(' '));
    // A squeezed part is squeezed, as the window's rasteriser does it.
    svg.setAttribute('preserveAspectRatio', 'none');
    if (!svg.getAttribute('xmlns')) svg.setAttribute('xmlns', kNs);
    return new XMLSerializer().serializeToString(doc);
  }

  async make(part, document, group, sx, sy) {
    const doc = this.parsed(document);
    if (!doc) {
      this.fail(document, this.documents.has(document) ? 'the document has no viewBox' : 'no such file in the art folder');
      return;
    }
    const [bx, by, bw, bh] = doc.box;
    const cw = Math.ceil(bw * sx), ch = Math.ceil(bh * sy);
    if (cw <= 0 || ch <= 0 || cw > 8192 || ch > 8192) return;
    const text = this.isolated(doc, group, cw, ch);
    if (text === null) {
      this.fail(document, `no part "${group}"`);
      return;
    }
    this.pending += 1;
    let started = 0;
    const url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
    try {
      const image = new Image(cw, ch);
      image.src = url;
      await image.decode();
      // The page's own time: the decode above runs off the page's thread.
      started = performance.now();
      const full = canvas(cw, ch);
      const fctx = full.getContext('2d', { willReadFrequently: true });
      fctx.drawImage(image, 0, 0, cw, ch);
      // Cropped to its ink: the part's box is where it has pixels.
      const alpha = fctx.getImageData(0, 0, cw, ch).data;
      let x0 = cw, y0 = ch, x1 = -1, y1 = -1;
      for (let y = 0; y < ch; ++y) {
        const row = y * cw * 4 + 3;
        for (let x = 0; x < cw; ++x) {
          if (alpha[row + x * 4] === 0) continue;
          if (x < x0) x0 = x;
          if (x > x1) x1 = x;
          if (y < y0) y0 = y;
          y1 = y;
        }
      }
      if (x1 < 0) return;  // nothing drawn
      x0 = Math.max(0, x0 - kPad);
      y0 = Math.max(0, y0 - kPad);
      x1 = Math.min(cw - 1, x1 + kPad);
      y1 = Math.min(ch - 1, y1 + kPad);
      const w = x1 - x0 + 1, h = y1 - y0 + 1;
      const cropped = canvas(w, h);
      cropped.getContext('2d').drawImage(full, x0, y0, w, h, 0, 0, w, h);
      Object.assign(part, {
        image: cropped, pixelsW: w, pixelsH: h, x: bx + x0 / sx, y: by + y0 / sy, width: w / sx, height: h / sy,
        ready: true,
      });
      this.rasterised += 1;
    } catch (e) {
      this.fail(document, `part "${group}" cannot be drawn: ${e.message ?? e}`);
    } finally {
      URL.revokeObjectURL(url);
      if (started) this.rasterMs += performance.now() - started;
      this.pending -= 1;
      if (part.ready) this.onReady();
    }
  }
}
