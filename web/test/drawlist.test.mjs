// The page's reader of the core's flat draw list, on a canvas that records what it is asked.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { Op, paintDrawList, readDrawList } from '../js/drawlist.js';

/** A flat draw list as the core writes it (engine/draw/draw_list.h). */
function flat({ width = 100, height = 200, commands = [], points = [], particles = [], strings = '' }) {
  const text = new TextEncoder().encode(strings);
  const padded = (text.length + 3) & ~3;
  const bytes = new Uint8Array(40 + commands.length * 80 + points.length * 8 + particles.length * 16 + padded);
  const v = new DataView(bytes.buffer);
  v.setUint32(0, 0x4c445244, true);
  v.setUint16(4, 1, true);
  v.setUint16(6, 80, true);
  v.setInt32(8, width, true);
  v.setInt32(12, height, true);
  v.setFloat32(16, 1, true);
  v.setUint32(20, commands.length, true);
  v.setUint32(24, points.length, true);
  v.setUint32(28, particles.length, true);
  v.setUint32(32, text.length, true);
  commands.forEach((c, i) => {
    const at = 40 + i * 80;
    [c.op, c.blend ?? 0, c.flags ?? 0, c.tag ?? 0, ...(c.color ?? [0, 0, 0, 0]), ...(c.color2 ?? [0, 0, 0, 0])]
      .forEach((b, k) => v.setUint8(at + k, b));
    [c.x ?? 0, c.y ?? 0, c.w ?? 0, c.h ?? 0, c.size ?? 0, ...(c.transform ?? [1, 0, 0, 1, 0, 0])]
      .forEach((f, k) => v.setFloat32(at + 12 + k * 4, f, true));
    [c.first ?? 0, c.count ?? 0, ...(c.text ?? [0, 0]), ...(c.text2 ?? [0, 0])]
      .forEach((u, k) => v.setUint32(at + 56 + k * 4, u, true));
  });
  let at = 40 + commands.length * 80;
  for (const [x, y] of points) {
    v.setFloat32(at, x, true);
    v.setFloat32(at + 4, y, true);
    at += 8;
  }
  for (const p of particles) {
    v.setFloat32(at, p.x, true);
    v.setFloat32(at + 4, p.y, true);
    v.setFloat32(at + 8, p.size, true);
    p.color.forEach((b, k) => v.setUint8(at + 12 + k, b));
    at += 16;
  }
  bytes.set(text, at);
  return bytes;
}

/** A 2D context that writes down each drawing call with the state it was made in. */
function recorder() {
  const calls = [];
  const ctx = {
    globalAlpha: 1, globalCompositeOperation: 'source-over', fillStyle: '', strokeStyle: '', font: '',
    lineWidth: 1, textAlign: '', textBaseline: '',
    transform: [1, 0, 0, 1, 0, 0],
    setTransform(...m) { this.transform = m; },
    translate(x, y) { calls.push(['translate', x, y]); },
    createLinearGradient(...a) { return { kind: 'linear', a, stops: [], addColorStop(o, c) { this.stops.push([o, c]); } }; },
    createRadialGradient(...a) { return { kind: 'radial', a, stops: [], addColorStop(o, c) { this.stops.push([o, c]); } }; },
    beginPath() { this.path = []; },
    moveTo(x, y) { this.path.push(['M', x, y]); },
    lineTo(x, y) { this.path.push(['L', x, y]); },
    closePath() { this.path.push(['Z']); },
  };
  for (const name of ['fillRect', 'fill', 'stroke', 'fillText', 'drawImage']) {
    ctx[name] = function (...a) {
      calls.push([name, ...a, { fill: this.fillStyle, stroke: this.strokeStyle, alpha: this.globalAlpha,
        op: this.globalCompositeOperation, transform: this.transform, font: this.font, path: this.path }]);
    };
  }
  return { ctx, calls };
}

const noArt = { art: { part: () => null } };

describe('the draw list reader', () => {
  test('refuses what is not a draw list it reads', () => {
    const good = flat({ commands: [{ op: Op.Rect }] });
    assert.ok(readDrawList(good));
    const cases = {
      'too short for a header': good.subarray(0, 39),
      'another magic': (() => { const b = good.slice(); b[0] ^= 1; return b; })(),
      'another version': (() => { const b = good.slice(); b[4] = 2; return b; })(),
      'cut short': good.subarray(0, good.length - 4),
    };
    for (const [what, bytes] of Object.entries(cases)) {
      assert.equal(readDrawList(bytes), null, what);
      assert.equal(paintDrawList(recorder().ctx, bytes, noArt), false, what);
    }
  });

  test('paints boxes, bands, shapes, gradients and text as the core lists them', () => {
    const { ctx, calls } = recorder();
    const list = flat({
      commands: [
        { op: Op.Clear, color: [1, 2, 3, 255] },
        { op: Op.Rect, color: [255, 0, 0, 51], x: 1.4, y: 1.6, w: 3, h: 4, blend: 1 },
        { op: Op.Frame, color: [0, 0, 0, 255], x: 10, y: 10, w: 20, h: 30, size: 2 },
        { op: Op.Polygon, color: [0, 255, 0, 255], first: 0, count: 3 },
        { op: Op.Polyline, color: [0, 0, 255, 255], first: 1, count: 2 },
        { op: Op.Polygon, first: 2, count: 5 },  // points outside the list: nothing
        { op: Op.Gradient, color: [0, 0, 0, 255], color2: [255, 255, 255, 255], x: 0, y: 5, w: 10, h: 20 },
        { op: Op.Text, color: [9, 9, 9, 255], x: 50.4, y: 60.6, w: 80, size: 12, text: [0, 4] },
        { op: Op.Text, flags: 1, color: [9, 9, 9, 255], x: 5, y: 6, size: 10, text: [5, 2] },
      ],
      points: [[0, 0], [10, 0], [0, 10]],
      strings: 'FIRE\0ok\0',
    });
    assert.equal(paintDrawList(ctx, list, noArt), true);
    const rects = calls.filter((c) => c[0] === 'fillRect');
    assert.deepEqual(rects[0].slice(1, 5), [0, 0, 100, 200]);
    assert.equal(rects[0][5].op, 'copy', 'a clear blends nothing');
    assert.deepEqual(rects[1].slice(1, 5), [1, 1, 3, 4], 'on whole pixels, as the window fills a box');
    assert.equal(rects[1][5].fill, 'rgba(255,0,0,0.2)');
    assert.equal(rects[1][5].op, 'lighter');
    assert.deepEqual(rects.slice(2, 6).map((c) => c.slice(1, 5)),
      [[10, 10, 20, 2], [10, 38, 20, 2], [10, 10, 2, 30], [28, 10, 2, 30]], 'top, bottom, left, right, as the window draws them');
    const [fill] = calls.filter((c) => c[0] === 'fill');
    assert.deepEqual(fill[1].path, [['M', 0, 0], ['L', 10, 0], ['L', 0, 10], ['Z']]);
    assert.equal(calls.filter((c) => c[0] === 'fill').length, 1);
    const [stroke] = calls.filter((c) => c[0] === 'stroke');
    assert.deepEqual(stroke[1].path, [['M', 10, 0], ['L', 0, 10]]);
    const gradient = rects[6][5].fill;
    assert.deepEqual(gradient.a, [0, 5, 0, 25]);
    assert.deepEqual(gradient.stops, [[0, 'rgba(0,0,0,1)'], [1, 'rgba(255,255,255,1)']]);
    const texts = calls.filter((c) => c[0] === 'fillText');
    assert.deepEqual(texts[0].slice(1, 4), ['FIRE', 50, 61]);
    assert.match(texts[0][4].font, /^bold 12px/);
    assert.deepEqual(texts[1].slice(1, 4), ['ok', 5, 6]);
    assert.match(texts[1][4].font, /^10px/);
  });

  test('text sits where its font metrics put it, on whole pixels', () => {
    const { ctx, calls } = recorder();
    const fonts = { metrics: (text, px, regular) => ({ font: `${regular ? 'r' : 'b'}${px}`, width: 41, height: 24, ascent: 19 }) };
    const list = flat({
      commands: [{ op: Op.Text, color: [255, 255, 255, 255], x: 100.2, y: 50, size: 20, text: [0, 4] },
        { op: Op.Text, flags: 1, color: [255, 255, 255, 255], x: 100, y: 50, size: 20, text: [0, 4] }],
      strings: 'FIRE\0',
    });
    paintDrawList(ctx, list, { ...noArt, fonts });
    const texts = calls.filter((c) => c[0] === 'fillText');
    // The line's box (41 x 24) centred on the point, its top left rounded; the baseline its ascent below.
    assert.deepEqual(texts.map((t) => t.slice(1, 4)), [['FIRE', 80, 57], ['FIRE', 80, 57]]);
    assert.deepEqual(texts.map((t) => t[4].font), ['b20', 'r20']);
  });

  test('layers are drawn off the picture, eased into their steady copy and composited', () => {
    const picture = recorder(), layer = recorder(), steady = recorder();
    const layers = new Map();
    const state = {
      layers,
      layer(tag, w, h) {
        const l = { w, h, layer: `layer${tag}`, steady: `steady${tag}`, ctx: layer.ctx, steadyCtx: steady.ctx };
        layers.set(tag, l);
        return l;
      },
    };
    const list = flat({
      commands: [
        { op: Op.LayerBegin, tag: 0, flags: 1 },
        { op: Op.Rect, color: [255, 0, 0, 255], x: 0, y: 0, w: 10, h: 10 },
        { op: Op.LayerEnd },
        { op: Op.LayerComposite, tag: 0, color: [0, 0, 0, 64], blend: 2 },
        { op: Op.Rect, color: [0, 255, 0, 255], x: 0, y: 0, w: 5, h: 5 },
      ],
    });
    paintDrawList(picture.ctx, list, { ...noArt, state });
    const fills = (r) => r.calls.filter((c) => c[0] === 'fillRect').map((c) => [c.slice(1, 5), c[5].fill, c[5].op]);
    assert.deepEqual(fills(layer), [[[0, 0, 100, 200], '#000', 'copy'], [[0, 0, 10, 10], 'rgba(255,0,0,1)', 'source-over']],
      'cleared to opaque black, then drawn into');
    const [eased] = steady.calls.filter((c) => c[0] === 'drawImage');
    assert.equal(eased[1], 'layer0');
    assert.ok(Math.abs(eased.at(-1).alpha - 64 / 255) < 1e-9);
    const [composited] = picture.calls.filter((c) => c[0] === 'drawImage');
    assert.equal(composited[1], 'steady0');
    assert.equal(composited.at(-1).op, 'copy', 'blend None replaces the picture');
    assert.deepEqual(fills(picture), [[[0, 0, 5, 5], 'rgba(0,255,0,1)', 'source-over']], 'then back to the picture');
  });

  test('places artwork by its map, fits it to a box, and waits for it to load', () => {
    const asked = [];
    const image = { name: 'ak47 body' };
    const art = {
      scale: 0.5,
      part(doc, group, rgb, relX = 1, relY = 1) {
        asked.push([doc, group, rgb, relX, relY]);
        return group === 'loading' ? null : { image, x: 3, y: 4, width: 200, height: 100, pixelsW: 100, pixelsH: 50 };
      },
    };
    const { ctx, calls } = recorder();
    const list = flat({
      commands: [
        { op: Op.Part, color: [255, 128, 255, 128], x: 5, y: 6, w: 2, h: 2, transform: [0, 2, -2, 0, 50, 60], text: [0, 8], text2: [9, 4] },
        { op: Op.Part, flags: 1, color: [255, 255, 255, 255], x: 0, y: 0, w: 100, h: 100, text: [0, 8] },
        { op: Op.Part, color: [255, 255, 255, 255], w: 1, h: 1, text: [0, 8], text2: [14, 7] },
        { op: Op.Part, flags: 2, color: [255, 255, 255, 255], x: 1, y: 1, w: 0.5, h: 0.5, transform: [0.5, 0, 0, 0.5, 10.3, 20.6], text: [0, 8], text2: [9, 4] },
      ],
      strings: 'ak47.svg\0body\0loading\0',
    });
    paintDrawList(ctx, list, { art });
    const white = [255, 255, 255];
    // Asked for at the size it is drawn, relative to the list's art scale.
    assert.deepEqual(asked, [['ak47.svg', 'body', [255, 128, 255], 4, 4], ['ak47.svg', '', white, 1, 1],
      ['ak47.svg', '', white, 1, 1], ['ak47.svg', 'loading', white, 2, 2], ['ak47.svg', 'body', white, 1, 1]]);
    const draws = calls.filter((c) => c[0] === 'drawImage');
    assert.equal(draws.length, 3, 'a part still loading is left out');
    assert.deepEqual(draws[0].slice(1, 6), [image, 3, 4, 200, 100], 'its box in document units');
    assert.deepEqual(draws[0][6].transform, [0, 2, -2, 0, 50, 60], 'through the command\'s own map');
    assert.ok(Math.abs(draws[0][6].alpha - 128 / 255) < 1e-9);
    assert.deepEqual(calls.find((c) => c[0] === 'translate').slice(1), [-5, -6]);
    assert.deepEqual(draws[1].slice(1, 6), [image, 0, 25, 100, 50], 'fitted: proportions kept, centred');
    // A raster as big as it is drawn, on whole pixels: (3 - 1) * 0.5 + 10.3 and (4 - 1) * 0.5 + 20.6.
    assert.deepEqual(draws[2].slice(1, 6), [image, 11, 22, 100, 50]);
    assert.deepEqual(draws[2][6].transform, [1, 0, 0, 1, 0, 0]);
  });

  test('particles: soft discs or plain squares about their centres', () => {
    const { ctx, calls } = recorder();
    const list = flat({
      commands: [{ op: Op.Particles, flags: 1, blend: 1, first: 0, count: 1 }, { op: Op.Particles, first: 1, count: 1 },
        { op: Op.Particles, first: 1, count: 9 }],
      particles: [{ x: 10, y: 20, size: 4, color: [255, 200, 0, 255] }, { x: 1, y: 1, size: 2, color: [0, 0, 0, 255] }],
    });
    paintDrawList(ctx, list, noArt);
    const rects = calls.filter((c) => c[0] === 'fillRect');
    assert.equal(rects.length, 2, 'particles outside the list: none');
    assert.deepEqual(rects[0].slice(1, 5), [8, 18, 4, 4]);
    assert.equal(rects[0][5].fill.kind, 'radial');
    assert.equal(rects[0][5].op, 'lighter');
    assert.deepEqual(rects[1].slice(1, 5), [0, 0, 2, 2]);
    assert.equal(rects[1][5].fill, 'rgba(0,0,0,1)');
  });
});
