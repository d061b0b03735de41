// Typography replacements (curly quotes, dashes, arrows, ©, ²…) as the
// library makes them, except inside an inline code or maths span that is
// still being typed: `p->next` and $x^2$ are code and TeX, and must reach
// the file as they were typed.
import { InputRule } from '@tiptap/core';
import TypographyBase from '@tiptap/extension-typography';

/**
 * Whether the text of a block up to the caret leaves an inline code span
 * (a run of backticks not yet closed by a run of the same length) or a
 * maths span (a "$" or "$$" not yet closed) open.
 */
export function insideOpenSpan(before: string): boolean {
  let code = 0;
  let math = 0;
  let i = 0;
  while (i < before.length) {
    const ch = before[i];
    if (ch === '\\' && code === 0) {
      i += 2;
      continue;
    }
    if (ch === '`' && math === 0) {
      let n = 1;
      while (before[i + n] === '`') n++;
      if (code === 0) code = n;
      else if (code === n) code = 0;
      i += n;
      continue;
    }
    if (ch === '$' && code === 0) {
      let n = 1;
      while (before[i + n] === '$') n++;
      // A "$" before a blank opens no maths ("$ 5").
      if (math > 0) math = 0;
      else if (n > 1 || i + n >= before.length || !/\s/.test(before[i + n])) math = n;
      i += n;
      continue;
    }
    i++;
  }
  return code > 0 || math > 0;
}

export const Typography = TypographyBase.extend({
  addInputRules() {
    return (this.parent?.() ?? []).map(
      (rule) =>
        new InputRule({
          find: rule.find,
          undoable: rule.undoable,
          handler: (props) => {
            const $from = props.state.doc.resolve(props.range.from);
            const before = $from.parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
            if (insideOpenSpan(before)) return null;
            return rule.handler(props);
          },
        }),
    );
  },
});
