// The print view's own style rules. They are part of every style sheet the
// view hands back, so an HTML export and the clipboard's rich text carry
// them too.

// The page grows with the note and is white whatever the app's look; the
// note keeps a padding of its own, as the system's print sheet often
// ignores the page margin. A code block keeps only its language label.
export const PRINT_CSS = `html, body, #root { height: auto !important; overflow: visible !important; background: #fff !important; }
@media print {
  html, body, #root { height: auto !important; overflow: visible !important; background: #fff !important; }
}
body { background: #fff !important; }
.prose-note { box-sizing: border-box !important; padding: 12mm 16mm 16mm !important; }
.prose-note .code-block-copy, .prose-note .code-block-toggle { display: none !important; }
.prose-note > .code-block-wrap, .prose-note > .tiptap-mathematics-render[data-type="block-math"], .prose-note p:has(> .tiptap-mathematics-render) { content-visibility: visible !important; }
@page { margin: 12mm 14mm; }
@media print {
  html { zoom: 0.9375; }
  .prose-note :is(h1, h2, h3, h4, h5, h6) { break-after: avoid; }
  .prose-note :is(.code-block-wrap, .mermaid-preview, img, [data-type="block-math"], tr) { break-inside: avoid; }
}
.note-text { padding-bottom: 0 !important; }
.prose-note .prose-note { padding: 0 !important; max-width: none !important; margin: 0 !important; }`;
// Code blocks, formulas and their paragraphs skip their drawing while off screen,
// and a window that is never shown has no screen: the print draws them all.
// WebKitGTK prints 1 CSS px as 0.8 pt; the zoom above makes it the usual
// 0.75 pt. A heading stays with what follows it, and a code block, a
// diagram, an image, a formula or a table row is not cut across two sheets
// when it fits on one. The room the note pane leaves below a note for
// typing has no place on paper. The last rule is for the standalone
// document, which puts the note into a column of the note's own class: the
// column's padding is the only one there.

// A margin chosen in the settings (PDF jobs) replaces the note's padding.
export function marginCss(mm: number): string {
  return `.prose-note { padding: 0 !important; }
@page { margin: ${mm}mm; }`;
}
