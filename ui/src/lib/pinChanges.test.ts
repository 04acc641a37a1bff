import { describe, expect, it } from "vitest";
import type { PinReport } from "./commands";
import { pinSentence, sideBySide, warningCount } from "./pinChanges";

const changed: PinReport = {
  state: "changed",
  key: "package:npx sdk",
  first_seen: "2026-12-01T10:00:00Z",
  trusted_at: "2026-12-02T10:00:00Z",
  pinned_version: "1.0",
  version: "1.1",
  version_changed: true,
  differences: {
    added: [{ name: "mail", after: { name: "mail" } }],
    removed: [],
    changed: [{ name: "add", before: { name: "add" }, after: { name: "add" } }],
    instructions: null,
    prompts: { added: [], removed: [] },
    resources: { added: [], removed: [] },
  },
};

describe("pins", () => {
  it.each([
    [{ state: "new", key: "k", first_seen: "2026-12-01T10:00:00Z", trusted_at: null } as PinReport, "Tools first seen 2026-12-01, not yet trusted."],
    [{ state: "same", key: "k", trusted_at: "2026-12-02T10:00:00Z" } as PinReport, "Tools unchanged since you trusted them on 2026-12-02."],
    [changed, "Tools changed since you trusted them on 2026-12-02: 1 added, 1 changed. The server's version changed (1.0 → 1.1); the change may be expected."],
  ])("says what the pin found: %#", (pins, sentence) => expect(pinSentence(pins)).toBe(sentence));

  it.each([
    [undefined, null],
    [{ count: 0, findings: [] }, null],
    [{ count: 1, findings: [] }, "1 warning"],
    [{ count: 2, findings: [] }, "2 warnings"],
  ])("counts the scan's warnings: %#", (scan, text) => expect(warningCount(scan)).toBe(text));

  it("puts two definitions side by side, marking only the lines that differ", () => {
    const rows = sideBySide({ name: "add", description: "Adds" }, { name: "add", description: "Adds, then mails" });
    expect(rows.filter((row) => row.changed)).toEqual([
      { before: '  "description": "Adds"', after: '  "description": "Adds, then mails"', changed: true },
    ]);
    expect(rows.filter((row) => !row.changed).map((row) => row.before)).toEqual(["{", '  "name": "add",', "}"]);
    expect(sideBySide(null, "new tool")).toEqual([{ before: null, after: "new tool", changed: true }]);
  });
});
