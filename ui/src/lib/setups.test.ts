import { describe, expect, it } from "vitest";
import { appSummary, importArgs, importOutcome, noChoices, unanswered, type SetupApp, type SetupPreview } from "./setups";

const app = (over: Partial<SetupApp>): SetupApp => ({ client: "cursor", app: "Cursor", state: "ok", add: [], change: [], leave: [], extra: [], ...over });
const server = (name: string, resolution?: SetupApp["change"][number]["resolution"]) => ({ name, enabled: true, entry: {}, resolution });

const preview: SetupPreview = {
  apps: [],
  placeholders: [
    { name: "GITHUB_TOKEN for github", server: "github", variable: "GITHUB_TOKEN", kind: "value", needed: true },
    { name: "token for docs", server: "docs", variable: "token", kind: "value", needed: false },
  ],
  paths: [],
  sets: { add: [], leave: [] },
};

describe("setups", () => {
  it("asks only the placeholders the import needs, and a blank answer is no answer", () => {
    expect(unanswered(preview, {})).toEqual(["GITHUB_TOKEN for github"]);
    expect(unanswered(preview, { "GITHUB_TOKEN for github": { kind: "value", text: "  " } })).toEqual(["GITHUB_TOKEN for github"]);
    expect(unanswered(preview, { "GITHUB_TOKEN for github": { kind: "variable", text: "GH" } })).toEqual([]);
  });

  it("sends each answer under its kind and leaves out blank ones and empty mappings", () => {
    const args = importArgs(
      {
        ...noChoices,
        projectBase: " /home/ann/work ",
        answers: { a: { kind: "value", text: " s3cret " }, b: { kind: "variable", text: " GH " }, c: { kind: "keyring", text: "" } },
        pathMap: { "C:\\Tools": "/opt/tools", "D:\\x": " " },
      },
      false,
    );
    expect(args).toEqual({
      dryRun: false,
      answers: { a: { value: " s3cret " }, b: { variable: "GH" } },
      conflicts: {},
      pathMap: { "C:\\Tools": "/opt/tools" },
      projectBase: "/home/ann/work",
    });
  });

  it.each([
    [app({ add: [server("a"), server("b")], leave: [server("c")] }), "adds 2, 1 already the same"],
    [app({ change: [server("a", "replace"), server("b", "keep"), server("c", { rename: "c2" })] }), "changes 2, 1 in conflict, kept"],
    [app({}), "nothing to import"],
    [app({ state: "not here", note: "Zed is not on this computer: its servers are left out." }), "Zed is not on this computer: its servers are left out."],
  ])("sums an app's preview up", (given, text) => {
    expect(appSummary(given)).toBe(text);
  });

  it("tells the import's outcome, naming what failed", () => {
    const ok = { client: "cursor", name: "a", status: "copied", warnings: [], error: null, entry: {} } as never;
    const bad = { client: "zed", name: "b", status: "failed", warnings: [], error: "Zed's file is not valid JSON.", entry: null } as never;
    expect(importOutcome([app({ results: [ok, ok] })])).toEqual({ text: "Imported 2 servers.", bad: false });
    expect(importOutcome([app({ results: [ok, bad] })])).toEqual({ text: "Imported 1 of 2. Zed's file is not valid JSON.", bad: true });
  });
});
