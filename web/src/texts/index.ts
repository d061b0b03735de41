import { en, type TextKey } from './en';

export type { TextKey };

// Placeholders in double or single braces take the named values; one
// without a value stays as written.
export function fill(text: string, values: Record<string, string | number> = {}): string {
  return text.replace(/\{\{(\w+)\}\}|\{(\w+)\}/g, (whole, a: string | undefined, b: string | undefined) => {
    const name = (a ?? b) as string;
    return Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole;
  });
}

export function t(key: TextKey, values?: Record<string, string | number>): string {
  return fill(en[key] ?? key, values);
}
