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

// The setext heading's rule, even sticky, is interpreted at about 2 µs a
// character of the block it is tried on, at every paragraph. Its text runs
// to the underline without a blank line, so a block with no underline line
// before its first blank line cannot match: that is looked for first.
const SETEXT_TEXT = String.raw`((?:.|\n(?!\s*?\n|`;
const SETEXT_END = String.raw`))+?)\n {0,3}(=+|-+) *(?:\n+|$)`;
const BLANK_LINE = /\n\s*?\n/;
const UNDERLINE = /\n {0,3}(?:=+|-+) *(?:\n|$)/;

class SetextAtStart extends AtStart {
  override exec(text: string): RegExpExecArray | null {
    const blank = BLANK_LINE.exec(text)?.index ?? text.length;
    if (UNDERLINE.test(text.slice(0, blank))) return super.exec(text);
    this.lastIndex = 0;
    return null;
  }
}

function anchored(rule: unknown): unknown {
  if (!(rule instanceof RegExp) || rule instanceof AtStart) return rule;
  if (!rule.source.startsWith('^') || /[gmy]/.test(rule.flags)) return rule;
  const setext = rule.source.includes(SETEXT_TEXT) && rule.source.endsWith(SETEXT_END);
  return new (setext ? SetextAtStart : AtStart)(rule.source, `${rule.flags}y`);
}

let done = false;

/** Makes marked's block rules (every set: normal, GFM, pedantic) sticky, once for the page. */
export function anchorBlockRules(): void {
  if (done) return;
  done = true;
  for (const rules of Object.values(Lexer.rules.block) as Record<string, unknown>[])
    for (const name of Object.keys(rules)) rules[name] = anchored(rules[name]);
}
