// An off-screen canvas: an OffscreenCanvas where the browser has one, else a detached element.
export function offscreen(w, h) {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(w, h);
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
}
