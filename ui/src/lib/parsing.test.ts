import { describe, expect, it } from "vitest";
import { parseClaudeMcpAdd, parseServerText, repairTrailingCommas, splitCommandLine } from "./parsing";

describe("splitCommandLine", () => {
  it.each([
    ["plain words", "claude mcp add x", ["claude", "mcp", "add", "x"]],
    ["single quotes keep everything", `a 'b "c" \\d' e`, ["a", 'b "c" \\d', "e"]],
    ["double quotes take escapes of quote, backslash, dollar and backtick", `"a\\"b\\\\c\\$d\\e"`, ['a"b\\c$d\\e']],
    ["a backslash outside quotes escapes the next character", "a\\ b c\\'d", ["a b", "c'd"]],
    ["continued lines join", "claude mcp add \\\n  x \\\r\n  y", ["claude", "mcp", "add", "x", "y"]],
    ["empty quotes are an empty word", `a "" '' b`, ["a", "", "", "b"]],
    ["a quote left open runs to the end", `a "b c`, ["a", "b c"]],
    ["a trailing backslash stays", "a\\", ["a\\"]],
    ["runs of white space separate once", "  a \t  b  ", ["a", "b"]],
  ])("%s", (_, text, words) => {
    expect(splitCommandLine(text)).toEqual(words);
  });
});

describe("repairTrailingCommas", () => {
  it("drops commas before closing brackets and trims", () => {
    expect(repairTrailingCommas('  {"a": [1, 2,], "b": {"c": 1,\n}, }  ')).toBe('{"a": [1, 2], "b": {"c": 1\n} }');
  });
});

describe("parseClaudeMcpAdd", () => {
  it.each([
    ["http transport", "claude mcp add --transport http linear https://mcp.linear.app/mcp", { linear: { type: "http", url: "https://mcp.linear.app/mcp" } }],
    ["sse transport stays sse", "claude mcp add -t sse a https://x/sse", { a: { type: "sse", url: "https://x/sse" } }],
    ["streamable-http becomes http", "claude mcp add --transport=streamable-http a https://x", { a: { type: "http", url: "https://x" } }],
    ["no transport is http", "claude mcp add a https://x", { a: { type: "http", url: "https://x" } }],
    [
      "headers, trimmed",
      'claude mcp add a https://x -H "Authorization: Bearer t" --header=X-Key:k',
      { a: { type: "http", url: "https://x", headers: { Authorization: "Bearer t", "X-Key": "k" } } },
    ],
    [
      "a local command after --, with env and an ignored scope",
      "claude mcp add -e API_KEY=a=b --scope user fs -- npx -y pkg",
      { fs: { type: "stdio", command: "npx", args: ["-y", "pkg"], env: { API_KEY: "a=b" } } },
    ],
    ["without -- the second word is the address", "claude mcp add fs npx", { fs: { type: "http", url: "npx" } }],
    ["client options take a value", "claude mcp add --client-id abc --callback-port 80 a https://x", { a: { type: "http", url: "https://x" } }],
    ["add-json", `claude mcp add-json weather '{"command":"node","args":["w.js"]}' -s user`, { weather: { command: "node", args: ["w.js"] } }],
  ])("%s", (_, text, servers) => {
    expect(parseClaudeMcpAdd(text)).toEqual({ kind: "servers", servers });
  });

  it.each([
    ["claude mcp remove a", 'Only "claude mcp add" and "claude mcp add-json" commands can be added.'],
    ["claude mcp add", "This command doesn't name the server."],
    ["claude mcp add a", "This command has no server URL."],
    ["claude mcp add a --", 'No command after "--".'],
    ["claude mcp add-json a", "Couldn't read this claude mcp add-json command."],
  ])("%s", (text, message) => {
    expect(parseClaudeMcpAdd(text)).toEqual({ kind: "error", message });
  });

  it("names the JSON reader's complaint about a broken add-json", () => {
    const result = parseClaudeMcpAdd(`claude mcp add-json a '{"command": }'`);
    expect(result.kind).toBe("error");
    expect(result.kind === "error" && result.message).toMatch(/^The JSON in this command isn't valid: /);
  });
});

describe("parseServerText", () => {
  it.each([
    ["a full config", '{"mcpServers": {"a": {"command": "x"}}, "other": 1}', { kind: "servers", servers: { a: { command: "x" } }, inputs: undefined }],
    [
      "VS Code's servers with inputs",
      '{"inputs": [{"id": "k"}], "servers": {"a": {"url": "u"}}}',
      { kind: "servers", servers: { a: { url: "u" } }, inputs: [{ id: "k" }] },
    ],
    ["an empty servers map", '{"mcpServers": {}}', { kind: "servers", servers: {}, inputs: undefined }],
    ["a bare map of servers", '{"a": {"command": "x"}, "b": {"url": "y"}}', { kind: "servers", servers: { a: { command: "x" }, b: { url: "y" } } }],
    ["a single entry", '{"command": "npx", "args": []}', { kind: "single", entry: { command: "npx", args: [] } }],
    ["trailing commas", '{"a": {"command": "x",},}', { kind: "servers", servers: { a: { command: "x" } } }],
    ["a Gemini entry inside mcpServers", '{"mcpServers": {"g": {"httpUrl": "h"}}}', { kind: "servers", servers: { g: { httpUrl: "h" } }, inputs: undefined }],
    ["a claude mcp add command", "  claude mcp add a https://x", { kind: "servers", servers: { a: { type: "http", url: "https://x" } } }],
  ])("reads %s", (_, text, result) => {
    expect(parseServerText(text)).toEqual(result);
  });

  it.each([
    ["[1, 2]", "Expected a JSON object."],
    ["null", "Expected a JSON object."],
    ['{"a": {"command": "x"}, "b": 3}', 'Couldn\'t find a server in this JSON. It needs a "command" or a "url".'],
    ['{"httpUrl": "h"}', 'Couldn\'t find a server in this JSON. It needs a "command" or a "url".'],
    ["{}", 'Couldn\'t find a server in this JSON. It needs a "command" or a "url".'],
  ])("refuses %s", (text, message) => {
    expect(parseServerText(text)).toEqual({ kind: "error", message });
  });

  it("describes the first failure when the repair does not help", () => {
    const broken = '{"a": x,}';
    let first = "";
    try {
      JSON.parse(broken);
    } catch (error) {
      first = (error as Error).message;
    }
    expect(parseServerText(broken)).toEqual({ kind: "error", message: "Not valid JSON: " + first });
  });
});
