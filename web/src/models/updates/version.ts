// The application's version as the front end knows it, and the order of
// versions: three numbers, compared as numbers, a missing part counting 0.
export const APP_VERSION = '0.17.0';

export function compareVersions(a: string, b: string): number {
  const pa = a.split('.');
  const pb = b.split('.');
  for (let i = 0; i < 3; i++) {
    const x = Number(pa[i] ?? 0) || 0;
    const y = Number(pb[i] ?? 0) || 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}
