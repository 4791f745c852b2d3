// The picture: the core's draw list of the last frame, painted on the canvas.
//
// SEAM(drawlist): the core serialises each frame's draw list (engine/, in progress); its reader
// goes here, painting into `ctx` with the canvas at device pixels (view.width, view.height,
// view.ratio device pixels per CSS pixel) and honouring `comfort` (reducedFlashing, noShake) as
// the window does. Until the list comes, the page shows the screen's name on the backdrop.
export function drawFrame(ctx, list, view, scene, comfort) {
  if (list.length > 0) {
    // The reader of the core's format plugs in here.
  }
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
  void comfort;
}
