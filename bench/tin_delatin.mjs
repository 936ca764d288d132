// Runs delatin (the npm package, installed by bench/tin_bench.sh under build/) on a grid written
// by tin_bench --make: prints triangles, points, the largest error and the time of the
// simplification alone (the grid already in memory).
//   node bench/tin_delatin.mjs MODULE_DIR DIR/NAME BOUND
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';

const [moduleDir, base, boundText] = process.argv.slice(2);
const { default: Delatin } = await import(pathToFileURL(join(moduleDir, 'node_modules/delatin/index.js')));
const [columns, rows] = readFileSync(`${base}.size`, 'utf8').trim().split(/\s+/).map(Number);
const bytes = readFileSync(`${base}.f32`);
const heights = new Float32Array(bytes.buffer, bytes.byteOffset, columns * rows);
const bound = Number(boundText);
const start = process.hrtime.bigint();
const tin = new Delatin(heights, columns, rows);
tin.run(bound);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const name = base.split('/').pop();
const peak = process.resourceUsage().maxRSS / 1024;
console.log(`${name.padEnd(12)} ${String(columns).padStart(5)} x ${String(rows).padEnd(5)} ${bound.toFixed(1).padStart(4)} m  delatin  1 thr            ${String(tin.triangles.length / 3).padStart(9)} tri ${String(tin.coords.length / 2).padStart(9)} pts  err ${tin.getMaxError().toFixed(3)}  ${seconds.toFixed(3).padStart(8)} s  ${peak.toFixed(1).padStart(7)} MiB`);
