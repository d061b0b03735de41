// Editor: writing aids, the caret, the outline's sound, and where pasted
// images go.
import { IconLoader2 } from '@tabler/icons-react';
import { useEffect, useState } from 'react';
import { Button } from '../../components/Button';
import { notify, toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { useVaultStore } from '../../stores/vaultStore';
import { t as text, useT } from '../../texts';
import { shortUrl, TEST_PNG } from './imageUpload';
import { FreeRow, Group, Page, Row } from '../../components/settings/layout';
import { Segmented } from './Segmented';
import { Switch } from './Switch';
import { ToggleRow } from './ToggleRow';

type Mode = 'local' | 'custom';

function ImageUploadGroup() {
  const t = useT();
  const upload = useVaultStore((s) => s.imageUpload);
  const mode: Mode = upload.mode === 'custom' ? 'custom' : 'local';
  const [command, setCommand] = useState(upload.command);
  const [verifying, setVerifying] = useState(false);

  // The field follows the stored command when it changes elsewhere.
  useEffect(() => setCommand(upload.command), [upload.command]);

  const store = (next: Mode, cmd: string) => useVaultStore.getState().setImageUpload({ mode: next, command: cmd });
  const commit = () => {
    const trimmed = command.trim();
    if (trimmed !== upload.command.trim()) store(mode, trimmed);
  };
  const verify = async () => {
    const trimmed = command.trim();
    if (!trimmed) {
      notify(text('settings.imageUpload.saveFirst'));
      return;
    }
    setVerifying(true);
    try {
      const url = await commandClient.uploadImage(TEST_PNG, 'png', trimmed);
      notify(text('settings.imageUpload.verified', { url: shortUrl(String(url)) }));
    } catch (e) {
      toastError(e);
    } finally {
      setVerifying(false);
    }
  };

  return (
    <Group title={t('settings.imageUpload')} keywords="image upload picgo 图片 上传 图床">
      <Row label={t('settings.imageUpload.mode')} hint={t('settings.imageUpload.modeDetail')}>
        <Segmented<Mode>
          label={t('settings.imageUpload.mode')}
          value={mode}
          onChange={(v) => store(v, command.trim())}
          options={[
            { value: 'local', label: t('settings.imageUpload.off') },
            { value: 'custom', label: t('settings.imageUpload.custom') },
          ]}
        />
      </Row>
      {mode === 'custom' && (
        <FreeRow label={t('settings.imageUpload.commandLabel')} keywords="picgo command 命令">
          <div className="flex items-center gap-2">
            <input
              type="text"
              aria-label={t('settings.imageUpload.commandLabel')}
              value={command}
              placeholder={t('settings.imageUpload.commandPlaceholder')}
              spellCheck={false}
              autoCapitalize="off"
              autoCorrect="off"
              autoComplete="off"
              className="h-8 min-w-0 flex-1 rounded-md border border-line bg-panel px-2.5 font-mono text-[12.5px] text-ink outline-none placeholder:text-faint focus:border-faint"
              onChange={(ev) => setCommand(ev.target.value)}
              onBlur={commit}
              onKeyDown={(ev) => {
                if (ev.key === 'Enter') {
                  ev.preventDefault();
                  ev.currentTarget.blur();
                }
              }}
            />
            <Button size="sm" disabled={verifying} onClick={() => void verify()} data-testid="verify-upload">
              {verifying && <IconLoader2 size={13} className="animate-spin" />}
              {verifying ? t('settings.imageUpload.verifying') : t('settings.imageUpload.verify')}
            </Button>
          </div>
          <p className="mt-1.5 text-[12px] leading-[1.45] text-muted">{t('settings.imageUpload.commandHint')}</p>
        </FreeRow>
      )}
    </Group>
  );
}

export function EditorSection() {
  const t = useT();
  const cursorAnimation = useVaultStore((s) => s.cursorAnimation);
  const outlineSound = useVaultStore((s) => s.outlineSound);
  const store = useVaultStore.getState;
  return (
    <Page id="editor" title={t('settings.section.editor')}>
      <Group title={t('settings.writing')} keywords="focus typewriter 专注 打字机 写作">
        <ToggleRow
          label={t('settings.typewriter')}
          hint={t('settings.typewriterDetail')}
          read={commandClient.getTypewriterScroll}
          write={commandClient.setTypewriterScroll}
          fallback
          field="typewriterScroll"
        />
        <ToggleRow
          label={t('settings.paragraphFocus')}
          hint={t('settings.paragraphFocusDetail')}
          read={commandClient.getParagraphFocus}
          write={commandClient.setParagraphFocus}
          fallback={false}
          field="paragraphFocus"
        />
        <Row label={t('settings.cursorAnimation')} hint={t('settings.cursorAnimationDetail')} keywords="caret 光标">
          <Switch
            label={t('settings.cursorAnimation')}
            on={cursorAnimation}
            onChange={(on) => store().setCursorAnimation(on)}
          />
        </Row>
        <Row label={t('settings.outlineSound')} hint={t('settings.outlineSoundDetail')} keywords="sound 音效">
          <Switch label={t('settings.outlineSound')} on={outlineSound} onChange={(on) => store().setOutlineSound(on)} />
        </Row>
      </Group>
      <ImageUploadGroup />
    </Page>
  );
}
