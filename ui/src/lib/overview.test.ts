import { describe, expect, it } from "vitest";
import { absentFrom, cellOf, columnLabel, columns, foldedApps, isFound, notFoundApps, shownValue, visibleGroups, type Overview, type OverviewApp } from "./overview";

const server = (name: string) => ({ name, enabled: true, entry: { command: "x" } });
const overview: Overview = {
  apps: [
    { client: "claude-desktop", app: "Claude Desktop", state: "needs access" },
    { client: "claude-code", app: "Claude Code", state: "ok", servers: [server("github")] },
    { client: "claude-code:local:/work/site", app: "Claude Code", state: "ok", servers: [server("db")] },
    { client: "cursor", app: "Cursor", state: "ok", servers: [server("gh"), server("docs")] },
    { client: "zed", app: "Zed", state: "no file", servers: [] },
  ],
  groups: [
    {
      name: "github",
      members: [
        { client: "claude-code", name: "github", enabled: true },
        { client: "cursor", name: "gh", enabled: false },
      ],
      differences: [],
    },
    { name: "db", members: [{ client: "claude-code:local:/work/site", name: "db", enabled: true }], differences: [] },
    { name: "docs", members: [{ client: "cursor", name: "docs", enabled: true }], differences: [] },
  ],
};

describe("the overview", () => {
  it("gives a column to each app and project holding servers, or only to the one filtered for", () => {
    expect(columns(overview, null).map((app) => app.client)).toEqual(["claude-code", "claude-code:local:/work/site", "cursor"]);
    expect(columns(overview, "cursor").map((app) => app.client)).toEqual(["cursor"]);
    expect(columnLabel(overview.apps[2])).toBe("Claude Code · site, just me");
  });

  it("keeps the rows whose names in any app hold the text, and that the app filtered for has", () => {
    expect(visibleGroups(overview, "GH", null).map((group) => group.name)).toEqual(["github"]);
    expect(visibleGroups(overview, "", "cursor").map((group) => group.name)).toEqual(["github", "docs"]);
  });

  it("says per app whether a server is there, on or off, and where it is missing", () => {
    const github = overview.groups[0];
    expect(cellOf(github, "cursor")).toEqual({ kind: "present", name: "gh", enabled: false });
    expect(cellOf(github, "claude-code:local:/work/site")).toEqual({ kind: "absent" });
    expect(absentFrom(github, columns(overview, null))).toEqual(["claude-code:local:/work/site"]);
    expect([shownValue("cwd", null), shownValue("args", ["-y", "pkg"]), shownValue("env.A", { a: 1 })]).toEqual(["—", "-y pkg", '{"a":1}']);
  });
});

describe("which apps are on this computer", () => {
  const app = (client: string, state: OverviewApp["state"], found?: boolean): OverviewApp => ({ client, app: client, state, found });
  it.each([
    ["an app Morvane reads", app("cursor", "ok"), true],
    ["an app whose file can't be read", app("cursor", "unreadable"), true],
    ["an app Morvane may not open whose file is there", app("zed", "needs access", true), true],
    ["an app Morvane may not open whose file is missing", app("zed", "needs access", false), false],
    ["an app Morvane may open without a file", app("zed", "no file"), false],
  ])("%s", (_, state, found) => {
    expect(isFound(state)).toBe(found);
  });

  it("names only apps, never a project, and none while the states are unknown", () => {
    expect([...notFoundApps([app("zed", "no file"), app("claude-code:project:/p", "no file"), app("cursor", "ok")])]).toEqual(["zed"]);
    expect(notFoundApps(null).size).toBe(0);
  });

  it("folds in the sidebar only the missing apps the user has not allowed", () => {
    const states = [app("zed", "no file"), app("windsurf", "needs access", false), app("cline", "needs access", true)];
    expect([...foldedApps(states)]).toEqual(["windsurf"]);
    expect([...foldedApps([app("windsurf", "needs access", false), app("cline", "needs access", false)])]).toEqual([]);
  });
});
