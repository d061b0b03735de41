// Release notes of 0.1.0 to 0.9.0; Chinese from 0.5.0 on.
import type { ReleaseRecord } from './releases';

export const OLDER_RELEASES: ReleaseRecord[] = [
  {
    version: '0.9.0',
    dateTime: '2026-10-18',
    summary: 'Export a note as a PDF with a clickable outline, as a standalone HTML file or as rich text.',
    changes: [
      "PDF export prints the note as the editor shows it, and its headings become the PDF's bookmarks.",
      'Choose paper size and margins in Settings → Export.',
      'HTML export writes one file with the images inside, ready to send.',
      'Copy a note as rich text to paste it into mail or a word processor.',
    ],
    zh: {
      summary: '把笔记导出为带可点击目录的 PDF、独立的 HTML 文件或富文本。',
      changes: [
        'PDF 导出按编辑器中的样子打印笔记，标题会成为 PDF 的书签。',
        '在“设置 → 导出”中选择纸张大小和页边距。',
        'HTML 导出生成一个内含图片的文件，可直接发送。',
        '把笔记复制为富文本，粘贴到邮件或文字处理软件中。',
      ],
    },
  },
  {
    version: '0.8.1',
    dateTime: '2026-10-18',
    summary: 'Fixes for split panes.',
    changes: ['Closing the last tab of a pane closes the pane.', 'Each pane keeps its own back and forward history.'],
    zh: {
      summary: '分栏的修复。',
      changes: ['关闭窗格中的最后一个标签页会关闭该窗格。', '每个窗格保留各自的前进和后退历史。'],
    },
  },
  {
    version: '0.8.0',
    dateTime: '2026-10-18',
    summary: 'Work on several notes side by side: split the editor into up to four panes.',
    changes: [
      'Split this pane with ⌘⇧\\ and open any note beside the one you are reading.',
      'Jump between panes with ⌘1 to ⌘4, or to the next one with ⌘.',
      'Drag the dividers to size the panes.',
      'Your tabs and panes come back when you reopen the vault.',
    ],
    zh: {
      summary: '并排处理多篇笔记：把编辑器拆分为最多四个窗格。',
      changes: [
        '用 ⌘⇧\\ 拆分当前窗格，在正在阅读的笔记旁打开另一篇。',
        '用 ⌘1 到 ⌘4 在窗格间跳转，或用 ⌘. 切换到下一个。',
        '拖动分隔线调整窗格大小。',
        '重新打开笔记库时，标签页和窗格会恢复原样。',
      ],
    },
  },
  {
    version: '0.7.0',
    dateTime: '2026-09-28',
    summary: 'Every change an agent makes is written to an activity log inside your vault.',
    changes: [
      'The log lives in `.vaskel/agent-log.jsonl`, next to your notes, and never leaves your machine.',
      'Each write records the agent, the note and the snapshot taken before it.',
      'Agents can read the log back with `agent_activity`.',
    ],
    zh: {
      summary: '智能体的每次改动都会写入笔记库内的活动日志。',
      changes: [
        '日志保存在 `.vaskel/agent-log.jsonl` 中，与笔记放在一起，不会离开你的电脑。',
        '每次写入都会记录智能体、笔记以及写入前生成的快照。',
        '智能体可以用 `agent_activity` 读回日志。',
      ],
    },
  },
  {
    version: '0.6.0',
    dateTime: '2026-09-28',
    summary: 'Projects: plan work in plain Markdown task lines that you and your agents share.',
    changes: [
      'Mark any folder as a project; its tasks live in `Tasks.md` and `Backlog.md`.',
      'Give tasks a status, a priority and a due date with short tokens on the line.',
      'A board and a list show the tasks of each project; move them with the keyboard.',
      'Agents can claim a task and move it along with the issue tools.',
    ],
    zh: {
      summary: '项目：用普通的 Markdown 任务行规划工作，与你的智能体共用。',
      changes: [
        '把任意文件夹标记为项目；它的任务保存在 `Tasks.md` 和 `Backlog.md` 中。',
        '在行内用简短标记为任务设置状态、优先级和截止日期。',
        '看板和列表展示每个项目的任务；可以用键盘移动它们。',
        '智能体可以用任务工具认领并推进任务。',
      ],
    },
  },
  {
    version: '0.5.1',
    dateTime: '2026-09-21',
    summary: 'Fixes for the Chinese interface.',
    changes: [
      'Dates in the note tree are written the Chinese way.',
      'Shortcut hints no longer wrap in narrow windows.',
    ],
    zh: {
      summary: '中文界面的修复。',
      changes: ['笔记树中的日期按中文习惯书写。', '在窄窗口中，快捷键提示不再换行。'],
    },
  },
  {
    version: '0.5.0',
    dateTime: '2026-09-21',
    summary: 'Vaskel speaks Chinese: the whole interface in Simplified Chinese, chosen for you on a Chinese system.',
    changes: [
      'Switch the language in Settings → General; every window follows at once.',
      'A new vault on a Chinese system starts with getting-started notes in Chinese.',
      'Search finds Chinese words without spaces between them.',
    ],
    zh: {
      summary: 'Vaskel 支持中文了：整个界面提供简体中文，在中文系统上自动选用。',
      changes: [
        '在“设置 → 通用”中切换语言，所有窗口立即跟随。',
        '在中文系统上新建的笔记库会附带中文的入门笔记。',
        '搜索能找到词与词之间没有空格的中文。',
      ],
    },
  },
  {
    version: '0.4.0',
    dateTime: '2026-08-29',
    summary: 'You decide what agents may do: an access level for each vault.',
    changes: [
      'Off, read-only, read & write or full access, set per vault.',
      'Tools an agent may not use are refused before they run.',
      'Agents can only reach notes inside the vault, never files beside it.',
    ],
  },
  {
    version: '0.3.0',
    dateTime: '2026-08-29',
    summary: 'AI agents can work in your vault through the Model Context Protocol.',
    changes: [
      'Run `vaskel mcp` from an agent client to give it your notes over standard input and output.',
      'Agents can search, read, outline and edit notes, and write sections by their heading.',
      'An `AGENTS.md` guide in the vault tells agents how your notes are laid out.',
    ],
  },
  {
    version: '0.2.0',
    dateTime: '2026-08-28',
    summary: 'Vaskel on the command line: list, read, search and append to notes from a terminal.',
    changes: [
      '`vaskel list`, `vaskel read` and `vaskel search` work on the vault you last opened.',
      "`vaskel journal add` appends a line to today's daily note.",
      'Pick another vault with `--vault` or the `VASKEL_VAULT` variable.',
    ],
  },
  {
    version: '0.1.12',
    dateTime: '2026-08-01',
    summary: 'Backups of the whole vault, on a schedule.',
    changes: [
      'Choose a backup folder and Vaskel writes a zip of your vault every day.',
      'Older backups are pruned so the folder does not grow forever.',
    ],
  },
  {
    version: '0.1.11',
    dateTime: '2026-07-26',
    summary: 'Note history: every save keeps the text it replaced.',
    changes: ['Open the history of a note from its menu and compare any snapshot with the current text.'],
  },
  {
    version: '0.1.10',
    dateTime: '2026-07-16',
    summary: 'Edit the Markdown itself when you want to.',
    changes: [
      'Switch a note between rich text and Markdown source from its header.',
      'Both views save the same plain file.',
    ],
  },
  {
    version: '0.1.9',
    dateTime: '2026-07-15',
    summary: 'Tags and backlinks.',
    changes: ['Tags written as `#tag` are listed in the tags dialog.', 'Each note shows the notes that link to it.'],
  },
  {
    version: '0.1.8',
    dateTime: '2026-07-15',
    summary: 'Daily notes.',
    changes: ["⌘J opens today's note in the `journal` folder."],
  },
  {
    version: '0.1.7',
    dateTime: '2026-07-15',
    summary: 'A fix for renaming.',
    changes: ['Renaming a note updates the links that point to it.'],
  },
  {
    version: '0.1.6',
    dateTime: '2026-07-14',
    summary: 'The link graph.',
    changes: ['See how your notes link together, and open any of them from the graph.'],
  },
  {
    version: '0.1.5',
    dateTime: '2026-07-14',
    summary: 'Faster search.',
    changes: ['Quick search answers as you type, even in large vaults.'],
  },
  {
    version: '0.1.4',
    dateTime: '2026-07-12',
    summary: 'Search all notes and the command palette.',
    changes: [
      '⌘K opens the command palette; ⌘⇧K searches every note.',
      'Search understands quoted phrases and `tag:`.',
    ],
  },
  {
    version: '0.1.3',
    dateTime: '2026-07-09',
    summary: 'A fix for the first start.',
    changes: ['Creating a vault in a folder with spaces in its name works.'],
  },
  {
    version: '0.1.2',
    dateTime: '2026-07-09',
    summary: 'Fixes for the editor.',
    changes: ['Lists keep their numbering after a paste.', 'Undo works right after opening a note.'],
  },
  {
    version: '0.1.1',
    dateTime: '2026-07-09',
    summary: 'A fix for saving.',
    changes: ['Notes saved just before closing the window are no longer lost.'],
  },
  {
    version: '0.1.0',
    dateTime: '2026-07-09',
    summary: 'The first release of Vaskel: plain Markdown notes in a folder you own.',
    changes: [
      'Pick a folder as your vault; every note is a `.md` file in it.',
      'A note tree, tabs and a rich editor that saves as plain Markdown.',
      'Changes made by other apps show up while Vaskel runs.',
    ],
  },
];
