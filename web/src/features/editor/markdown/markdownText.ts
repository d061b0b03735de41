// How the serialiser escapes plain text: only characters that would
// otherwise be read as Markdown get a backslash, so that typed brackets,
// footnote markers ("[^1]"), callout markers ("[!note]"), prices ("$5") and
// snake_case words are written as typed.
import { INLINE_MATH } from '../nodes/mathematics';

const PUNCT = /[!-/:-@[-`{-~]/;
const SPACE = /\s/;
const WORD = /[\p{L}\p{N}]/u;
const ENTITY = /^&(?:#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/i;
const LINK_OPENER = /^\[(?:[^\]\\]|\\.)*\](?:\(|\[|:)/;
const FOOTNOTE = /^\[\^[^\]\s^]+\]/;

const space = (c: string | undefined) => c === undefined || SPACE.test(c);

const BRACKETED = /^\[((?:[^\]\\]|\\.)+)\]/;

/** A reference label as Markdown compares them: case and runs of blanks do not count. */
export function referenceLabel(label: string): string {
  return label.trim().replace(/\s+/g, ' ').toLowerCase();
}

/**
 * `defined` tells whether a reference name has a definition in the note:
 * brackets around such a name would read back as a link.
 */
export function escapeMarkdownText(text: string, defined?: (label: string) => boolean): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    const prev = text[i - 1];
    const next = text[i + 1];
    switch (c) {
      case '\\':
        out += next === undefined || PUNCT.test(next) ? '\\\\' : '\\';
        break;
      case '`':
        out += '\\`';
        break;
      case '*':
        // Between blanks it can neither open nor close emphasis.
        out += prev !== undefined && next !== undefined && SPACE.test(prev) && SPACE.test(next) ? '*' : '\\*';
        break;
      case '_': {
        const inWord = prev !== undefined && next !== undefined && WORD.test(prev) && WORD.test(next);
        const loose = prev !== undefined && next !== undefined && SPACE.test(prev) && SPACE.test(next);
        out += inWord || loose ? '_' : '\\_';
        break;
      }
      case '~':
        out += space(next) ? '~' : '\\~';
        break;
      case '[': {
        const rest = text.slice(i);
        const named = defined && !FOOTNOTE.test(rest) ? BRACKETED.exec(rest) : null;
        out +=
          (LINK_OPENER.test(rest) && !FOOTNOTE.test(rest)) || (named && defined!(referenceLabel(named[1])))
            ? '\\['
            : '[';
        break;
      }
      case '<':
        out += next !== undefined && /[A-Za-z/!?]/.test(next) ? '\\<' : '<';
        break;
      case '&':
        out += ENTITY.test(text.slice(i)) ? '&amp;' : '&';
        break;
      case '\n':
        // A line break inside text (a character reference) is no break.
        out += '&#10;';
        break;
      case '$':
        out += INLINE_MATH.test(text.slice(i)) ? '\\$' : '$';
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A paragraph line that opens like a list item, heading or quote, or a later
// line that would underline the one before it (or break the paragraph with
// a rule), is read back as that block; its first mark gets a backslash.
const BLOCK_OPENER = /^([ \t]*)(?:([-+]|#{1,6})(?=[ \t]|$)|(\d{1,9})([.)])(?=[ \t]|$)|(>))/;
const UNDERLINE = /^([ \t]*)(=+|-+)([ \t]*)$/;

/** A paragraph's Markdown with each line that would open another block made plain text. */
export function escapeBlockStarts(markdown: string): string {
  return markdown
    .split('\n')
    .map((line, i) => {
      // Four blanks or a tab in front would make the paragraph code.
      if (i === 0 && /^(?: {4}| {0,3}\t)/.test(line)) {
        const at = line.search(/[^ ]|$/) === 4 ? 0 : line.indexOf('\t');
        return `${line.slice(0, at)}&#${line.charCodeAt(at)};${line.slice(at + 1)}`;
      }
      if (i > 0 && UNDERLINE.test(line)) return line.replace(UNDERLINE, '$1\\$2$3');
      return line.replace(
        BLOCK_OPENER,
        (_m, lead: string, mark?: string, digits?: string, dot?: string, quote?: string) =>
          digits ? `${lead}${digits}\\${dot}` : `${lead}\\${mark ?? quote}`,
      );
    })
    .join('\n');
}
