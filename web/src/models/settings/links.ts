// The maker's pages the settings open in the default browser.
import type { Language } from '../../texts';

export const WEBSITE_URL = 'https://vaskel.app';
export const DISCUSSIONS_URL = 'https://github.com/vaskel-app/vaskel/discussions';

export function releaseNotesUrl(language: Language): string {
  return language === 'zh-CN' ? `${WEBSITE_URL}/zh/changelog` : `${WEBSITE_URL}/changelog`;
}

export function hostName(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}
