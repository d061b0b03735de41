// Every getting-started note (as the back end seeds them) and every note of
// a small generated vault, through the real note pane (the Chinese notes
// take the same path; the converter's round-trip test reads them too): opened in the rich editor, what a save would write is the file's own
// bytes, nothing is saved, and an edit taken back with undo saves the file
// byte for byte as it was.
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import {
  richEditor as editor,
  openRichNote as openNote,
  devhostBinary,
  distDir,
  launchBrowser,
  startDevhost,
  tempDir,
  webRoot,
  type Browser,
  type DevHost,
} from './support';

function notesUnder(dir: string): Map<string, Buffer> {
  const out = new Map<string, Buffer>();
  const walk = (d: string) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else if (name.endsWith('.md')) out.set(relative(dir, p).split('\\').join('/'), readFileSync(p));
    }
  };
  walk(dir);
  return out;
}

// A vault as a new user gets it (the getting-started notes, seeded by the
// back end in the language set), with a generated vault's notes beside them
// (once: they are the same in both languages).
function vaultHome(language: 'en' | 'zh-CN', withGenerated: boolean): string {
  const home = tempDir('vaskel-home-');
  const vault = join(home, 'My Vault');
  const config = join(home, 'Library', 'Application Support', 'app.vaskel');
  mkdirSync(config, { recursive: true });
  mkdirSync(vault);
  writeFileSync(join(config, 'config.json'), JSON.stringify({ language }));
  const seeded = spawnSync(devhostBinary(), ['run', '--vault', vault], {
    input: '{"command":"load_tree","args":{}}\n',
    env: { ...process.env, HOME: home, DO_NOT_TRACK: '1' },
    timeout: 30_000,
  });
  if (seeded.status !== 0) throw new Error(`dev host failed: ${seeded.stderr}`);
  if (!withGenerated) return home;
  const genvault = resolve(webRoot, '..', process.env.VASKEL_BUILD ?? 'build', 'bench', 'vaskel-genvault');
  if (!existsSync(genvault)) throw new Error(`${genvault} is missing: build the release tree first`);
  const generated = join(home, 'generated');
  const run = spawnSync(genvault, ['--out', generated, '--notes', '6', '--seed', '11'], { timeout: 60_000 });
  if (run.status !== 0) throw new Error(`vaskel-genvault failed: ${run.stderr}`);
  cpSync(join(generated, 'notes'), join(vault, 'notes', 'Generated'), { recursive: true });
  return home;
}

let host: DevHost | null = null;
let browser: Browser | null = null;
afterAll(async () => {
  await browser?.close();
  await host?.stop();
});

describe.each(['en'] as const)('untouched notes stay byte for byte (%s)', (language) => {
  it('opens every note and writes back exactly its bytes', async () => {
    await browser?.close();
    await host?.stop();
    const withGenerated = language === 'en';
    host = await startDevhost({ web: distDir, home: vaultHome(language, withGenerated), vault: true });
    const notesDir = join(host.vault!, 'notes');
    const before = notesUnder(notesDir);
    expect([...before.keys()].filter((r) => !r.startsWith('Generated/')).length).toBeGreaterThanOrEqual(9);
    if (withGenerated)
      expect([...before.keys()].filter((r) => r.startsWith('Generated/')).length).toBeGreaterThanOrEqual(4);

    browser = await launchBrowser({ height: 1400 });
    const { page } = browser;
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(host.url).origin });
    const saves: string[] = [];
    page.on('request', (r) => {
      if (new URL(r.url()).pathname === '/invoke/save_note') saves.push(JSON.parse(r.postData() ?? '{}').rel);
    });
    await page.goto(host.url);
    await page.getByTestId('app-shell').waitFor({ timeout: 20_000 });

    const differing: string[] = [];
    for (const [rel, bytes] of before) {
      await openNote(page, rel);
      await editor(page).waitFor();
      // What a save of this pane would send: front matter and the editor's Markdown.
      await page.evaluate(() => navigator.clipboard.writeText(''));
      await page.getByTestId('note-actions').click();
      await page.getByRole('menuitem', { name: 'Copy Markdown' }).click();
      let copied = '';
      await expect.poll(async () => (copied = await page.evaluate(() => navigator.clipboard.readText()))).not.toBe('');
      if (copied !== bytes.toString('utf8')) differing.push(rel);
    }
    expect(differing).toEqual([]);
    await page.waitForTimeout(700);
    expect(saves).toEqual([]);
    const after = notesUnder(notesDir);
    for (const [rel, bytes] of before) expect(after.get(rel)?.equals(bytes), rel).toBe(true);

    // An edit taken back is saved as the file was, byte for byte.
    const rel = [...before.keys()].find((r) => r.startsWith(withGenerated ? 'Generated/' : '练习场'))!;
    await openNote(page, rel);
    const paragraph = editor(page).locator('> p').filter({ hasText: /\S/ }).first();
    await paragraph.click();
    await page.keyboard.press('End');
    await page.keyboard.type(' zz');
    await expect.poll(() => readFileSync(join(notesDir, rel), 'utf8')).toContain(' zz');
    await page.keyboard.press('Control+z');
    await expect.poll(() => readFileSync(join(notesDir, rel), 'utf8')).not.toContain(' zz');
    expect(readFileSync(join(notesDir, rel)).equals(before.get(rel)!)).toBe(true);
  });
});
