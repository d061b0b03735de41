// The upload check's image: a 1 × 1 pixel PNG, 8-bit grey with alpha.
export const TEST_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR4nGNo+A8AAgIBgG5WixMAAAAASUVORK5CYII=';

// A returned address as the success notice shows it: at most 60
// characters, then an ellipsis.
export function shortUrl(url: string): string {
  const chars = Array.from(url);
  return chars.length > 60 ? `${chars.slice(0, 60).join('')}…` : url;
}
