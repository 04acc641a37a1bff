import { describe, expect, it } from "vitest";
import { argsHoldLineBreaks, collectServers, entryFromFields, entriesToTest, fieldsFromEntry, liveCheck, saveServers } from "./editorForm";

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

  it.each([
    { command: "x", args: [], env: {} },
    { type: "http", url: "https://h", headers: {} },
  ])("gives back an entry it was not asked to change exactly, empty lists included: %j", (original) => {
    expect(entryFromFields(fieldsFromEntry(original), original)).toEqual(original);
  });

  it("drops empty parts and a non-stdio type of a local entry", () => {
    const original = { url: "https://r", headers: { A: "b" }, type: "http" };
    const fields = { ...fieldsFromEntry(original), remote: false, command: " uvx ", argsText: "", env: [] };
    expect(entryFromFields(fields, original)).toEqual({ command: "uvx" });
  });
});

describe("arguments the form leaves alone", () => {
  const args = ["-e", "console.log(1)\nprocess.exit(0)", "", " padded "];
  const original = { command: "node", args };

  it.each([
    ["a rename-only save keeps every argument exactly", (text: string) => text, args],
    ["a changed argument list is read from the text", (text: string) => text + "\n--flag", ["-e", "console.log(1)", "process.exit(0)", "padded", "--flag"]],
  ])("%s", (_, edit, expected) => {
    const fields = fieldsFromEntry(original);
    expect(entryFromFields({ ...fields, argsText: edit(fields.argsText) }, original).args).toEqual(expected);
  });

  it("says when an argument holds a line break the form can't show", () => {
    expect(argsHoldLineBreaks(original)).toBe(true);
    expect(argsHoldLineBreaks({ command: "x", args: ["a b"] })).toBe(false);
  });

  it("carries members typed in JSON into the form and leaves out what was removed there", () => {
    const typed = { command: "node", args: ["s.js"], cwd: "/srv/app" };
    expect(entryFromFields(fieldsFromEntry(typed), typed)).toEqual(typed);
  });
});

describe("the entries a test runs", () => {
  const form = () => ({ command: "npx", args: ["template"] });
  it.each([
    ["form mode tests the form", "form", "", { items: [{ entry: form() }] }],
    ["broken JSON is its parse error, never the form's entry", "json", '{"command": ', "error"],
    ["blank JSON asks for JSON", "json", "  ", { error: "Paste a server's JSON first." }],
    ["a single pasted server", "json", '{"command": "uvx"}', { items: [{ entry: { command: "uvx" } }] }],
    ["one named server, unnamed as it is the only one", "json", '{"a": {"command": "a"}}', { items: [{ entry: { command: "a" } }] }],
    [
      "each of several, by name",
      "json",
      '{"mcpServers": {"a": {"command": "a"}, "b": {"command": "b"}}}',
      { items: [{ name: "a", entry: { command: "a" } }, { name: "b", entry: { command: "b" } }] },
    ],
  ] as const)("%s", (_, mode, text, expected) => {
    const result = entriesToTest(null, mode, text, form);
    if (expected === "error") expect(result).toHaveProperty("error");
    else expect(result).toEqual(expected);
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

describe("saving the reviewed servers", () => {
  const item = (name: string, entry: Record<string, unknown>) => ({ name, entry, details: [] });

  function fakeBackend(refuse: string[] = []) {
    const calls: unknown[][] = [];
    return {
      calls,
      deps: {
        // Each save answers the servers as they now are: here, the names saved so far.
        save: async (originalName: string | null, name: string, entry: unknown) => {
          calls.push(["save", originalName, name, entry]);
          if (refuse.includes(name)) throw `"${name}" is not a valid server name (no slashes or control characters, max 100)`;
          const saved = calls.filter((call) => call[0] === "save" && !refuse.includes(call[2] as string));
          return { servers: saved.map((call) => ({ name: call[2] as string, enabled: true, entry: call[3] as Record<string, unknown> })) };
        },
        addInputs: async (inputs: unknown[]) => {
          calls.push(["inputs", inputs]);
        },
      },
    };
  }

  it("adds new servers in the client's dialect and names what was not saved", async () => {
    const backend = fakeBackend(["bad/name"]);
    const outcome = await saveServers(
      "cursor",
      [item("one", { command: "uvx" }), item("bad/name", { command: "x" }), item("two", { url: "https://t" , type: "http"})],
      { editingName: null, exists: () => false, inputs: undefined },
      backend.deps,
    );
    expect(backend.calls).toEqual([
      ["save", null, "one", { command: "uvx", type: "stdio" }],
      ["save", null, "bad/name", { command: "x", type: "stdio" }],
      ["save", null, "two", { url: "https://t" }],
    ]);
    expect(outcome).toEqual({
      message: 'Added one, two. Not saved: bad/name: "bad/name" is not a valid server name (no slashes or control characters, max 100)',
      saved: [
        { name: "one", entry: { command: "uvx", type: "stdio" } },
        { name: "two", entry: { url: "https://t" } },
      ],
      incomplete: true,
      // The last save's answer, so the page shows the list without reading it again.
      servers: [
        { name: "one", enabled: true, entry: { command: "uvx", type: "stdio" } },
        { name: "two", enabled: true, entry: { url: "https://t" } },
      ],
    });
  });

  it("sends the old name when editing and the same name when replacing an existing server", async () => {
    const editing = fakeBackend();
    expect(await saveServers("claude-code", [item("new", { command: "x" })], { editingName: "old", exists: () => false, inputs: undefined }, editing.deps))
      .toMatchObject({ message: "Saved new." });
    expect(editing.calls[0].slice(0, 3)).toEqual(["save", "old", "new"]);
    const replacing = fakeBackend();
    expect(await saveServers("claude-code", [item("same", { command: "x" })], { editingName: null, exists: (name) => name === "same", inputs: undefined }, replacing.deps))
      .toMatchObject({ message: "Updated same." });
    expect(replacing.calls[0].slice(0, 3)).toEqual(["save", "same", "same"]);
  });

  it("adds VS Code's inputs first, and only for VS Code", async () => {
    const vscode = fakeBackend();
    await saveServers("vscode", [item("a", { command: "x" })], { editingName: null, exists: () => false, inputs: [{ id: "k" }] }, vscode.deps);
    expect(vscode.calls[0]).toEqual(["inputs", [{ id: "k" }]]);
    const cursor = fakeBackend();
    await saveServers("cursor", [item("a", { command: "x" })], { editingName: null, exists: () => false, inputs: [{ id: "k" }] }, cursor.deps);
    expect(cursor.calls.map((call) => call[0])).toEqual(["save"]);
  });

  it("fails with every message when nothing was saved", async () => {
    const backend = fakeBackend(["a", "b"]);
    const outcome = await saveServers("cursor", [item("a", {}), item("b", {})], { editingName: null, exists: () => false, inputs: undefined }, backend.deps);
    expect("error" in outcome && outcome.error.split("\n").length).toBe(2);
  });
});

describe("a template's stand-in package", () => {
  it.each([
    ["npx", { command: "npx", args: ["-y", "@scope/package-name"] }, "Replace “@scope/package-name” in the arguments with the server's package name."],
    ["uvx", { command: "uvx", args: ["package-name"] }, "Replace “package-name” in the arguments with the server's package name."],
  ])("is refused until replaced (%s)", (_, entry, error) => {
    expect(collectServers("form", "", "mine", entry, false)).toEqual({ error });
    expect(collectServers("json", JSON.stringify({ mine: entry }), "", {}, false)).toEqual({ error });
  });

  it("lets a real package through", () => {
    expect(collectServers("form", "", "mine", { command: "npx", args: ["-y", "@acme/server"] }, false)).toHaveProperty("items");
  });
});
