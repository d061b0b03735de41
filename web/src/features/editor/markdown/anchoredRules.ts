// marked tries its block rules, each starting with ^, on the rest of the
// note at every block. JavaScriptCore runs a pattern its regex compiler
// refuses ((?:-[\t ]*){3,}, a back reference) in its interpreter, which
// tries that ^ at every later position before it fails: reading a note took
// time in the square of its length in the desktop (minutes for 1 MB, where
// Chromium takes a second). Sticky, the same pattern is tried at the start
// alone, and matches what it matched before.
import { Lexer } from 'marked';

class AtStart extends RegExp {
  override exec(text: string): RegExpExecArray | null {
    // A match leaves lastIndex after it; the next text starts afresh.
    this.lastIndex = 0;
    return super.exec(text);
  }
}

function anchored(rule: unknown): unknown {
  if (!(rule instanceof RegExp) || rule instanceof AtStart) return rule;
  if (!rule.source.startsWith('^') || /[gmy]/.test(rule.flags)) return rule;
  return new AtStart(rule.source, `${rule.flags}y`);
}

let done = false;

/** Makes marked's block rules (every set: normal, GFM, pedantic) sticky, once for the page. */
export function anchorBlockRules(): void {
  if (done) return;
  done = true;
  for (const rules of Object.values(Lexer.rules.block) as Record<string, unknown>[])
    for (const name of Object.keys(rules)) rules[name] = anchored(rules[name]);
}
