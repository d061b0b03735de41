import { describe, expect, it } from 'vitest';
import type { NoteRef, TabRef } from '../../ipc/types';
import {
  closePane,
  closeSplit,
  emptyHistory,
  emptyPanes,
  filterHistory,
  followFocus,
  leavePanes,
  maxPanesFor,
  openAside,
  pushHistory,
  step,
  swapPane,
  type NavHistory,
  type PaneState,
} from './panes';
import { tabKey } from './refs';

const n = (rel: string): NoteRef => ({ kind: 'vault', rel: `${rel}.md` });
const keys = (h: NavHistory) => h.entries.map((e) => tabKey(e).replace(/^vault:|\.md$/g, ''));
const hist = (...rels: string[]): NavHistory => rels.reduce((h, r) => pushHistory(h, n(r)), emptyHistory());
const panesOf = (s: PaneState) => s.split?.panes.map((p) => tabKey(p).replace(/^vault:|\.md$/g, '')) ?? null;

describe('pushHistory', () => {
  it('does not grow when the tab is already current', () => {
    const h = hist('a', 'b');
    expect(pushHistory(h, n('b'))).toBe(h);
  });
  it('drops what came after the current entry', () => {
    const h = { ...hist('a', 'b', 'c'), index: 0 };
    expect(keys(pushHistory(h, n('d')))).toEqual(['a', 'd']);
  });
  it('keeps at most 50 entries: after 51 tabs the first is gone', () => {
    const h = hist(...Array.from({ length: 51 }, (_, i) => `t${i}`));
    expect(h.entries).toHaveLength(50);
    expect(keys(h)[0]).toBe('t1');
    expect(h.index).toBe(49);
  });
});

describe('maxPanesFor', () => {
  it.each([
    [500, 2],
    [700, 2],
    [1080, 3],
    [1500, 4],
    [3000, 4],
  ])('a window %i px wide holds %i panes', (w, max) => expect(maxPanesFor(w)).toBe(max));
});

describe('openAside', () => {
  const solo = (...rels: string[]): PaneState => ({ split: null, solo: hist(...rels) });

  it('starts a split of two halves', () => {
    const s = openAside(solo('x', 'a'), n('a'), n('b'), 4);
    expect(panesOf(s)).toEqual(['a', 'b']);
    expect(s.split!.sizes).toEqual([0.5, 0.5]);
    expect(keys(s.split!.histories[0])).toEqual(['x', 'a']);
    expect(keys(s.split!.histories[1])).toEqual(['b']);
    expect(s.solo.entries).toEqual([]);
  });
  it('does nothing for the same note or for a view that is no note', () => {
    const s = solo('a');
    expect(openAside(s, n('a'), n('a'), 4)).toBe(s);
    expect(openAside(s, { kind: 'graph' }, n('b'), 4)).toBe(s);
  });
  it('inserts after the pane it came from, with equal sizes', () => {
    let s = openAside(solo('a'), n('a'), n('b'), 4);
    s = openAside(s, n('a'), n('c'), 4);
    expect(panesOf(s)).toEqual(['a', 'c', 'b']);
    expect(s.split!.sizes).toEqual([1 / 3, 1 / 3, 1 / 3]);
    expect(openAside(s, n('a'), n('b'), 4)).toBe(s);
  });
  it('at the maximum replaces the pane after (or before the last)', () => {
    let s = openAside(solo('a'), n('a'), n('b'), 2);
    s = openAside(s, n('a'), n('c'), 2);
    expect(panesOf(s)).toEqual(['a', 'c']);
    expect(keys(s.split!.histories[1])).toEqual(['c']);
    s = openAside(s, n('c'), n('d'), 2);
    expect(panesOf(s)).toEqual(['d', 'c']);
  });
});

describe('followFocus and step', () => {
  const split = () => openAside({ split: null, solo: hist('a') }, n('a'), n('b'), 4);

  it('records into the solo history without a split', () => {
    const s = followFocus(emptyPanes(), null, n('a'), true);
    expect(keys(followFocus(s, n('a'), n('b'), true).solo)).toEqual(['a', 'b']);
    expect(followFocus(s, n('a'), n('b'), false)).toBe(s);
  });
  it('a note shown in a pane takes that pane', () => {
    const s = followFocus(split(), n('b'), n('c'), true);
    expect(panesOf(s)).toEqual(['a', 'c']);
    expect(keys(s.split!.histories[1])).toEqual(['b', 'c']);
  });
  it('opening the library leaves the split and keeps the focused pane history', () => {
    const s = followFocus(split(), n('b'), { kind: 'library' }, true);
    expect(s.split).toBeNull();
    expect(s.solo.entries.map(tabKey)).toEqual(['vault:b.md', 'library']);
  });
  it('back skips entries shown in another pane', () => {
    let s = followFocus(split(), n('b'), n('a2'), true);
    // pane 1 history: b, a2; pane 0 shows a. Push a into pane 1's history.
    s = { ...s, split: { ...s.split!, histories: [s.split!.histories[0], hist('a', 'b', 'a2')] } };
    const r = step(s, 'back', n('a2'));
    expect(r.tab && tabKey(r.tab)).toBe('vault:b.md');
    const onlyShown = { ...s, split: { ...s.split!, histories: [s.split!.histories[0], hist('a', 'a2')] } };
    expect(step(onlyShown, 'back', n('a2')).tab).toBeNull();
  });
  it('steps back and forward in the solo history', () => {
    const s: PaneState = { split: null, solo: hist('a', 'b', 'c') };
    const back = step(s, 'back', n('c'));
    expect(back.tab && tabKey(back.tab)).toBe('vault:b.md');
    const fwd = step(back.state, 'forward', n('b'));
    expect(fwd.tab && tabKey(fwd.tab)).toBe('vault:c.md');
    expect(step(fwd.state, 'forward', n('c')).tab).toBeNull();
  });
});

describe('closing panes', () => {
  const three = () => {
    const s = openAside({ split: null, solo: hist('a') }, n('a'), n('b'), 4);
    return openAside(s, n('b'), n('c'), 4);
  };
  it('closing one of two ends the split with the other pane history', () => {
    const s = openAside({ split: null, solo: hist('a') }, n('a'), n('b'), 4);
    const closed = closePane(s, n('a'));
    expect(closed.split).toBeNull();
    expect(keys(closed.solo)).toEqual(['b']);
  });
  it('closing one of three keeps the split with equal sizes', () => {
    const closed = closePane(three(), n('b'));
    expect(panesOf(closed)).toEqual(['a', 'c']);
    expect(closed.split!.sizes).toEqual([0.5, 0.5]);
  });
  it('closeSplit keeps the current pane history', () => {
    expect(keys(closeSplit(three(), n('c')).solo)).toEqual(['c']);
    expect(keys(closeSplit(three(), { kind: 'graph' }).solo)).toEqual(['a']);
  });
  it('swapPane trades with the next pane, the last with the one before', () => {
    expect(panesOf(swapPane(three(), n('a')))).toEqual(['b', 'a', 'c']);
    expect(panesOf(swapPane(three(), n('c')))).toEqual(['a', 'c', 'b']);
  });
  it('leavePanes drops the panes of removed tabs', () => {
    const s = leavePanes(three(), (t: TabRef) => tabKey(t) !== 'vault:c.md');
    expect(s.split).toBeNull();
    expect(keys(s.solo)).toEqual(['c']);
  });
});

describe('filterHistory', () => {
  const under = (folder: string) => (t: TabRef) => t.kind === 'vault' && t.rel.startsWith(`${folder}/`);
  it('removes a folder and merges the duplicates it leaves next to each other', () => {
    const h = { ...hist('a', 'f/x', 'a', 'f/y', 'b'), index: 3 };
    const out = filterHistory(h, under('f'));
    expect(keys(out)).toEqual(['a', 'b']);
    expect(out.index).toBe(0);
  });
  it('points at 0 when every kept entry came after the index, -1 when none is left', () => {
    expect(filterHistory({ ...hist('f/x', 'a'), index: 0 }, under('f')).index).toBe(0);
    expect(filterHistory(hist('f/x'), under('f'))).toEqual(emptyHistory());
  });
});
