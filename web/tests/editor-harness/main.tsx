// A page that shows the rich editor alone on a sample note, for looking at
// it in Chromium (?theme=dark for the dark look).
import { createRoot } from 'react-dom/client';
import { useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import '../../src/styles/index.css';
import { RichEditor, type RichEditorHandle } from '../../src/features/editor/RichEditor';

const dot =
  'data:image/svg+xml;base64,' +
  btoa(
    '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="90"><rect width="320" height="90" rx="10" fill="#93c5fd"/><text x="20" y="55" font-size="28" font-family="sans-serif" fill="#1e3a8a">image</text></svg>',
  );

const sample = `---
tags: [demo]
---
# Project notes

Plans for the week, with [[Meeting notes#Agenda|the agenda]] and a [web link](https://example.com).
Costs $5 and $6, while $e^{i\\pi}+1=0$ is mathematics. Press <kbd>Ctrl</kbd> to start.

## Tasks

- [ ] Draft the outline !high @2026-05-01
- [/] Review the budget
- [x] Book the room ✓2026-03-01T09:15
  - [ ] Send the invite
- [-] Old idea

| Item | Owner | Due |
|:-----|:-----:|----:|
| Slides | Ana | Fri |
| Budget | Li | Mon |

> [!note] Remember
> Everything here is plain Markdown.

\`\`\`ts
const answer = 42;
\`\`\`

\`\`\`mermaid
graph LR
  A[Draft] --> B{Review}
  B -->|ok| C[Publish]
\`\`\`

$$
\\int_0^1 x^2\\,dx = \\frac{1}{3}
$$

![a picture](${dot})

Text with a footnote[^1].

[^1]: The footnote's text.
`;

declare global {
  interface Window {
    editorHandle: RichEditorHandle | null;
    /** Opens another note in the editor at once (tests and benchmarks). */
    openNote: (text: string) => void;
  }
}

function Page() {
  const handle = useRef<RichEditorHandle>(null);
  const [value, setValue] = useState(sample);
  window.openNote = (text) => flushSync(() => setValue(text));
  return (
    <div style={{ maxWidth: 760, margin: '0 auto', padding: '32px 40px' }}>
      <RichEditor
        ref={(h) => {
          handle.current = h;
          window.editorHandle = h;
        }}
        value={value}
        notes={['work/Meeting Notes.md']}
      />
    </div>
  );
}

if (new URLSearchParams(location.search).get('theme') === 'dark') document.documentElement.classList.add('dark');
createRoot(document.getElementById('root')!).render(<Page />);
document.getElementById('root')!.dataset.ready = 'yes';
