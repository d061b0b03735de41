// Shortcuts: the main window's keyboard shortcuts, each key in its own cap.
import { isMac } from '../../texts/keys';
import { useT } from '../../texts';
import { MAIN_ACTIONS } from '../shortcuts/actions';
import { Group, Page, Row } from '../../components/settings/layout';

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
        {MAIN_ACTIONS.map(({ id, label, keys: caps }) => (
          <Row key={id} label={t(label)} dense>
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
