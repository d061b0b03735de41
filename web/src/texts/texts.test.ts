import { describe, expect, it } from 'vitest';
import { fill, lookup, systemPrefersChinese } from '.';
import { en } from './en';
import { platformKeys } from './keys';
import { zhCN } from './zh-CN';

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}|\{(\w+)\}/g)].map((m) => m[1] ?? m[2]).sort();

describe('the text tables', () => {
  it('hold the same 605 keys', () => {
    expect(Object.keys(en)).toHaveLength(605);
    expect(Object.keys(zhCN).sort()).toEqual(Object.keys(en).sort());
  });

  it('use the same placeholders in both languages', () => {
    for (const key of Object.keys(en) as (keyof typeof en)[]) {
      expect([key, placeholders(zhCN[key])]).toEqual([key, placeholders(en[key])]);
    }
  });

  it('write shortcuts with the same glyphs in both languages', () => {
    const glyphs = (s: string) => s.replace(/[^⌘⌥⇧⌃]/g, '');
    for (const key of Object.keys(en) as (keyof typeof en)[]) {
      expect([key, glyphs(zhCN[key])]).toEqual([key, glyphs(en[key])]);
    }
  });

  it('have no empty text', () => {
    for (const table of [en, zhCN])
      for (const [k, v] of Object.entries(table)) expect([k, v.trim() === '']).toEqual([k, false]);
  });
});

describe('fill', () => {
  it.each([
    ['Text size {{percent}}%', { percent: 125 }, 'Text size 125%'],
    ['{count} notes were left closed', { count: 3 }, '3 notes were left closed'],
    ['“{title}” was left closed', {}, '“{title}” was left closed'],
    ['{{a}} and {b} and {{c}}', { a: 1, b: 'two' }, '1 and two and {{c}}'],
    ['no placeholders', { a: 1 }, 'no placeholders'],
    ['{{a}}', { a: '{b}', b: 'x' }, '{b}'],
  ])('%s', (text, values, out) => expect(fill(text, values)).toBe(out));
});

describe('lookup', () => {
  it('shows a key that is in neither table as the key itself', () => {
    expect(lookup('en', 'nowhere.toBeFound')).toBe('nowhere.toBeFound');
    expect(lookup('zh-CN', 'nowhere.toBeFound')).toBe('nowhere.toBeFound');
  });

  it.each([
    ['en', 'zoom.level', { percent: 125 }, true, 'Text size 125%'],
    ['en', 'toast.linksRewritten.one', {}, true, 'Updated links in 1 note'],
    ['en', 'toast.linksRewritten.other', { count: 3 }, true, 'Updated links in 3 notes'],
    ['en', 'focus.entered', {}, true, 'Focus mode on · ⌘⇧F to exit'],
    ['en', 'focus.entered', {}, false, 'Focus mode on · Ctrl+Shift+F to exit'],
    ['en', 'editor.toggleSidebar', {}, false, 'Toggle sidebar Ctrl+\\'],
    ['zh-CN', 'zoom.level', { percent: 160 }, false, '文字大小 160%'],
    ['zh-CN', 'session.leftClosed', { title: '计划' }, false, '“计划”保持关闭'],
  ] as const)('%s %s', (language, key, values, mac, out) => expect(lookup(language, key, values, mac)).toBe(out));
});

describe('shortcut glyphs outside macOS', () => {
  it.each([
    ['⌘⇧K', 'Ctrl+Shift+K'],
    ['⌘K', 'Ctrl+K'],
    ['⌥↑', 'Alt+↑'],
    ['⌃', 'Ctrl'],
    ['press ⌘', 'press Ctrl'],
    ['⌘= / −', 'Ctrl+= / −'],
    ['no keys', 'no keys'],
  ])('%s reads %s', (text, out) => {
    expect(platformKeys(text, false)).toBe(out);
    expect(platformKeys(text, true)).toBe(text);
  });
});

describe('systemPrefersChinese', () => {
  it.each([
    [['zh'], true],
    [['zh-CN'], true],
    [['zh-TW'], true],
    [['ZH-hant'], true],
    [['zh_TW'], true],
    [['zhx'], false],
    [['en-US'], false],
    [['fr', 'zh-CN'], true],
    [[], false],
  ])('%j -> %s', (tags, out) => expect(systemPrefersChinese(tags)).toBe(out));
});
