import { describe, expect, it } from "vitest";
import type { OverviewGroup } from "./overview";
import { memberLabel, setChoices } from "./serverSets";

const group = (name: string, members: [string, string][]): OverviewGroup => ({
  name,
  members: members.map(([client, server]) => ({ client, name: server, enabled: true })),
  differences: [],
});

describe("setChoices", () => {
  it("offers a server the apps hold once each by its name, and each entry of a server one app holds twice", () => {
    const groups = [
      group("github", [["claude-code", "github"], ["cursor", "gh"]]),
      group("fs-work", [["cursor", "fs-work"], ["cursor", "fs-home"], ["claude-code", "fs"]]),
    ];
    expect(setChoices(groups).map((choice) => [choice.label, choice.member])).toEqual([
      ["github", "github"],
      ["fs-work · Cursor", { client: "cursor", name: "fs-work" }],
      ["fs-home · Cursor", { client: "cursor", name: "fs-home" }],
      ["fs · Claude Code", { client: "claude-code", name: "fs" }],
    ]);
  });

  it.each([
    ["search", "search"],
    [{ client: "claude-code:project:/site", name: "web" }, "web · Claude Code"],
  ])("names a set's member %j as %s", (member, label) => {
    expect(memberLabel(member)).toBe(label);
  });
});
