// The core's draw list in its flat form (engine/draw/draw_list.h: a 40-byte header, 80-byte
// command records, points, particles, a string table, all little-endian), painted on a 2D
// canvas as the window's renderer executes it (desktop/renderer.cpp): boxes on whole pixels,
// artwork from art.js, soft particles from one white disc, text placed by its font's metrics
// (fonts.js), and the comfort options' layers in off-screen canvases kept from picture to
// picture. Without layers kept, a layer's commands go straight into the picture and its
// composite is skipped, as the format allows.
import { offscreen } from './canvas.js';

const kMagic = 0x4c445244;
const kVersion = 1;
const kHeader = 40;
const kPoint = 8;
const kParticle = 16;

export const Op = {
  Clear: 0, Rect: 1, Frame: 2, Polygon: 3, Polyline: 4, Gradient: 5, Part: 6, Particles: 7, Text: 8,
  LayerBegin: 9, LayerEnd: 10, LayerComposite: 11,
};
const kFitted = 1, kPixelAligned = 2, kSoft = 1, kRegularFont = 1, kClear = 1;
// Alpha, Add, None (only ever a whole layer: it replaces the picture).
const kBlend = ['source-over', 'lighter', 'copy'];

const decoder = new TextDecoder();

/** The list's header and its parts, or null for bytes that are not a draw list this reads. */
export function readDrawList(bytes) {
  if (bytes.length < kHeader) return null;
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (v.getUint32(0, true) !== kMagic || v.getUint16(4, true) !== kVersion) return null;
  const recordBytes = v.getUint16(6, true);
  const h = {
    width: v.getInt32(8, true), height: v.getInt32(12, true), artScale: v.getFloat32(16, true),
    commands: v.getUint32(20, true), points: v.getUint32(24, true), particles: v.getUint32(28, true),
    stringBytes: v.getUint32(32, true),
  };
  if (recordBytes < 80) return null;
  const pad = (n) => (n + 3) & ~3;
  h.view = v;
  h.recordBytes = recordBytes;
  h.commandsAt = kHeader;
  h.pointsAt = h.commandsAt + h.commands * recordBytes;
  h.particlesAt = h.pointsAt + h.points * kPoint;
  h.stringsAt = h.particlesAt + h.particles * kParticle;
  if (h.stringsAt + pad(h.stringBytes) > bytes.length) return null;
  h.string = (offset, length) =>
    length === 0 || offset + length > h.stringBytes ? '' : decoder.decode(bytes.subarray(h.stringsAt + offset, h.stringsAt + offset + length));
  return h;
}

function command(h, i) {
  const v = h.view, at = h.commandsAt + i * h.recordBytes;
  const f = (o) => v.getFloat32(at + o, true), u = (o) => v.getUint32(at + o, true), b = (o) => v.getUint8(at + o);
  return {
    op: b(0), blend: b(1), flags: b(2), tag: b(3),
    color: [b(4), b(5), b(6), b(7)], color2: [b(8), b(9), b(10), b(11)],
    x: f(12), y: f(16), w: f(20), h: f(24), size: f(28),
    transform: [f(32), f(36), f(40), f(44), f(48), f(52)],
    first: u(56), count: u(60),
    text: h.string(u(64), u(68)), text2: h.string(u(72), u(76)),
  };
}

const css = ([r, g, b, a]) => `rgba(${r},${g},${b},${a / 255})`;

/** Fills the box x, y, w, h on whole pixels, as the window's renderer fills a box. */
function fillBox(ctx, x, y, w, h) {
  if (!(w > 0) || !(h > 0)) return;
  ctx.fillRect(Math.trunc(x), Math.trunc(y), Math.max(1, Math.trunc(w)), Math.max(1, Math.trunc(h)));
}


/**
 * What a page keeps from picture to picture: the comfort options' layers (each with the steady
 * copy it is eased into) and the soft particles' tinted discs.
 */
export class PaintState {
  constructor() {
    this.layers = new Map();
    this.dots = new Map();
    this.dot = null;
  }

  layer(tag, w, h) {
    let l = this.layers.get(tag);
    if (!l || l.w !== w || l.h !== h) {
      const layer = offscreen(w, h), steady = offscreen(w, h);
      l = { w, h, layer, steady, ctx: layer.getContext('2d'), steadyCtx: steady.getContext('2d') };
      this.layers.set(tag, l);
    }
    return l;
  }

  /** A disc of `rgb` whose alpha falls off smoothly to nothing at its rim, 64 pixels across. */
  softDot(r, g, b) {
    const key = (r << 16) | (g << 8) | b;
    let d = this.dots.get(key);
    if (d) return d;
    const n = 64;
    if (!this.dot) {
      this.dot = new Uint8ClampedArray(n * n);
      for (let y = 0; y < n; ++y) {
        for (let x = 0; x < n; ++x) {
          const dx = ((x + 0.5) / n) * 2 - 1, dy = ((y + 0.5) / n) * 2 - 1;
          const rr = Math.min(1, Math.hypot(dx, dy));
          this.dot[y * n + x] = Math.floor((1 - rr * rr) ** 2 * 255 + 0.5);
        }
      }
    }
    if (this.dots.size >= 256) this.dots.clear();
    d = offscreen(n, n);
    const ctx = d.getContext('2d');
    const img = ctx.createImageData(n, n);
    for (let i = 0; i < n * n; ++i) img.data.set([r, g, b, this.dot[i]], i * 4);
    ctx.putImageData(img, 0, 0);
    this.dots.set(key, d);
    return d;
  }
}

/** Draws the part; false when its artwork is not there (not yet rasterised, or none). */
function paintPart(ctx, c, art) {
  const scale = art.scale ?? 1;
  const rgb = c.color.slice(0, 3);
  if (c.flags & kFitted) {
    if (c.w <= 1 || c.h <= 1) return true;
    // The whole drawing, fitted into the box with its own proportions and centred in it.
    const whole = art.part(c.text, '', rgb);
    if (!whole || !(whole.width > 0) || !(whole.height > 0)) return false;
    const fit = Math.min(c.w / whole.width, c.h / whole.height);
    const p = art.part(c.text, '', rgb, fit / scale, fit / scale);
    if (!p) return false;
    const w = p.width * fit, h = p.height * fit;
    ctx.drawImage(p.image, Math.round(c.x + (c.w - w) / 2), Math.round(c.y + (c.h - h) / 2), w, h);
    return true;
  }
  const perX = c.w, perY = c.h;
  if (!(perX > 0) || !(perY > 0) || !(scale > 0)) return true;
  const p = art.part(c.text, c.text2, rgb, perX / scale, perY / scale);
  if (!p) return false;
  const [a, b, cc, d, tx, ty] = c.transform;
  if (c.flags & kPixelAligned) {
    // Neither turned nor mirrored: a raster as big as it is drawn goes on whole pixels.
    let left = tx + (p.x - c.x) * perX, top = ty + (p.y - c.y) * perY;
    let w = p.width * perX, h = p.height * perY;
    if (Math.abs(w - p.pixelsW) < 0.5 && Math.abs(h - p.pixelsH) < 0.5) {
      [left, top, w, h] = [Math.round(left), Math.round(top), p.pixelsW, p.pixelsH];
    }
    ctx.drawImage(p.image, left, top, w, h);
    return true;
  }
  // The command's own map, from the document's units to the picture's pixels.
  ctx.setTransform(a, b, cc, d, tx, ty);
  ctx.translate(-c.x, -c.y);
  ctx.drawImage(p.image, p.x, p.y, p.width, p.height);
  return true;
}

function paintText(ctx, c, fonts) {
  const regular = (c.flags & kRegularFont) !== 0;
  ctx.fillStyle = css(c.color);
  if (!fonts) {
    ctx.font = `${regular ? '' : 'bold '}${c.size}px sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(c.text, Math.round(c.x), Math.round(c.y));
    return;
  }
  // The line's box centred on (x, y) on whole pixels, the baseline its ascent below its top.
  const m = fonts.metrics(c.text, c.size, regular);
  ctx.font = m.font;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  const left = Math.round(c.x - m.width / 2), top = Math.round(c.y - m.height / 2);
  // Character by character, each on the whole pixel the window's layout puts it on.
  if (!m.glyphs) ctx.fillText(c.text, left, top + m.ascent);
  else for (const [ch, x] of m.glyphs) ctx.fillText(ch, left + x, top + m.ascent);
}

/**
 * Paints the list. `art` gives the parts (art.js: part(document, group, rgb, relX, relY) and its
 * scale); `fonts` (fonts.js) places the text as the window does, and `state` (a PaintState)
 * keeps the layers between pictures: without it a layer is drawn straight into the picture.
 * There it also counts the parts of the last picture, and how many had no artwork to draw.
 * `again`: the list was painted before (artwork that became ready, a resize); its layers are not
 * eased a second time, so a picture painted again looks as it did, not a step further on.
 * Returns false for bytes that are not a draw list.
 */
export function paintDrawList(picture, bytes, { art, fonts = null, state = null, again = false } = {}) {
  const h = readDrawList(bytes);
  if (!h) return false;
  art.setScale?.(h.artScale);
  const v = h.view;
  const point = (i) => [v.getFloat32(h.pointsAt + i * kPoint, true), v.getFloat32(h.pointsAt + i * kPoint + 4, true)];
  let ctx = picture;
  let parts = 0, partsMissing = 0;
  for (let i = 0; i < h.commands; ++i) {
    const c = command(h, i);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = kBlend[c.blend] ?? 'source-over';
    switch (c.op) {
      case Op.Clear:
        ctx.globalCompositeOperation = 'copy';
        ctx.fillStyle = css(c.color);
        ctx.fillRect(0, 0, h.width, h.height);
        break;
      case Op.Rect:
        ctx.fillStyle = css(c.color);
        fillBox(ctx, c.x, c.y, c.w, c.h);
        break;
      case Op.Frame: {
        const t = c.size;
        ctx.fillStyle = css(c.color);
        fillBox(ctx, c.x, c.y, c.w, t);
        fillBox(ctx, c.x, c.y + c.h - t, c.w, t);
        fillBox(ctx, c.x, c.y, t, c.h);
        fillBox(ctx, c.x + c.w - t, c.y, t, c.h);
        break;
      }
      case Op.Polygon:
      case Op.Polyline: {
        if (c.count === 0 || c.first + c.count > h.points) break;
        if (c.op === Op.Polygon && c.count < 3) break;
        ctx.beginPath();
        for (let k = 0; k < c.count; ++k) {
          const [px, py] = point(c.first + k);
          if (k === 0) ctx.moveTo(px, py);
          else ctx.lineTo(px, py);
        }
        if (c.op === Op.Polygon) {
          ctx.closePath();
          ctx.fillStyle = css(c.color);
          ctx.fill();
        } else {
          ctx.lineWidth = 1;
          ctx.strokeStyle = css(c.color);
          ctx.stroke();
        }
        break;
      }
      case Op.Gradient: {
        const g = ctx.createLinearGradient(0, c.y, 0, c.y + c.h);
        g.addColorStop(0, css(c.color));
        g.addColorStop(1, css(c.color2));
        ctx.fillStyle = g;
        fillBox(ctx, c.x, c.y, c.w, c.h);
        break;
      }
      case Op.Part:
        ctx.globalAlpha = c.color[3] / 255;
        parts += 1;
        if (!paintPart(ctx, c, art)) partsMissing += 1;
        break;
      case Op.Particles: {
        if (c.first + c.count > h.particles) break;
        for (let k = 0; k < c.count; ++k) {
          const at = h.particlesAt + (c.first + k) * kParticle;
          const px = v.getFloat32(at, true), py = v.getFloat32(at + 4, true), size = v.getFloat32(at + 8, true);
          const rgba = [v.getUint8(at + 12), v.getUint8(at + 13), v.getUint8(at + 14), v.getUint8(at + 15)];
          if ((c.flags & kSoft) && state) {
            ctx.globalAlpha = rgba[3] / 255;
            ctx.drawImage(state.softDot(rgba[0], rgba[1], rgba[2]), px - size / 2, py - size / 2, size, size);
          } else if (c.flags & kSoft) {
            const g = ctx.createRadialGradient(px, py, 0, px, py, size / 2);
            g.addColorStop(0, css(rgba));
            g.addColorStop(1, css([rgba[0], rgba[1], rgba[2], 0]));
            ctx.fillStyle = g;
            ctx.fillRect(px - size / 2, py - size / 2, size, size);
          } else {
            ctx.fillStyle = css(rgba);
            fillBox(ctx, px - size / 2, py - size / 2, size, size);
          }
        }
        break;
      }
      case Op.Text:
        paintText(ctx, c, fonts);
        break;
      case Op.LayerBegin: {
        if (!state || h.width <= 0 || h.height <= 0) break;
        const l = state.layer(c.tag, h.width, h.height);
        ctx = l.ctx;
        if (c.flags & kClear) {
          ctx.globalCompositeOperation = 'copy';
          ctx.fillStyle = '#000';
          ctx.fillRect(0, 0, h.width, h.height);
        }
        break;
      }
      case Op.LayerEnd:
        ctx = picture;
        break;
      case Op.LayerComposite: {
        const l = state?.layers.get(c.tag);
        if (!l) break;
        // The layer eased into its steady copy (once a frame), and the steady copy onto the picture.
        if (!again) {
          l.steadyCtx.setTransform(1, 0, 0, 1, 0, 0);
          l.steadyCtx.globalCompositeOperation = 'source-over';
          l.steadyCtx.globalAlpha = c.color[3] / 255;
          l.steadyCtx.drawImage(l.layer, 0, 0);
        }
        ctx = picture;
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.globalAlpha = 1;
        ctx.globalCompositeOperation = kBlend[c.blend] ?? 'source-over';
        ctx.drawImage(l.steady, 0, 0);
        break;
      }
      default:
        break;
    }
  }
  picture.setTransform(1, 0, 0, 1, 0, 0);
  picture.globalAlpha = 1;
  picture.globalCompositeOperation = 'source-over';
  if (state) Object.assign(state, { parts, partsMissing, commands: h.commands });
  return true;
}
