// Starts `vaskel-devhost serve` on a free port for a benchmark, with a HOME
// of its own; resolves to the page's address and a stop function.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';

export async function serveDevhost({ devhost, web, vault, home }) {
  mkdirSync(home, { recursive: true });
  const proc = spawn(devhost, ['serve', '--port', '0', '--web', web, '--vault', vault], {
    env: { ...process.env, HOME: home, DO_NOT_TRACK: '1' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((ok, fail) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += String(d);
      const m = out.match(/serving (\S+)/);
      if (m) ok(m[1]);
    });
    proc.on('exit', (code) => fail(new Error(`dev host exited with ${code}`)));
  });
  // Resolves once the host has gone, so that its folders can be removed.
  const stop = () =>
    new Promise((done) => {
      if (proc.exitCode !== null || proc.signalCode !== null) return done();
      proc.once('exit', () => done());
      proc.kill('SIGTERM');
    });
  return { url, stop };
}
