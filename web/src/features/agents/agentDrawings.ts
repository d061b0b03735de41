// The agents' logos: one path on a 24 × 24 grid each, filled with the text
// colour under the non-zero rule. Shapes are drawn clockwise; a hole is
// the same shape drawn counter-clockwise, so shapes laid over a hole fill
// again. Our own plain marks, one per agent family.
import type { AgentLogo } from './agentLogo';

type Pt = readonly [number, number];

const n = (v: number) => String(Math.round(v * 100) / 100);

function poly(pts: readonly Pt[], hole = false): string {
  const list = hole ? [...pts].reverse() : pts;
  return `M${list.map(([x, y]) => `${n(x)} ${n(y)}`).join('L')}Z`;
}

function circle(cx: number, cy: number, r: number, hole = false): string {
  const s = hole ? 0 : 1;
  return `M${n(cx - r)} ${n(cy)}A${n(r)} ${n(r)} 0 1 ${s} ${n(cx + r)} ${n(cy)}A${n(r)} ${n(r)} 0 1 ${s} ${n(cx - r)} ${n(cy)}Z`;
}

function box(x: number, y: number, w: number, h: number, r = 0, hole = false): string {
  if (r <= 0)
    return poly(
      [
        [x, y],
        [x + w, y],
        [x + w, y + h],
        [x, y + h],
      ],
      hole,
    );
  const a = (tx: number, ty: number, s: number) => `A${n(r)} ${n(r)} 0 0 ${s} ${n(tx)} ${n(ty)}`;
  if (!hole) {
    return `M${n(x + r)} ${n(y)}H${n(x + w - r)}${a(x + w, y + r, 1)}V${n(y + h - r)}${a(x + w - r, y + h, 1)}H${n(x + r)}${a(x, y + h - r, 1)}V${n(y + r)}${a(x + r, y, 1)}Z`;
  }
  return `M${n(x + r)} ${n(y)}${a(x, y + r, 0)}V${n(y + h - r)}${a(x + r, y + h, 0)}H${n(x + w - r)}${a(x + w, y + h - r, 0)}V${n(y + r)}${a(x + w - r, y, 0)}Z`;
}

// Points on a circle from angle a0 to a1 (degrees, 0 = right, clockwise on screen).
function arc(cx: number, cy: number, r: number, a0: number, a1: number, steps = 16): Pt[] {
  const out: Pt[] = [];
  for (let i = 0; i <= steps; i++) {
    const a = ((a0 + ((a1 - a0) * i) / steps) * Math.PI) / 180;
    out.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
  }
  return out;
}

function star(cx: number, cy: number, points: number, outer: number, inner: number): string {
  const pts: Pt[] = [];
  for (let i = 0; i < points * 2; i++) {
    const a = -Math.PI / 2 + (i * Math.PI) / points;
    const r = i % 2 === 0 ? outer : inner;
    pts.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
  }
  return poly(pts);
}

function polygonRing(cx: number, cy: number, sides: number, r: number, rotate = -90): Pt[] {
  const pts: Pt[] = [];
  for (let i = 0; i < sides; i++) {
    const a = ((rotate + (i * 360) / sides) * Math.PI) / 180;
    pts.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
  }
  return pts;
}

// The part of one circle outside another: the crescent of a moon.
function crescent(c: Pt, r: number, o: Pt, ro: number): string {
  const dx = o[0] - c[0];
  const dy = o[1] - c[1];
  const d = Math.hypot(dx, dy);
  const a = (r * r - ro * ro + d * d) / (2 * d);
  const h = Math.sqrt(Math.max(0, r * r - a * a));
  const px = c[0] + (a * dx) / d;
  const py = c[1] + (a * dy) / d;
  const i1: Pt = [px + (h * dy) / d, py - (h * dx) / d];
  const i2: Pt = [px - (h * dy) / d, py + (h * dx) / d];
  const deg = (p: Pt, q: Pt) => (Math.atan2(p[1] - q[1], p[0] - q[0]) * 180) / Math.PI;
  // The outer arc runs the long way round, away from the other circle; the
  // inner arc comes back through the first circle.
  const s1 = deg(i1, c);
  let e1 = deg(i2, c);
  if (e1 < s1) e1 += 360;
  const mid = ((s1 + e1) / 2) * (Math.PI / 180);
  const midOut = Math.hypot(c[0] + r * Math.cos(mid) - o[0], c[1] + r * Math.sin(mid) - o[1]) > ro;
  if (!midOut) e1 -= 360;
  const s2 = deg(i2, o);
  let e2 = deg(i1, o);
  if (e2 > s2) e2 -= 360;
  const mid2 = ((s2 + e2) / 2) * (Math.PI / 180);
  const midIn = Math.hypot(o[0] + ro * Math.cos(mid2) - c[0], o[1] + ro * Math.sin(mid2) - c[1]) < r;
  if (!midIn) e2 += 360;
  return poly([...arc(c[0], c[1], r, s1, e1, 32), ...arc(o[0], o[1], ro, s2, e2, 32)]);
}

const join = (...parts: string[]) => parts.join('');

export const AGENT_DRAWINGS: Record<AgentLogo, string> = {
  claudecode: join(
    poly([
      [7, 6.5],
      [2, 12],
      [7, 17.5],
      [8.6, 16],
      [5, 12],
      [8.6, 8],
    ]),
    poly([
      [17, 6.5],
      [15.4, 8],
      [19, 12],
      [15.4, 16],
      [17, 17.5],
      [22, 12],
    ]),
    star(12, 12, 8, 4.8, 1.7),
  ),
  claude: star(12, 12, 10, 11, 3.2),
  geminicli: join(star(9.5, 10, 4, 8.5, 2), box(14, 18.4, 8, 2.4, 1.2)),
  codex: join(
    box(2, 3.5, 20, 17, 4),
    box(4.2, 5.7, 15.6, 12.6, 2.4, true),
    poly([
      [6.6, 9.2],
      [8, 7.9],
      [12, 12],
      [8, 16.1],
      [6.6, 14.8],
      [9.4, 12],
    ]),
    box(12.5, 14.6, 5, 1.9, 0.9),
  ),
  openai: join(
    poly(polygonRing(12, 12, 6, 11)),
    poly(polygonRing(12, 12, 6, 7.6), true),
    poly(polygonRing(12, 12, 6, 3.8, -60)),
  ),
  gemini: star(12, 12, 4, 11, 2.6),
  cursor: poly([
    [5, 2.5],
    [19.5, 12],
    [13, 13.4],
    [16.6, 20.4],
    [13.9, 21.7],
    [10.4, 14.7],
    [5, 19],
  ]),
  githubcopilot: join(
    box(1.5, 7, 9.5, 9, 4),
    box(3.6, 9.1, 5.3, 4.8, 2, true),
    box(13, 7, 9.5, 9, 4),
    box(15.1, 9.1, 5.3, 4.8, 2, true),
    box(10.5, 9.6, 3, 2.2),
    box(6, 17.5, 12, 2.4, 1.2),
  ),
  windsurf: join(
    poly([
      [11.2, 2],
      [11.2, 16.5],
      [3.5, 16.5],
    ]),
    poly([
      [13, 4.5],
      [20.5, 16.5],
      [13, 16.5],
    ]),
    box(2.5, 18.2, 19, 2.8, 1.4),
  ),
  cline: join(
    box(4, 7, 16, 13.5, 3.6),
    box(6.2, 9.2, 11.6, 9.1, 2, true),
    circle(9.5, 13.7, 1.7),
    circle(14.5, 13.7, 1.7),
    box(11, 3.6, 2, 3.8),
    circle(12, 3, 1.7),
  ),
  qwen: join(
    poly([
      [12, 1.8],
      [22.5, 20.5],
      [1.5, 20.5],
    ]),
    poly(
      [
        [12, 8],
        [17.3, 17.6],
        [6.7, 17.6],
      ],
      true,
    ),
    circle(12, 14.4, 1.6),
  ),
  deepseek: join(
    circle(9.8, 13.5, 7),
    poly([
      [15.5, 12],
      [22, 6.5],
      [21, 13.8],
      [22.5, 19.5],
      [15.5, 16],
    ]),
    circle(6.8, 11.6, 1.3, true),
  ),
  kimi: crescent([11, 12.5], 9.5, [16.5, 8.5], 7.5),
  grok: join(
    circle(12, 12, 10),
    circle(12, 12, 7.4, true),
    poly([
      [18.6, 3.4],
      [20.6, 5.4],
      [5.4, 20.6],
      [3.4, 18.6],
    ]),
  ),
  devin: join(
    poly([
      [12, 1.5],
      [22.5, 12],
      [12, 22.5],
      [1.5, 12],
    ]),
    poly(
      [
        [12, 5.6],
        [18.4, 12],
        [12, 18.4],
        [5.6, 12],
      ],
      true,
    ),
    poly([
      [12, 9.3],
      [14.7, 12],
      [12, 14.7],
      [9.3, 12],
    ]),
  ),
  opencode: join(
    box(3.5, 3, 6.5, 2.5),
    box(3.5, 3, 2.5, 18),
    box(3.5, 18.5, 6.5, 2.5),
    box(14, 3, 6.5, 2.5),
    box(18, 3, 2.5, 18),
    box(14, 18.5, 6.5, 2.5),
  ),
  amp: poly([
    [14, 1.5],
    [4.5, 13.5],
    [10.8, 13.5],
    [9, 22.5],
    [19.5, 9.5],
    [13, 9.5],
    [15.6, 1.5],
  ]),
  mistral: join(
    ...(
      [
        [0, 0],
        [4, 0],
        [0, 1],
        [1, 1],
        [3, 1],
        [4, 1],
        [0, 2],
        [2, 2],
        [4, 2],
        [0, 3],
        [4, 3],
        [0, 4],
        [4, 4],
      ] as const
    ).map(([c, r]) => box(2 + 4 * c, 2 + 4 * r, 4, 4)),
  ),
  zhipu: poly([
    [4, 3],
    [20, 3],
    [20, 6.2],
    [9.4, 17.8],
    [20, 17.8],
    [20, 21],
    [4, 21],
    [4, 17.8],
    [14.6, 6.2],
    [4, 6.2],
  ]),
  kiro: join(
    poly([
      ...arc(12, 10, 8, 180, 360),
      [20, 21],
      [17.3, 18.4],
      [14.7, 21],
      [12, 18.4],
      [9.3, 21],
      [6.7, 18.4],
      [4, 21],
    ]),
    circle(9, 10.5, 1.7, true),
    circle(15, 10.5, 1.7, true),
  ),
  trae: join(box(2, 4, 20, 16), box(4.6, 6.6, 14.8, 10.8, 0, true), box(8, 10, 2.6, 2.6), box(13.4, 10, 2.6, 2.6)),
  pi: join(box(3, 5, 18, 2.8, 1.4), box(7.2, 7, 2.7, 12.5), box(14, 7, 2.7, 11), box(14, 16.8, 5.5, 2.7, 1.3)),
  roocode: join(
    box(5, 3, 3, 18),
    box(5, 3, 12.5, 10.5, 5),
    box(8, 6, 6.5, 4.5, 2, true),
    poly([
      [10.8, 12.5],
      [14.3, 12.5],
      [19.5, 21],
      [16, 21],
    ]),
  ),
  kilocode: join(
    box(2, 2, 20, 20, 3.5),
    box(4.5, 4.5, 15, 15, 1.8, true),
    box(7.8, 7, 2.6, 10),
    poly([
      [10.4, 12],
      [14.6, 7],
      [17.7, 7],
      [13.1, 12.3],
      [17.7, 17],
      [14.6, 17],
    ]),
  ),
  qoder: join(
    circle(11, 11, 9),
    circle(11, 11, 6, true),
    poly([
      [13.8, 15.4],
      [16.2, 13.2],
      [22, 19.6],
      [19.6, 21.8],
    ]),
  ),
  codebuddy: join(
    box(2, 3, 20, 14, 4.5),
    poly([
      [6, 15.5],
      [11.5, 15.5],
      [5, 21.5],
    ]),
    circle(8.5, 10, 1.8, true),
    circle(15.5, 10, 1.8, true),
  ),
  junie: join(
    box(9, 3, 9, 2.6, 1.3),
    box(13.2, 3, 3, 12.5),
    poly([...arc(10.7, 15, 5.5, 0, 180), ...arc(10.7, 15, 2.5, 180, 0)]),
  ),
  goose: join(
    circle(15, 6, 3.5),
    poly([
      [17.8, 4.6],
      [22.5, 6.4],
      [17.8, 8.2],
    ]),
    poly([
      [12.4, 7.2],
      [15.6, 8.6],
      [11.2, 17],
      [8, 15.6],
    ]),
    box(3, 14, 14.5, 7.5, 3.7),
    circle(15.4, 5.2, 0.95, true),
  ),
  openhands: join(
    box(6, 11, 13, 10.5, 3.8),
    box(6, 4.2, 2.7, 9, 1.35),
    box(9.4, 2.6, 2.7, 10, 1.35),
    box(12.8, 3, 2.7, 10, 1.35),
    box(16.2, 5, 2.7, 8, 1.35),
    poly([
      [6.6, 15.6],
      [2.6, 11.2],
      [4.4, 9.6],
      [8.6, 13.6],
    ]),
  ),
  lmstudio: join(box(3, 4, 14, 3.2, 1.6), box(7, 10.4, 14, 3.2, 1.6), box(3, 16.8, 14, 3.2, 1.6)),
  manus: poly([
    [3, 20.5],
    [3, 3.5],
    [6.6, 3.5],
    [12, 11.8],
    [17.4, 3.5],
    [21, 3.5],
    [21, 20.5],
    [17.9, 20.5],
    [17.9, 9.6],
    [12, 18],
    [6.1, 9.6],
    [6.1, 20.5],
  ]),
  cherrystudio: join(
    circle(7.2, 16.8, 4.6),
    circle(16.8, 17.6, 4),
    poly([
      [6.2, 12.6],
      [12.8, 2.6],
      [14.6, 3.6],
      [8.2, 13],
    ]),
    poly([
      [15.8, 13.8],
      [12.8, 3.5],
      [14.6, 3.1],
      [17.8, 13.9],
    ]),
    poly([
      [13.8, 3.3],
      [20.8, 1.8],
      [17.8, 6.6],
    ]),
  ),
  n8n: join(
    circle(4.2, 12, 2.7),
    circle(12, 12, 2.7),
    circle(19.8, 5.8, 2.7),
    circle(19.8, 18.2, 2.7),
    box(6, 11.1, 4.5, 1.8),
    poly([
      [13.6, 10.4],
      [18.3, 6.3],
      [19.5, 7.7],
      [14.8, 11.8],
    ]),
    poly([
      [13.6, 13.6],
      [14.8, 12.2],
      [19.5, 16.3],
      [18.3, 17.7],
    ]),
  ),
  dify: 'M4 3H12A9 9 0 0 1 12 21H4ZM7 6V18H12A6 6 0 0 0 12 6Z',
  coze: join(
    circle(12, 13.2, 9.3),
    circle(4.8, 5, 2.6),
    circle(19.2, 5, 2.6),
    box(8, 9.6, 2.5, 5.4, 1.25, true),
    box(13.5, 9.6, 2.5, 5.4, 1.25, true),
  ),
  lobehub: join(
    poly([...arc(12, 13, 10, 180, 360)]),
    circle(8.4, 9.2, 1.6, true),
    circle(15.6, 9.2, 1.6, true),
    box(5, 15, 14, 2.6, 1.3),
    box(8, 19, 8, 2.4, 1.2),
  ),
};
