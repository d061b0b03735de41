// The generated vault of the benchmarks, made once per test file in a
// temporary folder (about two seconds for 10,000 notes).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { tempDir, webRoot } from './support';

export function genvaultBinary(): string {
  const bin = process.env.VASKEL_GENVAULT ?? resolve(webRoot, '../build/bench/vaskel-genvault');
  if (!existsSync(bin))
    throw new Error(`no vault generator at ${bin}: build the target vaskel-genvault or set VASKEL_GENVAULT`);
  return bin;
}

// A HOME holding "My Vault", which startDevhost opens as it is.
export function generatedHome(notes: number): string {
  const home = tempDir('vaskel-home-');
  const vault = join(home, 'My Vault');
  const r = spawnSync(genvaultBinary(), ['--out', vault, '--notes', String(notes), '--seed', '7'], {
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`vault generation failed: ${r.stderr}`);
  mkdirSync(join(vault, '.vaskel'), { recursive: true });
  writeFileSync(join(vault, '.vaskel', '.generated'), '');
  return home;
}
