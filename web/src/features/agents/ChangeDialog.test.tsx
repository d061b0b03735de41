// @vitest-environment happy-dom
// The badge and the change dialog as the page gets them: logos and
// initials, names and lines as text only, rows with their marks.
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { mount } from '../../testing/mount';
import { AgentBadge } from './AgentBadge';
import { ChangeDialog } from './ChangeDialog';

async function render(node: React.ReactNode): Promise<HTMLElement> {
  return mount(node);
}

describe('the agent badge', () => {
  it('draws a known agent by its logo at its size', async () => {
    const host = await render(<AgentBadge name="Claude Code" size={16} />);
    const svg = host.querySelector('svg')!;
    expect(svg.getAttribute('data-agent-logo')).toBe('claudecode');
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual(['16', '16']);
    expect(svg.querySelector('path')!.getAttribute('d')).toMatch(/^M/);
  });

  it('draws any other name as its initial, sized from the badge, as text', async () => {
    const host = await render(<AgentBadge name={'<img src=x onerror="alert(1)">helper'} />);
    const box = host.querySelector<HTMLElement>('[data-agent-initial]')!;
    expect(box.textContent).toBe('I');
    expect(box.style.fontSize).toBe('7px');
    expect(box.style.width).toBe('12px');
    expect(host.querySelector('img')).toBeNull();
  });

  it('names itself only when given a title', async () => {
    const host = await render(
      <>
        <AgentBadge name="Cursor" />
        <AgentBadge name="zed" title="zed is changing this note" />
      </>,
    );
    const [plain, named] = [...host.querySelectorAll('[data-testid="agent-badge"]')];
    expect(plain.getAttribute('aria-hidden')).toBe('true');
    expect(named.getAttribute('aria-label')).toBe('zed is changing this note');
    expect(named.getAttribute('title')).toBe('zed is changing this note');
  });
});

describe('the change dialog', () => {
  const at = new Date(2026, 4, 3, 14, 5).getTime();

  it("titles the agent's change and shows its rows with their marks", async () => {
    await render(
      <ChangeDialog
        mark={{ rel: 'a/Plan.md', by: 'Claude', before: 'one\ntwo\n', after: 'one\n2\n', at }}
        onClose={() => {}}
      />,
    );
    const dialog = document.querySelector('[data-testid="change-dialog"]')!;
    expect(dialog.querySelector('[data-testid="change-title"]')!.textContent).toBe('What Claude changed');
    expect(dialog.querySelector('[data-agent-logo="claude"]')).not.toBeNull();
    expect(dialog.querySelector('[data-testid="change-time"]')!.textContent).toMatch(/02:05|14:05/);
    expect(dialog.querySelector('[data-testid="change-legend"]')!.textContent).toBe('− before · + after');
    const shown = [...dialog.querySelectorAll('.change-row')].map((r) => [r.getAttribute('data-kind'), r.textContent]);
    expect(shown).toEqual([
      ['same', 'one'],
      ['del', '− two'],
      ['add', '+ 2'],
      ['same', ' '],
    ]);
    expect(dialog.querySelector('.diff-del')).not.toBeNull();
    expect(dialog.querySelector('.diff-add')).not.toBeNull();
  });

  it('names another app when no agent is known, and keeps markup in lines as text', async () => {
    await render(
      <ChangeDialog
        mark={{ rel: 'x.md', by: null, before: '', after: '<script>alert(1)</script>', at }}
        onClose={() => {}}
      />,
    );
    const dialog = document.querySelector('[data-testid="change-dialog"]')!;
    expect(dialog.querySelector('[data-testid="change-title"]')!.textContent).toBe('What Another app changed');
    expect(dialog.querySelector('[data-testid="agent-badge"]')).toBeNull();
    expect(dialog.querySelector('script')).toBeNull();
    expect(dialog.querySelector('.diff-add')!.textContent).toBe('+ <script>alert(1)</script>');
  });

  it('closes with its button and with Escape', async () => {
    let closed = 0;
    await render(
      <ChangeDialog mark={{ rel: 'x.md', by: 'Codex', before: 'a', after: 'b', at }} onClose={() => closed++} />,
    );
    const close = document.querySelector<HTMLButtonElement>(
      '[data-testid="change-dialog"] button[aria-label="Close"]',
    )!;
    await act(async () => close.click());
    const dialog = document.querySelector('[role="dialog"]')!;
    await act(async () => dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toBe(2);
  });
});
