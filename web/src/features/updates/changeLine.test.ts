import { describe, expect, it } from 'vitest';
import { splitChangeLine, type LinePart } from './changeLine';

const text = (t: string): LinePart => ({ kind: 'text', text: t });
const code = (t: string): LinePart => ({ kind: 'code', text: t });
const link = (url: string): LinePart => ({ kind: 'link', url, text: url.slice(8) });

describe('a change line', () => {
  it.each<[string, LinePart[]]>([
    ['Plain words.', [text('Plain words.')]],
    ['Agents call `set_status` now.', [text('Agents call '), code('set_status'), text(' now.')]],
    ['`a` and `b`', [code('a'), text(' and '), code('b')]],
    ['Two backticks `` stay text', [text('Two backticks `` stay text')]],
    ['An open ` stays', [text('An open ` stays')]],
    ['See https://vaskel.app/docs/agents.', [text('See '), link('https://vaskel.app/docs/agents'), text('.')]],
    ['(https://x.org/a?b=c)!', [text('('), link('https://x.org/a?b=c'), text(')!')]],
    ['见 https://vaskel.app/zh。', [text('见 '), link('https://vaskel.app/zh'), text('。')]],
    ['https://a.b/c, https://d.e', [link('https://a.b/c'), text(', '), link('https://d.e')]],
    ['Not a link: http://x.org or https://', [text('Not a link: http://x.org or https://')]],
    ['`https://in.code`', [code('https://in.code')]],
  ])('%s', (line, parts) => {
    expect(splitChangeLine(line)).toEqual(parts);
  });
});
