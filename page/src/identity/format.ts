// "0x" and at least four upper-case hexadecimal digits: 1118 → 0x045E.
export function formatHex16(value: number): string {
  return "0x" + value.toString(16).toUpperCase().padStart(4, "0");
}

// A date text as the user reads it: year/month/day in the local time zone. Texts the date
// parser does not take are shown as they stand, since the service may word a date its own way.
export function formatDay(text: string | null | undefined): string {
  if (text == null || text === "") return "—";
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return date.toLocaleDateString("zh-CN", { year: "numeric", month: "2-digit", day: "2-digit" });
}
