export type WindowRole = 'main' | 'settings' | 'print';

// "settings" and "print" have their own roots; every other label, and a
// label that cannot be read, is the main window.
export function windowRole(label: string | null | undefined): WindowRole {
  if (label === 'settings') return 'settings';
  if (label === 'print') return 'print';
  return 'main';
}
