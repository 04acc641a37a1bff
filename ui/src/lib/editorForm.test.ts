import { describe, expect, it } from "vitest";
import { collectServers, entryFromFields, fieldsFromEntry, liveCheck } from "./editorForm";

describe("the editor's form", () => {
  it("keeps keys the form does not show when saving an edited entry", () => {
    const original = { command: "npx", args: ["-y", "a"], env: { K: "v" }, disabled: false, timeout: 30 };
    const fields = { ...fieldsFromEntry(original), argsText: " -y \n\n b \n" };
    expect(entryFromFields(fields, original)).toEqual({ command: "npx", args: ["-y", "b"], env: { K: "v" }, disabled: false, timeout: 30 });
  });

  it("turns a local entry into a remote one, keeping an sse type", () => {
    const original = { command: "npx", args: ["x"], type: "sse" };
    const fields = { ...fieldsFromEntry(original), remote: true, url: " https://r.test/sse ", headers: [{ key: " X-A ", value: "1", show: false }, { key: " ", value: "2", show: true }] };
    expect(entryFromFields(fields, original)).toEqual({ type: "sse", url: "https://r.test/sse", headers: { "X-A": "1" } });
  });

  it("drops empty parts and a non-stdio type of a local entry", () => {
    const original = { url: "https://r", headers: { A: "b" }, type: "http" };
    const fields = { ...fieldsFromEntry(original), remote: false, command: " uvx ", argsText: "", env: [] };
    expect(entryFromFields(fields, original)).toEqual({ command: "uvx" });
  });
});

describe("collecting the servers to save", () => {
  it.each([
    ["json", "", "", false, "Paste a server's JSON first."],
    ["json", "nope", "", false, "Not valid JSON: "],
    ["json", '{"a": {"command": "x"}, "b": {"command": "y"}}', "", true, "When editing, paste only this one server."],
    ["json", '{"command": "x"}', " ", false, 'Give the server a name (switch to the Form tab), or paste it as {"name": {...}}.'],
    ["form", "", "  ", false, "Give the server a name."],
  ] as const)("in %s mode refuses %j", (mode, text, name, editing, message) => {
    const result = collectServers(mode, text, name, { command: "x" }, editing);
    expect("error" in result && result.error.startsWith(message)).toBe(true);
  });

  it("collects every server of a pasted map with its details", () => {
    const result = collectServers("json", '{"mcpServers": {"a": {"command": "x"}, "b": {"url": "https://mcp.example.com/mcp"}, "c": {"command": "y"}}}', "", {}, false);
    expect("items" in result && result.items.map((item) => [item.name, item.details.length])).toEqual([["a", 0], ["b", 1], ["c", 0]]);
  });

  it("names a single pasted entry after the name field", () => {
    const result = collectServers("json", '{"command": "x"}', " mine ", {}, false);
    expect("items" in result && result.items[0].name).toBe("mine");
  });
});

describe("the live check line", () => {
  it.each([
    ['{"a": {"command": "x"}, "b": {"command": "y"}, "c": {"url": "u"}}', "Found 3 servers. They'll all be added.", false],
    ['{"command": "x"}', "Looks good.", false],
    ['{"mcpServers": {"a": {"command": "x"}}}', "Looks good.", false],
    ['{"mcpServers": {}}', 'Accepts a full config, a {"name": {...}} block, or a single server.', false],
    ["[]", "Expected a JSON object.", true],
  ])("%s", (text, line, bad) => expect(liveCheck(text)).toEqual({ text: line, bad }));
});
