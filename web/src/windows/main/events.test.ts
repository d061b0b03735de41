// The back end's request to show a dialog in the main window.
import { beforeEach, expect, it } from 'vitest';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { onShowRequest } from './events';

beforeEach(() => useUiStore.setState({ importOpen: false }));

it.each([
  ['ready', 'import', true],
  ['welcome', 'import', false],
  ['loading', 'import', false],
  ['ready', 'whatsNew', false],
  ['ready', null, false],
] as const)('with the vault %s, "%s" opens the import dialog: %s', (status, what, opens) => {
  useVaultStore.setState({ status });
  onShowRequest(what);
  expect(useUiStore.getState().importOpen).toBe(opens);
});

it('"whatsNew" opens the notes of the running version', () => {
  useUiStore.setState({ whatsNew: null });
  onShowRequest('whatsNew');
  expect(useUiStore.getState().whatsNew?.map((r) => r.version)).toEqual(['0.17.0']);
  useUiStore.setState({ whatsNew: null });
});
