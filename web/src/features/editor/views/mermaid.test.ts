// @vitest-environment happy-dom
// The diagram preview: when it renders, what it shows meanwhile, and that
// errors and late results are handled.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

const library = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn(async (id: string, text: string) => {
    if (text.includes('bad')) throw new Error('Parse error on line 1');
    return { svg: `<svg id="${id}"><text>${text}</text></svg>` };
  }),
}));
vi.mock('mermaid', () => ({ default: library }));

const { MermaidPreview, mermaidRequested } = await import('./mermaid');

const shown = (p: { dom: HTMLElement }) => {
  const el = p.dom.firstElementChild!;
  return `${el.className}: ${drawn(p.dom)}`;
};

beforeEach(() => {
  vi.useFakeTimers();
  library.render.mockClear();
  library.initialize.mockClear();
});
afterEach(() => vi.useRealTimers());

// What the preview shows: the text drawn in its diagram image, or its note.
function drawn(dom: HTMLElement): string {
  const img = dom.querySelector<HTMLImageElement>('.mermaid-diagram img');
  if (!img) return dom.textContent ?? '';
  return /<text>([^<]*)<\/text>/.exec(decodeURIComponent(img.src))?.[1] ?? '';
}

describe('the diagram preview', () => {
  test('blank text asks for source and loads nothing', () => {
    const p = new MermaidPreview(' \n');
    expect(shown(p)).toBe('mermaid-rendering: Click to add Mermaid source');
    expect(mermaidRequested()).toBe(false);
    p.destroy();
  });

  test('renders in strict mode, with the page’s colours, showing the rendering note meanwhile', async () => {
    document.documentElement.style.setProperty('--ink', '#123456');
    const p = new MermaidPreview('graph TD; A-->B');
    expect(shown(p)).toBe('mermaid-rendering: Rendering diagram…');
    await vi.advanceTimersByTimeAsync(0);
    expect(p.dom.querySelector('.mermaid-diagram img')).not.toBeNull();
    const config = library.initialize.mock.calls[0][0];
    expect(config).toMatchObject({
      startOnLoad: false,
      securityLevel: 'strict',
      suppressErrorRendering: true,
      logLevel: 'fatal',
      theme: 'base',
    });
    expect(config.themeVariables).toMatchObject({
      primaryTextColor: '#123456',
      signalColor: '#123456',
      textColor: '#123456',
    });
    expect(library.render.mock.calls[0][0]).toMatch(/^vaskel-mermaid-\d+$/);
    p.destroy();
  });

  test('renders again 200 ms after the last change; the old diagram stays meanwhile', async () => {
    const p = new MermaidPreview('graph TD; A');
    await vi.advanceTimersByTimeAsync(0);
    p.setText('graph TD; AB');
    await vi.advanceTimersByTimeAsync(150);
    p.setText('graph TD; ABC');
    await vi.advanceTimersByTimeAsync(150);
    expect(library.render).toHaveBeenCalledTimes(1);
    expect(drawn(p.dom)).toBe('graph TD; A');
    await vi.advanceTimersByTimeAsync(50);
    expect(library.render).toHaveBeenCalledTimes(2);
    expect(drawn(p.dom)).toBe('graph TD; ABC');
    p.destroy();
  });

  test('an error is shown as text, markup and all', async () => {
    const p = new MermaidPreview('bad <img src=x onerror=alert(1)>');
    await vi.advanceTimersByTimeAsync(0);
    const error = p.dom.querySelector('.mermaid-error')!;
    expect(error.getAttribute('role')).toBe('status');
    expect(error.textContent).toBe('Unable to render diagram: Parse error on line 1');
    expect(p.dom.querySelector('img')).toBeNull();
    p.destroy();
  });

  test('a result that arrives after the text changed, or after the view closed, is dropped', async () => {
    let finish!: (v: { svg: string }) => void;
    library.render.mockImplementationOnce(() => new Promise((r) => (finish = r)));
    const p = new MermaidPreview('graph TD; old');
    await vi.advanceTimersByTimeAsync(0);
    p.setText('graph TD; new');
    finish({ svg: '<svg><text>old</text></svg>' });
    await vi.advanceTimersByTimeAsync(0);
    expect(p.dom.textContent).toBe('Rendering diagram…');
    await vi.advanceTimersByTimeAsync(200);
    expect(drawn(p.dom)).toBe('graph TD; new');

    library.render.mockImplementationOnce(() => new Promise((r) => (finish = r)));
    const q = new MermaidPreview('graph TD; closed');
    await vi.advanceTimersByTimeAsync(0);
    q.destroy();
    finish({ svg: '<svg><text>late</text></svg>' });
    await vi.advanceTimersByTimeAsync(0);
    expect(q.dom.textContent).toBe('Rendering diagram…');
    p.destroy();
  });

  test('a diagram drawn before, in the same look, shows at once when a note is opened again', async () => {
    const first = new MermaidPreview('graph TD; again');
    await vi.advanceTimersByTimeAsync(0);
    first.destroy();
    library.render.mockClear();
    const second = new MermaidPreview('graph TD; again');
    const shown = second.dom.querySelector<HTMLImageElement>('.mermaid-diagram img')!;
    expect(decodeURIComponent(shown.src)).toContain('<text>graph TD; again</text>');
    expect(library.render).not.toHaveBeenCalled();
    second.destroy();
  });

  test('a change of the page’s look draws the diagrams again', async () => {
    const p = new MermaidPreview('graph TD; look');
    await vi.advanceTimersByTimeAsync(0);
    library.render.mockClear();
    document.documentElement.classList.add('dark');
    document.documentElement.style.setProperty('--ink', '#eeeeee');
    await vi.advanceTimersByTimeAsync(0);
    expect(library.render).toHaveBeenCalledTimes(1);
    expect(library.initialize.mock.calls.at(-1)![0].themeVariables.textColor).toBe('#eeeeee');
    p.destroy();
  });
});
