// The stored files of the game (its /data folder: settings, consent answers, the rate prompt's
// state) kept in localStorage across reloads, one key per file, the bytes in base64. The core
// reads and checks them as it does on the desktop: a damaged value is reported by the game and
// replaced by its defaults, and the damaged copy it keeps aside is saved like any other file.
const PREFIX = 'rangeday/data/';

function toBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

function fromBase64(text) {
  const s = atob(text);
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
  return bytes;
}

/** The stored files, [path, bytes]; a key that is not base64 is handed over as its text. */
export function loadData(storage = localStorage) {
  const files = [];
  for (let i = 0; i < storage.length; ++i) {
    const key = storage.key(i);
    if (!key.startsWith(PREFIX)) continue;
    const value = storage.getItem(key);
    let bytes;
    try {
      bytes = fromBase64(value);
    } catch {
      bytes = new TextEncoder().encode(value);  // the game says what is wrong with it
    }
    files.push([key.slice(PREFIX.length), bytes]);
  }
  return files;
}

/**
 * Writes the folder's files as they are now and forgets keys of files that are gone. Returns an
 * error text when the browser refused (storage full or off), empty when all was written.
 */
export function saveData(files, storage = localStorage) {
  const keep = new Set();
  let error = '';
  for (const [path, bytes] of files) {
    const key = PREFIX + path;
    keep.add(key);
    const value = toBase64(bytes);
    if (storage.getItem(key) === value) continue;
    try {
      storage.setItem(key, value);
    } catch (e) {
      error = `the browser did not keep ${path} (${e.name})`;
    }
  }
  for (let i = storage.length - 1; i >= 0; --i) {
    const key = storage.key(i);
    if (key.startsWith(PREFIX) && !keep.has(key)) storage.removeItem(key);
  }
  return error;
}

const COMFORT = 'rangeday/comfort';

/** The page's comfort options (what the picture leaves out), as the window keeps its own. */
export function loadComfort(storage = localStorage) {
  const o = { reducedFlashing: false, noShake: false };
  try {
    const v = JSON.parse(storage.getItem(COMFORT) ?? '{}');
    if (typeof v.reducedFlashing === 'boolean') o.reducedFlashing = v.reducedFlashing;
    if (typeof v.noShake === 'boolean') o.noShake = v.noShake;
  } catch {
    // A damaged value: the defaults, saved over it at the next change.
  }
  return o;
}

export function saveComfort(o, storage = localStorage) {
  try {
    storage.setItem(COMFORT, JSON.stringify(o));
  } catch {
    // Not kept: the options still hold for this visit.
  }
}
