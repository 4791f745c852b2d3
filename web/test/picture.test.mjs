// The browser's picture of a scripted frame against the headless runner's picture of the same
// frame: the page runs with a fixed seed, the scene asked for and frames of exactly 1/60 s, the
// script's actions land on the frames where the runner plays them, and both pictures are 450 x
// 800 at one device pixel per CSS pixel. They come from different rasterisers (the browser's
// canvas and SVG against SDL, SDL_ttf and librsvg), so they are compared loosely: the mean
// difference over the picture, and the worst block of 25 x 25 pixels, where a missing part, a
// label in the wrong place or a wrong colour shows. The pictures, and an image of where they
// differ, go to build/web-test/, the figures to build/web-test/pictures.txt. Needs build/web
// (with the game's module), Chromium and the native runner (build/dev/rangeday or
// build/ci/rangeday, or RANGEDAY_HEADLESS); skipped, saying why, without them unless
// RANGEDAY_WEB_TEST=required.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { serve } from '../serve.mjs';
import { chromiumPath, evaluate, launch, root, until } from './browser.mjs';

const { PNG } = createRequire(join(root, 'build', 'npm', 'package.json'))('pngjs');

const web = join(root, 'build', 'web');
const shots = join(root, 'build', 'web-test');
// The runner of whichever native build there is (`make test` builds build/dev, CI build/ci).
const headless = process.env.RANGEDAY_HEADLESS ??
  ['dev', 'ci'].map((p) => join(root, 'build', p, 'rangeday')).find(existsSync) ?? join(root, 'build', 'dev', 'rangeday');
const missing = !existsSync(join(web, 'index.html')) ? 'build/web is missing: run `make web` first'
  : !existsSync(chromiumPath) ? `no browser at ${chromiumPath}: run \`make web\` (it installs chromium)`
    : !existsSync(headless) ? `no headless runner at ${headless}: run \`make build\` first` : '';
if (missing && process.env.RANGEDAY_WEB_TEST === 'required') throw new Error(missing);

const kW = 450, kH = 800, kFps = 60, kSeed = 1;
const kBlock = 25;
// What the two rasterisers may differ by: antialiasing, hinting and filtering, not a part.
const kMaxMean = 3;
const kMaxBlock = 35;

/** The first frame whose time (frame n at n / fps s) has reached `seconds`, as the runner finds it. */
const frameAt = (seconds) => Math.ceil(seconds * kFps - 1e-9);

// Each case: a scene and a script in the runner's own language; each `screenshot` is compared.
// The page plays `fire down` and `fire up` as the space bar (the same "Fire1" and press).
const cases = [
  { scene: 'Categories_b', script: ['at 0.5 screenshot hub'] },
  { scene: 'AK47', script: ['at 0.5 screenshot ak47-idle', 'at 1.0 fire down', 'at 1.52 screenshot ak47-firing', 'at 1.6 fire up'] },
  // Reduced flashing: the world and the light drawn into layers and eased into steady copies.
  { scene: 'AK47', reducedFlashing: true, script: ['at 1.0 fire down', 'at 1.52 screenshot ak47-firing-reduced', 'at 1.6 fire up'] },
  // A pistol in its hand: skin, wood and blued steel in gradients, and the shadow under it.
  { scene: 'Revolver', script: ['at 0.5 screenshot revolver-idle'] },
];

/** The script's lines as [{frame, what, name}], in the order they are played. */
function plan(script) {
  return script.map((line) => {
    const [, at, what, name] = line.match(/^at (\S+) (screenshot|fire) (\S+)$/);
    return { frame: frameAt(Number(at)), what: what === 'fire' ? `fire ${name}` : what, name };
  });
}

function readPng(bytes) {
  return PNG.sync.read(bytes);
}

/** Mean difference per channel (0-255) over the picture and its worst block, and a picture of it. */
export function compare(a, b) {
  assert.equal(a.width, b.width);
  assert.equal(a.height, b.height);
  const { width, height } = a;
  const diff = new PNG({ width, height });
  const bw = Math.ceil(width / kBlock), bh = Math.ceil(height / kBlock);
  const blocks = new Float64Array(bw * bh), counts = new Float64Array(bw * bh);
  let total = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      const d = (Math.abs(a.data[i] - b.data[i]) + Math.abs(a.data[i + 1] - b.data[i + 1]) +
        Math.abs(a.data[i + 2] - b.data[i + 2])) / 3;
      total += d;
      const k = Math.floor(y / kBlock) * bw + Math.floor(x / kBlock);
      blocks[k] += d;
      counts[k] += 1;
      const v = Math.min(255, d * 4);
      diff.data.set([v, v, v, 255], i);
    }
  }
  let worst = 0, worstAt = [0, 0];
  for (let k = 0; k < blocks.length; ++k) {
    const m = blocks[k] / counts[k];
    if (m > worst) [worst, worstAt] = [m, [(k % bw) * kBlock, Math.floor(k / bw) * kBlock]];
  }
  return { mean: total / (width * height), worst, worstAt, diff: PNG.sync.write(diff) };
}

describe('the browser draws what the headless runner draws', { skip: missing || false }, () => {
  let server, url, browser, client, work;
  const figures = [];

  before(async () => {
    ({ server, url } = await serve(web));
    browser = await launch();
    client = browser.client;
    await client.Emulation.setDeviceMetricsOverride({ width: kW, height: kH, deviceScaleFactor: 1, mobile: true });
    work = mkdtempSync(join(tmpdir(), 'rangeday-pictures-'));
    mkdirSync(shots, { recursive: true });
  });
  after(async () => {
    await browser?.close();
    server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
    if (figures.length) {
      writeFileSync(join(shots, 'pictures.txt'), figures.join('\n') + '\n');
      console.log(figures.join('\n'));
    }
  });

  test('a phone at two device pixels per CSS pixel: the whole picture, sharp', async () => {
    const [w, h, ratio] = [360, 780, 2];
    await client.Emulation.setDeviceMetricsOverride({ width: w, height: h, deviceScaleFactor: ratio, mobile: true });
    try {
      await client.Page.navigate({ url: `${url}?seed=${kSeed}&fixed=${kFps}&scene=AK47` });
      await until(client, "globalThis.rangeday?.state === 'ready'", 15000);
      await evaluate(client, 'rangeday.step(30)');
      await evaluate(client, 'rangeday.game.key(1, true)');
      await evaluate(client, 'rangeday.step(32)');
      await until(client, 'rangeday.artIdle()', 10000);
      await evaluate(client, 'rangeday.repaint()');
      const drawn = await evaluate(client, 'rangeday.lastPicture()');
      assert.equal(drawn.partsMissing, 0);
      const { data } = await client.Page.captureScreenshot({ format: 'png' });
      const png = readPng(Buffer.from(data, 'base64'));
      assert.deepEqual([png.width, png.height], [w * ratio, h * ratio], 'the canvas at device pixels');
      writeFileSync(join(shots, 'phone-ak47-firing.png'), Buffer.from(data, 'base64'));
      await evaluate(client, 'localStorage.clear()');
    } finally {
      await client.Emulation.setDeviceMetricsOverride({ width: kW, height: kH, deviceScaleFactor: 1, mobile: true });
    }
  });

  for (const { scene, script, reducedFlashing = false } of cases) {
    test(`${scene}${reducedFlashing ? ' with reduced flashing' : ''}: ${script.filter((l) => l.includes('screenshot')).map((l) => l.split(' ').pop()).join(', ')}`, async () => {
      // The runner's pictures, on fresh settings.
      const scriptFile = join(work, `${scene}.txt`), out = join(work, scene);
      const steps = plan(script);
      const last = Math.max(...steps.map((s) => s.frame));
      writeFileSync(scriptFile, [...script, `at ${(last + 2) / kFps} quit`].join('\n') + '\n');
      execFileSync(headless, ['--headless', '--scene', scene, '--seed', `${kSeed}`, '--script', scriptFile,
        '--screenshots', out, '--settings', join(work, `${scene}-settings.json`), '--events', join(work, `${scene}.jsonl`),
        ...(reducedFlashing ? ['--reduced-flashing'] : [])],
      { stdio: ['ignore', 'ignore', 'inherit'] });

      // The page's, frame for frame: frame 0 runs as it loads.
      if (reducedFlashing) {
        // The page's comfort options live in its storage: set there before the page that reads them.
        await client.Page.navigate({ url });
        await until(client, "globalThis.rangeday?.state === 'ready'", 15000);
        await evaluate(client, `localStorage.setItem('rangeday/comfort', '{"reducedFlashing":true}')`);
      }
      await client.Page.navigate({ url: `${url}?seed=${kSeed}&fixed=${kFps}&scene=${scene}` });
      await until(client, "globalThis.rangeday?.state === 'ready' || rangeday?.state === 'failed'", 15000);
      assert.equal(await evaluate(client, 'rangeday.state'), 'ready', await evaluate(client, 'rangeday.errors.join("\\n")'));
      let next = 1;
      for (const s of steps) {
        if (s.what === 'screenshot') {
          await evaluate(client, `rangeday.step(${s.frame - next + 1})`);
          next = s.frame + 1;
          // Artwork first asked for in this frame is rasterised in the browser's time.
          await until(client, 'rangeday.artIdle()', 10000);
          await evaluate(client, 'rangeday.repaint()');
          assert.deepEqual(await evaluate(client, 'rangeday.errors'), []);
          const drawn = await evaluate(client, 'rangeday.lastPicture()');
          assert.ok(drawn.parts > 0, 'the picture has artwork');
          assert.equal(drawn.partsMissing, 0, 'every part of the picture was drawn');
          const { data } = await client.Page.captureScreenshot({ format: 'png' });
          const browserPng = Buffer.from(data, 'base64');
          const headlessPng = readFileSync(join(out, `${s.name}.png`));
          writeFileSync(join(shots, `${s.name}-browser.png`), browserPng);
          writeFileSync(join(shots, `${s.name}-headless.png`), headlessPng);
          const r = compare(readPng(browserPng), readPng(headlessPng));
          writeFileSync(join(shots, `${s.name}-difference.png`), r.diff);
          figures.push(`${s.name} (frame ${s.frame}): mean difference ${r.mean.toFixed(2)} of 255, ` +
            `worst ${kBlock}x${kBlock} block ${r.worst.toFixed(1)} at ${r.worstAt.join(',')}`);
          assert.ok(r.mean < kMaxMean, `${s.name}: mean difference ${r.mean.toFixed(2)}`);
          assert.ok(r.worst < kMaxBlock, `${s.name}: the block at ${r.worstAt} differs by ${r.worst.toFixed(1)} on average`);
        } else {
          // Played in the frame it is due in, before the frame runs.
          await evaluate(client, `rangeday.step(${s.frame - next})`);
          next = s.frame;
          await evaluate(client, `rangeday.game.key(1, ${s.what === 'fire down'})`);
        }
      }
      const t = await evaluate(client, 'rangeday.timing');
      figures.push(`${scene}: first picture ${t.firstFrameMs.toFixed(0)} ms after the page began loading, its artwork ` +
        `all there at ${t.artReadyMs.toFixed(0)} ms (${t.rasterised} rasters, ${t.rasterMs.toFixed(0)} ms of it on the page's thread); ` +
        `per frame over ${t.frames}: the game ${(t.coreMs / t.frames).toFixed(2)} ms, painting ${(t.paintMs / t.frames).toFixed(2)} ms`);
      await evaluate(client, 'localStorage.clear()');  // the next case starts on fresh settings too
    });
  }
});
