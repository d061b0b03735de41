// Which release notes the start and the requests show.
import { afterEach, describe, expect, it } from 'vitest';
import { useUiStore } from '../../stores/uiStore';
import { RELEASES } from '../../models/updates/releases';
import { compareVersions } from '../../models/updates/version';
import { entriesAtStart, newestUpTo, rangeOf, showWhatsNew } from './whatsNew';

const versions = (list: { version: string }[]) => list.map((r) => r.version);

describe('version order', () => {
  it.each([
    ['0.10.0', '0.9.0', 1],
    ['0.9.0', '0.10.0', -1],
    ['0.17', '0.17.0', 0],
    ['1', '0.99.99', 1],
    ['0.13.1', '0.13.0', 1],
  ])('%s against %s', (a, b, order) => {
    expect(compareVersions(a, b)).toBe(order);
  });
});

describe('what the start shows', () => {
  it('shows nothing on a first run, nor on the next start of the same version', () => {
    expect(entriesAtStart(null, true, '0.17.0')).toEqual([]);
    expect(entriesAtStart('0.17.0', false, '0.17.0')).toEqual([]);
    expect(entriesAtStart('0.18.0', false, '0.17.0')).toEqual([]);
  });

  it('shows every version after the last one seen, newest first', () => {
    const shown = entriesAtStart('0.13.0', false, '0.17.0');
    expect(versions(shown)).toEqual(['0.17.0', '0.16.0', '0.15.0', '0.14.0', '0.13.1']);
    expect(rangeOf(shown)).toEqual({ from: '0.13.1', to: '0.17.0' });
    expect(versions(entriesAtStart('0.9.0', false, '0.10.0'))).toEqual(['0.10.0']);
  });

  it('shows only the running version to an installation that never stored one', () => {
    expect(versions(entriesAtStart(null, false, '0.17.0'))).toEqual(['0.17.0']);
    expect(versions(entriesAtStart(null, false, '0.13.5'))).toEqual(['0.13.1']);
    // Even on a first run, a stored version counts.
    expect(versions(entriesAtStart('0.16.0', true, '0.17.0'))).toEqual(['0.17.0']);
  });

  it('names one version alone and none for an empty list', () => {
    expect(rangeOf([RELEASES[3]])).toEqual({ single: RELEASES[3].version });
    expect(rangeOf([])).toBeNull();
    expect(newestUpTo('0.0.9')).toBeNull();
  });
});

describe('on request', () => {
  afterEach(() => useUiStore.getState().setWhatsNew(null));
  it('opens the notes of the running version', () => {
    showWhatsNew();
    expect(versions(useUiStore.getState().whatsNew ?? [])).toEqual(['0.17.0']);
  });
});
