// "Save note as template": the open note's text into the vault's templates
// folder under a name; new notes can be made from it later.
import { useRef, useState } from 'react';
import { Button } from '../../components/Button';
import { Modal } from '../../components/Modal';
import { notify, toastError } from '../../components/toast';
import { commandClient } from '../../ipc/commands';
import { useT } from '../../texts';

export interface SaveTemplateProps {
  defaultName: string;
  // The note's current text, its unsaved edits saved first.
  text(): Promise<string>;
  onClose(): void;
}

export function SaveTemplateDialog({ defaultName, text, onClose }: SaveTemplateProps) {
  const t = useT();
  const [name, setName] = useState(defaultName);
  const [saving, setSaving] = useState(false);
  const busy = useRef(false);
  const trimmed = name.trim();

  const save = async () => {
    if (busy.current || trimmed === '') return;
    busy.current = true;
    setSaving(true);
    try {
      await commandClient.writeTemplate(trimmed, await text());
      notify(t('templates.saved'), { description: trimmed });
      onClose();
    } catch (e) {
      toastError(e);
      busy.current = false;
      setSaving(false);
    }
  };

  return (
    <Modal label={t('templates.save')} onClose={onClose} width={400}>
      <form
        className="flex flex-col gap-3 p-4"
        data-testid="template-dialog"
        onSubmit={(ev) => {
          ev.preventDefault();
          void save();
        }}
      >
        <h2 className="text-[14px] font-semibold">{t('templates.save')}</h2>
        <label className="flex flex-col gap-1.5 text-[12px] text-muted">
          {t('templates.name')}
          <input
            value={name}
            autoFocus
            placeholder={t('templates.name')}
            data-testid="template-name"
            spellCheck={false}
            className="h-8 rounded-md border border-line bg-bg px-2.5 text-[13px] text-ink outline-none placeholder:text-faint focus:border-accent focus:shadow-[0_0_0_3px_color-mix(in_srgb,var(--accent)_18%,transparent)]"
            onChange={(ev) => setName(ev.target.value)}
            onFocus={(ev) => ev.currentTarget.select()}
          />
        </label>
        <div className="flex justify-end gap-2 pt-1">
          <Button variant="ghost" onClick={onClose}>
            {t('common.cancel')}
          </Button>
          {/* While saving it keeps the focus (so Escape still reaches the dialog) and does nothing. */}
          <Button
            variant="primary"
            type="submit"
            disabled={trimmed === ''}
            aria-disabled={saving}
            className="aria-disabled:opacity-45"
            data-testid="template-save"
          >
            {t('common.save')}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
