// Range Day in the browser: loads the content and the game's module, starts the game, and runs
// one frame per animation frame. The page's parts: module.js (the module and its files),
// storage.js, input.js, audio.js, fonts.js, art.js, drawlist.js and draw.js (the picture).
//
// For tests and for comparing pictures with the headless runner's: `?seed=N` starts with that
// seed, `?scene=NAME` on that scene instead of the launch screen, and `?fixed=FPS` makes every
// frame last exactly 1/FPS s of the game's time (frame n at n/FPS s, as the headless runner
// counts them), whatever the browser's clock says; rangeday.step(n) then runs n frames at once.
import { compileGame, loadGame } from './module.js';
import { loadData, saveData, loadComfort } from './storage.js';
import { GameInput } from './input.js';
import { GameAudio } from './audio.js';
import { drawFrame } from './draw.js';
import { Art } from './art.js';
import { Fonts } from './fonts.js';
import { PaintState } from './drawlist.js';

const $ = (id) => document.getElementById(id);
const canvas = $('game');
const ctx = canvas.getContext('2d', { alpha: false });
const params = new URLSearchParams(location.search);
const traceOn = params.has('trace');
const fixedFps = Number(params.get('fixed')) > 0 ? Math.round(Number(params.get('fixed'))) : 0;
const firstScene = params.get('scene') ?? '';

// What tests and curious players can read: the trace lines (with ?trace), the error lines, and
// what the picture costs: when the first one was painted and when its artwork was all there
// (ms since the page began loading), and the time spent in the game's frames and in painting.
const page = (globalThis.rangeday = {
  trace: [], errors: [], frames: 0, state: 'loading', scene: '',
  timing: { firstFrameMs: 0, artReadyMs: 0, frames: 0, coreMs: 0, paintMs: 0, rasterised: 0, rasterMs: 0 },
});

let noticeTimer = 0;
function notice(text) {
  const n = $('notice');
  n.textContent = text;
  n.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { n.hidden = true; }, 6000);
}

function reportError(line) {
  page.errors.push(line);
  console.warn(line);
  notice(line);
}

// Haptic pulses as vibration patterns (ms), by kind: selection, success, medium, heavy.
const kPatterns = [[8], [15, 60, 25], [30], [60]];
const comfort = loadComfort();
let kick = () => {};
function vibrate(kind) {
  // No vibration here: the picture gives the short shake the window gives without a gamepad.
  if (!navigator.vibrate) {
    if (kind >= 0) kick(kind);
    return;
  }
  navigator.vibrate(kind < 0 ? 0 : kPatterns[kind] ?? 0);
}

const view = { width: 1, height: 1, ratio: 1, css: { width: 1, height: 1 } };
function measure() {
  const ratio = devicePixelRatio || 1;
  const width = Math.max(1, innerWidth), height = Math.max(1, innerHeight);
  view.css = { width, height };
  view.ratio = ratio;
  view.width = Math.round(width * ratio);
  view.height = Math.round(height * ratio);
  canvas.width = view.width;
  canvas.height = view.height;
}

/** The content archive: a little-endian length, that many bytes of a JSON index [[path, size]], then the files. */
async function loadContent() {
  const response = await fetch('content.pack.gz');
  if (!response.ok) throw new Error(`content.pack.gz: ${response.status}`);
  const packed = response.body.pipeThrough(new DecompressionStream('gzip'));
  const bytes = new Uint8Array(await new Response(packed).arrayBuffer());
  const indexLength = new DataView(bytes.buffer).getUint32(0, true);
  const index = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + indexLength)));
  let at = 4 + indexLength;
  return index.map(([path, size]) => {
    const file = [path, bytes.subarray(at, at + size)];
    at += size;
    return file;
  });
}

async function boot() {
  measure();
  let dataChanged = false;
  // The module compiles, the content unpacks and the sound gets ready side by side.
  const audio = (page.audio = new GameAudio());
  // The fonts load before the first frame: the game lays its labels out by their measure.
  const fonts = new Fonts();
  const [module, content] = await Promise.all([compileGame('rangeday.wasm'), loadContent(),
    audio.prepare().catch((e) => console.warn(`no sound: ${e}`)),
    fonts.load().catch((e) => reportError(`rangeday: the fonts did not load (${e.message ?? e})`))]);
  const game = await loadGame({
    module,
    content,
    data: loadData(),
    host: { vibrate, openUrl: (address) => open(address, '_blank', 'noopener') },
    fonts: fonts.loaded ? fonts : null,
    onError: reportError,
    onDataChanged: () => { dataChanged = true; },
  });
  kick = (kind) => game.kick(kind);
  // Artwork that becomes ready is painted at once, even while no frames run.
  let repaintAsked = false;
  const art = new Art(content, {
    onReady: () => {
      if (repaintAsked) return;
      repaintAsked = true;
      requestAnimationFrame(() => {
        repaintAsked = false;
        if (page.state !== 'running') paint(true);
      });
    },
  });
  const paintState = new PaintState();
  const paint = (again = false) => {
    const started = performance.now();
    drawFrame(ctx, game.drawList(), view, page.scene, { art, fonts, state: paintState, again });
    page.timing.paintMs += performance.now() - started;
    page.timing.rasterised = art.rasterised;
    page.timing.rasterMs = art.rasterMs;
    if (!page.timing.artReadyMs && page.frames > 0 && art.idle) page.timing.artReadyMs = performance.now();
  };
  page.artIdle = () => art.idle;
  page.lastPicture = () => ({ commands: paintState.commands, parts: paintState.parts, partsMissing: paintState.partsMissing });
  page.repaint = () => paint(true);
  page.game = game;
  audio.attach(game);

  const persist = () => {
    if (!dataChanged) return;
    dataChanged = false;
    const error = saveData(game.dataFiles());
    if (error) reportError(error);
  };
  const seed = params.has('seed') ? seedOf(params.get('seed')) : crypto.getRandomValues(new Uint32Array(2));
  const now = Date.now();
  const status = game.start(view.css.width, view.css.height, view.ratio, seed[0], seed[1], Math.floor(now / 1000),
    -new Date(now).getTimezoneOffset() * 60, traceOn ? 1 : 0, firstScene);
  persist();  // a damaged file the game moved aside
  if (status !== 0) {
    page.state = 'failed';
    $('start-text').textContent = page.errors.at(-1) ?? 'The game could not start.';
    return;
  }

  const input = new GameInput(game, canvas, {
    onBackLeaves: () => history.back(),
    onAdBack: () => game.adCard() !== null && game.adTap(false),
  });
  input.attach();

  const shakeButton = $('shake');
  shakeButton.addEventListener('click', () => game.shake());

  let adShown = null;
  const adLayer = $('ad');
  $('ad-card').addEventListener('click', () => game.adTap(true));
  $('ad-close').addEventListener('click', (e) => {
    e.stopPropagation();
    game.adTap(false);
  });
  const showAds = () => {
    const card = game.adCard();
    if (card !== adShown) {
      adShown = card;
      adLayer.hidden = card === null;
      if (card !== null) {
        const [headline, unit] = card.split('\n');
        $('ad-headline').textContent = headline;
        $('ad-unit').textContent = `unit ${unit}`;
      }
    }
  };

  const takeTrace = () => {
    if (traceOn) page.trace.push(...game.takeTrace());
  };
  game.comfort(comfort);
  const frame = (timestamp) => {
    input.beforeFrame();
    const started = performance.now();
    game.frame(fixedFps ? fixedMs(page.frames, fixedFps) : timestamp);
    page.timing.coreMs += performance.now() - started;
    persist();
    takeTrace();
    page.frames += 1;
    page.timing.frames += 1;
    page.scene = game.sceneName();
    showAds();
    paint();
    if (!page.timing.firstFrameMs) page.timing.firstFrameMs = performance.now();
    audio.pump();
    if (input.sensorSeen) shakeButton.hidden = true;
  };
  /** Runs `n` frames now (with ?fixed, for tests), the start overlay put away; the frames run. */
  page.step = (n) => {
    $('start').hidden = true;
    for (let i = 0; i < n; ++i) frame(performance.now());
    return page.frames;
  };
  const loop = (timestamp) => {
    if (page.state !== 'running') return;
    frame(timestamp);
    requestAnimationFrame(loop);
  };

  const resized = () => {
    measure();
    game.resize(view.css.width, view.css.height, view.ratio);
    takeTrace();
    // Before the first tap no frames run: the last picture is drawn again at the new size.
    if (page.state !== 'running') paint(true);
  };
  addEventListener('resize', resized);
  screen.orientation?.addEventListener('change', resized);
  let ratioQuery = null;
  const watchRatio = () => {
    ratioQuery?.removeEventListener('change', onRatio);
    ratioQuery = matchMedia(`(resolution: ${devicePixelRatio}dppx)`);
    ratioQuery.addEventListener('change', onRatio);
  };
  const onRatio = () => {
    resized();
    watchRatio();
  };
  watchRatio();

  // Hidden, the page gets no frames: the game pauses at once, which saves what is unsaved.
  document.addEventListener('visibilitychange', () => {
    const hidden = document.visibilityState === 'hidden';
    game.pause(hidden);
    persist();
    if (hidden) audio.suspend();
    else audio.resume();
  });
  addEventListener('pagehide', () => {
    game.pause(true);
    persist();
  });

  // The first picture at once; the game goes on from the first tap, which may also start the
  // sound and the motion sensor (browsers allow both only from a gesture, and a finger's
  // gesture ends as it lifts: hence the click, not the press).
  frame(performance.now());
  page.state = 'ready';
  const startText = $('start-text');
  startText.textContent = 'Tap to start';
  const overlay = $('start');
  const go = async (e) => {
    e.preventDefault();
    overlay.removeEventListener('click', go);
    overlay.hidden = true;
    shakeButton.hidden = input.sensorSeen;  // until the motion sensor speaks
    page.state = 'running';
    requestAnimationFrame(loop);
    const motion = input.startMotion();
    try {
      await audio.start();
    } catch (err) {
      console.warn(`no sound: ${err}`);
    }
    await motion;
  };
  overlay.addEventListener('click', go);
}

/** The seed's two 32-bit halves from its decimal text (up to 2^64 - 1). */
function seedOf(text) {
  const n = /^\d{1,20}$/.test(text) ? BigInt(text) & 0xffffffffffffffffn : 1n;
  return [Number(n >> 32n), Number(n & 0xffffffffn)];
}

/** Frame `n`'s time at `fps` frames a second, in ms, on the headless runner's whole nanoseconds. */
function fixedMs(n, fps) {
  return Math.floor(n / fps) * 1000 + Math.floor(((n % fps) * 1e9) / fps) / 1e6;
}

if ('serviceWorker' in navigator && isSecureContext) {
  navigator.serviceWorker.register('sw.js').catch((e) => console.warn(`no offline copy: ${e}`));
}

boot().catch((e) => {
  page.state = 'failed';
  reportError(`rangeday: ${e.message ?? e}`);
  $('start-text').textContent = 'The game could not load.';
});
