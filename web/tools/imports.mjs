// The import graph of src/: the groups of areas (a folder of features/ or
// windows/, else a top folder) that import each other in a circle, and the
// imports that run up the floors of tools/floors.js.
//
//   node tools/imports.mjs [--src DIR] [--as FOLDER=FLOOR_FOLDER]... [--edges]
//
// --as places a folder the floors do not know on the floor of another, to
// measure an older tree (`--as app=lib`); --edges lists every import from
// one area to another.
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { floorOf as floorOfKnown, floors, importsOf, sourceFiles } from './floors.js';

const args = process.argv.slice(2);
const option = (name) => args.flatMap((a, i) => (a === name ? [args[i + 1]] : []));
const web = resolve(fileURLToPath(new URL('.', import.meta.url)), '..');
const src = resolve(option('--src')[0] ?? join(web, 'src'));
const placed = new Map(option('--as').map((a) => a.split('=')));

const rel = (path) => relative(src, path);
const floorOf = (r) => {
  const top = r.split('/')[0];
  return floorOfKnown(placed.has(top) ? r.replace(top, placed.get(top)) : r);
};
const areaOf = (path) => {
  const parts = rel(path).split('/');
  if (parts.length === 1) return parts[0];
  if ((parts[0] === 'features' || parts[0] === 'windows') && parts.length > 2) return `${parts[0]}/${parts[1]}`;
  return parts[0];
};

const files = sourceFiles(src);
const edges = files.flatMap((from) => importsOf(from).map(({ target, typeOnly }) => ({ from, to: target, typeOnly })));

const areas = new Map();
for (const { from, to } of edges) {
  for (const a of [areaOf(from), areaOf(to)]) if (!areas.has(a)) areas.set(a, new Set());
  if (areaOf(from) !== areaOf(to)) areas.get(areaOf(from)).add(areaOf(to));
}

// Tarjan's strongly connected components over the areas.
let counter = 0;
const stack = [];
const state = new Map();
const groups = [];
const connect = (v) => {
  const s = { index: counter, low: counter, on: true };
  counter += 1;
  state.set(v, s);
  stack.push(v);
  for (const w of areas.get(v)) {
    if (!state.has(w)) {
      connect(w);
      s.low = Math.min(s.low, state.get(w).low);
    } else if (state.get(w).on) s.low = Math.min(s.low, state.get(w).index);
  }
  if (s.low === s.index) {
    const group = [];
    let w;
    do {
      w = stack.pop();
      state.get(w).on = false;
      group.push(w);
    } while (w !== v);
    if (group.length > 1) groups.push(group.sort());
  }
};
for (const v of [...areas.keys()].sort()) if (!state.has(v)) connect(v);

const floorName = (i) => floors[i].folders.join('+');
console.log(`${files.length} files, ${edges.length} imports of our own files, ${areas.size} areas`);
if (groups.length === 0) console.log('no area imports another in a circle');
for (const group of groups) console.log(`${group.length} areas in one circle: ${group.join(' ')}`);

const upward = edges.filter(({ from, to }) => {
  const [a, b] = [floorOf(rel(from)), floorOf(rel(to))];
  return a >= 0 && b > a;
});
console.log(`${upward.length} imports run up the floors (${floors.map((_, i) => floorName(i)).join(' < ')})`);
for (const { from, to, typeOnly } of upward) {
  console.log(`  ${rel(from)} -> ${rel(to)}${typeOnly ? ' (type)' : ''}`);
}
const unplaced = files.filter((f) => floorOf(rel(f)) < 0);
if (unplaced.length > 0) console.log(`${unplaced.length} files on no floor: ${unplaced.map(rel).join(' ')}`);

if (args.includes('--edges')) {
  for (const { from, to, typeOnly } of edges) {
    if (areaOf(from) !== areaOf(to)) console.log(`${rel(from)} -> ${rel(to)}${typeOnly ? ' (type)' : ''}`);
  }
}
