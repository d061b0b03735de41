import './styles/index.css';

import { createRoot } from 'react-dom/client';
import { ErrorGuard } from './components/ErrorGuard';
import { installInputHygiene } from './lib/inputHygiene';
import { windowRole } from './lib/role';
import {
  applyNoteZoom,
  applyPalettes,
  applyPrintLook,
  applyTheme,
  applyTypography,
  storedPalettes,
  storedTheme,
  storedTypography,
  storedZoom,
} from './models/appearance/appearance';
import { commandClient } from './ipc/commands';
import { currentWindowLabel } from './ipc/shell';
import { useUiStore } from './stores/uiStore';
import { applyLanguage, currentLanguage } from './texts';
import { MainWindow } from './windows/main/MainWindow';
import { PrintWindow } from './windows/print/PrintWindow';
import { SettingsWindow } from './windows/settings/SettingsWindow';

// The stored look and language, before anything renders.
applyLanguage(currentLanguage());
applyPalettes(storedPalettes());
applyTheme(storedTheme());
installInputHygiene();

let label: string | null = null;
try {
  label = currentWindowLabel();
} catch {
  label = null;
}
const role = windowRole(label);

if (role === 'print') {
  applyPrintLook();
} else {
  applyTypography(storedTypography());
  commandClient.getTypography().then(applyTypography, () => {});
  commandClient.getTypewriterScroll().then(
    (v) => useUiStore.getState().setTypewriterScroll(v !== false),
    () => {},
  );
  commandClient.getParagraphFocus().then(
    (v) => useUiStore.getState().setParagraphFocus(v === true),
    () => {},
  );
}
if (role === 'main') applyNoteZoom(storedZoom());

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <ErrorGuard>
      {role === 'settings' ? <SettingsWindow /> : role === 'print' ? <PrintWindow /> : <MainWindow />}
    </ErrorGuard>,
  );
}
