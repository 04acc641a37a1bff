import { describe, expect, test } from "vitest";
import { changesSentence, restoreQuestion } from "./backupChanges";

const none = { adds: [], removes: [], changes: [] };

describe("what a restore would do, in words", () => {
  test.each([
    [{ ...none, adds: ["github"] }, "Restoring it adds github."],
    [{ adds: ["a", "b"], removes: ["c"], changes: ["d", "e", "f"] }, "Restoring it adds a and b, removes c and changes d, e and f."],
    [none, "Same servers as now."],
    [{ ...none, adds: ["kept"], unreadable: "bad" }, "The file can't be read now, so restoring it puts back kept."],
    [{ ...none, unreadable: "bad" }, "The file can't be read now, so it holds no servers."],
  ])("%j", (changes, expected) => expect(changesSentence(changes)).toBe(expected));

  test("the question names the app and what changes, or only the app when that is unknown", () => {
    expect(restoreQuestion("Codex", { ...none, removes: ["copied"] })).toBe("Replace Codex's file with this backup? This removes copied.");
    expect(restoreQuestion("Codex", none)).toBe(
      "Replace Codex's file with this backup? Its servers are the same as now; only the file's other settings go back.",
    );
    expect(restoreQuestion("Codex", { error: "Backup not found" })).toBe("Replace Codex's file with this backup?");
    expect(restoreQuestion("Codex", undefined)).toBe("Replace Codex's file with this backup?");
  });
});
