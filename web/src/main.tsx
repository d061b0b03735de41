import '@fontsource/inter/latin-400.css';
import '@fontsource/inter/latin-500.css';
import '@fontsource/inter/latin-600.css';
import './styles/index.css';

import { createRoot } from 'react-dom/client';
import { applyStoredLanguage, applyTheme, installInputHygiene, storedTheme } from './app/appearance';
import { ErrorGuard } from './app/ErrorGuard';
import { windowRole } from './app/role';
import { readStored, writeStored } from './app/storage';
import { commandClient } from './ipc/commands';
import { currentWindowLabel } from './ipc/shell';
import { useUiStore } from './stores/uiStore';
import { MainWindow } from './windows/main/MainWindow';
import { PrintWindow } from './windows/print/PrintWindow';
import { SettingsWindow } from './windows/settings/SettingsWindow';

const ZOOMS = ['0.8', '0.9', '1', '1.1', '1.25', '1.4', '1.6'];

function applyTypography(value: unknown) {
  if (value && typeof value === 'object') writeStored('vaskel:typography', JSON.stringify(value));
}

applyStoredLanguage();
applyTheme(storedTheme());
installInputHygiene();

let label: string | null = null;
try {
  label = currentWindowLabel();
} catch {
  label = null;
}
const role = windowRole(label);

if (role !== 'print') {
  commandClient.getTypography().then(applyTypography, () => {});
  commandClient.getTypewriterScroll().then((v) => useUiStore.getState().setTypewriterScroll(v !== false), () => {});
  commandClient.getParagraphFocus().then((v) => useUiStore.getState().setParagraphFocus(v === true), () => {});
}
if (role === 'main') {
  const zoom = readStored('vaskel:noteZoom');
  document.documentElement.style.setProperty('--note-zoom', zoom && ZOOMS.includes(zoom) ? zoom : '1');
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <ErrorGuard>
      {role === 'settings' ? <SettingsWindow /> : role === 'print' ? <PrintWindow /> : <MainWindow />}
    </ErrorGuard>,
  );
}
