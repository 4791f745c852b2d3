// The artwork for the draw list's parts: each SVG document of content/art, or one group of it,
// as an image the canvas scales (the browser rasterises it at the size it is drawn), tinted
// through an SVG colour matrix when the part asks for a colour other than white.
const decoder = new TextDecoder();

export class Art {
  /** `files`: the content's [path, bytes]; the artwork is what lies under art/. */
  constructor(files) {
    this.documents = new Map(files.filter(([p]) => p.startsWith('art/') && p.endsWith('.svg'))
      .map(([p, bytes]) => [p.slice(4), bytes]));
    this.parts = new Map();
  }

  /** The part ready to draw, {image, x, y, width, height}; null while it loads or when there is none. */
  part(document, group, [r, g, b]) {
    const key = `${document}#${group}|${r},${g},${b}`;
    let part = this.parts.get(key);
    if (!part) {
      part = this.make(document, group.replace(/^#/, ''), [r, g, b]);
      this.parts.set(key, part);
    }
    return part.ready ? part : null;
  }

  make(name, group, rgb) {
    const part = { ready: false, image: null, x: 0, y: 0, width: 1, height: 1 };
    const bytes = this.documents.get(name);
    if (!bytes) return part;
    const doc = new DOMParser().parseFromString(decoder.decode(bytes), 'image/svg+xml');
    const svg = doc.documentElement;
    if (svg.nodeName !== 'svg') return part;
    const box = (svg.getAttribute('viewBox') ?? '').split(/[\s,]+/).map(Number);
    if (box.length === 4 && box.every(Number.isFinite)) [part.x, part.y, part.width, part.height] = box;
    else [part.width, part.height] = [parseFloat(svg.getAttribute('width')) || 1, parseFloat(svg.getAttribute('height')) || 1];
    if (group) {
      const target = doc.getElementById(group);
      if (!target) return part;
      // Only the group shows: everything beside it and its parents is left out, the
      // definitions kept (its gradients live there).
      for (let node = target; node !== svg; node = node.parentNode) {
        for (const sibling of node.parentNode.children) {
          if (sibling !== node && sibling.nodeName !== 'defs') sibling.setAttribute('display', 'none');
        }
      }
    }
    if (rgb.some((c) => c !== 255)) {
      const ns = 'http://www.w3.org/2000/svg';
      const filter = doc.createElementNS(ns, 'filter');
      filter.setAttribute('id', 'rangeday-tint');
      filter.setAttribute('color-interpolation-filters', 'sRGB');  // multiply the colours as shown
      const matrix = doc.createElementNS(ns, 'feColorMatrix');
      const [r, g, b] = rgb.map((c) => c / 255);
      matrix.setAttribute('type', 'matrix');
      matrix.setAttribute('values', `${r} 0 0 0 0 0 ${g} 0 0 0 0 0 ${b} 0 0 0 0 0 1 0`);
      filter.appendChild(matrix);
      const wrap = doc.createElementNS(ns, 'g');
      wrap.setAttribute('filter', 'url(#rangeday-tint)');
      for (const child of [...svg.childNodes]) if (child.nodeName !== 'defs') wrap.appendChild(child);
      svg.appendChild(filter);
      svg.appendChild(wrap);
    }
    const url = URL.createObjectURL(new Blob([new XMLSerializer().serializeToString(doc)], { type: 'image/svg+xml' }));
    const image = new Image();
    image.onload = () => {
      part.image = image;
      part.ready = true;
      URL.revokeObjectURL(url);
    };
    image.onerror = () => URL.revokeObjectURL(url);
    image.src = url;
    return part;
  }
}
