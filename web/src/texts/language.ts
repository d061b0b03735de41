// Which language a window shows: the stored one at load, then the back
// end's setting; on a first run on a Chinese system, Chinese.
import { broadcastSettings } from '../lib/broadcast';
import { commandClient } from '../ipc/commands';
import { applyLanguage, asLanguage, firstRun, systemPrefersChinese, type Language } from '.';

function systemLanguages(): string[] {
  try {
    const list = [navigator.language, ...(navigator.languages ?? [])].filter((x): x is string => typeof x === 'string');
    return list.slice(0, 1);
  } catch {
    return [];
  }
}

// The language choice: applied here, told to the other windows, stored by
// the back end (whose failure changes nothing here).
export function setLanguage(language: Language): void {
  applyLanguage(language);
  broadcastSettings({ language });
  commandClient.setLanguage(language).catch(() => {});
}

export async function languageStartup(system: string[] = systemLanguages()): Promise<void> {
  let answer: unknown;
  try {
    answer = await commandClient.getLanguage();
  } catch {
    return;
  }
  if (firstRun && answer === 'en' && systemPrefersChinese(system)) {
    setLanguage('zh-CN');
    return;
  }
  applyLanguage(asLanguage(answer));
}
