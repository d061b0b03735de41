// The diagram preview of a mermaid code block. Mermaid is loaded the first
// time a note shows a diagram, and runs with its strict security level, so
// the diagram it draws carries no script and no foreign links. Its errors
// are shown as text.
import type { Mermaid } from 'mermaid';
import { t } from '../../../texts';

let library: Promise<Mermaid> | null = null;
// The look the library was last set up with; a change of theme or palette sets it up again.
let configured = '';
let ids = 0;
const previews = new Set<MermaidPreview>();

// Diagrams drawn lately, by look and source: a note opened again shows them at once.
const drawn = new Map<string, string>();
const DRAWN_KEPT = 64;

function remember(key: string, svg: string) {
  drawn.delete(key);
  drawn.set(key, svg);
  if (drawn.size > DRAWN_KEPT) drawn.delete(drawn.keys().next().value!);
}
let watching = false;

export function mermaidRequested(): boolean {
  return library !== null;
}

function loadMermaid(): Promise<Mermaid> {
  library ??= import('mermaid').then((m) => m.default);
  return library;
}

function cssVar(style: CSSStyleDeclaration, name: string, fallback: string): string {
  return style.getPropertyValue(name).trim() || fallback;
}

/** The library's theme variables, read from the page's colours. */
export function diagramTheme(): Record<string, string> {
  const root = document.documentElement;
  const style = getComputedStyle(root);
  const dark = root.classList.contains('dark');
  const surface = cssVar(style, '--diagram-surface', dark ? '#232321' : '#fbfbfa');
  const node = cssVar(style, '--diagram-node', dark ? '#2b2b29' : '#f0f0ed');
  const ink = cssVar(style, '--ink', dark ? '#ebebe8' : '#191919');
  const muted = cssVar(style, '--muted', dark ? '#8f8f8a' : '#6e6e6a');
  const code = cssVar(style, '--code-surface', dark ? '#1f1f1e' : '#f7f7f5');
  const line = cssVar(style, '--line', dark ? '#292927' : '#e3e3e0');
  return {
    background: surface,
    tertiaryColor: surface,
    edgeLabelBackground: surface,
    primaryColor: node,
    mainBkg: node,
    noteBkgColor: node,
    actorBkg: node,
    primaryTextColor: ink,
    textColor: ink,
    noteTextColor: ink,
    actorTextColor: ink,
    signalColor: ink,
    signalTextColor: ink,
    primaryBorderColor: muted,
    lineColor: muted,
    nodeBorder: muted,
    noteBorderColor: muted,
    actorBorder: muted,
    secondaryColor: code,
    clusterBkg: code,
    clusterBorder: line,
  };
}

function currentLook() {
  const themeVariables = diagramTheme();
  const fontFamily = getComputedStyle(document.documentElement).getPropertyValue('--font-sans').trim() || 'sans-serif';
  return { themeVariables, fontFamily, key: JSON.stringify([themeVariables, fontFamily]) };
}

function configure(mermaid: Mermaid) {
  const { themeVariables, fontFamily, key } = currentLook();
  if (key === configured) return;
  configured = key;
  mermaid.initialize({
    startOnLoad: false,
    securityLevel: 'strict',
    suppressErrorRendering: true,
    logLevel: 'fatal',
    theme: 'base',
    fontFamily,
    themeVariables,
  });
}

// The page's look changes through the root's class and palette (the theme
// preference, and the system's scheme while it is followed).
function watchLook() {
  if (watching) return;
  watching = true;
  const redraw = () => {
    if (configured && currentLook().key !== configured) previews.forEach((p) => p.refresh());
  };
  new MutationObserver(redraw).observe(document.documentElement, {
    attributes: true,
    attributeFilter: ['class', 'data-palette', 'style'],
  });
  window.matchMedia?.('(prefers-color-scheme: dark)').addEventListener?.('change', redraw);
}

/** The preview shown above a mermaid block's source; renders 200 ms after the last change. */
export class MermaidPreview {
  readonly dom: HTMLElement;
  private readonly id = `vaskel-mermaid-${++ids}`;
  private text = '';
  private svg: HTMLElement | null = null;
  private status: HTMLElement | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;
  private closed = false;

  constructor(text: string) {
    this.dom = document.createElement('div');
    this.dom.className = 'mermaid-preview';
    previews.add(this);
    watchLook();
    this.text = text;
    this.show();
    if (text.trim()) void this.render();
  }

  /** The block's text changed: render again once typing pauses. */
  setText(text: string) {
    if (text === this.text) return;
    this.text = text;
    this.generation++;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (!text.trim()) {
      this.svg = null;
      this.status = null;
      this.show();
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.render();
    }, 200);
  }

  refresh() {
    if (this.text.trim() && !this.timer) void this.render();
  }

  destroy() {
    this.closed = true;
    previews.delete(this);
    if (this.timer) clearTimeout(this.timer);
  }

  private async render() {
    const generation = ++this.generation;
    const text = this.text;
    const key = `${currentLook().key}\n${text}`;
    const known = drawn.get(key);
    let result: { svg?: string; error?: string };
    try {
      if (known !== undefined) {
        remember(key, known);
        result = { svg: known };
      } else {
        if (!this.svg) this.show();
        const mermaid = await loadMermaid();
        if (this.closed || generation !== this.generation) return;
        configure(mermaid);
        result = { svg: (await mermaid.render(this.id, text)).svg };
        remember(key, result.svg!);
      }
    } catch (error) {
      result = { error: error instanceof Error ? error.message : String(error) };
    }
    // A newer text, or a closed view, has no use for this result.
    if (this.closed || generation !== this.generation) return;
    if (result.svg !== undefined) {
      const box = document.createElement('div');
      box.className = 'mermaid-diagram';
      box.append(diagramImage(result.svg));
      this.svg = box;
      this.status = null;
    } else {
      const message = document.createElement('div');
      message.className = 'mermaid-error';
      message.setAttribute('role', 'status');
      message.textContent = `${t('editor.mermaidError')}: ${result.error ?? ''}`;
      this.svg = null;
      this.status = message;
    }
    this.show();
  }

  private show() {
    let content: HTMLElement;
    if (!this.text.trim()) content = this.note(t('editor.mermaidEmpty'));
    else content = this.svg ?? this.status ?? this.note(t('editor.mermaidRendering'));
    if (this.dom.firstChild !== content || this.dom.childNodes.length !== 1) this.dom.replaceChildren(content);
  }

  private note(text: string): HTMLElement {
    const el = document.createElement('div');
    el.className = 'mermaid-rendering';
    el.textContent = text;
    return el;
  }
}

// The diagram goes in as an image, never as markup of the page: what a
// note's source makes mermaid write can then run nothing and reach nothing.
export function diagramImage(svg: string): HTMLImageElement {
  const img = document.createElement('img');
  img.alt = '';
  img.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  // Its drawn width, which an image of a width="100%" drawing lacks.
  const box = /viewBox="[-\d.]+[ ,]+[-\d.]+[ ,]+([\d.]+)/.exec(svg);
  if (box) img.width = Math.ceil(Number(box[1]));
  img.style.maxWidth = '100%';
  return img;
}
