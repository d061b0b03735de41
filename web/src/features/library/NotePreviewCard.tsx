// A miniature page: the note's title and the first blocks of its head,
// drawn on a page of normal note size scaled down. Everything is text.
import { memo, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { assetUrl } from '../../ipc/shell';
import { useVaultStore } from '../../stores/vaultStore';
import { useT } from '../../texts';
import { isRelativeSource } from '../editor/nodes/image';
import { blocksFilling, readBlocks, type PreviewBlock } from './previewBlocks';

const decode = (s: string) => {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
};

// Where a preview loads an image from, or null for a blank block: web
// images as they are, relative ones from the vault root, never out of it.
export function previewImageUrl(
  source: string,
  root: string,
  toUrl: (path: string) => string = assetUrl,
): string | null {
  if (/^https?:\/\//i.test(source)) return source;
  if (!root || !isRelativeSource(source)) return null;
  const parts = decode(source)
    .replace(/^\.tolvo\//, '.vaskel/')
    .split(/[\\/]+/);
  if (parts.some((p) => p === '..')) return null;
  return toUrl(`${root.replace(/[\\/]+$/, '')}/${parts.filter((p) => p !== '.' && p !== '').join('/')}`);
}

function PreviewImage({ source }: { source: string }) {
  const root = useVaultStore((s) => s.root);
  const [failed, setFailed] = useState(false);
  const url = previewImageUrl(source, root);
  if (!url || failed) return <div className="h-[220px] rounded bg-sunken" />;
  return (
    <img
      src={url}
      alt=""
      loading="lazy"
      referrerPolicy="no-referrer"
      className="block max-h-[520px] w-full object-contain"
      onError={() => setFailed(true)}
    />
  );
}

const HEADING_SIZE = [26, 22, 19, 16, 16, 16];

function Block({ b }: { b: PreviewBlock }) {
  switch (b.kind) {
    case 'heading':
      return (
        <p className="font-semibold text-ink" style={{ fontSize: HEADING_SIZE[b.level - 1], lineHeight: 1.3 }}>
          {b.text}
        </p>
      );
    case 'text':
      return <p>{b.text}</p>;
    case 'item': {
      const m = b.marker;
      const canceled = m.kind === 'task' && m.state === 'canceled';
      return (
        <div className="flex items-start gap-2" style={{ paddingLeft: 24 * b.depth }}>
          <span className="flex h-[26px] w-4 shrink-0 items-center justify-center">
            {m.kind === 'bullet' && <span className="h-[5.5px] w-[5.5px] rounded-full bg-ink/70" />}
            {m.kind === 'number' && <span className="text-muted tabular-nums">{m.label}.</span>}
            {m.kind === 'task' && (
              <span
                className={`flex h-4 w-4 items-center justify-center rounded-[4px] border ${
                  m.state === 'done'
                    ? 'border-accent bg-accent'
                    : m.state === 'canceled'
                      ? 'border-line'
                      : 'border-muted'
                }`}
              >
                {m.state === 'doing' && <span className="h-2 w-2 rounded-[2px] bg-muted" />}
              </span>
            )}
          </span>
          <span className={canceled ? 'text-faint line-through' : ''}>{b.text}</span>
        </div>
      );
    }
    case 'quote':
      return <p className="border-l-4 border-accent pl-4 text-muted">{b.text}</p>;
    case 'code':
      return (
        <div className="overflow-hidden rounded-md bg-sunken font-mono text-[13px] leading-[20px]">
          {b.language && <div className="border-b border-line px-3 py-1 text-muted">{b.language}</div>}
          <pre className="px-3 py-2 whitespace-pre">{b.lines.join('\n')}</pre>
        </div>
      );
    case 'table':
      return (
        <table className="w-full border-collapse text-[14px] leading-[22px]">
          <tbody>
            {b.rows.map((row, i) => (
              <tr key={i} className={i === 0 ? 'bg-sunken font-semibold' : ''}>
                {row.map((c, j) => (
                  <td key={j} className="border border-line px-2">
                    {c}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      );
    case 'image':
      return <PreviewImage source={b.source} />;
    case 'rule':
      return <hr className="my-2 border-line" />;
  }
}

interface Props {
  title: string;
  text: string;
  padding: number;
  ready: boolean;
  titleReplacement?: ReactNode;
  above?: ReactNode;
  scale?: number;
}

// The size of the card's page area, in page pixels (null until measured).
function usePageBox(ref: React.RefObject<HTMLDivElement | null>, scale: number, on: boolean) {
  const [box, setBox] = useState<{ width: number; height: number } | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || !on) return;
    const measure = () =>
      setBox((old) => {
        const width = Math.round(el.clientWidth / scale);
        const height = Math.round(el.clientHeight / scale);
        return old && old.width === width && old.height === height ? old : { width, height };
      });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref, scale, on]);
  return box;
}

export const NotePreviewCard = memo(function NotePreviewCard({
  title,
  text,
  padding,
  ready,
  titleReplacement,
  above,
  scale = 0.28,
}: Props) {
  const t = useT();
  const page = useRef<HTMLDivElement | null>(null);
  const box = usePageBox(page, scale, ready && text !== '');
  // Only what the card shows is laid out: a page holds far more than its corner.
  const blocks = useMemo(
    () => (ready && text && box ? blocksFilling(readBlocks(text, title), box.width, box.height) : []),
    [ready, text, title, box],
  );
  return (
    <div className="flex h-full min-h-0 flex-col overflow-hidden" style={{ padding }}>
      {above}
      {titleReplacement ?? (
        <p
          className="line-clamp-3 shrink-0 font-note text-[14px] leading-snug font-bold break-words text-ink"
          data-testid="preview-title"
        >
          {title}
        </p>
      )}
      {text === '' ? (
        <p className="m-auto text-[12px] text-faint">{t('library.blank')}</p>
      ) : (
        <div ref={page} className="relative mt-2 min-h-0 flex-1 overflow-hidden" aria-hidden="true">
          {ready && box && (
            <div
              className="absolute top-0 left-0 flex flex-col gap-[11px] font-note text-[16px] leading-[26px] text-ink/85"
              style={{ width: `${100 / scale}%`, transform: `scale(${scale})`, transformOrigin: 'top left' }}
            >
              {blocks.map((b, i) => (
                <Block key={i} b={b} />
              ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
});
