// Pure helpers of the pins: what a test's pin report says, and a side-by-side difference of two
// tool definitions, line by line.
import type { PinReport, ScanReport, ToolDefinition } from "./commands";

// "2 warnings", "1 warning".
export const warningCount = (scan: ScanReport | undefined) =>
  scan && scan.count > 0 ? `${scan.count} warning${scan.count === 1 ? "" : "s"}` : null;

// The date part of a pin's time ("2026-12-15T01:02:03Z" → "2026-12-15").
const day = (at: string | null | undefined) => (at ?? "").slice(0, 10);

// What the pin says, in a sentence; null when there is nothing to say.
export function pinSentence(pins: PinReport | undefined): string | null {
  if (!pins) return null;
  if (pins.state === "unavailable") return `Tools not compared with their pin: ${pins.error ?? ""}`;
  const version = pins.version_changed ? ` The server's version changed (${pins.pinned_version ?? "none"} → ${pins.version ?? "none"}); the change may be expected.` : "";
  if (pins.state === "new") return `Tools first seen ${day(pins.first_seen)}, not yet trusted.${version}`;
  if (pins.state === "same") return `Tools unchanged since you trusted them on ${day(pins.trusted_at)}.${version}`;
  const d = pins.differences;
  const parts = [
    d && d.added.length > 0 ? `${d.added.length} added` : "",
    d && d.removed.length > 0 ? `${d.removed.length} removed` : "",
    d && d.changed.length > 0 ? `${d.changed.length} changed` : "",
    d && d.instructions ? "instructions changed" : "",
  ].filter(Boolean);
  const since = pins.trusted_at ? `since you trusted them on ${day(pins.trusted_at)}` : `since first seen ${day(pins.first_seen)}`;
  return `Tools changed ${since}: ${parts.join(", ") || "prompts or resources changed"}.${version}`;
}

export interface DiffRow {
  before: string | null;
  after: string | null;
  changed: boolean;
}

const lines = (tool: ToolDefinition | string | null | undefined) =>
  tool == null ? [] : (typeof tool === "string" ? tool : JSON.stringify(tool, null, 2)).split("\n");

// The two texts side by side, matched on their longest common run of lines.
export function sideBySide(before: ToolDefinition | string | null | undefined, after: ToolDefinition | string | null | undefined): DiffRow[] {
  const a = lines(before);
  const b = lines(after);
  const common: number[][] = Array.from({ length: a.length + 1 }, () => new Array<number>(b.length + 1).fill(0));
  for (let i = a.length - 1; i >= 0; i--) {
    for (let j = b.length - 1; j >= 0; j--) common[i][j] = a[i] === b[j] ? common[i + 1][j + 1] + 1 : Math.max(common[i + 1][j], common[i][j + 1]);
  }
  const rows: DiffRow[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (i < a.length && j < b.length && a[i] === b[j]) {
      rows.push({ before: a[i++], after: b[j++], changed: false });
    } else if (j < b.length && (i >= a.length || common[i][j + 1] >= common[i + 1][j])) {
      rows.push({ before: null, after: b[j++], changed: true });
    } else {
      rows.push({ before: a[i++], after: null, changed: true });
    }
  }
  return paired(rows);
}

// Within each run of changed lines, the old lines face the new ones that replaced them.
function paired(rows: DiffRow[]): DiffRow[] {
  const out: DiffRow[] = [];
  for (let start = 0; start < rows.length; ) {
    if (!rows[start].changed) {
      out.push(rows[start++]);
      continue;
    }
    let end = start;
    while (end < rows.length && rows[end].changed) end++;
    const run = rows.slice(start, end);
    const before = run.flatMap((row) => (row.before === null ? [] : [row.before]));
    const after = run.flatMap((row) => (row.after === null ? [] : [row.after]));
    for (let i = 0; i < Math.max(before.length, after.length); i++) out.push({ before: before[i] ?? null, after: after[i] ?? null, changed: true });
    start = end;
  }
  return out;
}
