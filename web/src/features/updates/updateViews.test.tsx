// @vitest-environment happy-dom
// The status bar's button and the settings' row in each updater state.
import { beforeEach, describe, expect, it } from 'vitest';
import { mount } from '../../testing/mount';
import { UpdateButton } from './UpdateButton';
import { UpdateRow } from './UpdateRow';
import { useUpdaterStore, type UpdaterState } from './updaterStore';

// Before, not after, each test: a reset while the last tree is still
// mounted would start its animations just as the page is emptied.
beforeEach(() => {
  useUpdaterStore.setState({ status: 'idle', version: null, progress: null, update: null });
});

async function render(node: React.ReactNode, state: Partial<UpdaterState>): Promise<HTMLElement> {
  useUpdaterStore.setState({ version: '0.18.0', progress: null, ...state });
  return mount(node);
}

describe('the update button', () => {
  it.each<[Partial<UpdaterState>, string | null, string, boolean]>([
    [{ status: 'idle' }, null, '', false],
    [{ status: 'checking' }, null, '', false],
    [{ status: 'error' }, null, '', false],
    [{ status: 'available' }, 'Update to 0.18.0', 'v0.18.0', false],
    [{ status: 'downloading', progress: null }, 'Downloading…', 'Downloading…', true],
    [{ status: 'downloading', progress: 41.6 }, 'Downloading 42%', 'Downloading 42%', true],
    [{ status: 'ready', progress: 100 }, 'Restart to update', 'Restart to update', false],
    [{ status: 'installing' }, 'Restarting…', 'Restarting…', true],
  ])('%o', async (state, label, text, disabled) => {
    const host = await render(<UpdateButton />, state);
    const button = host.querySelector('button');
    if (label === null) return expect(button).toBeNull();
    expect(button!.getAttribute('aria-label')).toBe(label);
    expect(button!.textContent).toBe(text);
    expect(button!.disabled).toBe(disabled);
  });
});

describe('the update row', () => {
  it.each<[Partial<UpdaterState>, string, string]>([
    [{ status: 'idle' }, 'Current version · v0.17.0', 'Check'],
    [{ status: 'checking' }, 'Checking…', 'Check'],
    [{ status: 'error' }, 'Unable to check for updates', 'Check'],
    [{ status: 'available' }, 'Version 0.18.0 is available', 'v0.18.0'],
    [{ status: 'ready' }, 'Version 0.18.0 is ready', 'Restart to update'],
    [{ status: 'installing' }, 'Installing update…', 'Restarting…'],
  ])('%o', async (state, line, control) => {
    const host = await render(<UpdateRow />, state);
    expect(host.querySelector('[data-testid="update-status"]')!.textContent).toBe(line);
    expect(host.textContent).toContain('Vaskel 0.17.0');
    expect(host.textContent).toContain(control);
    if (state.status === 'available')
      expect(host.querySelector('button')!.getAttribute('aria-label')).toBe('Download version 0.18.0');
    if (state.status === 'checking') expect(host.querySelector('button')!.disabled).toBe(true);
  });

  it('shows the download as a bar, 8 % wide while its size is unknown', async () => {
    let host = await render(<UpdateRow />, { status: 'downloading', progress: null });
    let bar = host.querySelector<HTMLElement>('[role="progressbar"]')!;
    expect(bar.getAttribute('aria-label')).toBe('Downloading version 0.18.0');
    expect(bar.getAttribute('aria-valuenow')).toBeNull();
    expect((bar.firstElementChild as HTMLElement).style.width).toBe('8%');
    expect(host.textContent).toContain('Downloading…');
    host = await render(<UpdateRow />, { status: 'downloading', progress: 62.5 });
    bar = host.querySelector<HTMLElement>('[role="progressbar"]')!;
    expect(bar.getAttribute('aria-valuenow')).toBe('63');
    expect((bar.firstElementChild as HTMLElement).style.width).toBe('62.5%');
    expect(host.textContent).toContain('63%');
  });
});
