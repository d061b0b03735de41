import { describe, expect, it } from 'vitest';
import { linkedNote, pageOf, plainTitle, singleLinkTarget, titleParts } from './titleParts';

const shown = (title: string) =>
  titleParts(title)
    .map((p) => (p.kind === 'link' ? `<${p.text}>` : p.text))
    .join('|');

describe('a title as display parts', () => {
  it.each([
    ['Water the roses', 'Water the roses'],
    ['  - [ ] boxed  ', 'boxed'],
    ['3. [x] numbered', 'numbered'],
    ['**bold** and __strong__ ~~gone~~ `code`', 'bold and strong gone code'],
    ['see   the\tgap', 'see the gap'],
    ['Read [the guide](Garden/Soil.md) first', 'Read |<the guide>| first'],
    ['[](Garden/Soil%20Guide.md)', '<Soil Guide>'],
    ['[[Garden/Soil]] and [[Soil|the soil]]', '<Soil>| and |<the soil>'],
    ['![a photo](x.png) of roses', 'a photo of roses'],
    ['[**bold** label](a.md)', '<bold label>'],
    ['[one](a.md)[two](b.md)', '<one>|<two>'],
    ['', ''],
  ])('%j', (title, parts) => expect(shown(title)).toBe(parts));

  it('joins to the plain text a note search looks for', () =>
    expect(plainTitle('Read [the guide](a.md) first')).toBe('Read the guide first'));
});

it.each([
  ['[Plan](work/Plan.md)', 'work/Plan.md'],
  ['  [Plan](work/Plan.md)  ', 'work/Plan.md'],
  ['Do [Plan](work/Plan.md)', null],
  ['[Plan](work/Plan.md) now', null],
  ['[[Plan]]', null],
])('%j is one link: %j', (title, target) => expect(singleLinkTarget(title)).toBe(target));

it.each([
  ['work/My%20Plan.md', 'work/My Plan.md'],
  ['./work/Plan', 'work/Plan.md'],
  ['https://example.com/a.md', null],
  ['../outside.md', null],
  ['#heading', null],
])('link target %j names the note %j', (target, rel) => expect(linkedNote(target)).toBe(rel));

it("takes the first Markdown link's note as the task's page", () => {
  expect(pageOf('Fix ![pic](a.png) per [spec](work/Spec.md) and [other](b.md)')).toBe('work/Spec.md');
  expect(pageOf('No link here')).toBeNull();
});
