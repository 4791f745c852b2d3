// The picture: the core's draw list of the last frame (drawlist.js reads and paints it), on a
// canvas at device pixels (view.width, view.height; view.ratio device pixels per CSS pixel).
// The comfort options (reduced flashing, no shake) are the core's: it builds the picture with
// them (the page hands them over at start). Before the game has made a picture (a stand-in
// module, or a module that failed to start) the page shows the screen's name on the backdrop.
import { paintDrawList } from './drawlist.js';

export function drawFrame(ctx, list, view, scene, painting) {
  if (list.length > 0 && paintDrawList(ctx, list, painting)) return;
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
