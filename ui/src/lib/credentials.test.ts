import { describe, expect, it } from "vitest";
import { backupTime, credentialHints, sizeInKb } from "./credentials";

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
