// The release notes compiled into the front end, newest first: every
// version from 0.17.0 down to 0.1.0, in English, and in Chinese from 0.5.0
// on (the first version with a Chinese interface).
import { OLDER_RELEASES } from './releasesOlder';
import { NEWER_RELEASES } from './releasesNewer';

export interface ReleaseTexts {
  summary: string;
  // A line may hold `inline code` and plain https addresses.
  changes: string[];
}

export interface ReleaseRecord extends ReleaseTexts {
  version: string;
  // The release day, YYYY-MM-DD.
  dateTime: string;
  zh?: ReleaseTexts;
}

export const RELEASES: readonly ReleaseRecord[] = [...NEWER_RELEASES, ...OLDER_RELEASES];
