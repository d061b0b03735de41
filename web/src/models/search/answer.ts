// A full search's answer read a screenful at a time. Its 1-2 MB took tens
// of milliseconds to decode and parse before the first row could be drawn,
// and as long again to collect; the panel needs the totals and the notes
// that fill it, and reads the rest once those are painted.
import { readBytes, type ReplyBytes } from '../../ipc/transport';
import type { NoteHits, SearchResults } from './types';

const HEAD = '{"ok":true,"value":{"notes":[';
const TAIL = '],"totalLines":';
// Between two notes. A quote inside a string is always escaped, so this can
// only be structure; it could be deeper structure only in an answer of
// another shape, where a note's text then fails to parse and the whole
// answer is read as before.
const BETWEEN = '},{"rel":';
// Bytes decoded at a time while looking for the first notes.
const STEP = 16 * 1024;

export interface AnswerReader {
  // The answer with no notes in it, and how many it holds.
  results: SearchResults;
  count: number;
  // The next notes, until their `height` adds up to at least `enough`.
  next(enough: number, height: (note: NoteHits) => number): NoteHits[];
  // All the notes not given yet.
  rest(): NoteHits[];
}

const encoder = new TextEncoder();
const headBytes = encoder.encode(HEAD);

// Reads a reply as invoke would, for a reply of any other shape: a refusal
// then throws as it did.
export function readAnswer(reply: ReplyBytes): AnswerReader {
  return cutAnswer(reply) ?? wholeAnswer(readBytes(reply) as SearchResults);
}

export function wholeAnswer(value: SearchResults): AnswerReader {
  const notes = Array.isArray(value?.notes) ? value.notes : [];
  let at = 0;
  return {
    results: { ...value, notes: [] },
    count: notes.length,
    next(enough, height) {
      const from = at;
      for (let h = 0; at < notes.length && h < enough; at++) h += height(notes[at]);
      return notes.slice(from, at);
    },
    rest() {
      const from = at;
      at = notes.length;
      return notes.slice(from);
    },
  };
}

function cutAnswer(reply: ReplyBytes): AnswerReader | null {
  const { bytes } = reply;
  if (bytes.length < headBytes.length) return null;
  for (let i = 0; i < headBytes.length; i++) if (bytes[i] !== headBytes[i]) return null;
  // The totals after the notes: the last short stretch, begun at a character.
  let from = Math.max(headBytes.length, bytes.length - 256);
  while (from > headBytes.length && (bytes[from] & 0xc0) === 0x80) from--;
  const end = new TextDecoder().decode(bytes.subarray(from));
  const cut = end.lastIndexOf(TAIL);
  if (cut < 0) return null;
  let results: SearchResults;
  try {
    const whole = JSON.parse('{"ok":true,"value":{"notes":[' + end.slice(cut)) as { value: SearchResults };
    results = whole.value;
  } catch {
    return null;
  }
  if (!results || typeof results !== 'object' || !Array.isArray(results.notes) || results.notes.length > 0) return null;
  const stop = from + encoder.encode(end.slice(0, cut)).length;
  if (stop < headBytes.length) return null;
  const notesBytes = bytes.subarray(headBytes.length, stop);
  const count = countBetween(notesBytes);

  const decoder = new TextDecoder();
  let read = 0;
  // Decoded text not yet parsed: it begins at a note.
  let text = '';
  let given = 0;
  // Decodes the next stretch (or all the rest); false once all is decoded.
  const more = (all: boolean) => {
    const to = all ? notesBytes.length : Math.min(notesBytes.length, read + STEP);
    const last = to === notesBytes.length;
    text += decoder.decode(notesBytes.subarray(read, to), { stream: !last });
    read = to;
    return read < notesBytes.length;
  };
  // The next whole note in `text`, or null when it has not come in yet.
  const take = (): NoteHits | null => {
    if (text === '') return null;
    const at = text.indexOf(BETWEEN);
    if (at < 0 && read < notesBytes.length) return null;
    const note = JSON.parse(at < 0 ? text : text.slice(0, at + 1)) as NoteHits;
    text = at < 0 ? '' : text.slice(at + 2);
    given++;
    return note;
  };
  // Notes that do not part as expected: the answer is read whole, and goes
  // on from the notes already given.
  let whole: AnswerReader | null = null;
  const fallBack = () => {
    if (!whole) {
      whole = wholeAnswer(readBytes(reply) as SearchResults);
      whole.next(given, () => 1);
    }
    return whole;
  };
  return {
    results,
    count,
    next(enough, height) {
      if (whole) return whole.next(enough, height);
      const out: NoteHits[] = [];
      let h = 0;
      try {
        while (h < enough) {
          const note = take();
          if (note) {
            out.push(note);
            h += height(note);
          } else if (!more(false) && text === '') break;
        }
      } catch {
        out.push(...fallBack().next(enough - h, height));
      }
      return out;
    },
    rest() {
      if (whole) return whole.rest();
      const out: NoteHits[] = [];
      try {
        more(true);
        for (let note = take(); note; note = take()) out.push(note);
      } catch {
        out.push(...fallBack().rest());
      }
      return out;
    },
  };
}

// How many notes the bytes of the notes' array hold.
function countBetween(bytes: Uint8Array): number {
  if (bytes.length === 0) return 0;
  const needle = encoder.encode(BETWEEN);
  let n = 1;
  for (let i = bytes.indexOf(needle[0]); i >= 0; i = bytes.indexOf(needle[0], i + 1)) {
    let k = 1;
    while (k < needle.length && bytes[i + k] === needle[k]) k++;
    if (k === needle.length) n++;
  }
  return n;
}
