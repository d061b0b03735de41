// Records that cross the bridge, as the back end writes them. Records whose
// shape belongs to one view are typed loosely here and narrowed by it.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonRecord = { [key: string]: Json };

export interface TreeNode {
  name: string;
  rel: string;
  kind: 'note' | 'folder';
  children?: TreeNode[];
  modifiedMs: number;
}

export interface ImageUpload {
  mode: string;
  command: string;
}

export interface VaultSnapshot {
  root: string;
  name: string;
  tree: TreeNode[];
  theme: string;
  lightPalette: string;
  darkPalette: string;
  outlineSound: boolean;
  cursorAnimation: boolean;
  imageUpload: ImageUpload;
}

// What the back end's settings writers tell the user: a damaged settings
// file set aside (agent access was turned off), or a save that failed.
export type SettingsNotice =
  { kind: 'setAside'; file: string; aside: string } | { kind: 'saveFailed'; file: string; message: string };

export interface SettingsSnapshot {
  theme: string;
  lightPalette: string;
  darkPalette: string;
  language: string;
  outlineSound: boolean;
  cursorAnimation: boolean;
  imageUpload: ImageUpload;
  vaultPath: string | null;
  vaultName: string | null;
}

export interface ExternalNote {
  path: string;
  title: string;
}

export type SaveOutcome =
  { kind: 'saved' } | { kind: 'merged'; text: string; by: string | null } | { kind: 'kept'; by: string | null };

export interface SnapshotMeta {
  timestamp: number;
  size: number;
  agent?: string | null;
}

export type Link =
  | { kind: 'note'; rel: string; text: string | null }
  | { kind: 'folder'; rel: string }
  | { kind: 'search'; query: string }
  | { kind: 'invalid'; reason: string };

export type ExportKind = 'pdf' | 'html' | 'clipboard';

export interface PrintExportRequest {
  markdown: string;
  vaultRoot: string;
  defaultName: string;
  kind: ExportKind;
}

// A job of the print view, as `vaskel-print` and `current_print_job` give it.
export interface PrintSource {
  id: number;
  markdown: string;
  vaultRoot: string;
  pageMarginMm: number | null;
}

// One heading of a rendered note; `parent` is the index of the heading it
// belongs under, -1 at the top.
export interface OutlineEntry {
  text: string;
  parent: number;
}

export interface PrintViewReady {
  id: number;
  bodyHtml: string;
  pageCss: string;
  headings: OutlineEntry[];
}

export type Language = 'en' | 'zh-CN';

// A note the front end can open.
export type NoteRef = { kind: 'vault'; rel: string } | { kind: 'external'; path: string };

// What a tab, a pane or an entry of a pane's history shows.
export type TabRef = NoteRef | { kind: 'graph' } | { kind: 'projects' } | { kind: 'library' };

// What the main area shows.
export type View =
  { type: 'note'; note: NoteRef } | { type: 'graph' } | { type: 'projects' } | { type: 'library' } | null;

export interface LinkRewrite {
  from: string;
  to: string;
}

export interface RenameOutcome {
  next: string;
  rewrites: LinkRewrite[];
  files: string[];
}

export interface TagCount {
  tag: string;
  count: number;
}
