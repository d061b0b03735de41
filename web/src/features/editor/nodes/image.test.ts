// Where an image is loaded from: relative sources under the base folder
// through the asset address, everything else as written.
import { expect, test } from 'vitest';
import { imageSrcResolver, isAllowedImageSource } from './image';

const url = (p: string) => `asset:${p}`;

test.each([
  ['/v', '.vaskel/assets/a.png', 'asset:/v/.vaskel/assets/a.png'],
  ['/v/', 'assets/a%20b.png', 'asset:/v/assets/a b.png'],
  ['/v', '.tolvo/assets/old.png', 'asset:/v/.vaskel/assets/old.png'],
  ['/v', 'https://x.org/a.png', 'https://x.org/a.png'],
  ['/v', 'data:image/png;base64,AA==', 'data:image/png;base64,AA=='],
  ['/v', '/abs/a.png', '/abs/a.png'],
  ['/v', '#frag', '#frag'],
  ['/v', 'bad%zz.png', 'asset:/v/bad%zz.png'],
  ['', 'assets/a.png', 'assets/a.png'],
])('in %s the source %s loads from %s', (base, src, loaded) => {
  expect(imageSrcResolver(base, url)(src)).toBe(loaded);
});

test.each([
  ['assets/a.png', true],
  ['/abs/a.png', true],
  ['https://x.org/a.png', true],
  ['HTTP://x.org/a.png', true],
  ['data:image/png;base64,AA==', true],
  ['javascript:alert(1)', false],
  [' JavaScript:alert(1)', false],
  ['vbscript:x', false],
  ['data:text/html,<script>1</script>', false],
])('the source %s may load: %s', (src, ok) => expect(isAllowedImageSource(src)).toBe(ok));
