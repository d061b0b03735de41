// The English getting-started notes. Links between them use "note:<rel>";
// guide::seed turns those into ordinary links when it writes them.
#include <array>

#include "settings/guide.hpp"

namespace vaskel::guide {

namespace {

// The numbered list follows the array below from its third entry on, so a guide that is added,
// moved or renamed has to change in both places. resolve_links looks no target up: it takes the
// text up to the next ")" as the rel, so a misspelt one becomes a link to a missing note.
// "](note:Playground.md)" comes out as "](", then rel_to_href("Playground.md"), then ")".
constexpr std::string_view welcome = R"md(# Welcome to Vaskel

Vaskel is a notes app for plain Markdown files. Every note in this vault is an ordinary `.md` file in its `notes` folder, so other editors, sync services and backup tools can read it too. There is no account and no cloud of our own: what you see here is on your disk.

> [!tip] Try things out
> The [Playground](note:Playground.md) is a blank page for experiments. Type in it, break it, delete it.

## Your first five minutes

⌘ is the Command key; Ctrl works as well. Tick each box when you have tried it.

- [ ] Press ⌘K to open the command palette and look around
- [ ] Press ⌘N to make a new note
- [ ] Press ⌘J to open today's note
- [ ] Press ⌘⇧K to search all notes
- [ ] Press ⌘\ to hide and show the sidebar
- [ ] Press ⌘, to open the settings

## The guides

1. [Writing and formatting](note:Getting started/Writing and formatting.md)
2. [Links, backlinks and the graph](note:Getting started/Links, backlinks and the graph.md)
3. [Find your way around](note:Getting started/Find your way around.md)
4. [Projects and tasks](note:Getting started/Projects and tasks.md)
5. [Working with AI agents](note:Getting started/Working with AI agents.md)
6. [Make it yours](note:Getting started/Make it yours.md)
7. [The example project](note:Getting started/Example project/Tasks.md)

When a new version arrives, the "What's new" dialog shows what changed; you can open it again at any time from the command palette.
)md";

// No "](note:" occurs here, so resolve_links leaves its loop at the first search and copies the
// page whole. seed checks just whether the path is taken: a page the user has edited survives a
// second call, while a deleted one would be written again.
constexpr std::string_view playground = R"md(# Playground

This page is yours to mess up. A few ideas to try:

- Type `## ` at the start of a line to make a heading
- Type `- [ ] ` to start a task, then tick it
- Type `[[` and a few letters to link to another note
- Type `/` on an empty line to open the block menu
- Select a few words to format them
- Paste an image straight from the clipboard

---

)md";

// The callouts, tables and footnote pair are working Markdown, not quoted samples. The raw string
// keeps backslashes as typed, which formulas such as \frac need. "[!note]" passes through
// resolve_links because its "]" is not followed by "(note:"; code fences get no exemption, so a
// literal "](note:" inside one would be rewritten too.
constexpr std::string_view writing = R"md(# Writing and formatting

Vaskel shows your Markdown formatted while you write, and saves it as plain Markdown. Everything on this page is ordinary text in the file.

## Formatting as you type

| Type | To get |
|---|---|
| `# ` to `### ` | a heading |
| `**bold**` | **bold** |
| `*italic*` | *italic* |
| `~~struck~~` | ~~struck~~ |
| `` `code` `` | `code` |
| `- ` or `* ` | a bullet list |
| `1. ` | a numbered list |
| `- [ ] ` | a task |
| `> ` | a quote |
| `---` | a divider |
| `/` | the block menu |

## Tasks

A task is a list item with a box, and it has one of four states:

- [ ] A task to do
- [/] A task in progress
- [x] A finished task
- [-] A canceled task

Click a box to finish a task. Type `[/] ` or `[-] ` at the start of a task to mark it in progress or canceled.

## Callouts

A quote that begins with a marker becomes a callout:

> [!note] A note
> Callouts come in five kinds: note, tip, important, warning and caution.

> [!warning] Careful
> The marker is plain text, so other apps show an ordinary quote.

## Tables

| Fruit | Colour |
|---|---|
| Apple | Red |
| Banana | Yellow |

The buttons at the edge of a table add a row or a column.

## Footnotes

Put a marker in the text[^1] and the footnote itself at the end of the page.

[^1]: Like this. Footnotes stay plain text too.

## Code and math

```python
def greet(name):
    return f"Hello, {name}!"
```

A code block named `mermaid` is drawn as a diagram. Inline math goes between dollar signs, like $e^{i\pi} + 1 = 0$, and a block of math between double dollar signs:

$$\int_0^1 x^2\,dx = \frac{1}{3}$$

## Images

Paste or drop an image into a note. It is kept in the vault's `.vaskel/assets` folder and linked from the note, so the note stays plain Markdown.

Next: [Links, backlinks and the graph](note:Getting started/Links, backlinks and the graph.md), or jump ahead to [Projects and tasks](note:Getting started/Projects and tasks.md).
)md";

// The closing line holds three links. resolve_links resumes one byte past each ")", so they are
// rewritten in turn and the text between them is copied. Commas and spaces in a target are fine,
// since ")" alone ends it; for the same reason a rel that is linked to must not contain ")".
constexpr std::string_view links = R"md(# Links, backlinks and the graph

## Linking notes

Type `[[` and the first letters of a note's name to link to it, like this link back to [Welcome](note:Welcome.md). Links are ordinary Markdown links, and they follow a note when you rename or move it.

## Backlinks and unlinked mentions

Under every note you find the notes that link to it. Below them, unlinked mentions list the places that name the note without linking to it; one click turns a mention into a link.

## The graph

The graph draws your notes as dots and their links as lines, so you can see which notes belong together. Open it from the command palette.

## Tags

Write `#` and a word anywhere in a note to tag it, like #guide. Tags can be nested with a slash, like #guide/links. The tags list and the search find every note with a tag.

Back to [Welcome](note:Welcome.md) · Previous: [Writing and formatting](note:Getting started/Writing and formatting.md) · Next: [Find your way around](note:Getting started/Find your way around.md)
)md";

// The bracket and backslash shortcuts are copied as they stand: a raw string has no escapes, and a
// lone "]" starts no link. The key symbols are multi-byte UTF-8 with no ASCII bytes in them, so
// the search for "](note:" cannot match inside one.
constexpr std::string_view find = R"md(# Find your way around

## The command palette

⌘K opens notes by name and runs every command of the app. ⌘⇧K searches the text of all notes.

## Tabs and split view

Notes open in tabs. ⌘⇧\ splits the pane, up to four notes side by side; ⌘1 to ⌘4 jump to a pane and ⌘. goes to the next one. ⌘[ and ⌘] go back and forward, and ⌘W closes the tab.

## The sidebar

The sidebar holds your pinned notes and the note tree. Drag notes to move them and right-click for more. ⌘\ hides and shows it.

## The library

The library shows a folder as a grid of cards, each with a glimpse of its first page. Open it from the sidebar or the command palette.

## Daily notes

⌘J opens today's note in the `journal` folder. Save a template named "daily" and every new day starts from it.

## Focus mode

⌘⇧F hides everything but the page. ⌘⇧P fades all but the paragraph you are writing.

## History

Every save keeps the previous version of a note. The history button beside the word count shows the older versions and brings one back.

Next: [Projects and tasks](note:Getting started/Projects and tasks.md)
)md";

// The marker name quoted here is the one seed writes into the example project, so a change to
// project_marker in guide.cpp has to reach this text too. The legend explains the sample line
// using that line's own tag, date and agent name; change them together.
constexpr std::string_view projects = R"md(# Projects and tasks

## Make a project

Any folder can be a project: right-click it in the sidebar and choose "Set as project". Vaskel marks the folder with a small `.vaskel-project` file. The project's tasks are the task lines of its notes, usually kept in `Tasks.md` and `Backlog.md`.

## The task line

A task is one line of Markdown:

```
- [/] Write the launch post #writing !high @2026-12-01 +claude
```

- `[ ]`, `[/]`, `[x]` and `[-]`: to do, doing, done and canceled
- `!urgent`, `!high`, `!medium` and `!low`: the priority
- `@2026-12-01`: the due date
- `#writing`: a tag
- `+claude`: the agent working on it
- `◷`, `✓` or `✗` followed by a date: when the task was created, done or canceled

Vaskel writes the dates for you when you add or close a task.

## The board

The projects view shows a project's tasks as a board with a column for each state. Drag a card to another column and the line in the note changes with it. J and K move between cards, X changes the status, 1 to 4 set the priority and C adds a task.

See it at work in the [example project](note:Getting started/Example project/Tasks.md), then read about [working with AI agents](note:Getting started/Working with AI agents.md).
)md";

// The last two access levels say "also" and build on the one above, so their order carries
// meaning. The ")" in "Agents (MCP)" does not disturb the links, because a ")" is looked for only
// after a "](note:" has been found.
constexpr std::string_view agents = R"md(# Working with AI agents

## Connect an agent

Vaskel speaks the Model Context Protocol (MCP), so agents such as Claude Code, Codex or Cursor can read and edit this vault. Open Settings, go to Agents (MCP), choose your client and copy its setup line. Agents that run commands start `vaskel mcp` themselves; the others connect to the local endpoint with a token.

## Access levels

You decide for each vault what agents may do:

- Off: agents can't use this vault.
- Read only: list, read and search notes; see links and open tasks.
- Read & write: also create, edit and append to notes, add to daily notes and tick tasks.
- Full access: also rename, move and delete. Deleted notes go to the Trash.

Every edit an agent makes keeps the previous version in the note's history, and the agent activity view shows who changed what.

## Agents and projects

An agent can claim a task of a project, mark it as doing and finish it, just as you do on the board. A claimed task carries the agent's name, like `+claude`, so you see at a glance who is on it.

Next: [Make it yours](note:Getting started/Make it yours.md)
)md";

// The last guide of the reading chain, so it links back to Welcome where the others have a "Next".
// The folders it names have to agree with vault::notes_dir, where seed puts the notes, and
// vault::data_dir, which holds the templates.
constexpr std::string_view yours = R"md(# Make it yours

## Themes

Choose light, dark or the system's mode in Settings under Appearance, and pick a palette for each. ⌘⇧D cycles through the modes.

## Typography

Set the text size, the line width and the line height in Settings under Appearance. ⌘= and ⌘− make the text bigger and smaller, ⌘0 resets it.

## Export

Print a note, or export it as PDF, as HTML or as rich text to paste into other apps. Paper size and margins for PDF are in Settings under Export.

## Backups

Choose a backup folder in Settings under Vault, best one that syncs to the cloud. Vaskel then writes a zip of the vault once a day and keeps a week of daily archives, the newest of each recent week and one for each of the last six months. Restore by unzipping.

## Where the files are

Everything of a vault lives in its folder: the notes in `notes`, and images, templates and note history in the hidden `.vaskel` folder. Your settings are kept in your user folder, not in the vault.

Back to [Welcome](note:Welcome.md)
)md";

// Shows all four task states: one done, one doing, two to do and one canceled. The indented line
// has no box, so it is a plain sub-item of the draft task. Adjacent literals are joined into one
// string, and each needs its own "\n", or two tasks would run together on one line.
constexpr std::string_view tasks =
    "# Tasks\n"
    "\n"
    "An example project. Change a status on the board and watch this file change with it.\n"
    "\n"
    "- [x] Pick a name #planning\n"
    "- [/] Write the first draft !high\n"
    "  - Start with the problem, not the features\n"
    "- [ ] Ask two friends to read it !medium @2026-12-15\n"
    "- [ ] Make a cover image #design !low\n"
    "- [-] Print it on paper\n";

// seed walks this in order and stops at the first failure, so order decides what is already on
// disk by then. A rel starts at the notes folder and must be unique: a repeated one would find its
// path taken and be skipped. The last entry's folder has to equal example_project(false), or the
// project marker lands away from the task file. A tenth entry does not compile until the count is
// raised; a count set too high would add notes with an empty rel.
constexpr std::array<GuideNote, 9> all{{
    {"Welcome.md", welcome},
    {"Playground.md", playground},
    {"Getting started/Writing and formatting.md", writing},
    {"Getting started/Links, backlinks and the graph.md", links},
    {"Getting started/Find your way around.md", find},
    {"Getting started/Projects and tasks.md", projects},
    {"Getting started/Working with AI agents.md", agents},
    {"Getting started/Make it yours.md", yours},
    {"Getting started/Example project/Tasks.md", tasks},
}};

}  // namespace

std::span<const GuideNote> notes_en() { return all; }

}  // namespace vaskel::guide
