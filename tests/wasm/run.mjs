// Runs a wasm32-wasi program under node's WASI with the given arguments; the current folder is
// preopened as "." for programs that read or write files. Exits with the program's status.
//
//   node tests/wasm/run.mjs PROGRAM.wasm [ARG...]
import { readFile } from 'node:fs/promises';
import { argv, env, exit } from 'node:process';
import { WASI } from 'node:wasi';

const [program, ...args] = argv.slice(2);
if (!program) {
    console.error('run.mjs: no program given (node tests/wasm/run.mjs PROGRAM.wasm [ARG...])');
    exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [program, ...args], env, preopens: { '.': '.' } });
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
exit(wasi.start(instance));
