import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { commandClient, countUsage } from './commands';
import { CommandError } from './errors';
import { invokeCommand } from './invoke';
import { setTransport, type Transport } from './transport';

interface Sent {
  command: string;
  args: unknown;
}

let sent: Sent[] = [];
let answer: (command: string, args: unknown) => Promise<unknown> = async () => null;

beforeEach(() => {
  sent = [];
  answer = async () => null;
  const fake: Transport = {
    kind: 'devhost',
    invoke: (command, args) => {
      sent.push({ command, args });
      return answer(command, args);
    },
    subscribe: () => () => {},
  };
  setTransport(fake);
});

afterEach(() => setTransport(null));

const camel = (s: string) => s.replace(/_([a-z])/g, (_m, c: string) => c.toUpperCase());

// [method, its arguments, the command, the argument object sent]
const table: [keyof typeof commandClient, unknown[], string, Record<string, unknown>][] = [
  ['startup', [], 'startup', {}],
  ['chooseVault', [], 'choose_vault', {}],
  ['createVault', [], 'create_vault', {}],
  ['loadTree', [], 'load_tree', {}],
  ['chooseExternalNotes', [], 'choose_external_notes', {}],
  ['authorizeExternalNotes', [['/a.md']], 'authorize_external_notes', { paths: ['/a.md'] }],
  ['takeOpenedExternalNotes', [], 'take_opened_external_notes', {}],
  ['readExternalNote', ['/a.md'], 'read_external_note', { path: '/a.md' }],
  ['writeExternalNote', ['/a.md', 'x'], 'write_external_note', { path: '/a.md', content: 'x' }],
  ['renameExternalNote', ['/a.md', 'b'], 'rename_external_note', { path: '/a.md', name: 'b' }],
  ['deleteExternalNote', ['/a.md'], 'delete_external_note', { path: '/a.md' }],
  [
    'saveExternalImage',
    ['/a.md', 'AA==', 'png'],
    'save_external_image',
    { path: '/a.md', data: 'AA==', extension: 'png' },
  ],
  ['openExternalLink', ['/a.md', 'b.md'], 'open_external_link', { path: '/a.md', href: 'b.md' }],
  ['readNote', ['a.md'], 'read_note', { rel: 'a.md' }],
  ['noteWritable', ['a.md'], 'note_writable', { rel: 'a.md' }],
  ['writeNote', ['a.md', 'x'], 'write_note', { rel: 'a.md', content: 'x' }],
  ['saveNote', ['a.md', 'x'], 'save_note', { rel: 'a.md', content: 'x', base: null, vault: null }],
  ['agentActivityTail', [10], 'agent_activity_tail', { offset: 10 }],
  ['agentActivity', [5], 'agent_activity', { limit: 5 }],
  ['agentWriteChange', ['a.md', undefined, 9], 'agent_write_change', { rel: 'a.md', before: null, at: 9 }],
  ['agentWritesSince', [1], 'agent_writes_since', { since: 1 }],
  ['recentAgentWrite', ['a.md'], 'recent_agent_write', { rel: 'a.md' }],
  ['createNote', ['', 'T'], 'create_note', { dir: '', title: 'T' }],
  ['createFolder', ['', 'F'], 'create_folder', { dir: '', name: 'F' }],
  ['noteHistory', ['a.md'], 'note_history', { rel: 'a.md' }],
  ['listUnusedAssets', [], 'list_unused_assets', {}],
  ['linkGraph', [], 'link_graph', {}],
  ['noteHeads', [['a.md']], 'note_heads', { rels: ['a.md'] }],
  [
    'startPrintExport',
    [{ markdown: '# A', vaultRoot: '/v', defaultName: 'A', kind: 'pdf' }],
    'start_print_export',
    { markdown: '# A', vaultRoot: '/v', defaultName: 'A', kind: 'pdf' },
  ],
  ['hidePrintWindow', [], 'hide_print_window', {}],
  ['currentPrintJob', [], 'current_print_job', {}],
  [
    'printViewReady',
    [{ id: 3, bodyHtml: '<p>', pageCss: '', headings: [] }],
    'print_view_ready',
    { id: 3, bodyHtml: '<p>', pageCss: '', headings: [] },
  ],
  ['trashAssets', [['a.png']], 'trash_assets', { names: ['a.png'] }],
  ['readAppData', ['pinned'], 'read_app_data', { name: 'pinned' }],
  ['writeAppData', ['pinned', '[]'], 'write_app_data', { name: 'pinned', content: '[]' }],
  ['listTemplates', [], 'list_templates', {}],
  ['readTemplate', ['t'], 'read_template', { name: 't' }],
  ['writeTemplate', ['t', 'x'], 'write_template', { name: 't', content: 'x' }],
  ['revealTemplates', [], 'reveal_templates', {}],
  ['listTags', [], 'list_tags', {}],
  ['notesWithTag', ['x'], 'notes_with_tag', { tag: 'x' }],
  ['readHistorySnapshot', ['a.md', 12], 'read_history_snapshot', { rel: 'a.md', timestamp: 12 }],
  ['snapshotNote', ['a.md'], 'snapshot_note', { rel: 'a.md' }],
  ['renameEntry', ['a.md', 'b'], 'rename_entry', { rel: 'a.md', name: 'b' }],
  ['moveEntry', ['a.md', 'd'], 'move_entry', { rel: 'a.md', dir: 'd' }],
  ['deleteEntry', ['a.md'], 'delete_entry', { rel: 'a.md' }],
  ['revealEntry', ['a.md'], 'reveal_entry', { rel: 'a.md' }],
  ['revealExport', ['/x.pdf'], 'reveal_export', { path: '/x.pdf' }],
  ['searchNotes', ['q', 20], 'search_notes', { query: 'q', limit: 20 }],
  ['searchVault', ['q'], 'search_vault', { query: 'q', folder: null, tag: null }],
  ['noteBacklinks', ['a.md'], 'note_backlinks', { rel: 'a.md' }],
  ['unlinkedMentions', ['a.md'], 'unlinked_mentions', { rel: 'a.md' }],
  [
    'linkMention',
    ['a.md', 3, 't', 'b.md', 'b.md'],
    'link_mention',
    { rel: 'a.md', line: 3, text: 't', target: 'b.md', href: 'b.md' },
  ],
  ['listProjects', [], 'list_projects', {}],
  ['projectIssues', ['p'], 'project_issues', { rel: 'p' }],
  ['vaultIssues', [], 'vault_issues', {}],
  ['setProject', ['p', true], 'set_project', { rel: 'p', on: true }],
  ['setIssuePriority', ['a.md', 1, 't'], 'set_issue_priority', { rel: 'a.md', line: 1, text: 't', priority: null }],
  ['setIssueStatus', ['a.md', 1, 't', 'done'], 'set_issue_status', { rel: 'a.md', line: 1, text: 't', status: 'done' }],
  [
    'moveIssue',
    ['a.md', 1, 't', 4, 'u', true],
    'move_issue',
    { rel: 'a.md', line: 1, text: 't', targetLine: 4, targetText: 'u', after: true },
  ],
  ['removeIssueNotes', ['a.md', 1, 't'], 'remove_issue_notes', { rel: 'a.md', line: 1, text: 't' }],
  ['addIssue', ['p', 't'], 'add_issue', { project: 'p', text: 't', status: null }],
  ['createIssueNote', ['p', 'T'], 'create_issue_note', { project: 'p', title: 'T', body: null }],
  ['replaceIssueText', ['a.md', 1, 't', 'u'], 'replace_issue_text', { rel: 'a.md', line: 1, text: 't', newText: 'u' }],
  ['exportNote', ['a.md', 'x'], 'export_note', { rel: 'a.md', content: 'x' }],
  ['exportExternalNote', ['/a.md', 'x'], 'export_external_note', { path: '/a.md', content: 'x' }],
  ['saveImageAsset', ['AA==', 'png'], 'save_image_asset', { data: 'AA==', extension: 'png' }],
  ['getImageUpload', [], 'get_image_upload', {}],
  ['getPdfSettings', [], 'get_pdf_settings', {}],
  ['setPdfSettings', [{ paper: 'a4' }], 'set_pdf_settings', { pdf: { paper: 'a4' } }],
  ['takeOpenLinks', [], 'take_open_links', {}],
  ['importSources', [], 'import_sources', {}],
  ['importLibrary', ['/x', 'obsidian'], 'import_library', { path: '/x', kind: 'obsidian' }],
  ['chooseImportFolder', [], 'choose_import_folder', {}],
  ['getUsageStats', [], 'get_usage_stats', {}],
  ['setUsageStats', [false], 'set_usage_stats', { enabled: false }],
  ['recordUsage', ['split'], 'record_usage', { event: 'split' }],
  ['setOpeningNotes', [['k']], 'set_opening_notes', { keys: ['k'] }],
  ['takeCrashedNotes', [], 'take_crashed_notes', {}],
  ['takeSettingsNotices', [], 'take_settings_notices', {}],
  ['agentsOnline', [], 'agents_online', {}],
  ['issueContext', ['a.md', 2], 'issue_context', { rel: 'a.md', line: 2 }],
  [
    'writeIssueContext',
    ['a.md', 1, 3, 'r', 'x'],
    'write_issue_context',
    { rel: 'a.md', start: 1, end: 3, rev: 'r', content: 'x' },
  ],
  ['taskChanges', ['bot', 'a.md', 'T', 5], 'task_changes', { agent: 'bot', rel: 'a.md', title: 'T', closedMs: 5 }],
  ['getParagraphFocus', [], 'get_paragraph_focus', {}],
  ['setParagraphFocus', [true], 'set_paragraph_focus', { enabled: true }],
  ['getTypewriterScroll', [], 'get_typewriter_scroll', {}],
  ['setTypewriterScroll', [true], 'set_typewriter_scroll', { enabled: true }],
  ['getTypography', [], 'get_typography', {}],
  ['setTypography', [{ fontSize: 'normal' }], 'set_typography', { typography: { fontSize: 'normal' } }],
  ['setImageUpload', [{ mode: 'off', command: '' }], 'set_image_upload', { upload: { mode: 'off', command: '' } }],
  ['uploadImage', ['AA==', 'png'], 'upload_image', { data: 'AA==', extension: 'png', command: null }],
  ['readImage', ['x.png'], 'read_image', { source: 'x.png' }],
  ['saveImageAs', ['x.png'], 'save_image_as', { source: 'x.png' }],
  ['openLocalImage', ['/x.png'], 'open_local_image', { path: '/x.png' }],
  ['getBackup', [], 'get_backup', {}],
  ['setBackupFolder', [], 'set_backup_folder', { folder: null }],
  ['chooseBackupFolder', [], 'choose_backup_folder', {}],
  ['runBackupNow', [], 'run_backup_now', {}],
  ['revealBackupFolder', [], 'reveal_backup_folder', {}],
  ['setTheme', ['dark'], 'set_theme', { theme: 'dark' }],
  ['setLightPalette', ['paper'], 'set_light_palette', { palette: 'paper' }],
  ['setDarkPalette', ['basalt'], 'set_dark_palette', { palette: 'basalt' }],
  ['setOutlineSound', [true], 'set_outline_sound', { enabled: true }],
  ['setCursorAnimation', [false], 'set_cursor_animation', { enabled: false }],
  ['getLanguage', [], 'get_language', {}],
  ['setLanguage', ['zh-CN'], 'set_language', { language: 'zh-CN' }],
  ['mcpStatus', [], 'mcp_status', {}],
  ['mcpSetAccess', ['read'], 'mcp_set_access', { access: 'read' }],
  ['mcpServerStart', [], 'mcp_server_start', {}],
  ['mcpServerStop', [], 'mcp_server_stop', {}],
  ['mcpRotateToken', [], 'mcp_rotate_token', {}],
  ['mcpInstallCli', [], 'mcp_install_cli', {}],
  ['mcpUninstallCli', [], 'mcp_uninstall_cli', {}],
  ['settingsSnapshot', [], 'get_settings', {}],
  ['openSettingsWindow', [], 'open_settings_window', {}],
  ['showInMain', ['import'], 'show_in_main', { what: 'import' }],
];

describe('commandClient', () => {
  it('has one method for each of the 117 commands, each in the table', () => {
    expect(Object.keys(commandClient)).toHaveLength(117);
    expect(new Set(table.map((row) => row[0]))).toEqual(new Set(Object.keys(commandClient)));
    expect(new Set(table.map((row) => row[2])).size).toBe(117);
  });

  it('names every method after its command, except settingsSnapshot', () => {
    for (const [method, , command] of table) {
      if (method === 'settingsSnapshot') expect(command).toBe('get_settings');
      else expect(method).toBe(camel(command));
    }
  });

  it.each(table)('%s sends its arguments under their keys', async (method, args, command, payload) => {
    await (commandClient[method] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(sent).toEqual([{ command, args: payload }]);
  });

  it('sends optional arguments that are given', async () => {
    await commandClient.searchVault('q', 'projects', 'todo');
    await commandClient.saveNote('a.md', 'new', 'old', '/vaults/one');
    expect(sent.map((s) => s.args)).toEqual([
      { query: 'q', folder: 'projects', tag: 'todo' },
      { rel: 'a.md', content: 'new', base: 'old', vault: '/vaults/one' },
    ]);
  });

  it('sends the print view object as it is', async () => {
    const ready = { id: 1, bodyHtml: '<h1>A</h1>', pageCss: '@page{}', headings: [{ text: 'A', parent: -1 }] };
    await commandClient.printViewReady(ready);
    expect(sent[0].args).toBe(ready);
  });

  it('resolves with the result unchanged', async () => {
    const tree = [{ name: 'a.md', rel: 'a.md', kind: 'note', modifiedMs: 1 }];
    answer = async () => tree;
    await expect(commandClient.loadTree()).resolves.toBe(tree);
  });
});

describe('invokeCommand', () => {
  it.each([
    [
      'an AppError',
      { kind: 'vault_missing', message: 'vault folder is missing: /v' },
      'vault_missing',
      'vault folder is missing: /v',
    ],
    ['an unknown command', 'Command nope not found', 'other', 'Command nope not found'],
    [
      'a missing argument',
      'invalid args `rel` for command `read_note`: command read_note missing required key rel',
      'other',
      'invalid args `rel` for command `read_note`: command read_note missing required key rel',
    ],
    [
      'a refused shell command',
      'shell:window.set_size not allowed on window "main"',
      'other',
      'shell:window.set_size not allowed on window "main"',
    ],
    ['a failed fetch', new TypeError('Load failed'), 'other', 'Load failed'],
  ])('rejects %s with a CommandError', async (_l, raw, kind, message) => {
    answer = async () => {
      throw raw;
    };
    const e = await invokeCommand('read_note', { rel: 'x' }).catch((x: unknown) => x);
    expect(e).toBeInstanceOf(CommandError);
    expect((e as CommandError).kind).toBe(kind);
    expect((e as CommandError).message).toBe(message);
  });

  it('lets overlapping calls finish independently', async () => {
    let release!: () => void;
    const slow = new Promise<void>((r) => (release = r));
    answer = async (command) => {
      if (command === 'load_tree') {
        await slow;
        return [];
      }
      throw { kind: 'not_found', message: 'not found: a.md' };
    };
    const tree = commandClient.loadTree();
    await expect(commandClient.readNote('a.md')).rejects.toMatchObject({ kind: 'not_found' });
    release();
    await expect(tree).resolves.toEqual([]);
  });
});

describe('countUsage', () => {
  it('records the name and swallows a failure', async () => {
    answer = async () => {
      throw 'Command record_usage not found';
    };
    expect(() => countUsage('split')).not.toThrow();
    await Promise.resolve();
    expect(sent).toEqual([{ command: 'record_usage', args: { event: 'split' } }]);
  });
});
