// The floors of web/src, lowest first. A file imports files of its own floor
// and of the floors below it, never above: the linter refuses the rest
// (eslint.config.js makes a zone of each floor). Two more rules:
// - a feature (features/<name>/) may import another feature's files unless
//   that feature reaches it back, directly or through others: the features
//   form no circle (`floors/no-feature-cycle` below);
// - the editor (features/editor/) imports no store and no other feature; it
//   is given what it needs of the app through its extension options.
// README.md has the same table in words; keep the two alike.
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import ts from 'typescript';

export const floors = [
  { folders: ['testing', 'styles'] },
  { folders: ['ipc'] },
  { folders: ['lib'] },
  { folders: ['texts'] },
  { folders: ['components'] },
  { folders: ['models'] },
  { folders: ['stores'] },
  { folders: ['features'] },
  { folders: ['shell'] },
  { folders: ['windows', 'main.tsx'] },
];

// The floor's index of a path relative to src/, -1 for none.
export function floorOf(rel) {
  const top = rel.split(/[\\/]/)[0];
  return floors.findIndex((f) => f.folders.includes(top));
}

// The feature of a path relative to src/ ("note" for features/note/x.ts).
export function featureOf(rel) {
  const parts = rel.split(/[\\/]/);
  return parts[0] === 'features' && parts.length > 2 ? parts[1] : null;
}

export function sourceFiles(dir) {
  const found = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) found.push(...sourceFiles(path));
    else if (/\.tsx?$/.test(name)) found.push(path);
  }
  return found;
}

export function resolveImport(from, spec) {
  const base = resolve(dirname(from), spec);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')]) {
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

// The files of ours a source imports: import and export declarations,
// dynamic imports, import types and the paths of vi.mock.
export function importsOf(path, text = readFileSync(path, 'utf8')) {
  const source = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true);
  const specs = [];
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      specs.push({
        spec: node.moduleSpecifier.text,
        typeOnly: Boolean(node.importClause?.isTypeOnly ?? node.isTypeOnly),
      });
    } else if (ts.isCallExpression(node) && node.arguments.length > 0 && ts.isStringLiteralLike(node.arguments[0])) {
      const callee = node.expression.getText(source);
      if (
        node.expression.kind === ts.SyntaxKind.ImportKeyword ||
        callee === 'vi.mock' ||
        callee === 'vi.importActual'
      ) {
        specs.push({ spec: node.arguments[0].text, typeOnly: false });
      }
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) {
      specs.push({ spec: node.argument.literal.text, typeOnly: true });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return specs.flatMap(({ spec, typeOnly }) => {
    const target = spec.startsWith('.') ? resolveImport(path, spec) : null;
    return target ? [{ spec, target, typeOnly }] : [];
  });
}

// Which features each feature file imports, read from disk. The folder is
// looked at again after a few seconds, and a file read again only when it
// changed, so a long-running linter stays current at little cost.
let scanned = { src: null, at: 0, graph: new Map() };
const read = new Map();
function featureGraph(src) {
  if (scanned.src === src && Date.now() - scanned.at < 5000) return scanned.graph;
  const graph = new Map();
  for (const file of sourceFiles(join(src, 'features'))) {
    const mtime = statSync(file).mtimeMs;
    let known = read.get(file);
    if (known?.mtime !== mtime) {
      const features = new Set(importsOf(file).map(({ target }) => featureOf(relative(src, target))));
      features.delete(null);
      known = { mtime, features };
      read.set(file, known);
    }
    graph.set(file, known.features);
  }
  scanned = { src, at: Date.now(), graph };
  return graph;
}

// A way from feature `from` to feature `to` through the imports of the
// features' files, as a list of features, or null.
function way(graph, from, to) {
  const before = new Map([[from, null]]);
  const queue = [from];
  while (queue.length > 0) {
    const at = queue.shift();
    if (at === to) {
      const path = [];
      for (let f = to; f !== null; f = before.get(f)) path.unshift(f);
      return path;
    }
    for (const next of graph.get(at) ?? []) {
      if (!before.has(next)) {
        before.set(next, at);
        queue.push(next);
      }
    }
  }
  return null;
}

const noFeatureCycle = {
  meta: {
    type: 'problem',
    docs: { description: 'A feature imports no feature that reaches it back.' },
    schema: [],
    messages: {
      cycle:
        'features/{{here}} imports features/{{there}}, which imports it back ({{way}}): features form no circle; ' +
        'move what both need to a floor below (models/, components/, lib/) or what joins them to shell/.',
    },
  },
  create(context) {
    const file = context.physicalFilename;
    const at = file.lastIndexOf(`${sep}src${sep}features${sep}`);
    if (at < 0) return {};
    const src = file.slice(0, at + 4);
    const here = featureOf(relative(src, file));
    if (!here) return {};
    const imports = [];
    const note = (node) => {
      const spec = node?.value;
      if (typeof spec !== 'string' || !spec.startsWith('.')) return;
      const target = resolveImport(file, spec);
      const there = target && featureOf(relative(src, target));
      if (there && there !== here) imports.push({ node, there });
    };
    return {
      ImportDeclaration: (node) => note(node.source),
      ExportNamedDeclaration: (node) => note(node.source),
      ExportAllDeclaration: (node) => note(node.source),
      ImportExpression: (node) => note(node.source),
      TSImportType: (node) => note(node.argument?.literal ?? node.argument),
      'Program:exit'() {
        if (imports.length === 0) return;
        // Between features: this file as it is now, the others as on disk.
        const graph = new Map();
        for (const [other, features] of featureGraph(src)) {
          if (other === file) continue;
          const from = featureOf(relative(src, other));
          if (!graph.has(from)) graph.set(from, new Set());
          for (const f of features) if (f !== from) graph.get(from).add(f);
        }
        if (!graph.has(here)) graph.set(here, new Set());
        for (const { there } of imports) graph.get(here).add(there);
        for (const { node, there } of imports) {
          const back = way(graph, there, here);
          if (back) {
            context.report({
              node,
              messageId: 'cycle',
              data: { here, there, way: [here, ...back].map((f) => `features/${f}`).join(' → ') },
            });
          }
        }
      },
    };
  },
};

export const floorsPlugin = { rules: { 'no-feature-cycle': noFeatureCycle } };

// The zones of import-x/no-restricted-paths: each floor may not import the
// floors above it, and the editor may not import stores or other features.
export function floorZones() {
  const above = (i) => floors.slice(i + 1).flatMap((f) => f.folders.map((x) => `src/${x}`));
  const zones = floors.slice(0, -1).flatMap((floor, i) =>
    floor.folders.map((folder) => ({
      target: `src/${folder}`,
      from: above(i),
      message: `src/${folder}/ may import only its own floor and those below it (README.md, the table of web/src).`,
    })),
  );
  const editor =
    'features/editor may import only ipc, lib, texts, components and models: what it needs of the app comes through its extension options.';
  zones.push(
    {
      target: 'src/features/editor',
      from: ['src/stores', 'src/shell', 'src/windows', 'src/main.tsx'],
      message: editor,
    },
    { target: 'src/features/editor', from: 'src/features', except: ['./editor'], message: editor },
  );
  return zones;
}
