// The page's modules import one another without a circle, and every import
// names a module that exists.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const page = resolve(dirname(fileURLToPath(import.meta.url)), '../../frontend/page');

// Every script of the page, the copied libraries aside, by its path under the page.
function pageModules(folder = page) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'vendor' ? [] : pageModules(path);
    return entry.name.endsWith('.js') ? [relative(page, path)] : [];
  });
}

// module → the page's modules it imports, statically or with import().
function importGraph(modules) {
  const graph = new Map();
  for (const module of modules) {
    const text = readFileSync(join(page, module), 'utf8');
    const targets = [...text.matchAll(/(?:\bfrom\s*|\bimport\s*\(?\s*)'(\.{1,2}\/[^']+)'/g)]
      .map(([, target]) => relative(page, resolve(page, dirname(module), target)))
      .filter((target) => !target.startsWith('vendor/'));
    graph.set(module, [...new Set(targets)]);
  }
  return graph;
}

// The import circles of a graph, each as the modules along it, found by a
// depth-first walk: an edge back to a module still on the walk closes one.
export function importCircles(graph) {
  const circles = [];
  const done = new Set();
  const onWalk = [];
  const visit = (module) => {
    if (done.has(module)) return;
    const at = onWalk.indexOf(module);
    if (at >= 0) {
      circles.push([...onWalk.slice(at), module]);
      return;
    }
    onWalk.push(module);
    for (const target of graph.get(module) ?? []) visit(target);
    onWalk.pop();
    done.add(module);
  };
  for (const module of graph.keys()) visit(module);
  return circles;
}

test('the circle finder finds a circle through several modules, and none in a tree with shared leaves', () => {
  const circle = new Map([['a', ['b']], ['b', ['c', 'd']], ['c', ['a']], ['d', []]]);
  assert.deepEqual(importCircles(circle), [['a', 'b', 'c', 'a']]);
  const tree = new Map([['a', ['b', 'c']], ['b', ['d']], ['c', ['d']], ['d', []]]);
  assert.deepEqual(importCircles(tree), []);
});

test('no import circle among the page\'s modules, and every import names one of them', () => {
  const modules = pageModules();
  assert.ok(modules.includes('index.js') && modules.length > 30, `page modules found: ${modules.length}`);
  const graph = importGraph(modules);
  const missing = [...graph].flatMap(([module, targets]) => targets.filter((target) => !graph.has(target))
    .map((target) => `${module} → ${target}`));
  assert.deepEqual(missing, []);
  assert.deepEqual(importCircles(graph).map((circle) => circle.join(' → ')), []);
});
