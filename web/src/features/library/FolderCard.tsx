// A sub-folder drawn as a folder: a tabbed back, up to three papers with
// the newest note's page in front, and a translucent front sheet. It lifts
// on hover, focus, or while a dragged card hovers it.
import { IconFilePlus } from '@tabler/icons-react';
import { motion, useSpring, useTransform, type MotionValue } from 'motion/react';
import { useEffect, useId, useMemo, type ReactNode } from 'react';
import { prefersReducedMotion } from '../../components/motion';
import type { TreeNode } from '../../ipc/types';
import { useT } from '../../texts';
import { stripNoteExt } from '../../models/tree/treeModel';
import { MoreButton } from './libraryMenu';
import { sketchOf } from './libraryModel';
import { useBuildTurn } from './buildTurns';
import { NotePreviewCard } from './NotePreviewCard';

const PAPERS = [
  { rest: [0, 0.16, 0], rise: [0, -0.07, 0], spring: { stiffness: 320, damping: 21 } },
  { rest: [0.03, 0.135, 2.5], rise: [0.03, -0.055, 2], spring: { stiffness: 230, damping: 18 } },
  { rest: [-0.035, 0.115, -3], rise: [-0.03, -0.05, -2.5], spring: { stiffness: 170, damping: 15.5 } },
] as const;

function useLift(on: boolean, config: { stiffness: number; damping: number }): MotionValue<number> {
  const v = useSpring(0, config);
  useEffect(() => {
    if (prefersReducedMotion()) v.jump(on ? 1 : 0);
    else v.set(on ? 1 : 0);
  }, [on, v]);
  return v;
}

export function backPath(w: number, h: number): string {
  const r = 18;
  const tab = 0.06 * h;
  const a = 0.4 * w - 22;
  const b = 0.4 * w + 14;
  return `M0 ${r} Q0 0 ${r} 0 L${a} 0 C${a + 18} 0 ${b - 18} ${tab} ${b} ${tab} L${w - r} ${tab} Q${w} ${tab} ${w} ${tab + r} L${w} ${h - r} Q${w} ${h} ${w - r} ${h} L${r} ${h} Q0 ${h} 0 ${h - r} Z`;
}

// The front sheet's top edge, which the lift pushes down and outward.
export function frontTop(w: number, h: number, t: number): string {
  const s = 0.03 * h * t;
  const e = 3 * t;
  const y0 = 0.49 * h + s;
  const y1 = 0.54 * h + s;
  const a = 0.44 * w - 16;
  const b = 0.44 * w + 26;
  return `M${-e} ${y0 + 12} Q${-e} ${y0} ${12 - e} ${y0} L${a} ${y0} C${a + 21} ${y0} ${b - 21} ${y1} ${b} ${y1} L${w + e - 12} ${y1} Q${w + e} ${y1} ${w + e} ${y1 + 12}`;
}

export function frontPath(w: number, h: number, t: number): string {
  const r = 18;
  return `${frontTop(w, h, t)} L${w} ${h - r} Q${w} ${h} ${w - r} ${h} L${r} ${h} Q0 ${h} 0 ${h - r} Z`;
}

function Paper({
  i,
  w,
  h,
  lift,
  children,
}: {
  i: number;
  w: number;
  h: number;
  lift: MotionValue<number>;
  children: ReactNode;
}) {
  const p = PAPERS[i];
  const x = useTransform(lift, (t) => (p.rest[0] + p.rise[0] * t) * w);
  const y = useTransform(lift, (t) => (p.rest[1] + p.rise[1] * t) * h);
  const rotate = useTransform(lift, (t) => p.rest[2] + p.rise[2] * t);
  return (
    <motion.div
      className="absolute overflow-hidden rounded-[10px] bg-bg shadow-[0_1px_3px_rgba(0,0,0,0.12)] ring-1 ring-line"
      style={{ left: 0.1 * w, top: 0, width: 0.8 * w, height: 0.64 * h, x, y, rotate, zIndex: 3 - i }}
    >
      {children}
    </motion.div>
  );
}

function Sketch({ rel, w, h }: { rel: string; w: number; h: number }) {
  const s = useMemo(() => sketchOf(rel, w, h), [rel, w, h]);
  return (
    <svg width={w} height={h} aria-hidden="true" className="text-ink">
      <rect x={12} y={14} width={s.heading} height={4} rx={2} fill="currentColor" opacity={0.32} />
      {s.lines.map((l, i) => (
        <rect key={i} x={12} y={l.y} width={l.width} height={3} rx={1.5} fill="currentColor" opacity={0.13} />
      ))}
    </svg>
  );
}

interface Props {
  node: TreeNode;
  width: number;
  height: number;
  covers: TreeNode[];
  coverText: string | null;
  lifted: boolean;
  dragged: boolean;
  name: ReactNode;
  onNewNote(): void;
  onMore(ev: React.MouseEvent<HTMLButtonElement>): void;
}

export function FolderCard({
  node,
  width: w,
  height: h,
  covers,
  coverText,
  lifted,
  dragged,
  name,
  onNewNote,
  onMore,
}: Props) {
  const t = useT();
  const id = useId();
  const built = useBuildTurn(coverText !== null);
  const on = lifted && !dragged;
  const lift = useLift(on, { stiffness: 260, damping: 21 });
  const p0 = useLift(on, PAPERS[0].spring);
  const p1 = useLift(on, PAPERS[1].spring);
  const p2 = useLift(on, PAPERS[2].spring);
  const springs = [p0, p1, p2];
  const rise = useTransform(lift, (v) => -5 * v);
  const front = useTransform(lift, (v) => frontPath(w, h, v));
  const top = useTransform(lift, (v) => frontTop(w, h, v));
  const buttonScale = useTransform(lift, (v) => 0.7 + 0.3 * v);
  const count = node.children?.length ?? 0;
  const pw = 0.8 * w;
  const ph = 0.64 * h;

  return (
    <motion.div className="absolute inset-0" style={{ y: rise, opacity: dragged ? 0.4 : 1 }}>
      <svg width={w} height={h} className="absolute inset-0 overflow-visible" aria-hidden="true">
        <defs>
          <linearGradient id={`${id}-back`} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stopColor="var(--ink)" stopOpacity={0.11} />
            <stop offset="1" stopColor="var(--ink)" stopOpacity={0.07} />
          </linearGradient>
        </defs>
        <path d={backPath(w, h)} fill={`url(#${id}-back)`} />
      </svg>
      {covers
        .map((c, i) => (
          <Paper key={c.rel} i={i} w={w} h={h} lift={springs[i]}>
            {i === 0 ? (
              <NotePreviewCard title={stripNoteExt(c.name)} text={coverText ?? ' '} ready={built} padding={12} />
            ) : (
              <Sketch rel={c.rel} w={pw} h={ph} />
            )}
          </Paper>
        ))
        .reverse()}
      <svg
        width={w}
        height={h}
        className="pointer-events-none absolute inset-0 z-10 overflow-visible"
        aria-hidden="true"
      >
        <defs>
          <linearGradient id={`${id}-front`} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stopColor="var(--bg)" stopOpacity={0.78} />
            <stop offset="0.42" stopColor="var(--bg)" stopOpacity={0.97} />
          </linearGradient>
          <linearGradient id={`${id}-tint`} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stopColor="var(--ink)" stopOpacity={0.012} />
            <stop offset="1" stopColor="var(--ink)" stopOpacity={0.035} />
          </linearGradient>
          <filter id={`${id}-shadow`} x="-10%" y="-10%" width="120%" height="130%">
            <feGaussianBlur stdDeviation="6" />
          </filter>
        </defs>
        <rect
          x={8}
          y={0.54 * h + 10}
          width={w - 16}
          height={0.46 * h - 14}
          rx={16}
          fill="var(--ink)"
          opacity={0.1}
          filter={`url(#${id}-shadow)`}
        />
        <motion.path d={front} fill={`url(#${id}-front)`} />
        <motion.path d={front} fill={`url(#${id}-tint)`} stroke="var(--line)" strokeWidth={1} />
        <motion.path d={top} fill="none" stroke="var(--bg)" strokeWidth={1.5} strokeOpacity={0.9} />
      </svg>
      <div className="absolute inset-x-0 bottom-0 z-20 flex items-end justify-between gap-2 px-4 pb-3.5">
        <div className="min-w-0">
          {name}
          <p className="text-[11.5px] text-muted tabular-nums">
            {count === 1 ? t('library.item') : t('library.items', { count })}
          </p>
        </div>
        <motion.div className="flex shrink-0 gap-1.5" style={{ opacity: lift, scale: buttonScale }}>
          <button
            type="button"
            aria-label={t('library.newNoteHere')}
            title={t('library.newNoteHere')}
            onPointerDown={(ev) => ev.stopPropagation()}
            onClick={(ev) => {
              ev.stopPropagation();
              onNewNote();
            }}
            className="flex h-7 w-7 items-center justify-center rounded-full bg-bg text-muted shadow-sm ring-1 ring-line hover:text-ink"
          >
            <IconFilePlus size={15} stroke={1.8} />
          </button>
          <MoreButton
            t={t}
            onMore={onMore}
            className="flex h-7 w-7 items-center justify-center rounded-full bg-bg text-muted shadow-sm ring-1 ring-line hover:text-ink"
          />
        </motion.div>
      </div>
    </motion.div>
  );
}
