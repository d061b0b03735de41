// The local dates and times that notes hold: YYYY-MM-DD, and stamps with a
// 24-hour time.
const pad = (n: number) => String(n).padStart(2, '0');

export const isoDate = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** The local time as a stamp writes it: YYYY-MM-DDTHH:MM. */
export const stampTime = (now: Date = new Date()) => `${isoDate(now)}T${pad(now.getHours())}:${pad(now.getMinutes())}`;
