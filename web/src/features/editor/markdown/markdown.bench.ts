// @vitest-environment happy-dom
// What loading and saving a note costs at 100, 2,000 and 20,000 lines:
//   npx vitest bench --run --project unit src/features/editor/markdown/markdown.bench.ts
// "load" reads the body into the editor; "save" writes it back without an
// edit, "save after an edit" with one word typed in the middle paragraph;
// "full serialise" is the library writing the whole document, for scale.
import { bench, describe } from 'vitest';
import { loadMarkdownBody } from './keptSource';
import { testEditor } from '../testing';

const sample = `## Section

Some text with **bold**, _emphasis_, a [link](https://example.com) and [[Wiki note]].
A second line of the paragraph, costs $5 and $6.

- [ ] an open task !high @2026-05-01
- [x] a done task ✓2026-03-01T09:15
  - [/] nested doing
* [-] canceled

| a | b |
|---|:-:|
| 1 | 2 |

\`\`\`ts
const x = 1;
\`\`\`

> [!note] Callout
> body

`;

function noteOf(lines: number): string {
  const per = sample.split('\n').length - 1;
  return Array.from({ length: Math.ceil(lines / per) }, (_, i) => sample.replace('Section', `Section ${i}`)).join('');
}

for (const lines of [100, 2_000, 20_000]) {
  const text = noteOf(lines);
  const editor = testEditor(text);
  const middle = (() => {
    let pos = 0;
    let seen = 0;
    const want = Math.floor(editor.state.doc.childCount / 2);
    editor.state.doc.forEach((node, offset) => {
      if (seen++ <= want && node.type.name === 'paragraph') pos = offset + node.nodeSize - 1;
    });
    return pos;
  })();
  describe(`${lines} lines`, () => {
    bench('load', () => loadMarkdownBody(editor, text), { iterations: lines > 10_000 ? 3 : 10 });
    bench('save', () => void editor.getMarkdown(), { iterations: 10 });
    bench(
      'save after an edit',
      () => {
        editor.chain().setTextSelection(middle).insertContent('z').run();
        void editor.getMarkdown();
      },
      { iterations: 10 },
    );
    bench('full serialise', () => void editor.markdown!.serialize(editor.getJSON()), {
      iterations: lines > 10_000 ? 3 : 10,
    });
  });
}
