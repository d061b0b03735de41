// @vitest-environment happy-dom
// Shiki, mermaid and KaTeX are loaded only once a note shows what needs
// them. The steps run in order: each library, once asked for, stays.
import { expect, test, vi } from 'vitest';
import { highlightLoads } from './highlighter';
import { katexRequested } from './mathView';
import { mermaidRequested } from './mermaid';
import { testEditor } from '../testing';

vi.mock('mermaid', () => ({ default: { initialize: () => {}, render: async () => ({ svg: '<svg></svg>' }) } }));
Object.defineProperty(document, 'compatMode', { configurable: true, value: 'CSS1Compat' });

const loads = () => ({ ...highlightLoads(), mermaid: mermaidRequested(), katex: katexRequested() });

function show(text: string) {
  const editor = testEditor(text);
  document.body.append(editor.view.dom);
  return editor;
}

test('each library is loaded when the first note that needs it is shown', async () => {
  show(
    '# Plain\n\ncosts $5 and $6, `inline $x$ code`\n\n    indented code\n\n```\nno language\n```\n\n```text\nplain\n```\n\n```foo\nunknown\n```\n\n```ts\n\n```\n',
  );
  expect(loads()).toEqual({ highlighter: false, grammars: [], mermaid: false, katex: false });

  show('```mermaid\ngraph TD\n```\n');
  expect(loads()).toEqual({ highlighter: false, grammars: [], mermaid: true, katex: false });

  show('a formula: $x^2$\n');
  expect(loads()).toMatchObject({ highlighter: false, katex: true });

  show('```TS\nlet a = 1;\n```\n\n```sh\necho\n```\n\n```ts\nlet b = 2;\n```\n');
  expect(loads()).toMatchObject({ highlighter: true, grammars: ['typescript', 'shellscript'] });
});
