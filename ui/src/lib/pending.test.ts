import { describe, expect, it } from "vitest";
import { clipboardOffer } from "./clipboard";
import { applyRequest, noPending, notePending, pendingText } from "./pending";

describe("pending changes", () => {
  it("moves names between on and off without repeats", () => {
    let pending = notePending(noPending, ["a", "b"], []);
    pending = notePending(pending, [], ["a"]);
    pending = notePending(pending, ["b", "c"], []);
    expect(pending).toEqual({ on: ["b", "c"], off: ["a"], any: true });
  });

  it("opens the apply dialog with enabled pending servers first, then the saved ones, in the common shape", () => {
    const servers = [
      { name: "a", enabled: true, entry: { httpUrl: "https://a" } },
      { name: "b", enabled: false, entry: { command: "x" } },
      { name: "c", enabled: true, entry: { command: "y" } },
    ];
    const pending = { on: ["a", "b", "c"], off: ["b", "c", "gone"], any: true };
    expect(applyRequest("gemini", pending, servers, true, [{ name: "c", entry: { command: "z" } }])).toEqual({
      check: true,
      on: [
        { name: "a", entry: { url: "https://a", type: "http" } },
        { name: "c", entry: { command: "z" } },
      ],
      off: ["b", "gone"],
      checked: [{ name: "c", entry: { command: "z" } }],
    });
  });

  it("checks only the servers a save added, renamed or changed, never the untouched ones", () => {
    const before = [
      { name: "kept", enabled: true, entry: { command: "npx", args: ["-y", "kept"] } },
      { name: "old", enabled: true, entry: { command: "x" } },
      { name: "edited", enabled: true, entry: { command: "y" } },
    ];
    const after = [
      before[0],
      { name: "renamed", enabled: true, entry: { command: "x" } },
      { name: "edited", enabled: true, entry: { command: "y", args: ["2"] } },
      { name: "added", enabled: true, entry: { command: "z" } },
    ];
    const pending = { on: ["kept", "old"], off: [], any: true };
    // A paste that repeats an untouched server, members in another order, saves it again unchanged.
    const saved = [{ name: "kept", entry: { args: ["-y", "kept"], command: "npx" } }, ...after.slice(1)];
    const request = applyRequest("cursor", pending, after, true, saved, before);
    expect(request.checked.map((server) => server.name)).toEqual(["renamed", "edited", "added"]);
    expect(request.on.map((server) => server.name)).toEqual(["kept", "renamed", "edited", "added"]);
  });
});

describe("what is pending, in words", () => {
  it.each([
    [{ on: ["a", "b"], off: ["c"], any: true }, "Not loaded yet: a, b on; c off."],
    [{ on: [], off: ["c"], any: true }, "Not loaded yet: c off."],
    [{ on: [], off: [], any: true }, ""],
  ])("%j", (pending, text) => {
    expect(pendingText(pending)).toBe(text);
  });
});

describe("the clipboard offer", () => {
  const listed = [{ name: "gh", enabled: true, entry: { command: "npx", args: ["-y", "gh"] } }];
  it.each([
    ["a new server", '{"mcpServers": {"new": {"command": "x"}}}', null, ["new"]],
    ["a listed server with the same entry", '{"gh": {"command": "npx", "args": ["-y", "gh"]}}', null, null],
    ["a listed server with a changed entry", '{"gh": {"command": "npx", "args": ["-y", "gh2"]}}', null, ["gh"]],
    ["a text dismissed before", '{"new": {"command": "x"}}', '{"new": {"command": "x"}}', null],
    ["a single entry", '{"command": "x"}', null, null],
    ["prose", "hello {", null, null],
    ["a claude mcp add command", "claude mcp add s https://s.test", null, ["s"]],
    ["too long a text", "{" + " ".repeat(200001) + "}", null, null],
  ])("%s", (_, text, last, names) => {
    const verdict = clipboardOffer(text, last, listed);
    expect(verdict.offer?.names ?? null).toEqual(names);
  });
});
