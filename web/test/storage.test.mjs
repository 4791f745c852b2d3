// The stored files' keeping in the browser's storage, on a stand-in for localStorage.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { loadComfort, loadData, saveComfort, saveData } from '../js/storage.js';

/** The part of the Storage interface the page uses; `full` makes every write fail as a full one would. */
function storage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    full: false,
    get length() { return map.size; },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem(k, v) {
      if (this.full) throw Object.assign(new Error('full'), { name: 'QuotaExceededError' });
      map.set(k, String(v));
    },
    removeItem: (k) => map.delete(k),
    map,
  };
}

const bytes = (text) => new TextEncoder().encode(text);
const text = (b) => new TextDecoder().decode(b);

test('the data folder goes into storage and comes back byte for byte, gone files forgotten', () => {
  const s = storage({ 'rangeday/comfort': '{}', 'rangeday/data/old.json': btoa('x') });
  const binary = new Uint8Array([0, 255, 128, 10, 13]);
  assert.equal(saveData([['settings.json', bytes('{"LastLaunch": 3}')], ['consent.json', binary]], s), '');
  assert.equal(s.getItem('rangeday/data/old.json'), null, 'a file the game removed');
  assert.equal(s.getItem('rangeday/comfort'), '{}', 'keys that are not the folder stay');
  const back = new Map(loadData(s));
  assert.deepEqual([...back.keys()].sort(), ['consent.json', 'settings.json']);
  assert.equal(text(back.get('settings.json')), '{"LastLaunch": 3}');
  assert.deepEqual([...back.get('consent.json')], [...binary]);
});

test('a value that is not base64 reaches the game as its text, for the game to report', () => {
  const s = storage({ 'rangeday/data/settings.json': '{"broken' });
  assert.equal(text(new Map(loadData(s)).get('settings.json')), '{"broken');
});

test('storage that refuses a write is reported in one line', () => {
  const s = storage();
  s.full = true;
  assert.equal(saveData([['settings.json', bytes('{}')]], s), 'the browser did not keep settings.json (QuotaExceededError)');
});

test('comfort options: kept, and a damaged value gives the defaults', () => {
  const s = storage();
  saveComfort({ reducedFlashing: true, noShake: false }, s);
  assert.deepEqual(loadComfort(s), { reducedFlashing: true, noShake: false });
  s.map.set('rangeday/comfort', '{"noShake": "yes"');
  assert.deepEqual(loadComfort(s), { reducedFlashing: false, noShake: false });
});
