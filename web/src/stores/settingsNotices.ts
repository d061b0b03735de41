// What the settings writers of the back end had to tell the user: a damaged
// settings file set aside (agent access was turned off with it) and saves
// that failed while the window went on. Asked for when the main window
// starts and after a vault is opened, the moments such writes happen.
import { notifyError, warn } from '../components/toast';
import { commandClient } from '../ipc/commands';
import type { SettingsNotice } from '../ipc/types';
import { t } from '../texts';

export async function showSettingsNotices(): Promise<void> {
  let notices: SettingsNotice[];
  try {
    notices = await commandClient.takeSettingsNotices();
  } catch {
    return;
  }
  for (const n of notices) {
    if (n.kind === 'setAside') {
      // Stays until dismissed: the user has to act on it.
      warn(t('toast.settingsSetAside', { aside: n.aside }), {
        description: t('toast.settingsSetAsideDetail'),
        duration: Infinity,
        closeButton: true,
      });
    } else {
      notifyError(t('toast.settingsSaveFailed', { file: n.file }), { description: n.message });
    }
  }
}
