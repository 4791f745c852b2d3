// The artwork for the draw list's parts: the SVG documents of content/art, rasterised by the
// browser. A part (one group of a document, or the whole drawing) is drawn into an off-screen
// canvas at the picture's art scale, on the pixel grid of the whole document, cropped to its
// ink and kept, as the window does with its own rasteriser. Only the part's neighbourhood is
// drawn and searched for ink: its geometric box (the document laid out once, hidden, in the
// page), widened by a margin for strokes and filters, which the ink never leaves; a part drawn bigger or smaller is rasterised in steps of
// about 9 %, so a scaled object costs a few rasters, not one per size. Rasterising is
// asynchronous (the browser decodes an SVG image in its own time): a part is missing from the
// picture until it is ready, and `onReady` says when one is.
import { offscreen as canvas } from './canvas.js';

const decoder = new TextDecoder();
const kNs = 'http://www.w3.org/2000/svg';
// A transparent margin lets a turned part's edges fade out instead of ending sharp.
const kPad = 1;
// Tinted copies kept per raster: fades tint by a few colours only.
const kMaxTints = 16;
// How far ink may reach beyond a part's geometric box (strokes, blurs), in parts of the
// document's larger side.
const kInkMargin = 0.05;

/** The scale step of a part drawn `relative` times its authored size (0: as authored). */
export function scaleStep(relative) {
  if (!(relative > 0) || Math.abs(relative - 1) <= 1e-3) return 0;
  return Math.round(Math.min(4, Math.max(-12, Math.log2(relative))) * 8);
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
        ? { xml, box, laidOut: null } : { xml: null };
    }
    return doc.parsed.xml ? doc.parsed : null;
  }

  /**
   * Where `group` lies in the document's units, widened by the ink margin and kept inside the
   * document; the whole document when the page cannot lay it out.
   */
  neighbourhood(doc, group) {
    const [bx, by, bw, bh] = doc.box;
    const page = globalThis.document;
    if (!group || !page?.body) return doc.box;
    if (!doc.laidOut) {
      const holder = page.createElement('div');
      holder.style.cssText = 'position:absolute;left:0;top:0;width:0;height:0;overflow:hidden;visibility:hidden';
      holder.setAttribute('aria-hidden', 'true');
      const svg = page.importNode(doc.xml.documentElement, true);
      svg.setAttribute('width', `${bw}`);
      svg.setAttribute('height', `${bh}`);
      holder.appendChild(svg);
      page.body.appendChild(holder);
      doc.laidOut = svg;
    }
    const svg = doc.laidOut;
    const el = svg.querySelector(`[id="${CSS.escape(group)}"]`);
    if (!el?.getBBox) return doc.box;
    const g = el.getBBox();
    // From the group's own units to the document's (its viewBox's).
    const toRoot = svg.getScreenCTM()?.inverse().multiply(el.getScreenCTM());
    if (!toRoot) return doc.box;
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const [x, y] of [[g.x, g.y], [g.x + g.width, g.y], [g.x, g.y + g.height], [g.x + g.width, g.y + g.height]]) {
      const p = new DOMPoint(x, y).matrixTransform(toRoot);
      x0 = Math.min(x0, p.x);
      y0 = Math.min(y0, p.y);
      x1 = Math.max(x1, p.x);
      y1 = Math.max(y1, p.y);
    }
    if (![x0, y0, x1, y1].every(Number.isFinite)) return doc.box;
    const m = kInkMargin * Math.max(bw, bh);
    x0 = Math.max(bx, x0 - m);
    y0 = Math.max(by, y0 - m);
    x1 = Math.min(bx + bw, x1 + m);
    y1 = Math.min(by + bh, y1 + m);
    return x1 > x0 && y1 > y0 ? [x0, y0, x1 - x0, y1 - y0] : doc.box;
  }

  fail(document, what) {
    const line = `artwork "${document}": ${what}`;
    this.failures.push(line);
    console.warn(line);
  }

  /** The SVG text that shows only `group` of the document's `box`, at cw x ch pixels. */
  isolated({ xml }, box, group, cw, ch) {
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
    // The neighbourhood on whole pixels of the whole document's raster, so that the part's
    // pixels are the ones the whole document's would be.
    const [nx, ny, nw, nh] = this.neighbourhood(doc, group);
    const px0 = Math.max(0, Math.floor((nx - bx) * sx)), py0 = Math.max(0, Math.floor((ny - by) * sy));
    const px1 = Math.min(Math.ceil(bw * sx), Math.ceil((nx + nw - bx) * sx));
    const py1 = Math.min(Math.ceil(bh * sy), Math.ceil((ny + nh - by) * sy));
    const cw = px1 - px0, ch = py1 - py0;
    if (cw <= 0 || ch <= 0 || cw > 8192 || ch > 8192) return;
    const text = this.isolated(doc, [bx + px0 / sx, by + py0 / sy, cw / sx, ch / sy], group, cw, ch);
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
        image: cropped, pixelsW: w, pixelsH: h, x: bx + (px0 + x0) / sx, y: by + (py0 + y0) / sy, width: w / sx,
        height: h / sy,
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
