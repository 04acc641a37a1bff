import { describe, expect, it, test } from "vitest";
import { backupTime, changesSentence, restoreQuestion, sizeInKb } from "./backups";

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

describe("backupTime", () => {
  it("dates a backup by the time in its name", () => {
    const expected = new Intl.DateTimeFormat("en-GB", { dateStyle: "medium", timeStyle: "medium" }).format(new Date(2026, 2, 4, 5, 6, 7));
    expect(backupTime("claude_desktop_config.20260304-050607.089.json", "en-GB")).toBe(expected);
  });
  it("shows the file name when it carries no time", () => {
    expect(backupTime("notes.json")).toBe("notes.json");
  });
  it("shows sizes in KB with one decimal", () => {
    expect(sizeInKb(1536)).toBe("1.5 KB");
    expect(sizeInKb(0)).toBe("0.0 KB");
  });
});
