// Shortcuts: the window's keyboard shortcuts, each key in its own cap.
import { isMac } from '../../texts/keys';
import { useT, type TextKey } from '../../texts';
import { Group, Page, Row } from '../../components/settings/layout';

// Each entry's keys as written on macOS, one cap each.
export const SHORTCUTS: readonly (readonly [TextKey, readonly string[]])[] = [
  ['settings.shortcut.palette', ['⌘', 'K']],
  ['settings.shortcut.newNote', ['⌘', 'N']],
  ['settings.shortcut.dailyNote', ['⌘', 'J']],
  ['settings.shortcut.openFile', ['⌘', 'O']],
  ['settings.shortcut.find', ['⌘', 'F']],
  ['settings.shortcut.search', ['⌘', '⇧', 'K']],
  ['settings.shortcut.back', ['⌘', '[']],
  ['settings.shortcut.forward', ['⌘', ']']],
  ['settings.shortcut.split', ['⌘', '⇧', '\\']],
  ['settings.shortcut.paneJump', ['⌘', '1–4']],
  ['settings.shortcut.paneNext', ['⌘', '.']],
  ['settings.shortcut.moveUp', ['⌥', '↑']],
  ['settings.shortcut.moveDown', ['⌥', '↓']],
  ['settings.shortcut.sidebar', ['⌘', '\\']],
  ['settings.shortcut.focus', ['⌘', '⇧', 'F']],
  ['settings.shortcut.paragraphFocus', ['⌘', '⇧', 'P']],
  ['settings.shortcut.zoom', ['⌘', '= / −']],
  ['settings.shortcut.zoomReset', ['⌘', '0']],
  ['settings.shortcut.theme', ['⌘', '⇧', 'D']],
  ['settings.shortcut.settings', ['⌘', ',']],
  ['settings.shortcut.closeTab', ['⌘', 'W']],
];

const WORDS: Record<string, string> = { '⌘': 'Ctrl', '⇧': 'Shift', '⌥': 'Alt' };

// The modifier symbols as macOS shows them, their words elsewhere.
export function capText(cap: string, mac: boolean): string {
  return mac ? cap : (WORDS[cap] ?? cap);
}

export function ShortcutsSection() {
  const t = useT();
  const mac = isMac();
  return (
    <Page id="shortcuts" title={t('settings.section.shortcuts')}>
      <Group title={t('settings.shortcuts')} keywords="keyboard keys 快捷键 按键">
        {SHORTCUTS.map(([label, caps]) => (
          <Row key={label} label={t(label)} dense>
            <span className="flex items-center gap-1" aria-label={caps.map((c) => capText(c, mac)).join('+')}>
              {caps.map((cap, i) => (
                <kbd
                  key={i}
                  className="inline-flex h-[22px] min-w-[22px] items-center justify-center rounded-[5px] border border-line bg-panel px-1.5 font-sans text-[11.5px] leading-none font-medium text-muted shadow-[0_1px_0_var(--line)]"
                >
                  {capText(cap, mac)}
                </kbd>
              ))}
            </span>
          </Row>
        ))}
      </Group>
    </Page>
  );
}
