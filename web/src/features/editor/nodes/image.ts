// Images are blocks. `src` is what the note says; `vaultSrc` the path as
// written when `src` was replaced (an upload); `resolveSrc` turns a relative
// path into what the page can load (the shell's asset protocol).
import BaseImage from '@tiptap/extension-image';

export interface ImageOptions {
  resolveSrc: (src: string) => string;
}

const attr = (v: unknown) => String(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

export function imageMarkdown(attrs: Record<string, unknown>): string {
  const src = String(attrs.vaultSrc || attrs.src || '');
  const alt = attrs.alt ? String(attrs.alt) : '';
  const title = attrs.title ? String(attrs.title) : '';
  const width = Number(attrs.width);
  if (width > 0) {
    return (
      `<img src="${attr(src)}"` +
      (alt ? ` alt="${attr(alt)}"` : '') +
      (title.trim() ? ` title="${attr(title)}"` : '') +
      ` width="${Math.round(width)}">`
    );
  }
  const dest = /[\s()]/.test(src) ? `<${src}>` : src;
  return title ? `![${alt}](${dest} "${title.replace(/"/g, '\\"')}")` : `![${alt}](${dest})`;
}

const parseSize = (el: HTMLElement, name: string) => {
  const n = parseInt(el.getAttribute(name) ?? '', 10);
  return Number.isFinite(n) && n > 0 ? n : null;
};

export const Image = BaseImage.extend<
  ImageOptions & { inline: boolean; allowBase64: boolean; HTMLAttributes: Record<string, unknown>; resize: false }
>({
  addOptions() {
    return { ...this.parent!(), resolveSrc: (src: string) => src };
  },

  addAttributes() {
    return {
      ...this.parent?.(),
      width: { default: null, parseHTML: (el: HTMLElement) => parseSize(el, 'width') },
      height: { default: null, parseHTML: (el: HTMLElement) => parseSize(el, 'height') },
      vaultSrc: {
        default: null,
        parseHTML: (el: HTMLElement) => el.getAttribute('data-vault-src'),
        renderHTML: () => ({}),
      },
      uploading: {
        default: false,
        parseHTML: (el: HTMLElement) => el.getAttribute('data-uploading') === 'true',
        renderHTML: (a: { uploading?: boolean }) => (a.uploading ? { 'data-uploading': 'true' } : {}),
      },
    };
  },

  renderHTML({ node, HTMLAttributes }) {
    const source = String(node.attrs.vaultSrc || node.attrs.src || '');
    // A script address is never loaded, as links never follow one; the
    // note keeps what it says.
    if (!isAllowedImageSource(source)) return ['img', { ...HTMLAttributes, src: null, 'data-vault-src': null }];
    return ['img', { ...HTMLAttributes, src: this.options.resolveSrc(source), 'data-vault-src': source }];
  },

  parseMarkdown(token, h) {
    return h.createNode('image', { src: token.href ?? '', title: token.title || null, alt: token.text || null });
  },

  renderMarkdown(node) {
    return imageMarkdown(node.attrs ?? {});
  },
}).configure({ inline: false, allowBase64: true });

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** Whether an image may load from a source: a path, a web address or an image's data. */
export function isAllowedImageSource(src: string): boolean {
  const s = src.trim();
  return !SCHEME.test(s) || /^(?:https?:|data:image\/)/i.test(s);
}

/** Whether an image source is relative to the editor's base folder (no scheme, not "#" or "/"). */
export function isRelativeSource(src: string): boolean {
  return src !== '' && !/^(?:[a-z][a-z0-9+.-]*:|#|\/)/i.test(src);
}

const decodeSegment = (s: string) => {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
};

/**
 * The file a relative image source names under the base folder (".tolvo/"
 * being the old name of the data folder), its segments decoded; null for
 * any other source or without a base.
 */
export function relativeImagePath(src: string, base: string): string | null {
  const folder = base.replace(/[\\/]+$/, '');
  if (!folder || !isRelativeSource(src)) return null;
  const rel = src.replace(/^\.tolvo\//, '.vaskel/');
  return `${folder}/${rel.split('/').map(decodeSegment).join('/')}`;
}

/**
 * How the editor built for `base` loads an image: a relative source through
 * `toUrl`; any other source is used as it is.
 */
export function imageSrcResolver(base: string, toUrl: (absolutePath: string) => string): (src: string) => string {
  return (src) => {
    const path = relativeImagePath(src, base);
    return path === null ? src : toUrl(path);
  };
}

/**
 * The part in parentheses of an image's Markdown, read back: a quoted title
 * at the end (a backslash before a quote dropped), the source before it, a
 * source in "<" and ">" unwrapped.
 */
export function parseImageSource(text: string): { src: string; title: string | null } {
  const trimmed = text.trim();
  const m = /^(.*?)\s+"((?:[^"\\]|\\.)*)"\s*$/s.exec(trimmed);
  let src = m ? m[1] : trimmed;
  const title = m ? m[2].replace(/\\"/g, '"') : null;
  if (src.startsWith('<') && src.endsWith('>')) src = src.slice(1, -1);
  return { src, title };
}

/** The image source field's text read as an image: `![alt](source part)`, or null for any other form. */
export function readImageField(text: string): { alt: string; src: string; title: string | null } | null {
  const m = /^!\[(.*?)\]\((.+)\)$/s.exec(text.trim());
  if (!m) return null;
  return { alt: m[1], ...parseImageSource(m[2]) };
}
