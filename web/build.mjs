// Builds the static page: node web/build.mjs --out DIR --module FILE --shim DIR --content DIR
//   [--fonts DIR]
// Copies the page, the WASI shim and the game's font (from DIR, by default where Debian's
// fonts-dejavu-core puts them: the file the window reads, cut down to the Latin characters), packs the content the game reads into one gzipped archive,
// renders the icons from the logo artwork, writes the service worker's file list, and prints
// the compressed size of what a first visit loads.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(process.argv.slice(2).reduce((acc, a, i, all) => {
  if (a.startsWith('--')) acc.push([a.slice(2), all[i + 1]]);
  return acc;
}, []));
for (const k of ['out', 'module', 'shim', 'content']) {
  if (!args[k]) {
    console.error(`build.mjs: --${k} is missing`);
    process.exit(2);
  }
}
const out = args.out;
const fontDir = args.fonts ?? '/usr/share/fonts/truetype/dejavu';
// The one face the canvas draws in (the ad card's plain texts are the page's own HTML).
const kFonts = ['DejaVuSans-Bold.ttf'];

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    return e.isDirectory() ? filesUnder(p) : [p];
  }).sort();
}

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'js', 'wasi'), { recursive: true });
mkdirSync(join(out, 'icons'), { recursive: true });
mkdirSync(join(out, 'fonts'), { recursive: true });

for (const f of ['index.html', 'style.css', 'manifest.webmanifest']) cpSync(join(here, f), join(out, f));
for (const f of readdirSync(join(here, 'js'))) cpSync(join(here, 'js', f), join(out, 'js', f));
for (const f of readdirSync(args.shim)) if (f.endsWith('.js')) cpSync(join(args.shim, f), join(out, 'js', 'wasi', f));
cpSync(join(args.shim, '..', 'LICENSE-MIT'), join(out, 'js', 'wasi', 'LICENSE-MIT'));
cpSync(args.module, join(out, 'rangeday.wasm'));
// Cut down to the Latin letters and the usual signs (the game's texts are ASCII; a name or a
// notice beyond them falls back to the device's sans-serif): a twentieth of the download.
// Advances and line metrics stay those of the whole font.
const kCharacters = 'U+0020-007E,U+00A0-017F,U+2010-2027,U+2030-203A,U+20AC,U+2122,U+2190-2193,U+2212';
for (const f of kFonts) {
  execFileSync('pyftsubset', [join(fontDir, f), `--output-file=${join(out, 'fonts', f)}`, `--unicodes=${kCharacters}`,
    '--layout-features=*', '--name-IDs=*', '--notdef-outline', '--drop-tables+=FFTM'], { stdio: ['ignore', 'ignore', 'inherit'] });
}
const fontLicence = '/usr/share/doc/fonts-dejavu-core/copyright';
try {
  cpSync(fontLicence, join(out, 'fonts', 'LICENSE'));
} catch {
  console.warn(`build.mjs: ${fontLicence} is missing: the fonts ship without their licence`);
}

// What the game reads of its content: the build list, the sound library, the scenes and the
// artwork (the demo scripts are the headless runner's).
const wanted = (p) => p === 'build.json' || p === 'sounds.json' || p.startsWith('scenes/') || p.startsWith('art/');
const files = filesUnder(args.content).map((p) => relative(args.content, p).split('\\').join('/')).filter(wanted);
const bodies = files.map((p) => readFileSync(join(args.content, p)));
const index = Buffer.from(JSON.stringify(files.map((p, i) => [p, bodies[i].length])));
const head = Buffer.alloc(4);
head.writeUInt32LE(index.length);
writeFileSync(join(out, 'content.pack.gz'), gzipSync(Buffer.concat([head, index, ...bodies]), { level: 9 }));

// The icons, from the game's logo: plain ones, and a maskable one whose artwork keeps to the
// middle 80 % that every launcher's mask leaves whole.
const logo = join(args.content, 'art', 'logo.svg');
const rsvg = (...a) => execFileSync('rsvg-convert', a, { stdio: ['ignore', 'ignore', 'inherit'] });
for (const size of [180, 192, 512]) rsvg('-w', `${size}`, '-h', `${size}`, '-o', join(out, 'icons', `icon-${size}.png`), logo);
rsvg('-w', '410', '-h', '410', '--page-width', '512', '--page-height', '512', '--left', '51', '--top', '51',
  '-b', '#14181e', '-o', join(out, 'icons', 'maskable-512.png'), logo);

// The service worker caches every file; its version changes with any of them.
const shipped = filesUnder(out).map((p) => relative(out, p).split('\\').join('/'));
const hash = createHash('sha256');
for (const p of shipped) hash.update(p).update(readFileSync(join(out, p)));
const list = ['./', ...shipped.filter((p) => p !== 'js/wasi/LICENSE-MIT' && p !== 'fonts/LICENSE')];
const sw = readFileSync(join(here, 'sw.js'), 'utf8')
  .replace('__VERSION__', hash.digest('hex').slice(0, 16))
  .replace('__FILES__', JSON.stringify(list));
writeFileSync(join(out, 'sw.js'), sw);

// Sizes as a first visit fetches them: text compressed as any server does, the archive as it is.
const rows = filesUnder(out).map((p) => {
  const raw = readFileSync(p);
  const compressed = p.endsWith('.gz') || p.endsWith('.png') ? raw.length : gzipSync(raw, { level: 9 }).length;
  return { file: relative(out, p), raw: raw.length, compressed };
});
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const sum = (f) => rows.filter(f).reduce((s, r) => s + r.compressed, 0);
const page = sum((r) => !r.file.startsWith('icons/') && !r.file.startsWith('fonts/') && r.file !== 'rangeday.wasm' &&
  r.file !== 'content.pack.gz');
const fonts = sum((r) => r.file.startsWith('fonts/'));
const module = sum((r) => r.file === 'rangeday.wasm');
const content = sum((r) => r.file === 'content.pack.gz');
const icons = sum((r) => r.file.startsWith('icons/'));
const report = [
  `page ${kib(page)}, fonts ${kib(fonts)}, module ${kib(module)}, content ${kib(content)}: ` +
    `${kib(page + fonts + module + content)} compressed` +
    ` (icons ${kib(icons)} more, fetched on install)`,
  ...rows.map((r) => `  ${r.file}: ${kib(r.raw)} (${kib(r.compressed)} compressed)`),
];
writeFileSync(join(out, 'sizes.txt'), report.join('\n') + '\n');
console.log(`build/web: ${report[0]}`);
