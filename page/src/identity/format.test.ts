import { afterEach, describe, expect, test } from "vitest";
import { formatDay, formatHex16 } from "./format";

describe("formatHex16", () => {
  const cases: { value: number; text: string }[] = [
    { value: 1118, text: "0x045E" },
    { value: 0x0b12, text: "0x0B12" },
    { value: 0, text: "0x0000" },
    { value: 0xffff, text: "0xFFFF" },
    { value: 0x12345, text: "0x12345" },
  ];
  test.each(cases)("$value → $text", ({ value, text }) => {
    expect(formatHex16(value)).toBe(text);
  });
});

describe("formatDay", () => {
  const savedTz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = savedTz;
  });

  const cases: { tz: string; text: string | null | undefined; shown: string }[] = [
    { tz: "Asia/Shanghai", text: undefined, shown: "—" },
    { tz: "Asia/Shanghai", text: null, shown: "—" },
    { tz: "Asia/Shanghai", text: "", shown: "—" },
    { tz: "Asia/Shanghai", text: "2026-03-05", shown: "2026/03/05" },
    { tz: "Asia/Shanghai", text: "2026-03-05T20:30:00Z", shown: "2026/03/06" },
    { tz: "Asia/Shanghai", text: "2026-03-05T23:30:00", shown: "2026/03/05" },
    // A date alone is midnight UTC, which is still the day before west of UTC.
    { tz: "America/New_York", text: "2026-03-05", shown: "2026/03/04" },
    { tz: "America/New_York", text: "2026-03-05T08:00:00+08:00", shown: "2026/03/04" },
    { tz: "UTC", text: "2026-12-31T23:59:59Z", shown: "2026/12/31" },
    { tz: "UTC", text: "not a date", shown: "not a date" },
    { tz: "UTC", text: "2026-13-40", shown: "2026-13-40" },
  ];
  test.each(cases)("$text in $tz → $shown", ({ tz, text, shown }) => {
    process.env.TZ = tz;
    expect(formatDay(text)).toBe(shown);
  });
});
