import { describe, expect, it } from "vitest";
import { credentialHints } from "./credentials";

describe("credentialHints", () => {
  it.each([
    [
      "secret variables, headers and options, without repeats",
      { command: "x", args: ["--api-key", "k", "--token=abc", "--api-key", "k2"], env: { API_KEY: "1", DEBUG: "1" }, headers: { Authorization: "b" } },
      ["API_KEY", "Authorization header", "--api-key", "--token"],
      [],
    ],
    ["an authorization argument and its host", { command: "npx", args: ["mcp-remote", "https://wp.test/mcp", "--header", "Authorization: Basic x"] }, ["Authorization header"], ["wp.test"]],
    ["only a host", { url: "https://mcp.linear.app/mcp" }, [], ["mcp.linear.app"]],
    ["an option as the last argument is no credential", { command: "x", args: ["--token"] }, [], []],
    ["nothing", { command: "uvx", args: ["pkg"] }, [], []],
  ])("%s", (_, entry, credentials, hosts) => expect(credentialHints(entry)).toEqual({ credentials, hosts }));
});
