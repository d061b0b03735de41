// Asset addresses: what the page loads a local file by, read back, and the
// form a document handed to the back end names it by.
import { afterEach, describe, expect, test } from 'vitest';
import { assetPath, assetUrl, documentAssetUrl } from './shell';
import { setTransport, type Transport } from './transport';

const fake = (kind: Transport['kind']): Transport => ({ kind, invoke: async () => null, subscribe: () => () => {} });
afterEach(() => setTransport(null));

describe.each([
  ['desktop', 'asset://localhost/home/u/My%20Vault/.vaskel/assets/a.png'],
  ['devhost', '/asset/home/u/My%20Vault/.vaskel/assets/a.png'],
] as const)('in the %s', (kind, address) => {
  test('an address names its file, and reads back to it', () => {
    setTransport(fake(kind));
    expect(assetUrl('/home/u/My Vault/.vaskel/assets/a.png')).toBe(address);
    for (const path of ['/home/u/My Vault/.vaskel/assets/a.png', '/v/100% #1?.png', '/v/中文 图.jpg', '/v/a%20b.png']) {
      expect(assetPath(assetUrl(path))).toBe(path);
    }
  });

  test.each([
    'https://example.com/a.png',
    'data:image/png;base64,AAAA',
    'a.png',
    '/assets/x.png',
    'asset://localhost',
    '/asset',
  ])('%s is no file of the page', (url) => {
    setTransport(fake(kind));
    expect(assetPath(url)).toBeNull();
  });

  test('an address whose encoding is broken names nothing', () => {
    setTransport(fake(kind));
    expect(assetPath(`${assetUrl('/v')}/%E4%B8`)).toBeNull();
  });
});

test('a handed-back document names a file by its whole path, encoded', () => {
  expect(documentAssetUrl('/home/u/My Vault/中.png')).toBe(
    'asset://localhost/%2Fhome%2Fu%2FMy%20Vault%2F%E4%B8%AD.png',
  );
});
