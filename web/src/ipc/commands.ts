// One method per back-end command. Positional parameters go out under fixed
// argument keys; an optional argument the caller leaves out goes as null.
import { invokeCommand as call, invokeCommandBytes } from './invoke';
import type {
  ExternalNote,
  Json,
  JsonRecord,
  Language,
  Link,
  PrintExportRequest,
  PrintSource,
  PrintViewReady,
  SaveOutcome,
  SettingsNotice,
  SettingsSnapshot,
  SnapshotMeta,
  TreeNode,
  VaultSnapshot,
  ImageUpload,
  RenameOutcome,
  TagCount,
} from './types';

const opt = <T>(v: T | null | undefined): T | null => (v === undefined ? null : v);

export const commandClient = {
  startup: () => call<VaultSnapshot | null>('startup'),
  chooseVault: () => call<VaultSnapshot | null>('choose_vault'),
  createVault: () => call<VaultSnapshot | null>('create_vault'),
  loadTree: () => call<TreeNode[]>('load_tree'),
  chooseExternalNotes: () => call<ExternalNote[]>('choose_external_notes'),
  authorizeExternalNotes: (paths: string[]) => call<ExternalNote[]>('authorize_external_notes', { paths }),
  takeOpenedExternalNotes: () => call<ExternalNote[]>('take_opened_external_notes'),
  readExternalNote: (path: string) => call<string>('read_external_note', { path }),
  writeExternalNote: (path: string, content: string) => call<null>('write_external_note', { path, content }),
  renameExternalNote: (path: string, name: string) => call<ExternalNote>('rename_external_note', { path, name }),
  deleteExternalNote: (path: string) => call<null>('delete_external_note', { path }),
  saveExternalImage: (path: string, data: string, extension: string) =>
    call<string>('save_external_image', { path, data, extension }),
  openExternalLink: (path: string, href: string) => call<ExternalNote | null>('open_external_link', { path, href }),
  readNote: (rel: string) => call<string>('read_note', { rel }),
  // False for a note reached through a link that leads out of the vault: it is read, never saved.
  noteWritable: (rel: string) => call<boolean>('note_writable', { rel }),
  writeNote: (rel: string, content: string) => call<null>('write_note', { rel, content }),
  // `vault`: the vault the text belongs to; the save is refused when another one is open.
  saveNote: (rel: string, content: string, base?: string | null, vault?: string | null) =>
    call<SaveOutcome>('save_note', { rel, content, base: opt(base), vault: opt(vault) }),
  agentActivityTail: (offset: number) => call<JsonRecord>('agent_activity_tail', { offset }),
  agentActivity: (limit: number) => call<JsonRecord[]>('agent_activity', { limit }),
  agentWriteChange: (rel: string, before: number | null | undefined, at: number) =>
    call<[string | null, string | null]>('agent_write_change', { rel, before: opt(before), at }),
  agentWritesSince: (since: number) => call<JsonRecord[]>('agent_writes_since', { since }),
  recentAgentWrite: (rel: string) => call<string | null>('recent_agent_write', { rel }),
  createNote: (dir: string, title: string) => call<string>('create_note', { dir, title }),
  createFolder: (dir: string, name: string) => call<string>('create_folder', { dir, name }),
  noteHistory: (rel: string) => call<SnapshotMeta[]>('note_history', { rel }),
  listUnusedAssets: () => call<JsonRecord[]>('list_unused_assets'),
  linkGraph: () => call<JsonRecord>('link_graph'),
  noteHeads: (rels: string[]) => call<JsonRecord[]>('note_heads', { rels }),
  startPrintExport: (req: PrintExportRequest) =>
    call<null>('start_print_export', {
      markdown: req.markdown,
      vaultRoot: req.vaultRoot,
      defaultName: req.defaultName,
      kind: req.kind,
    }),
  hidePrintWindow: () => call<null>('hide_print_window'),
  currentPrintJob: () => call<PrintSource | null>('current_print_job'),
  printViewReady: (ready: PrintViewReady) =>
    call<null>('print_view_ready', ready as unknown as Record<string, unknown>),
  trashAssets: (names: string[]) => call<number>('trash_assets', { names }),
  readAppData: (name: string) => call<string | null>('read_app_data', { name }),
  writeAppData: (name: string, content: string) => call<null>('write_app_data', { name, content }),
  listTemplates: () => call<string[]>('list_templates'),
  readTemplate: (name: string) => call<string>('read_template', { name }),
  writeTemplate: (name: string, content: string) => call<null>('write_template', { name, content }),
  revealTemplates: () => call<null>('reveal_templates'),
  listTags: () => call<TagCount[]>('list_tags'),
  notesWithTag: (tag: string) => call<string[]>('notes_with_tag', { tag }),
  readHistorySnapshot: (rel: string, timestamp: number) => call<string>('read_history_snapshot', { rel, timestamp }),
  snapshotNote: (rel: string) => call<null>('snapshot_note', { rel }),
  renameEntry: (rel: string, name: string) => call<RenameOutcome>('rename_entry', { rel, name }),
  moveEntry: (rel: string, dir: string) => call<RenameOutcome>('move_entry', { rel, dir }),
  deleteEntry: (rel: string) => call<null>('delete_entry', { rel }),
  revealEntry: (rel: string) => call<null>('reveal_entry', { rel }),
  revealExport: (path: string) => call<null>('reveal_export', { path }),
  searchNotes: (query: string, limit: number) => call<JsonRecord[]>('search_notes', { query, limit }),
  // A long answer, read a screenful first (models/search/answer).
  searchVault: (query: string, folder?: string | null, tag?: string | null) =>
    invokeCommandBytes('search_vault', { query, folder: opt(folder), tag: opt(tag) }),
  noteBacklinks: (rel: string) => call<JsonRecord[]>('note_backlinks', { rel }),
  unlinkedMentions: (rel: string) => call<JsonRecord[]>('unlinked_mentions', { rel }),
  linkMention: (rel: string, line: number, text: string, target: string, href: string) =>
    call<null>('link_mention', { rel, line, text, target, href }),
  listProjects: () => call<JsonRecord[]>('list_projects'),
  projectIssues: (rel: string) => call<JsonRecord[]>('project_issues', { rel }),
  vaultIssues: () => call<JsonRecord[]>('vault_issues'),
  setProject: (rel: string, on: boolean) => call<null>('set_project', { rel, on }),
  setIssuePriority: (rel: string, line: number, text: string, priority?: string | null) =>
    call<null>('set_issue_priority', { rel, line, text, priority: opt(priority) }),
  setIssueStatus: (rel: string, line: number, text: string, status: string) =>
    call<null>('set_issue_status', { rel, line, text, status }),
  moveIssue: (rel: string, line: number, text: string, targetLine: number, targetText: string, after: boolean) =>
    call<null>('move_issue', { rel, line, text, targetLine, targetText, after }),
  removeIssueNotes: (rel: string, line: number, text: string) =>
    call<number>('remove_issue_notes', { rel, line, text }),
  addIssue: (project: string, text: string, status?: string | null) =>
    call<string>('add_issue', { project, text, status: opt(status) }),
  createIssueNote: (project: string, title: string, body?: string | null) =>
    call<string>('create_issue_note', { project, title, body: opt(body) }),
  replaceIssueText: (rel: string, line: number, text: string, newText: string) =>
    call<null>('replace_issue_text', { rel, line, text, newText }),
  exportNote: (rel: string, content: string) => call<string | null>('export_note', { rel, content }),
  exportExternalNote: (path: string, content: string) => call<string | null>('export_external_note', { path, content }),
  saveImageAsset: (data: string, extension: string) => call<string>('save_image_asset', { data, extension }),
  getImageUpload: () => call<ImageUpload>('get_image_upload'),
  getPdfSettings: () => call<JsonRecord>('get_pdf_settings'),
  setPdfSettings: (pdf: JsonRecord) => call<null>('set_pdf_settings', { pdf }),
  takeOpenLinks: () => call<Link[]>('take_open_links'),
  importSources: () => call<JsonRecord[]>('import_sources'),
  importLibrary: (path: string, kind: string) => call<JsonRecord>('import_library', { path, kind }),
  chooseImportFolder: () => call<string | null>('choose_import_folder'),
  getUsageStats: () => call<boolean>('get_usage_stats'),
  setUsageStats: (enabled: boolean) => call<null>('set_usage_stats', { enabled }),
  recordUsage: (event: string) => call<null>('record_usage', { event }),
  setOpeningNotes: (keys: string[]) => call<null>('set_opening_notes', { keys }),
  takeCrashedNotes: () => call<string[]>('take_crashed_notes'),
  takeSettingsNotices: () => call<SettingsNotice[]>('take_settings_notices'),
  agentsOnline: () => call<string[]>('agents_online'),
  issueContext: (rel: string, line: number) => call<JsonRecord>('issue_context', { rel, line }),
  writeIssueContext: (rel: string, start: number, end: number, rev: string, content: string) =>
    call<string>('write_issue_context', { rel, start, end, rev, content }),
  taskChanges: (agent: string, rel: string, title: string, closedMs: number) =>
    call<JsonRecord[] | null>('task_changes', { agent, rel, title, closedMs }),
  getParagraphFocus: () => call<boolean>('get_paragraph_focus'),
  setParagraphFocus: (enabled: boolean) => call<null>('set_paragraph_focus', { enabled }),
  getTypewriterScroll: () => call<boolean>('get_typewriter_scroll'),
  setTypewriterScroll: (enabled: boolean) => call<null>('set_typewriter_scroll', { enabled }),
  getTypography: () => call<JsonRecord>('get_typography'),
  setTypography: (typography: JsonRecord) => call<null>('set_typography', { typography }),
  setImageUpload: (upload: ImageUpload) => call<null>('set_image_upload', { upload }),
  uploadImage: (data: string, extension: string, command?: string | null) =>
    call<string>('upload_image', { data, extension, command: opt(command) }),
  readImage: (source: string) => call<JsonRecord>('read_image', { source }),
  saveImageAs: (source: string) => call<string | null>('save_image_as', { source }),
  openLocalImage: (path: string) => call<null>('open_local_image', { path }),
  getBackup: () => call<JsonRecord>('get_backup'),
  setBackupFolder: (folder?: string | null) => call<JsonRecord>('set_backup_folder', { folder: opt(folder) }),
  chooseBackupFolder: () => call<JsonRecord | null>('choose_backup_folder'),
  runBackupNow: () => call<JsonRecord>('run_backup_now'),
  revealBackupFolder: () => call<null>('reveal_backup_folder'),
  setTheme: (theme: string) => call<null>('set_theme', { theme }),
  setLightPalette: (palette: string) => call<null>('set_light_palette', { palette }),
  setDarkPalette: (palette: string) => call<null>('set_dark_palette', { palette }),
  setOutlineSound: (enabled: boolean) => call<null>('set_outline_sound', { enabled }),
  setCursorAnimation: (enabled: boolean) => call<null>('set_cursor_animation', { enabled }),
  getLanguage: () => call<Language>('get_language'),
  setLanguage: (language: Language) => call<null>('set_language', { language }),
  mcpStatus: () => call<JsonRecord>('mcp_status'),
  mcpSetAccess: (access: string) => call<null>('mcp_set_access', { access }),
  mcpServerStart: () => call<null>('mcp_server_start'),
  mcpServerStop: () => call<null>('mcp_server_stop'),
  mcpRotateToken: () => call<null>('mcp_rotate_token'),
  mcpInstallCli: () => call<JsonRecord>('mcp_install_cli'),
  mcpUninstallCli: () => call<null>('mcp_uninstall_cli'),
  settingsSnapshot: () => call<SettingsSnapshot>('get_settings'),
  openSettingsWindow: () => call<null>('open_settings_window'),
  showInMain: (what: 'whatsNew' | 'import') => call<null>('show_in_main', { what }),
} as const;

export type CommandClient = typeof commandClient;

// Usage counting never gets in the way of what the user did.
export function countUsage(name: string): void {
  commandClient.recordUsage(name).catch(() => {});
}

export type { Json };
