// Release notes of 0.10.0 to 0.17.0.
import type { ReleaseRecord } from './releases';

export const NEWER_RELEASES: ReleaseRecord[] = [
  {
    version: '0.17.0',
    dateTime: '2026-12-02',
    summary:
      'See what your agents are doing: what they are working on, which notes they are in, what they changed — and their writes no longer vanish under your typing. Every task in one Tasks tab.',
    changes: [
      'The status bar shows what each connected agent is doing right now, with its logo.',
      'A note an agent is reading or changing carries its badge in the tree, on its tab and in the note header.',
      'Follow agents: each note an agent edits opens as it edits it.',
      'A dot in the note tree marks the notes agents changed since you last looked.',
      'The agent activity window lists everything agents did, by day and by stretch of work.',
      'Each edit in the activity window opens as a before-and-after comparison.',
      'Change marks in the editor show which blocks an agent just rewrote; click one to see what changed.',
      "An agent's write that lands while you type is merged with your text instead of being lost.",
      'Agents can say what they are working on with the `set_status` tool.',
      'The Tasks tab gathers the open tasks of every project in one list.',
      'The task side panel shows a task with its note, and an agent can claim it from there.',
      'The MCP indicator in the status bar shows the server port and the clients connected to it.',
      'Setting up an agent client, step by step: https://vaskel.app/docs/agents',
    ],
    zh: {
      summary:
        '看清智能体在做什么：它们在忙什么、正在哪些笔记里、改了什么——它们的写入也不会再被你的输入覆盖。所有任务集中在一个“任务”标签页。',
      changes: [
        '状态栏显示每个已连接的智能体此刻在做什么，并带有它的标志。',
        '智能体正在阅读或修改的笔记，会在笔记树、标签页和笔记标题处显示它的徽标。',
        '跟随智能体：智能体编辑哪篇笔记，就随之打开哪篇。',
        '笔记树中的圆点标出自你上次查看以来被智能体修改过的笔记。',
        '智能体活动窗口按天、按工作时段列出智能体做过的一切。',
        '活动窗口中的每次编辑都可打开为修改前后的对比。',
        '编辑器中的修改标记显示智能体刚刚改写的段落；点击即可查看改动。',
        '你输入时到达的智能体写入会与你的文字合并，而不会丢失。',
        '智能体可以通过 `set_status` 工具说明自己正在做什么。',
        '“任务”标签页把所有项目中未完成的任务汇集到一个列表。',
        '任务侧边栏连同所在笔记一起显示任务，智能体可以在那里认领它。',
        '状态栏中的 MCP 指示器显示服务器端口和已连接的客户端。',
        '逐步设置智能体客户端：https://vaskel.app/docs/agents',
      ],
    },
  },
  {
    version: '0.16.0',
    dateTime: '2026-12-02',
    summary:
      'Make it yours: colour palettes for light and dark, text size, line width and line spacing, and an animated caret.',
    changes: [
      'New palettes: Paper and textured Paper for light, Basalt, Tokyo Techno, Early Ember and Neon Noir for dark.',
      'Text size, line width and line spacing in Settings → Appearance.',
      'An animated caret and selection that glide as you type; off in Settings → Editor.',
      'Zoom the note text with ⌘= and ⌘−, and back to 100 % with ⌘0.',
      'The window buttons follow the light or dark appearance.',
    ],
    zh: {
      summary: '按你的喜好来：浅色与深色各自的配色方案、字号、行宽和行距，以及带动画的光标。',
      changes: [
        '新的配色方案：浅色有 Paper 和带纹理的 Paper，深色有 Basalt、Tokyo Techno、Early Ember 和 Neon Noir。',
        '在“设置 → 外观”中调整字号、行宽和行距。',
        '输入时平滑移动的动画光标和选区；可在“设置 → 编辑器”中关闭。',
        '用 ⌘= 和 ⌘− 缩放笔记文字，⌘0 恢复到 100 %。',
        '窗口按钮随浅色或深色外观变化。',
      ],
    },
  },
  {
    version: '0.15.0',
    dateTime: '2026-12-01',
    summary:
      'Start from a template, keep the notes you need at hand pinned, and look back at any earlier version of a note.',
    changes: [
      'Save any note as a template and start new notes from it in the command palette.',
      'Templates live as plain Markdown files in `.vaskel/templates`.',
      'Pin notes to the top of the sidebar.',
      'Note history: compare an earlier version with the current text and restore it.',
      'Snapshots made before an agent write are kept and named after the agent.',
    ],
    zh: {
      summary: '从模板开始写，把常用笔记固定在手边，随时回看笔记的任何早期版本。',
      changes: [
        '把任意笔记保存为模板，并在命令面板中用它新建笔记。',
        '模板以普通 Markdown 文件保存在 `.vaskel/templates` 中。',
        '把笔记固定在侧边栏顶部。',
        '笔记历史：将早期版本与当前文本比较并恢复。',
        '智能体写入前生成的快照会被保留，并以该智能体命名。',
      ],
    },
  },
  {
    version: '0.14.0',
    dateTime: '2026-11-30',
    summary: 'Code, diagrams and mathematics render right in your notes.',
    changes: [
      'Code blocks are highlighted in more than a hundred languages, in light and dark.',
      'Mermaid diagrams draw from code blocks marked `mermaid`.',
      'TeX formulas between `$` signs render inline and as display blocks.',
      'Fold long code blocks and whole sections under a heading.',
      'Copy a code block with one click.',
    ],
    zh: {
      summary: '代码、图表和数学公式直接在笔记中呈现。',
      changes: [
        '代码块支持一百多种语言的语法高亮，浅色深色皆宜。',
        '标记为 `mermaid` 的代码块会绘制成 Mermaid 图表。',
        '`$` 符号之间的 TeX 公式可行内显示，也可独立成块。',
        '可以折叠长代码块和标题下的整个章节。',
        '一键复制代码块。',
      ],
    },
  },
  {
    version: '0.13.1',
    dateTime: '2026-11-17',
    summary: 'Fixes for the agent server over HTTP.',
    changes: [
      'The MCP endpoint no longer stops answering after a client disconnects in the middle of a request.',
      'Rotating the token ends the sessions that used the old one.',
    ],
    zh: {
      summary: '修复通过 HTTP 访问的智能体服务器的问题。',
      changes: ['客户端在请求中途断开后，MCP 端点不再停止响应。', '更换令牌后，使用旧令牌的会话随即结束。'],
    },
  },
  {
    version: '0.13.0',
    dateTime: '2026-11-17',
    summary: 'Agents can reach your vault over a local HTTP endpoint, protected by a token you control.',
    changes: [
      'Turn on the MCP server in Settings → Agents; it listens on 127.0.0.1 only.',
      'Every request needs the bearer token, which you can rotate at any time.',
      'Copy ready-made setup snippets for popular agent clients.',
      'Install the `vaskel` command line in `~/.local/bin` from the settings.',
    ],
    zh: {
      summary: '智能体可以通过本地 HTTP 端点访问你的笔记库，并由你掌控的令牌保护。',
      changes: [
        '在“设置 → 智能体”中开启 MCP 服务器；它只监听 127.0.0.1。',
        '每个请求都需要携带令牌，你可以随时更换。',
        '复制为常用智能体客户端准备好的配置片段。',
        '在设置中把 `vaskel` 命令行安装到 `~/.local/bin`。',
      ],
    },
  },
  {
    version: '0.12.2',
    dateTime: '2026-10-27',
    summary: 'A fix for notes saved while another app was writing them.',
    changes: ['A save that raced with another app no longer keeps both texts twice in the history.'],
    zh: {
      summary: '修复在其他应用写入时保存笔记的问题。',
      changes: ['与其他应用同时写入时，保存不再在历史中重复保留两份文本。'],
    },
  },
  {
    version: '0.12.1',
    dateTime: '2026-10-27',
    summary: 'Small fixes to merging.',
    changes: [
      'Merged notes keep their final line break.',
      'The notice after a merge names the app or agent that changed the note.',
    ],
    zh: {
      summary: '合并功能的小修复。',
      changes: ['合并后的笔记保留末尾的换行。', '合并后的提示会说明是哪个应用或智能体修改了笔记。'],
    },
  },
  {
    version: '0.12.0',
    dateTime: '2026-10-26',
    summary: 'When a note changes on disk while you edit it, Vaskel merges both versions instead of overwriting one.',
    changes: [
      'Edits from other apps and from agents are merged line by line with yours.',
      'Where both changed the same lines, your text wins and the other one is kept in the note history.',
      'A notice tells you when a note was merged, with a link to its history.',
      'Files changed outside Vaskel reload in open tabs.',
    ],
    zh: {
      summary: '编辑时笔记在磁盘上发生变化，Vaskel 会合并两个版本，而不是覆盖其中之一。',
      changes: [
        '来自其他应用和智能体的修改会与你的修改逐行合并。',
        '双方改动了同一行时，以你的文字为准，另一份保存在笔记历史中。',
        '笔记被合并时会有提示，并附带查看历史的链接。',
        '在 Vaskel 之外修改的文件会在已打开的标签页中重新载入。',
      ],
    },
  },
  {
    version: '0.11.0',
    dateTime: '2026-10-24',
    summary: 'The library: browse your folders as cards, with a preview of every note.',
    changes: [
      'Open the library from the sidebar or the command palette.',
      'Each note shows its title, its first lines and when it was last changed.',
      'Drag notes onto folders to move them; links to them are updated.',
      'Deep links like `vaskel://open?folder=Projects` open a folder in the library.',
    ],
    zh: {
      summary: '资料库：以卡片形式浏览文件夹，每篇笔记都有预览。',
      changes: [
        '从侧边栏或命令面板打开资料库。',
        '每篇笔记显示标题、开头几行和最后修改时间。',
        '把笔记拖到文件夹上即可移动，指向它们的链接会随之更新。',
        '`vaskel://open?folder=Projects` 这样的深度链接会在资料库中打开文件夹。',
      ],
    },
  },
  {
    version: '0.10.2',
    dateTime: '2026-10-24',
    summary: 'Import fixes.',
    changes: [
      'Images with spaces in their names are found after an import.',
      'Imported notes keep their modification times.',
    ],
    zh: { summary: '导入功能修复。', changes: ['导入后能找到文件名含空格的图片。', '导入的笔记保留原有的修改时间。'] },
  },
  {
    version: '0.10.1',
    dateTime: '2026-10-24',
    summary: 'A fix for imports from Logseq.',
    changes: ['Journals of a Logseq graph are imported into the daily notes folder.'],
    zh: { summary: '修复从 Logseq 导入的问题。', changes: ['Logseq 图谱中的日志会导入到每日笔记文件夹。'] },
  },
  {
    version: '0.10.0',
    dateTime: '2026-10-23',
    summary: 'Bring your notes along: import from Obsidian, Logseq, iA Writer or any folder of Markdown files.',
    changes: [
      'Vaults and graphs of other apps are found for you; pick one and import it into a folder of its own.',
      'Wiki links, embedded images and attachments come along and keep working.',
      'Links that could not be resolved are listed after the import.',
      'Older to-do and bookmark lists of Vaskel become ordinary notes.',
    ],
    zh: {
      summary: '带上你的笔记：从 Obsidian、Logseq、iA Writer 或任意 Markdown 文件夹导入。',
      changes: [
        '自动找到其他应用的笔记库和图谱；选中一个，即可导入到单独的文件夹中。',
        'Wiki 链接、嵌入的图片和附件一并导入，并且照常可用。',
        '导入结束后会列出无法解析的链接。',
        'Vaskel 早期的待办清单和书签清单会变成普通笔记。',
      ],
    },
  },
];
