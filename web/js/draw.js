// The picture: the core's draw list of the last frame (drawlist.js reads and paints it), on a
// canvas at device pixels (view.width, view.height; view.ratio device pixels per CSS pixel).
//
// SEAM(drawlist): the module hands over an empty list until the core's draw list is wired into
// browser/web_game.cpp; meanwhile the page shows the screen's name on the backdrop. The comfort
// options (reducedFlashing, noShake) are applied by the core's draw list where it builds the
// picture, as the window's renderer does; the page passes them on once the core takes them.
import { paintDrawList } from './drawlist.js';

export function drawFrame(ctx, list, view, scene, comfort, art) {
  void comfort;
  if (list.length > 0 && paintDrawList(ctx, list, art)) return;
  const { width, height, ratio } = view;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  const sky = ctx.createLinearGradient(0, 0, 0, height);
  sky.addColorStop(0, '#3a4350');
  sky.addColorStop(1, '#14181e');
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = '#f4f0e4';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.font = `${Math.round(20 * ratio)}px system-ui, sans-serif`;
  ctx.fillText(scene, width / 2, height / 2);
}
