// Headless Chromium for the page's tests, driven over the DevTools protocol: a phone-sized
// touch screen, and the helpers the tests share.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const CDP = createRequire(join(root, 'build', 'npm', 'package.json'))('chrome-remote-interface');
export const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts Chromium with a profile of its own (the service worker and storage live there). */
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'rangeday-chromium-'));
  const proc = spawn(chromiumPath, ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--no-default-browser-check', '--autoplay-policy=no-user-gesture-required', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const portFile = join(profile, 'DevToolsActivePort');
  for (let i = 0; !existsSync(portFile) || readFileSync(portFile, 'utf8').split('\n').length < 2; ++i) {
    if (i > 200 || proc.exitCode !== null) throw new Error(`chromium did not start: ${stderr.slice(-500)}`);
    await sleep(50);
  }
  const port = Number(readFileSync(portFile, 'utf8').split('\n')[0]);
  const target = (await CDP.List({ port })).find((t) => t.type === 'page');
  const client = await CDP({ port, target });
  await Promise.all([client.Page.enable(), client.Runtime.enable(), client.Network.enable()]);
  return {
    client,
    async close() {
      // Closed through the protocol, the browser ends its helper processes before it exits.
      const exited = new Promise((r) => (proc.exitCode !== null ? r() : proc.once('exit', r)));
      await client.Browser.close().catch(() => proc.kill());
      await client.close().catch(() => {});
      const late = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(late);
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

/** A phone: portrait (or landscape) CSS pixels at three device pixels each, touch only. */
export async function phone(client, { width = 390, height = 844, landscape = false } = {}) {
  const [w, h] = landscape ? [height, width] : [width, height];
  await client.Emulation.setDeviceMetricsOverride({
    width: w, height: h, deviceScaleFactor: 3, mobile: true,
    screenOrientation: landscape ? { type: 'landscapePrimary', angle: 90 } : { type: 'portraitPrimary', angle: 0 },
  });
  await client.Emulation.setTouchEmulationEnabled({ enabled: true, maxTouchPoints: 5 });
}

/** The value of a page expression (awaited when it is a promise). */
export async function evaluate(client, expression) {
  const r = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
  return r.result.value;
}

/** Waits until the page expression is true; its last value, or a failure after `ms`. */
export async function until(client, expression, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await evaluate(client, expression).catch(() => undefined);
    if (v) return v;
    if (Date.now() > end) throw new Error(`waited ${ms} ms for ${expression}`);
    await sleep(25);
  }
}

/** Fingers down, moved or lifted: [{x, y, id}] in CSS pixels. */
export async function touch(client, type, points) {
  await client.Input.dispatchTouchEvent({ type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id ?? 0 })) });
}

export async function tap(client, x, y) {
  await touch(client, 'touchStart', [{ x, y }]);
  await touch(client, 'touchEnd', []);
}

/** The page's trace lines since it loaded, parsed. */
export async function trace(client) {
  return (await evaluate(client, 'rangeday.trace')).map((l) => JSON.parse(l));
}
