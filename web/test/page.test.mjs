// The built page (build/web) in headless Chromium: first frame, screen, input, storage, offline.
// With the game's module it also walks launch → hub → a weapon, fires with a finger, shakes to
// reload and reads all of it from the game's trace; with the stand-in module
// (WEB_MODULE=standin) it checks what the page hands over to the module. Without build/web or
// Chromium it is skipped, saying why, unless RANGEDAY_WEB_TEST=required.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { serve } from '../serve.mjs';
import { chromiumPath, evaluate, launch, phone, root, tap, touch, trace, until } from './browser.mjs';

const web = join(root, 'build', 'web');
const shots = join(root, 'build', 'web-test');
const missing = !existsSync(join(web, 'index.html'))
  ? 'build/web is missing: run `make web` (or `make web WEB_MODULE=standin`) first'
  : !existsSync(chromiumPath) ? `no browser at ${chromiumPath}: run \`make web\` (it installs chromium)` : '';
if (missing && process.env.RANGEDAY_WEB_TEST === 'required') throw new Error(missing);
const skip = missing || false;

const kW = 390, kH = 844, kRatio = 3;

describe('the page in a browser', { skip }, () => {
  let server, url, browser, client, standIn;

  const open = async (query = '?trace') => {
    const started = Date.now();
    await client.Page.navigate({ url: url + query });
    await until(client, "globalThis.rangeday?.state === 'ready' || rangeday?.state === 'failed'", 10000);
    const state = await evaluate(client, 'rangeday.state');
    assert.equal(state, 'ready', `the page did not start: ${await evaluate(client, 'rangeday.errors.join("\\n")')}`);
    return Date.now() - started;
  };
  const start = async () => {
    await tap(client, kW / 2, kH / 2);
    await until(client, "rangeday.state === 'running'");
  };
  const shot = async (name) => {
    const { data } = await client.Page.captureScreenshot({ format: 'png' });
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, `${name}.png`), Buffer.from(data, 'base64'));
  };
  const storedSettings = () => evaluate(client, "atob(localStorage.getItem('rangeday/data/settings.json') ?? '')");

  before(async () => {
    ({ server, url } = await serve(web));
    browser = await launch();
    client = browser.client;
    await phone(client);
    // Every vibration the page asks for, for the haptics test.
    await client.Page.addScriptToEvaluateOnNewDocument({
      source: 'globalThis.vibrations = []; navigator.vibrate = (p) => (vibrations.push(p), true);',
    });
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });

  test('the first frame is drawn within 2 s of opening the page', async (t) => {
    const ms = await open();
    t.diagnostic(`first frame ${ms} ms after the page was asked for`);
    assert.ok(ms < 2000, `the first frame took ${ms} ms`);
    assert.ok((await evaluate(client, 'rangeday.frames')) >= 1);
    standIn = await evaluate(client, 'rangeday.game.standIn');
  });

  test('it fills the screen at the device pixel ratio and follows rotation', async () => {
    const size = () => evaluate(client, "(({width, height}) => [width, height])(document.getElementById('game'))");
    assert.deepEqual(await size(), [kW * kRatio, kH * kRatio]);
    try {
      await phone(client, { landscape: true });
      await until(client, `document.getElementById('game').width === ${kH * kRatio}`);
      assert.deepEqual(await size(), [kH * kRatio, kW * kRatio]);
      if (standIn) {
        const resized = (await trace(client)).filter((e) => e.op === 'resize').at(-1);
        assert.deepEqual([resized?.width, resized?.height, resized?.ratio], [kH, kW, kRatio]);
      }
    } finally {
      await phone(client);
    }
    await until(client, `document.getElementById('game').width === ${kW * kRatio}`);
  });

  test('the manifest, its icons and the offline copy are there', async () => {
    const manifest = await evaluate(client, "fetch(document.querySelector('link[rel=manifest]').href).then((r) => r.json())");
    assert.equal(manifest.display, 'fullscreen');
    for (const icon of manifest.icons) {
      const type = await evaluate(client, `fetch(${JSON.stringify(icon.src)}).then((r) => r.ok && r.headers.get('content-type'))`);
      assert.equal(type, 'image/png', icon.src);
    }
    assert.equal(await evaluate(client, "fetch('rangeday.wasm').then((r) => r.headers.get('content-type'))"), 'application/wasm');
    await until(client, 'navigator.serviceWorker.ready.then((r) => !!r.active)', 10000);
  });

  test('a part of the artwork is one group of its drawing, tinted as asked', async () => {
    // Left half red in group "left", right half blue beside it; the part "left" tinted to 50 %
    // green-free shows dark red on the left and nothing on the right.
    const pixels = await evaluate(client, `(async () => {
      const { Art } = await import('./js/art.js');
      const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">' +
        '<g id="left"><rect width="10" height="10" fill="#ff0000"/></g><g id="right"><rect x="10" width="10" height="10" fill="#0000ff"/></g></svg>';
      const art = new Art([['art/test.svg', new TextEncoder().encode(svg)]]);
      let part = null;
      for (let i = 0; i < 100 && !part; ++i) {
        part = art.part('test.svg', 'left', [128, 255, 255]);
        if (!part) await new Promise((r) => setTimeout(r, 10));
      }
      const c = new OffscreenCanvas(20, 10).getContext('2d');
      c.drawImage(part.image, part.x, part.y, part.width, part.height);
      return [[...c.getImageData(5, 5, 1, 1).data], [...c.getImageData(15, 5, 1, 1).data], art.part('test.svg', 'none', [255, 255, 255])];
    })()`);
    const [left, right, missingGroup] = pixels;
    assert.ok(Math.abs(left[0] - 128) <= 2 && left[1] === 0 && left[2] === 0 && left[3] === 255, `left ${left}`);
    assert.equal(right[3], 0, 'the group beside it is left out');
    assert.equal(missingGroup, null);
  });

  test('a tap starts it; fingers, keys, the shake button and back reach the module', async () => {
    await open();
    await start();
    if (!standIn) return;  // the game's own walk below reads the same from the game
    await touch(client, 'touchStart', [{ x: 100, y: 200, id: 1 }]);
    await touch(client, 'touchStart', [{ x: 100, y: 200, id: 1 }, { x: 300, y: 600, id: 2 }]);
    await touch(client, 'touchMove', [{ x: 120, y: 220, id: 1 }, { x: 300, y: 600, id: 2 }]);
    await touch(client, 'touchEnd', []);
    await client.Input.dispatchKeyEvent({ type: 'keyDown', code: 'Space', key: ' ' });
    await client.Input.dispatchKeyEvent({ type: 'keyUp', code: 'Space', key: ' ' });
    await evaluate(client, "document.getElementById('shake').click()");
    await evaluate(client, 'history.back()');
    await until(client, "rangeday.trace.some((l) => l.includes('\"op\":\"back\"'))");
    const events = await trace(client);
    const downs = events.filter((e) => e.op === 'pointer' && e.phase === 0);
    assert.equal(new Set(downs.map((e) => e.finger)).size, 2, 'two fingers at once');
    assert.ok(downs.every((e) => e.finger > 0), 'a touch is a finger of its own, not the mouse');
    assert.deepEqual([downs[0].x, downs[0].y], [100, 200]);
    assert.ok(events.some((e) => e.op === 'pointer' && e.phase === 1 && e.x === 120));
    assert.ok(events.some((e) => e.op === 'pointer' && e.phase === 2));
    assert.deepEqual(events.filter((e) => e.op === 'key').map((e) => [e.code, e.down]), [[1, 1], [1, 0]]);
    assert.ok(events.some((e) => e.op === 'shake'));
    assert.ok((await evaluate(client, 'vibrations.length')) >= 2, 'a pulse per finger');
    assert.equal(await evaluate(client, 'history.state?.rangeday'), 'game', 'the page stays');
    // The sound started with the tap: the module renders at the context's rate, the worklet plays.
    assert.equal(events.find((e) => e.op === 'audio')?.rate, await evaluate(client, 'rangeday.audio.context.sampleRate'));
    await until(client, 'rangeday.audio.played > 4800');
  });

  test('the motion sensor is the accelerometer, and a shake of it is seen', async () => {
    if (!standIn) return;
    await evaluate(client, `dispatchEvent(new DeviceMotionEvent('devicemotion',
      { accelerationIncludingGravity: { x: 0, y: 0, z: 34.3 }, interval: 16 }))`);
    await until(client, "rangeday.trace.some((l) => l.includes('\"op\":\"motion\"'))");
    const m = (await trace(client)).find((e) => e.op === 'motion');
    assert.ok(Math.abs(m.z + 3.5) < 0.01, `z ${m.z}`);
    await until(client, "document.getElementById('shake').hidden");
  });

  test('stored files stay across a reload, and a damaged one is reported', async () => {
    if (standIn) {
      const before = JSON.parse(await storedSettings()).StandInStarts;
      await open();
      assert.equal(JSON.parse(await storedSettings()).StandInStarts, before + 1);
      assert.equal((await trace(client)).find((e) => e.op === 'start').starts, before + 1);
    }
    await evaluate(client, "localStorage.setItem('rangeday/data/settings.json', btoa('{\"damaged'))");
    await open();
    const errors = await evaluate(client, 'rangeday.errors');
    assert.ok(errors.some((l) => l.includes('damaged')), errors.join('\n'));
    assert.equal(await evaluate(client, "document.getElementById('notice').hidden"), false);
    assert.doesNotMatch(await storedSettings(), /\{"damaged$/, 'the defaults replace it');
  });

  test('after the first visit it starts offline', async () => {
    await until(client, 'navigator.serviceWorker.controller !== null', 10000);
    await client.Network.emulateNetworkConditions({ offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    try {
      await open();
    } finally {
      await client.Network.emulateNetworkConditions({ offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    }
    await shot('offline');
  });

  describe('the game', () => {
    test('launch, hub, a weapon: fire with a finger, shake to reload, settings kept', async (t) => {
      if (standIn) return t.skip('build/web has the stand-in module: the walk needs the game (make web)');
      // The emulated accelerometer is on, at rest, before the page listens to it: the browser
      // connects a listener to the sensor when it is added, and one added while there is no
      // sensor hears nothing from an override turned on later.
      const sensor = await client.Emulation.setSensorOverrideEnabled({ enabled: true, type: 'accelerometer' })
        .then(() => client.Emulation.setSensorOverrideReadings({ type: 'accelerometer', reading: { xyz: { x: 0, y: 0, z: 9.80665 } } }))
        .then(() => true, () => false);
      await open();
      await start();
      const pressControl = async (name) => {
        const box = await until(client, `rangeday.game.controlBox(${JSON.stringify(name)})`, 8000);
        await tap(client, (box.x + box.w / 2) * kW, (box.y + box.h / 2) * kH);
      };
      const loaded = (name) => until(client,
        `rangeday.trace.some((l) => l.includes('"ev":"scene_loaded"') && l.includes('"name":${JSON.stringify(name)}'))`, 10000);
      // The launch ad, closed by its box, then Play.
      await until(client, "!document.getElementById('ad').hidden", 8000);
      await shot('launch-ad');
      const close = await evaluate(client, "(({x, y, width, height}) => ({x, y, width, height}))(document.getElementById('ad-close').getBoundingClientRect())");
      await tap(client, close.x + close.width / 2, close.y + close.height / 2);
      await until(client, "document.getElementById('ad').hidden");
      // Play comes back a few frames after the card goes: the box is found once it can be tapped.
      await pressControl('PlayButton');
      await loaded('Categories_b');
      await shot('hub');
      // A rifle whose tile is on screen now (the column shows a few rows at a time).
      const rifles = ['AK47', 'CQ16', 'SMG', 'M64C', 'PDR', 'Carbine', 'Commando', 'SCRifle', 'HMG'];
      let weapon = null;
      for (const name of rifles) {
        const b = await evaluate(client, `rangeday.game.controlBox('${name}Button')`);
        const cx = b && b.x + b.w / 2, cy = b && b.y + b.h / 2;
        if (b && cx > 0.05 && cx < 0.95 && cy > 0.1 && cy < 0.9) {
          weapon = name;
          break;
        }
      }
      assert.ok(weapon, 'a rifle on the hub');
      await pressControl(`${weapon}Button`);
      await loaded(weapon);
      // Held fire: the counter falls; a shake reloads.
      const mark = (await evaluate(client, 'rangeday.trace.length'));
      await touch(client, 'touchStart', [{ x: kW / 2, y: kH * 0.55, id: 5 }]);
      await new Promise((r) => setTimeout(r, 1500));
      await shot('firing');
      await touch(client, 'touchEnd', []);
      const fired = (await trace(client)).slice(mark);
      const counts = fired.filter((e) => e.ev === 'display').map((e) => Number(e.text)).filter(Number.isFinite);
      assert.ok(counts.length >= 3 && counts.at(-1) < counts[0], `the count: ${counts.join(' ')}`);
      if (sensor) {
        await client.Emulation.setSensorOverrideReadings({ type: 'accelerometer', reading: { xyz: { x: 0, y: 0, z: 40 } } });
      } else {
        await evaluate(client, `dispatchEvent(new DeviceMotionEvent('devicemotion',
          { accelerationIncludingGravity: { x: 0, y: 0, z: 40 }, interval: 16 }))`);
      }
      await until(client, "rangeday.trace.slice(-400).some((l) => /reload/i.test(l))", 5000);
      await shot('reload');
      // The game saves its settings when it pauses; leaving the page pauses it.
      await open();
      const kept = await storedSettings();
      assert.match(kept, /"ScrollPos"/, 'settings saved into the browser');
      await open();
      assert.equal(await storedSettings(), kept, 'read back and kept as they were');
      assert.equal((await evaluate(client, 'rangeday.errors')).length, 0);
    });
  });
});

