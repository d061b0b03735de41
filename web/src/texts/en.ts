export const en = {
  'common.notes': 'Notes',
  'common.settings': 'Settings',
  'common.untitled': 'Untitled',
  'welcome.tagline': 'Plain markdown notes. Yours, on disk.',
  'welcome.create': 'Create new vault',
  'welcome.open': 'Open existing',
  'welcome.detail': 'Your notes live in a folder you own, as plain .md files',
  'error.title': 'Something went wrong',
  'error.detail': 'Vaskel hit an unexpected error. Your notes are safe on disk — reloading usually fixes it.',
  'error.reload': 'Reload',
  'tree.empty': 'No notes yet',
  'toast.backupFailed': 'Backup failed',
  'link.invalid': 'Could not open that vaskel:// link',
  'editor.placeholder': 'Write, or press / for blocks…',
} as const;

export type TextKey = keyof typeof en;
