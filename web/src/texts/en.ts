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

  // code blocks, diagrams and mathematics
  'common.copy': 'Copy',
  'common.copied': 'Copied',
  'editor.copyCode': 'Copy code',
  'editor.mermaidEmpty': 'Click to add Mermaid source',
  'editor.mermaidRendering': 'Rendering diagram…',
  'editor.mermaidError': 'Unable to render diagram',
  'code.selectBlock': 'Select block',
  'code.collapse': 'Collapse block',
  'code.expand': 'Expand block',
  'code.setLanguage': 'Set syntax highlighting',
} as const;

export type TextKey = keyof typeof en;
