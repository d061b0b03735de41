// Interface texts by key, in English or Simplified Chinese. Views use
// `useT()`, which re-renders them when the language changes; notifications
// and other texts made outside views use `t()`, which reads the language at
// the moment of the call.
import { create } from 'zustand';
import { readStored, writeStored } from '../lib/storage';
import { en, type TextKey } from './en';
import { zhCN } from './zh-CN';
import { withPlatformKeys } from './keys';

export type { TextKey };
export type Language = 'en' | 'zh-CN';
export type TextValues = Record<string, string | number>;

const tables: Record<Language, Record<string, string>> = { en, 'zh-CN': zhCN };

export function asLanguage(v: unknown): Language {
  return v === 'zh-CN' ? 'zh-CN' : 'en';
}

// Placeholders in double or single braces take the named values; one
// without a value stays as written.
export function fill(text: string, values: TextValues = {}): string {
  return text.replace(/\{\{(\w+)\}\}|\{(\w+)\}/g, (whole, a: string | undefined, b: string | undefined) => {
    const name = (a ?? b) as string;
    return Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole;
  });
}

// A key in neither table shows as the key itself, so a missing text is
// seen rather than hidden.
export function lookup(language: Language, key: string, values?: TextValues, mac?: boolean): string {
  const text = tables[language][key] ?? tables.en[key] ?? key;
  return withPlatformKeys(fill(text, values), mac);
}

interface LanguageState {
  language: Language;
}

// Read once at load, so the first render is already in the stored language.
const stored = readStored('vaskel:language');
// Whether this page load found no language stored: the first run.
export const firstRun = stored === null;

export const useLanguage = create<LanguageState>(() => ({ language: asLanguage(stored) }));

export function currentLanguage(): Language {
  return useLanguage.getState().language;
}

export function t(key: TextKey, values?: TextValues): string {
  return lookup(currentLanguage(), key, values);
}

export type Translate = (key: TextKey, values?: TextValues) => string;

export function useT(): Translate {
  const language = useLanguage((s) => s.language);
  return (key, values) => lookup(language, key, values);
}

// The document language attribute and the stored copy follow the language.
export function applyLanguage(language: Language): void {
  document.documentElement.lang = language;
  writeStored('vaskel:language', language);
  if (useLanguage.getState().language !== language) useLanguage.setState({ language });
}

// The system's preferred language tags begin with "zh" as a whole word.
export function systemPrefersChinese(tags: readonly string[]): boolean {
  return tags.some((tag) => /^zh(?:$|[-_])/i.test(tag));
}
