import { DragRegion } from '../../app/DragRegion';
import { t } from '../../texts';

export function SettingsWindow() {
  return (
    <div className="flex h-screen flex-col" data-window="settings">
      <DragRegion className="flex h-12 shrink-0 items-center justify-center border-b border-neutral-200 dark:border-neutral-800">
        <h1 className="text-sm font-semibold">{t('common.settings')}</h1>
      </DragRegion>
      <div className="flex-1" />
    </div>
  );
}
