// Times of agent work as the interface shows them, in its language. The
// formatters are made once per language: making one per call costs more
// than drawing the line it is for.
import { currentLanguage } from '../../texts';

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(language: string, kind: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${language}|${kind}`;
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(language, options);
    formatters.set(key, f);
  }
  return f;
}

// Hours and minutes of a time in milliseconds.
export function clockTime(ms: number, language: string = currentLanguage()): string {
  return formatter(language, 'clock', { hour: '2-digit', minute: '2-digit' }).format(ms);
}

// The long month name, the day and the short weekday, local time.
export function longDay(ms: number, language: string = currentLanguage()): string {
  return formatter(language, 'day', { month: 'long', day: 'numeric', weekday: 'short' }).format(ms);
}

// The short month name, the day, and two-digit hour and minute.
export function shortMoment(ms: number, language: string = currentLanguage()): string {
  return formatter(language, 'moment', { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }).format(
    ms,
  );
}
