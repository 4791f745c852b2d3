// The core's draw list in its flat form (engine/draw_list.h: a 40-byte header, 80-byte
// command records, points, particles, a string table, all little-endian), painted on a 2D
// canvas. The canvas has no off-screen layers here: a layer's commands go straight into the
// picture and its composite is skipped, as the format allows.
const kMagic = 0x4c445244;
const kVersion = 1;
const kHeader = 40;
const kPoint = 8;
const kParticle = 16;

export const Op = {
  Clear: 0, Rect: 1, Frame: 2, Polygon: 3, Polyline: 4, Gradient: 5, Part: 6, Particles: 7, Text: 8,
  LayerBegin: 9, LayerEnd: 10, LayerComposite: 11,
};
const kFitted = 1, kSoft = 1, kRegularFont = 1;
const kBlend = ['source-over', 'lighter', 'source-over'];  // Alpha, Add, None (drawn opaque over)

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

/**
 * Paints the list. `art.part(document, group, rgb)` gives {image, x, y, width, height} (the
 * drawing's box in its own units) once the artwork is ready, null until then. Returns false for
 * bytes that are not a draw list.
 */
export function paintDrawList(ctx, bytes, art) {
  const h = readDrawList(bytes);
  if (!h) return false;
  const v = h.view;
  const point = (i) => [v.getFloat32(h.pointsAt + i * kPoint, true), v.getFloat32(h.pointsAt + i * kPoint + 4, true)];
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
        ctx.fillRect(c.x, c.y, c.w, c.h);
        break;
      case Op.Frame: {
        const t = c.size;
        ctx.fillStyle = css(c.color);
        ctx.fillRect(c.x, c.y, c.w, t);
        ctx.fillRect(c.x, c.y + c.h - t, c.w, t);
        ctx.fillRect(c.x, c.y + t, t, c.h - 2 * t);
        ctx.fillRect(c.x + c.w - t, c.y + t, t, c.h - 2 * t);
        break;
      }
      case Op.Polygon:
      case Op.Polyline: {
        if (c.count === 0 || c.first + c.count > h.points) break;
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
        ctx.fillRect(c.x, c.y, c.w, c.h);
        break;
      }
      case Op.Part: {
        const part = art.part(c.text, c.text2, c.color.slice(0, 3));
        if (!part) break;
        ctx.globalAlpha = c.color[3] / 255;
        if (c.flags & kFitted) {
          const s = Math.min(c.w / part.width, c.h / part.height);
          const w = part.width * s, hh = part.height * s;
          ctx.drawImage(part.image, Math.round(c.x + (c.w - w) / 2), Math.round(c.y + (c.h - hh) / 2), w, hh);
        } else {
          const [a, b, cc, d, tx, ty] = c.transform;
          ctx.setTransform(a, b, cc, d, tx, ty);
          ctx.translate(-c.x, -c.y);
          ctx.drawImage(part.image, part.x, part.y, part.width, part.height);
        }
        break;
      }
      case Op.Particles: {
        if (c.first + c.count > h.particles) break;
        for (let k = 0; k < c.count; ++k) {
          const at = h.particlesAt + (c.first + k) * kParticle;
          const px = v.getFloat32(at, true), py = v.getFloat32(at + 4, true), size = v.getFloat32(at + 8, true);
          const rgba = [v.getUint8(at + 12), v.getUint8(at + 13), v.getUint8(at + 14), v.getUint8(at + 15)];
          if (c.flags & kSoft) {
            const g = ctx.createRadialGradient(px, py, 0, px, py, size / 2);
            g.addColorStop(0, css(rgba));
            g.addColorStop(1, css([rgba[0], rgba[1], rgba[2], 0]));
            ctx.fillStyle = g;
          } else {
            ctx.fillStyle = css(rgba);
          }
          ctx.fillRect(px - size / 2, py - size / 2, size, size);
        }
        break;
      }
      case Op.Text:
        ctx.font = `${c.flags & kRegularFont ? '' : 'bold '}${c.size}px "DejaVu Sans", Verdana, sans-serif`;
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.fillStyle = css(c.color);
        if (c.w > 0) ctx.fillText(c.text, Math.round(c.x), Math.round(c.y), c.w);
        else ctx.fillText(c.text, Math.round(c.x), Math.round(c.y));
        break;
      default:
        break;  // the layers: drawn straight into the picture
    }
  }
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  return true;
}
