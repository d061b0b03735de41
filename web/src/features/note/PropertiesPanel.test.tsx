// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test } from 'vitest';
import { splitFrontMatter } from '../editor/markdown/frontMatter';
import { parseProperties } from './properties';
import { linkHost, PropertiesPanel } from './PropertiesPanel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test.each([
  ['https://www.example.org/a?b', 'example.org'],
  ['HTTP://Docs.Example.org:8080/x', 'docs.example.org:8080'],
  ['ftp://example.org', null],
  ['www.example.org', null],
  ['https://', null],
])('the host of %s', (value, host) => {
  expect(linkHost(value)).toBe(host);
});

test('the panel shows lists as chips, addresses by their host, keys capitalised, and folds', async () => {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const front = '---\ntags:\n  - work\n  - "home"\nsource: https://www.example.org/page\ntitle: "Plan"\n---\n';
  await act(async () =>
    root.render(<PropertiesPanel properties={parseProperties(splitFrontMatter(front).frontmatter)} />),
  );
  const rows = [...host.querySelectorAll('[data-testid="property"]')].map((r) => [
    r.querySelector('dt')!.textContent,
    r.querySelector('dd')!.textContent,
  ]);
  expect(rows).toEqual([
    ['Tags', 'workhome'],
    ['Source', 'example.org'],
    ['Title', 'Plan'],
  ]);
  expect([...host.querySelectorAll('[data-testid="property-chip"]')].map((c) => c.textContent)).toEqual([
    'work',
    'home',
  ]);
  expect(host.querySelector('a')!.getAttribute('href')).toBe('https://www.example.org/page');

  const toggle = host.querySelector('button')!;
  expect(toggle.getAttribute('aria-expanded')).toBe('true');
  await act(async () => toggle.click());
  expect(toggle.getAttribute('aria-expanded')).toBe('false');

  await act(async () => root.render(<PropertiesPanel properties={[]} />));
  expect(host.querySelector('[data-testid="properties"]')).toBeNull();
  root.unmount();
});
