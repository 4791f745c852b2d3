// The game's module: a WASI reactor whose exports the page calls (browser/web_abi.h). Its files
// live in memory: the content, read-only, under /content, and the stored files (settings,
// consent, rate prompt) under /data, which storage.js keeps in the browser's storage.
import { WASI, File, Directory, OpenFile, PreopenDirectory, ConsoleStdout } from './wasi/index.js';

const decoder = new TextDecoder();

/** Compiles the module at `url` while it downloads. */
export function compileGame(url) {
  const response = fetch(url).then((r) => {
    if (!r.ok) throw new Error(`${url}: ${r.status}`);
    return r;
  });
  return WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(response)
    : response.then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
}

/** Builds the tree of Directory and File nodes for a list of [path, bytes]. */
function tree(files, readonly) {
  const root = new Map();
  for (const [path, bytes] of files) {
    const parts = path.split('/');
    let dir = root;
    for (const part of parts.slice(0, -1)) {
      if (!dir.has(part)) dir.set(part, new Directory(new Map()));
      dir = dir.get(part).contents;
    }
    dir.set(parts[parts.length - 1], new File(bytes, { readonly }));
  }
  return root;
}

/**
 * Instantiates the compiled `module`. `content` and `data` are lists of [path, Uint8Array]; `host` has
 * vibrate(kind) and openUrl(address); `fonts` measures text (fonts.js; null: the game has no font);
 * `onError(line)` hears standard error; `onDataChanged()` is told when the module wrote, renamed
 * or removed a file (only /data is writable).
 */
export async function loadGame({ module, content, data, host, fonts = null, onError, onDataChanged }) {
  const dataDir = new PreopenDirectory('/data', tree(data, false));
  const fds = [
    new OpenFile(new File([])),
    ConsoleStdout.lineBuffered((line) => console.log(line)),
    ConsoleStdout.lineBuffered((line) => onError(line)),
    new PreopenDirectory('/content', tree(content, true)),
    dataDir,
  ];
  const wasi = new WASI(['rangeday'], [], fds);
  // Every call that changes a file, on a descriptor past the standard three: the page saves
  // the data folder after the frame in which one happened (a save is done within its frame).
  const imports = { ...wasi.wasiImport };
  for (const name of ['fd_write', 'fd_pwrite', 'fd_filestat_set_size', 'path_rename', 'path_unlink_file',
    'path_create_directory', 'path_remove_directory']) {
    const call = wasi.wasiImport[name];
    imports[name] = (fd, ...rest) => {
      if (fd > 2) onDataChanged();
      return call(fd, ...rest);
    };
  }
  let memory = null;
  const text = (ptr, len) => decoder.decode(new Uint8Array(memory.buffer, ptr, len));
  const rangeday = {
    vibrate: (kind) => host.vibrate(kind),
    openUrl: (ptr, len) => host.openUrl(text(ptr, len)),
    textWidth: (ptr, len, px) => (fonts ? fonts.metrics(text(ptr, len), px).width : -1),
    lineHeight: (ptr, len, px) => (fonts ? fonts.metrics(text(ptr, len), px).height : 0),
  };
  const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: imports, rangeday });
  wasi.initialize(instance);
  const x = instance.exports;
  memory = x.memory;
  return {
    exports: x,
    dataFiles: () => listFiles(dataDir.dir.contents),
    /** Starts the game; `scene` (when given) is loaded first instead of the launch screen. */
    start: (w, h, ratio, seedHigh, seedLow, utcSeconds, utcOffset, flags, scene = '') => {
      if (scene) {
        const bytes = new TextEncoder().encode(scene).subarray(0, 255);
        const at = new Uint8Array(memory.buffer, x.scratch(), 256);
        at.fill(0);
        at.set(bytes);
        flags |= 2;
      }
      return x.start(w, h, ratio, seedHigh, seedLow, utcSeconds, utcOffset, flags);
    },
    comfort: ({ reducedFlashing, noShake }) => x.comfort?.((reducedFlashing ? 1 : 0) | (noShake ? 2 : 0)),
    kick: (kind) => x.kick?.(kind),
    frame: (ms) => x.frame(ms),
    pointer: (finger, phase, px, py) => x.pointer(finger, phase, px, py),
    key: (code, down) => x.key(code, down ? 1 : 0),
    motion: (ax, ay, az) => x.motion(ax, ay, az),
    shake: () => x.shake(),
    resize: (w, h, ratio) => x.resize(w, h, ratio),
    back: () => x.back() !== 0,
    pause: (on) => x.pause(on ? 1 : 0),
    sceneName: () => text(x.sceneName(), x.sceneNameLength()),
    /** Where the named control is, {x, y, w, h} in parts of the screen; null when there is none. */
    controlBox: (name) => {
      const bytes = new TextEncoder().encode(name).subarray(0, 256);
      new Uint8Array(memory.buffer, x.scratch(), bytes.length).set(bytes);
      const at = x.controlBox(bytes.length);
      if (at === 0) return null;
      const [bx, by, bw, bh] = new Float32Array(memory.buffer, at, 4);
      return { x: bx, y: by, w: bw, h: bh };
    },
    /** Whether this is the stand-in module (web/test/standin.cpp), not the game. */
    standIn: typeof x.standIn === 'function',
    /** The last frame's draw list: a view into the module's memory, valid until the next call. */
    drawList: () => new Uint8Array(memory.buffer, x.drawList(), x.drawListLength()),
    audioStart: (rate) => x.audioStart(rate),
    /** Renders up to `frames` stereo frames; a copy of them, interleaved. */
    audioRender: (frames) => {
      const n = x.audioRender(frames);
      return new Float32Array(memory.buffer, x.audioBuffer(), n * 2).slice();
    },
    /** The trace lines written since the last call. */
    takeTrace: () => {
      const n = x.traceLength();
      if (n === 0) return [];
      const lines = text(x.traceText(), n).split('\n');
      x.traceClear();
      lines.pop();  // the text ends with a newline
      return lines;
    },
    adCard: () => {
      const n = x.adCardLength();
      return n === 0 ? null : text(x.adCard(), n);
    },
    adTap: (click) => x.adTap(click ? 1 : 0) !== 0,
    bannerShowing: () => x.bannerShowing() !== 0,
  };
}

/** The regular files of a folder, [path, bytes], sub-folders included. */
function listFiles(contents, prefix = '') {
  const out = [];
  for (const [name, node] of contents) {
    if (node instanceof File) out.push([prefix + name, node.data]);
    else if (node instanceof Directory) out.push(...listFiles(node.contents, prefix + name + '/'));
  }
  return out;
}

